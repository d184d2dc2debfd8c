#include "management/TovarinAppExecuter.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/Util.h"
#include "data/DataService.h"
#include "management/AppInfo.h"
#include "tables/accounts/TBLUser.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace {

std::atomic<CTovarinAppExecuter::WindowActivator> g_windowActivator{nullptr};

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    return ec ? path : canonical.string();
}

}  // namespace

bool ProcessRunsExecutable(pid_t pid, const std::string& executable)
{
    if (pid <= 0 || executable.empty()) {
        return false;
    }
    const std::string wanted = CanonicalPath(executable);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string image = ReadLinkTarget(proc + "/exe");
    if (image.empty()) {
        return false;  // gone, a zombie, or not ours to look at
    }
    if (image == wanted) {
        return true;
    }
    // A script: the kernel runs its interpreter with the script's path as the first argument.
    std::string commandLine;
    if (!ReadFileData(proc + "/cmdline", commandLine)) {
        return false;
    }
    const size_t first = commandLine.find('\0');
    if (first == std::string::npos) {
        return false;
    }
    const size_t second = commandLine.find('\0', first + 1);
    const std::string script = commandLine.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                        : second - first - 1);
    return !script.empty() && CanonicalPath(script) == wanted;
}

CTovarinAppExecuter::~CTovarinAppExecuter()
{
    m_closing.store(true);
}

std::string CTovarinAppExecuter::GetName() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void CTovarinAppExecuter::SetName(const std::string& name)
{
    std::lock_guard guard(m_lock);
    m_name = name;
}

std::string CTovarinAppExecuter::GetLoginID() const
{
    std::lock_guard guard(m_lock);
    return m_loginId;
}

void CTovarinAppExecuter::SetLoginID(const std::string& loginId)
{
    std::lock_guard guard(m_lock);
    m_loginId = loginId;
}

std::string CTovarinAppExecuter::GetPassword() const
{
    std::lock_guard guard(m_lock);
    return m_password;
}

void CTovarinAppExecuter::SetPassword(const std::string& password)
{
    std::lock_guard guard(m_lock);
    m_password = password;
}

int32_t CTovarinAppExecuter::GetUserNo() const
{
    std::lock_guard guard(m_lock);
    return m_userNo;
}

void CTovarinAppExecuter::SetUserNo(int32_t userNo)
{
    std::lock_guard guard(m_lock);
    m_userNo = userNo;
}

std::string CTovarinAppExecuter::GetExecutablePath() const
{
    std::lock_guard guard(m_lock);
    return m_executablePath;
}

void CTovarinAppExecuter::SetExecutablePath(const std::string& path)
{
    std::lock_guard guard(m_lock);
    m_executablePath = path;
}

std::string CTovarinAppExecuter::GetArguments() const
{
    std::lock_guard guard(m_lock);
    return m_arguments;
}

void CTovarinAppExecuter::SetArguments(const std::string& arguments)
{
    std::lock_guard guard(m_lock);
    m_arguments = arguments;
}

IDataStore* CTovarinAppExecuter::GetDataStore() const
{
    std::lock_guard guard(m_lock);
    return m_dataStore;
}

void CTovarinAppExecuter::SetDataStore(IDataStore* store)
{
    std::lock_guard guard(m_lock);
    m_dataStore = store;
}

int32_t CTovarinAppExecuter::GetHideOnDeactivate() const
{
    std::lock_guard guard(m_lock);
    return m_hideOnDeactivate;
}

void CTovarinAppExecuter::SetHideOnDeactivate(int32_t hide)
{
    std::lock_guard guard(m_lock);
    m_hideOnDeactivate = hide;
}

int32_t CTovarinAppExecuter::GetTopMost() const
{
    std::lock_guard guard(m_lock);
    return m_topMost;
}

void CTovarinAppExecuter::SetTopMost(int32_t topMost)
{
    std::lock_guard guard(m_lock);
    m_topMost = topMost;
}

