#include "app/ZemApp.h"

#include "app/AppExecuterRegistry.h"
#include "app/BaseMonitor.h"
#include "app/CenterMonitorController.h"
#include "app/MapProgramCommands.h"
#include "app/MiniDumper.h"
#include "ui/windows/UiThreadRunner.h"
#include "ui/windows/WMManager.h"
#include "core/GenericLogger.h"
#include "core/HashCalculator.h"
#include "core/Log.h"
#include "core/ModuleVersion.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/Util.h"
#include "core/ZemError.h"
#include "core/FileUtil.h"
#include "local/DatabaseChecker.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "management/GlobalDBInfo.h"
#include "net/Sock.h"
#include "tables/client/ClientDataStore.h"
#include "tables/client/UserLogWriter.h"
#include "tables/analytics/TBLQel.h"
#include "tables/servers/TBLXUN.h"

#include <QCoreApplication>
#include <QWidget>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<CZemApp*> g_app{nullptr};

// Lines of the daily log ("Start Program.\n").
void WriteFileLog(CFileLogger& logger, const char* text)
{
    if (logger.IsOpen()) {
        logger.WriteInfo("%s", text);
    }
}

}  // namespace

ZemAppHooks& GetZemAppHooks()
{
    static ZemAppHooks hooks;
    return hooks;
}

CZemApp::CZemApp(const CCmdLineName& commandLine, std::unique_ptr<IStartupUi> ui)
    : m_commandLine(commandLine), m_ui(std::move(ui))
{
    g_app = this;
}

CZemApp::~CZemApp()
{
    m_controller.reset();
    CZemApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

CZemApp* CZemApp::GetInstance()
{
    return g_app.load();
}

bool CZemApp::StartUp()
{
    const bool started = StartUpSteps();
    if (!started) {
        WriteLog(ZEM_LOG_SITE("CZemApp::StartUp"), "INFO - Start-up ended early.\r\n");
    }
    return started;
}

bool CZemApp::StartUpSteps()
{
    CPathEnvironments& paths = CPathEnvironments::GetInstance();
    // The process logger writes lines with every piece; category 1 the same.
    if (CGenericLogger* logger = GetDefaultLogger()) {
        logger->SetLevel(logger->GetDefaultCategory(), 0x100);
        logger->SetLevel(1, 0x101);
    }
    // The build time: the program file's own time.
    struct stat program {};
    if (stat(paths.GetProgramPath().c_str(), &program) == 0) {
        m_buildTime = std::chrono::system_clock::from_time_t(program.st_mtime);
    }
    m_fileLogger.SetPrefix("DBG");
    if (m_fileLogger.Open(paths.GetLogFolder())) {
        WriteFileLog(m_fileLogger, "Start Program.\n");
    }
    WriteLog(ZEM_LOG_SITE("CZemApp::InitInstance"), "Start Program!\n");
    // The Windows design opens the program in the firewall here; the Linux firewall is the administrator's.
    WriteLog(ZEM_LOG_SITE("CZemApp::InitInstance"), "INFO - Firewall rule skipped (not managed on Linux).\r\n");

    // The texts for the system's language first, so that the earliest messages have them; the stored choice
    // once the local files are read.
    LoadLanguage(CGlobalLocalInfo::GetInstance().Values()->Language);
    if (const auto& hook = GetZemAppHooks().installKeyboardHook) {
        if (!hook(paths.GetSettingFolder())) {
            WriteLog(ZEM_LOG_SITE("CShortcutManager::InstallHook"), "Unable to install hook!\n");
        }
    }
    // Reading the local files writes the missing ones, each flushed to the disk: beside the user-interface
    // thread, as every file write of the start and the end, since a busy disk may take seconds to flush.
    RunOffUiThread([this] { LoadLocalSettings(); });
    const std::string stored = CGlobalLocalInfo::GetInstance().Values()->Language;
    if (GetLanguageCode(stored) != CMultiLang::kLanguageAuto &&
        GetLanguageCode(stored) != CMultiLang::GetInstance().GetLanguage()) {
        LoadLanguage(stored);
        CGlobalLocalInfo::GetInstance().Update([&stored](LocalInfoValues& v) { v.Language = stored; });
    }
    CheckMonitorRects();
    LoadQelUserSettings();
    LoadColorSettings();

    if (!CheckMultiInstance(m_commandLine.IsByWatchdog(), m_commandLine.IsRestart())) {
        return false;
    }
    if (m_exitRequested) {
        return false;
    }
    if (!LoginAndLoad()) {
        return false;
    }
    if (!StartServices()) {
        return false;
    }
    InstallDumpHandler();
    RunOffUiThread([this] { RunWatchdog(); });
    StartExecuters();
    // The connection of this successful start, for the next one.
    RunOffUiThread([] { CGlobalLocalInfo::GetInstance().Values()->ConnectionInfo.SaveToFile(); });
    CGlobalAnalyticDBAdapter::GetInstance().StartBackgroundOpen();
    return !m_exitRequested;
}

bool CZemApp::LoginAndLoad()
{
    m_login = ChooseLoginValues();
    for (;;) {
        if (!Login(m_login)) {
            return false;
        }
        m_loggedIn = true;
        m_fileLogger.WriteInfo("Login user = %s\n", m_login.loginID.c_str());
        StartStep step = ReadUserInfo();
        if (step == StartStep::Done) {
            step = LoadConfiguration();
        }
        if (step != StartStep::LoginByHand) {
            return step == StartStep::Done;
        }
        m_login.automatic = false;
    }
}

bool CZemApp::StartServices()
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    const int32_t port = values->AppSettings.InteropServerPort;
    if (!StartInteropServer(port)) {
        return false;
    }
    // The rest talks to the database and the network: beside the user-interface thread, the operator shown that
    // the start waits (a slow server may hold the client's registration for the length of its time-outs).
    AskManagementServer([this, &values, port] {
        StartIntegratedPlatformSender();
        LoadBroadcastDevices();
        LoadEventStatusOptions();
        const std::string version = GetModuleVersionText();
        GetOwnAddress();
        RegisterOwnClient(version);
        if (!m_commandLine.IsSkipUpgrade()) {
            StartUpgrade(version);
        }
        CDatabaseChecker& checker = CDatabaseChecker::GetInstance();
        checker.SetDataStore(&CDBStore::GetInstance().GetClientDataStore());
        m_checkerStarted = checker.Start(GetOwnAddress(), port, version);
        StartUserLogWriter();
        if (!sock::IsLoopbackName(m_login.serverAddress)) {
            CTBLXUN::SetExternalAddressMode(true);
            CTBLQel::SetExternalAddressMode(true);
            ProbeRecorderAddresses();
        }
        if (values->TestMode != 0) {
            WriteCameraInfoFile(AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), "camera_info.txt"));
        }
        m_services.Start(CDBStore::GetInstance().GetClientDataStore(), m_mainDatabase);
    });
    return true;
}