void CTovarinAppExecuter::SetWindowActivator(WindowActivator activator)
{
    g_windowActivator.store(activator);
}

std::string CTovarinAppExecuter::BuildArguments() const
{
    std::string text = GetArguments();
    if (text.empty()) {
        text = kDefaultArguments;
    }
    std::string loginId = GetLoginID();
    std::string password = GetPassword();
    IDataStore* store = GetDataStore();
    const int32_t userNo = GetUserNo();
    if (store != nullptr && userNo != 0) {
        if (auto user = std::dynamic_pointer_cast<CTBLUser>(store->GetEntity(CTBLUser().GetTableName(), userNo))) {
            loginId = user->GetId();
            password = user->GetPlainPassword();
        }
    }
    text = ReplaceAll(std::move(text), "[LOGINID]", loginId);
    text = ReplaceAll(std::move(text), "[PASSWORD]", password);
    return ReplaceAll(std::move(text), "[PROCESSID]", std::to_string(static_cast<unsigned>(getpid())));
}

std::string CTovarinAppExecuter::ExecutableFile() const
{
    return UnescapeXmlText(GetExecutablePath());
}

std::vector<std::string> CTovarinAppExecuter::BuildCommandLine() const
{
    const std::string cipher = AriaEncryptString(BuildArguments(), kCipherFormHex, kCipherKeyInstallation);
    if (cipher.empty()) {
        return {};
    }
    return {ExecutableFile(), "-enc_args=" + cipher};
}

std::string CTovarinAppExecuter::GetFolder() const
{
    const std::string path = GetExecutablePath();
    if (path.empty()) {
        return std::string();
    }
    return WithoutTrailingSeparators(GetFolderOfPath(path));
}

std::string CTovarinAppExecuter::GetAppInfoPath() const
{
    return AppendPath(AppendPath(GetFolder(), "xml"), "App_" + GetName() + ".xml");
}

pid_t CTovarinAppExecuter::RunningProcess(uint32_t* owner, int64_t* window)
{
    const std::string executable = ExecutableFile();
    if (executable.empty()) {
        return 0;
    }
    CAppInfo info;
    if (!info.Load(GetAppInfoPath())) {
        return 0;
    }
    const pid_t pid = static_cast<pid_t>(info.GetProcessId());
    if (!ProcessRunsExecutable(pid, executable)) {
        return 0;
    }
    MarkAnnounced(pid);
    if (owner != nullptr) {
        *owner = info.GetOwnerProcessId();
    }
    if (window != nullptr) {
        *window = info.GetMainWindowHandle();
    }
    return pid;
}

bool CTovarinAppExecuter::IsRunning()
{
    return RunningProcess() > 0;
}

pid_t CTovarinAppExecuter::Spawn(const std::shared_ptr<std::atomic<bool>>& ended)
{
    const std::vector<std::string> args = BuildCommandLine();
    if (args.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("CTovarinAppExecuter::Start"), 1,
                      "ERROR - The arguments of '%s' could not be enciphered.\r\n", GetName().c_str());
        return -1;
    }
    CUtil::StartOptions options;
    options.folder = GetFolder();
    // Run only as a file that nobody but this user or root could have put there or changed (else logged with the
    // file and why): the program gets the operator's login.
    std::string refusal;
    const pid_t pid = CUtil::RunTrustedProgram(args[0], args, options, &refusal);
    if (pid < 0 && !refusal.empty()) {
        return -1;
    }
    if (pid < 0) {
        // The arguments carry the login: only the program is named.
        WriteLogLevel(ZEM_LOG_SITE("CTovarinAppExecuter::Start"), 1,
                      "ERROR - Error raised when create process(%s). the error is %u\r\n", args[0].c_str(),
                      static_cast<unsigned>(errno));
        return -1;
    }
    CUtil::ReapInBackground(pid, [ended](int) { ended->store(true); });
    return pid;
}