void CZemApp::StartExecuters()
{
    CreateAppExecuterRegistry();
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    if (!values->AppSettings.GISInterlock) {
        return;
    }
    auto executer = std::make_shared<CTovarinAppExecuter>();
    executer->SetName("GIS");
    executer->SetDataStore(&CDBStore::GetInstance().GetClientDataStore());
    executer->SetUserNo(values->LoginUserNo);
    executer->SetExecutablePath(values->AppSettings.GISPath);
    executer->SetArguments(values->AppSettings.GetGISArgs());
    RegisterAppExecuter(executer->GetName(), executer);
    // Beside the user-interface thread: the start reads the user's row through the store and /proc.
    CMapProgramCommands::StartProgram(executer);
}

CCenterMonitorController* CZemApp::CreateController()
{
    if (!m_controller) {
        m_controller = std::make_unique<CCenterMonitorController>(*this);
        if (!m_controller->Create()) {
            m_controller.reset();
            return nullptr;
        }
        QWidget* window = m_controller->GetMainWindow();
        m_mainWindowId = window != nullptr ? static_cast<uint64_t>(window->winId()) : 0;
    }
    return m_controller.get();
}

bool CZemApp::RunController()
{
    CCenterMonitorController* controller = CreateController();
    if (controller == nullptr) {
        // No window would ever show: waiting in an event loop would leave the operator with nothing.
        const char* text = "The program's windows could not be made. The program ends.";
        WriteLogLevel(ZEM_LOG_SITE("CZemApp::InitInstance"), 1, "ERROR - %s\r\n", text);
        m_ui->ShowMessage(text, IStartupUi::kStyleOk);
        m_exitCode = 1;
        return false;
    }
    if (!m_exitRequested) {
        controller->Exec();
    }
    return true;
}

void CZemApp::RequestExit()
{
    m_exitRequested = true;
    if (m_controller) {
        m_controller->Exit();
    } else if (QCoreApplication::instance() != nullptr) {
        // During start-up: whatever dialog or loop runs ends, and start-up stops at its next step.
        QCoreApplication::exit(0);
    }
}