void CTovarinAppExecuter::MarkAnnounced(pid_t pid)
{
    std::lock_guard guard(m_startingLock);
    if (pid == m_starting) {
        m_startingAnnounced = true;
    }
}

bool CTovarinAppExecuter::WaitForAnnouncement(pid_t pid, const std::shared_ptr<std::atomic<bool>>& ended,
                                              std::chrono::steady_clock::time_point deadline,
                                              const std::atomic<bool>* stop)
{
    const std::string path = GetAppInfoPath();
    while (std::chrono::steady_clock::now() < deadline && !m_closing.load() && (stop == nullptr || !stop->load())) {
        if (ended->load()) {
            return false;
        }
        CAppInfo info;
        if (info.Load(path) && static_cast<pid_t>(info.GetProcessId()) == pid) {
            MarkAnnounced(pid);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void CTovarinAppExecuter::Start(int wait)
{
    StartWaiting(wait != 0, nullptr);
}

void CTovarinAppExecuter::StartWaiting(bool wait, const std::atomic<bool>* stop)
{
    const std::string executable = ExecutableFile();
    if (executable.empty() || GetFileLength(executable) < 0 || IsRunning()) {
        return;
    }
    // A program this executer is starting (started, not yet announced, within the start wait of its start) is
    // waited for rather than started a second time: the departure from "Activate starts the program again" that
    // keeps two copies from starting. One that announced itself, whose handshake file has gone or cannot be
    // read since, or one that did not announce itself within the start wait, is started again, as the
    // launcher says of a missing or unreadable handshake file.
    const auto startWait = std::chrono::seconds(m_startWaitSeconds.load());
    const auto now = std::chrono::steady_clock::now();
    pid_t pid = -1;
    std::shared_ptr<std::atomic<bool>> ended;
    std::chrono::steady_clock::time_point deadline = now + startWait;
    {
        std::lock_guard guard(m_startingLock);
        if (m_starting > 0 && m_startingEnded && !m_startingEnded->load() && !m_startingAnnounced &&
            now - m_startingSince < startWait) {
            pid = m_starting;
            ended = m_startingEnded;
            deadline = m_startingSince + startWait;
        }
    }
    if (pid < 0) {
        ended = std::make_shared<std::atomic<bool>>(false);
        pid = Spawn(ended);
        if (pid < 0) {
            return;
        }
        std::lock_guard guard(m_startingLock);
        m_starting = pid;
        m_startingEnded = ended;
        m_startingSince = now;
        m_startingAnnounced = false;
    }
    if (!wait) {
        return;
    }
    WaitForAnnouncement(pid, ended, deadline, stop);
}

void CTovarinAppExecuter::Stop()
{
    uint32_t owner = 0;
    const pid_t pid = RunningProcess(&owner);
    if (pid > 0 && owner == static_cast<uint32_t>(getpid())) {
        kill(pid, SIGTERM);
    }
}

void CTovarinAppExecuter::Activate(int wait, const std::atomic<bool>* stop)
{
    if (!IsRunning()) {
        StartWaiting(wait != 0, stop);
        if (wait == 0) {
            return;
        }
    }
    if (stop == nullptr || !stop->load()) {
        BringToFront();
    }
}

void CTovarinAppExecuter::BringToFront()
{
    int64_t window = 0;
    const pid_t pid = RunningProcess(nullptr, &window);
    if (pid <= 0 || window == 0) {
        return;
    }
    sigval value {};
    value.sival_int = GetTopMost() == 1 ? 1 : 0;
    sigqueue(pid, SIGUSR1, value);
}

void CTovarinAppExecuter::Deactivate(uintptr_t window)
{
    if (GetHideOnDeactivate() != 1) {
        if (WindowActivator activator = g_windowActivator.load(); activator != nullptr) {
            activator(window);
        }
        return;
    }
    int64_t mainWindow = 0;
    const pid_t pid = RunningProcess(nullptr, &mainWindow);
    if (pid > 0 && mainWindow != 0) {
        kill(pid, SIGUSR2);
    }
}