void CZemApp::StopUpgrader()
{
    // Its worker asks about the main window: it stops before the windows go.
    if (m_upgrader) {
        m_upgrader->Stop();
    }
    m_mainWindowId = 0;
}

void CZemApp::EndRun()
{
    StopUpgrader();
    if (m_controller) {
        // The live analytics and the players stop with the controller, before the services they use.
        m_controller->Close();
    }
    EndServices();
    m_controller.reset();
}

void CZemApp::EndServices()
{
    StopAppExecuters();
    if (m_checkerStarted) {
        CDatabaseChecker::GetInstance().Stop();
        m_checkerStarted = false;
    }
    m_services.Stop();
    if (m_clientRegistered) {
        const int32_t port = CGlobalLocalInfo::GetInstance().Values()->AppSettings.InteropServerPort;
        RunOffUiThread([this, port] {
            CDBStore::GetInstance().GetClientDataStore().DeleteClient(GetOwnAddress(), port);
        });
        m_clientRegistered = false;
    }
    if (m_loggedIn) {
        CUserLogWriterEx::GetInstance().WriteEx2(kUserLogExit, 0, 0);
    }
}

void CZemApp::EndWithoutDisplay()
{
    // The windows stay as they are: nothing may draw on a display that is gone, and the process ends without
    // destroying them. The user-interface thread handles no more messages: workers that wait on it are let go.
    CWMManagerEx::GetInstance()->Close();
    StopUpgrader();
    if (m_controller) {
        m_controller->StopWorkers();
    }
    EndServices();
    ExitSteps(false);
}

int CZemApp::ExitInstance()
{
    m_dumper.reset();
    ExitSteps(true);
    return m_exitCode;
}

void CZemApp::ExitSteps(bool withDisplay)
{
    const ZemAppHooks& hooks = GetZemAppHooks();
    if (hooks.stopCompletedEventPublisher) {
        hooks.stopCompletedEventPublisher();
    }
    if (hooks.stopIntegratedPlatformSender) {
        hooks.stopIntegratedPlatformSender();
    }
    if (hooks.stopInteropServer) {
        hooks.stopInteropServer();
    }
    StopUpgrader();
    // The monitors' last placement writes first: the settings are then written once more whole.
    CBaseMonitor::FlushPlacementSaves();
    // Settings saves still queued (an export confirmed just before the exit) end first: one dropped with its
    // queue would take its values with it.
    RunOffUiThread([] {
        FlushLocalFileSaves();
        CGlobalLocalInfo::GetInstance().Save();
    });
    WriteLog(ZEM_LOG_SITE("CZemApp::ExitInstance"), "INFO - Exit Program\r\n");
    // The keyboard hook is an event filter of the application object, and a relaunch would find no display.
    if (withDisplay && hooks.removeKeyboardHook) {
        hooks.removeKeyboardHook();
    }
    m_mutex.Release();
    if (withDisplay && m_restart) {
        Relaunch();
    }
    DeleteWatchdogMarker();
    // The rows still queued are written before it stops (to the database: beside the user-interface thread).
    RunOffUiThread([] { CUserLogWriterEx::GetInstance().Stop(); });
    WriteFileLog(m_fileLogger, "Exit Program.\n");
}

std::vector<std::string> CZemApp::BuildRelaunchArguments() const
{
    std::vector<std::string> args = {CPathEnvironments::GetInstance().GetProgramPath(), "-restart"};
    // The new instance takes the stored password itself: a password never travels on a command line.
    const std::string loginID = CGlobalLocalInfo::GetInstance().Values()->ConnectionInfo.UserLoginID;
    if (!loginID.empty()) {
        args.push_back("-loginid=" + loginID);
    }
    return args;
}

bool CZemApp::Relaunch() const
{
    CUtil::StartOptions options;
    options.newSession = true;
    options.folder = CPathEnvironments::GetInstance().GetBaseFolder();
    const pid_t pid = CUtil::StartProcess(BuildRelaunchArguments(), options);
    if (pid <= 0) {
        return false;
    }
    // Reaped by nobody once this process has gone; the system adopts it.
    return true;
}

bool CZemApp::CheckMultiInstance(bool byWatchdog, bool restart)
{
    const bool owned = m_mutex.Create(GetInstanceLockName());
    WriteLog(ZEM_LOG_SITE("CZemApp::CheckMultiInstance"), "Check multi instance - create mutex : %d\n",
             owned ? 0 : m_mutex.AlreadyExists() ? 183 : 1);
    if (owned) {
        return true;
    }
    if (!m_mutex.AlreadyExists()) {
        // Without the lock nothing would keep a second copy from running beside this one.
        const std::string text = "The program cannot make sure that no other copy of it runs here. " +
                                 m_mutex.GetFailure() + ". The program ends.";
        WriteLogLevel(ZEM_LOG_SITE("CZemApp::CheckMultiInstance"), 1, "ERROR - %s\r\n", text.c_str());
        m_ui->ShowMessage(text, IStartupUi::kStyleOk);
        return false;
    }
    if (byWatchdog) {
        m_keepFirewall = true;
        return false;
    }
    if (restart) {
        // The instance that asked for the restart still ends; the lock is taken once it has gone.
        m_mutex.TakeWhenFree(GetInstanceLockName());
        return true;
    }
    const std::string product = CGlobalLocalInfo::GetInstance().Values()->ProductName;
    m_ui->ShowMessage(FillTextPlaceholders(CMultiLang::GetInstance().GetText(89), {product}), IStartupUi::kStyleOk);
    return false;
}

std::string CZemApp::GetInstanceLockName()
{
    const CPathEnvironments& paths = CPathEnvironments::GetInstance();
    const std::string digest = CHashCalculator(CHashCalculator::Algorithm::MD5).GetHash(paths.GetBaseFolder());
    return paths.GetProgramName() + "-" + digest.substr(0, 16);
}

std::unique_ptr<CMiniDumper> CZemApp::MakeDumpHandler()
{
    auto dumper = std::make_unique<CMiniDumper>();
    const std::string folder = CPathEnvironments::GetInstance().GetDumpFolder();
    std::string why;
    if (!IsOwnFolder(folder, &why) && why != "no such folder") {
        // A link would send the reports and the clean-up into another folder; another user's folder is not ours.
        WriteLogLevel(ZEM_LOG_SITE("CZemApp::InstallDumpHandler"), 1,
                      "ERROR - The dump folder '%s' is not used (%s): no crash report is written.\r\n",
                      folder.c_str(), why.c_str());
        dumper->SetDumpFolder(std::string());
        return dumper;
    }
    dumper->SetDumpFolder(folder);
    CUtil::DeleteOldDumpFiles();
    return dumper;
}

void CZemApp::AdoptDumpHandler(std::unique_ptr<CMiniDumper> dumper)
{
    m_dumper = std::move(dumper);
}

void CZemApp::InstallDumpHandler()
{
    if (!m_dumper) {
        m_dumper = MakeDumpHandler();
    }
}

namespace {

bool WriteWatchdogMarker(const std::string& path, const std::string& program)
{
    // Made anew, never through whatever has the name: a link planted there is removed, not followed, and its
    // target keeps its content. Readable by the user only: the watchdog trusts no marker that others may change.
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            unlink(path.c_str());
        }
    }
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, program.c_str(), program.size() + 1) == static_cast<ssize_t>(program.size() + 1);
    fsync(fd);
    return close(fd) == 0 && written;
}

}  // namespace

bool CZemApp::RunWatchdog()
{
    const CPathEnvironments& paths = CPathEnvironments::GetInstance();
    const std::string watchdog = paths.GetWatchdogPath();
    std::error_code ec;
    if (watchdog.empty() || !std::filesystem::is_regular_file(watchdog, ec)) {
        WriteLog(ZEM_LOG_SITE("CZemApp::RunWatchdog"), "Error - Watchdog path : %s\n", watchdog.c_str());
        return false;
    }
    m_markerPath = AppendPath(paths.GetBaseFolder(), "safe_" + std::to_string(getpid()));
    WriteWatchdogMarker(m_markerPath, paths.GetProgramPath());
    if (paths.GetProgramName().empty()) {
        return false;
    }
    CUtil::StartOptions options;
    options.newSession = true;
    options.quiet = true;
    options.folder = paths.GetBaseFolder();
    // The watchdog runs as this user and starts the client again: only a file nobody else could have changed.
    const pid_t pid = CUtil::RunTrustedProgram(watchdog, {watchdog, paths.GetProgramName(), "-v", "1"}, options);
    if (pid > 0) {
        // The watchdog outlives the client; should it end first, it is reaped then.
        CUtil::ReapInBackground(pid);
    }
    return pid > 0;
}

void CZemApp::DeleteWatchdogMarker()
{
    if (m_markerPath.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::remove(m_markerPath, ec);
}
