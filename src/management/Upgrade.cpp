#include "management/Upgrade.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/ReplacingFile.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/Util.h"
#include "core/XmlCfg.h"
#include "data/DataService.h"
#include "local/LocalFile.h"
#include "management/InstallerSetup.h"
#include "management/JovDataAdapter.h"
#include "tables/FileStore.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLUser.h"
#include "tables/maps/TBLResource.h"
#include "tables/servers/TBLApplication.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct CUpgrade::Settings {
    IDataStore* store = nullptr;
    std::shared_ptr<const CTBLUser> user;
    std::string plainPassword;
    int32_t applicationKind = 0;
    std::string version;
    std::string title;
    int32_t allowUserCancellation = 1;
    int32_t installMode = 0;
    std::string programFolder;
    std::string programName;
    std::string installerRoot;
};

namespace {

constexpr uint32_t kScheduleRetryMs = 300000;

// The user's state folder: $XDG_STATE_HOME, else ~/.local/state; "" when neither is known.
std::string UserStateFolder()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return state;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return AppendPath(home, ".local/state");
    }
    return std::string();
}

}  // namespace

CUpgrade::CUpgrade() : m_settings(std::make_unique<Settings>())
{
    const CPathEnvironments& paths = CPathEnvironments::GetInstance();
    m_settings->programFolder = WithoutTrailingSeparators(paths.GetBaseFolder());
    m_settings->programName = paths.GetProgramName();
}

CUpgrade::~CUpgrade()
{
    Stop();
}

CUpgrade::Settings CUpgrade::Snapshot() const
{
    std::lock_guard guard(m_lock);
    return *m_settings;
}

void CUpgrade::SetDataStore(IDataStore* store)
{
    std::lock_guard guard(m_lock);
    m_settings->store = store;
}

void CUpgrade::SetUser(const CTBLUser& user)
{
    auto copy = std::make_shared<CTBLUser>(user);
    std::lock_guard guard(m_lock);
    m_settings->user = std::move(copy);
}

void CUpgrade::SetPlainPassword(const std::string& password)
{
    std::lock_guard guard(m_lock);
    m_settings->plainPassword = password;
}

void CUpgrade::SetApplicationKind(int32_t kind)
{
    std::lock_guard guard(m_lock);
    m_settings->applicationKind = kind;
}

void CUpgrade::SetVersion(const std::string& version)
{
    std::lock_guard guard(m_lock);
    m_settings->version = version;
}

void CUpgrade::SetTitle(const std::string& title)
{
    std::lock_guard guard(m_lock);
    m_settings->title = title;
}

void CUpgrade::SetAllowUserCancellation(int32_t allow)
{
    std::lock_guard guard(m_lock);
    m_settings->allowUserCancellation = allow;
}

void CUpgrade::SetInstallMode(int32_t mode)
{
    std::lock_guard guard(m_lock);
    m_settings->installMode = mode;
}

void CUpgrade::SetProgram(const std::string& folder, const std::string& name)
{
    std::lock_guard guard(m_lock);
    m_settings->programFolder = WithoutTrailingSeparators(folder);
    m_settings->programName = name;
}

std::string CUpgrade::GetProgramFolder() const
{
    std::lock_guard guard(m_lock);
    return m_settings->programFolder;
}

std::string CUpgrade::GetProgramName() const
{
    std::lock_guard guard(m_lock);
    return m_settings->programName;
}

void CUpgrade::SetInstallerRoot(const std::string& folder)
{
    std::lock_guard guard(m_lock);
    m_settings->installerRoot = folder;
}

void CUpgrade::SetRetryDelayMs(uint32_t delayMs)
{
    m_retryDelayMs.store(delayMs);
}

bool CUpgrade::GetPlatformType(int32_t& platform) const
{
    const Settings settings = Snapshot();
    const std::string path = AppendPath(settings.programFolder, settings.programName);
    std::ifstream in(path, std::ios::binary);
    char ident[5] = {};
    static const char kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
    if (!in.read(ident, sizeof(ident)) || std::memcmp(ident, kElfMagic, 4) != 0 || (ident[4] != 1 && ident[4] != 2)) {
        WriteLogLevel(ZEM_LOG_SITE("CUpgrade::Upgrade"), 1, "ERROR - Can't get binary type. the error is %u\r\n",
                      static_cast<unsigned>(in ? ENOEXEC : errno));
        return false;
    }
    platform = ident[4] == 1 ? kPlatform32 : kPlatform64;
    return true;
}

std::string CUpgrade::PackageFolder() const
{
    return GetResourcePath(kResourceApp, GetProgramFolder(), std::string());
}

std::string CUpgrade::GetInstallerFolder() const
{
    const Settings settings = Snapshot();
    const std::string root = settings.installerRoot.empty() ? UserStateFolder() : settings.installerRoot;
    if (root.empty()) {
        return std::string();
    }
    return AppendPath(AppendPath(root, "Tovarin"), std::to_string(settings.applicationKind));
}

bool CUpgrade::EnsureWorker(bool restart)
{
    std::lock_guard guard(m_workerLock);
    if (restart) {
        m_worker.Destroy(false);
    }
    return m_worker.GetWorkerCount() > 0 || m_worker.Create(kWorkerName, 1) == 1;
}

void CUpgrade::Stop()
{
    std::lock_guard guard(m_workerLock);
    m_worker.Destroy(false);
}

bool CUpgrade::IsRunning()
{
    std::lock_guard guard(m_workerLock);
    return m_worker.GetWorkerCount() > 0;
}

int32_t CUpgrade::Upgrade()
{
    int32_t platform = 0;
    if (!GetPlatformType(platform)) {
        return -2;
    }
    const Settings settings = Snapshot();
    if (settings.store == nullptr) {
        return -1;
    }
    const std::shared_ptr<CTBLApplication> application =
        CJovDataAdapter::FindApplication(*settings.store, settings.applicationKind, settings.version, platform);
    if (!application) {
        return -1;
    }
    if (!EnsureWorker(true)) {
        return -1;
    }
    m_waitSeconds.store(0);
    m_worker.AddJob(&CUpgrade::DownloadJobThunk, this,
                    reinterpret_cast<void*>(static_cast<intptr_t>(application->GetApplicationID())), 0);
    return 0;
}

void CUpgrade::DownloadJobThunk(void* context, void* argument)
{
    static_cast<CUpgrade*>(context)->DownloadJob(static_cast<int32_t>(reinterpret_cast<intptr_t>(argument)));
}

void CUpgrade::ScheduleJobThunk(void* context, void* argument)
{
    static_cast<CUpgrade*>(context)->ScheduleJob(argument);
}

bool CUpgrade::IsReady()
{
    int32_t notReady = 0;
    Publish(kMsgQueryReadyDownload, reinterpret_cast<uintptr_t>(&notReady), 0);
    return notReady == 0;
}

void CUpgrade::DownloadJob(int32_t applicationId)
{
    const Settings settings = Snapshot();
    if (settings.store == nullptr || !settings.user) {
        return;
    }
    const std::string path = CJovDataAdapter::DownloadApplication(*settings.store, settings.user->GetNo(),
                                                                  applicationId, PackageFolder());
    if (path.empty()) {
        return;
    }
    if (!IsReady()) {
        // The next run finds the package complete and does not download it again.
        m_worker.AddJob(&CUpgrade::DownloadJobThunk, this,
                        reinterpret_cast<void*>(static_cast<intptr_t>(applicationId)), m_retryDelayMs.load());
        return;
    }
    auto application = std::dynamic_pointer_cast<CTBLApplication>(
        settings.store->FindEntity(CTBLApplication().GetTableName(), "ApplicationID", applicationId));
    if (application) {
        Install(*application, path);
    }
}

bool CUpgrade::Install(const CTBLApplication& application, const std::string& packagePath)
{
    const Settings settings = Snapshot();
    std::shared_ptr<CTBLResource> resource;
    if (settings.store != nullptr) {
        resource = std::dynamic_pointer_cast<CTBLResource>(
            settings.store->GetEntity(CTBLResource().GetTableName(), application.GetResourceID()));
    }
    if (!resource) {
        WriteLogLevel(ZEM_LOG_SITE("CUpgrade::Install"), 1, "ERROR - Can't find resource '%d' data\r\n",
                      application.GetResourceID());
        return false;
    }
    return InstallVerified(application, *resource, packagePath);
}

std::string CUpgrade::InstallerPassword(const Settings& settings) const
{
    const std::string stored = settings.user ? settings.user->GetPassword() : std::string();
    auto* form = dynamic_cast<IStoredPasswordForm*>(settings.store);
    if (form != nullptr && form->GetPasswordEncrypted()) {
        return AriaDecryptString(stored);
    }
    if (form != nullptr && form->GetPasswordHashed()) {
        return settings.plainPassword;
    }
    return stored;
}

namespace {

// The installer of the program's folder, copied whole into its own folder for its owner only: read from the file
// that nobody but this user or root could have changed (never through a link), written as a new file put in place
// at once, so that what runs is what was checked. False (logged with the file and why) when it is not copied.
bool CopyInstaller(const std::string& programFolder, const std::string& copy)
{
    const LogSite site = ZEM_LOG_SITE("CUpgrade::Install");
    const std::string source = AppendPath(programFolder, CUpgrade::kInstallerProgram);
    std::string why;
    const int fd = OpenTrustedFile(programFolder, CUpgrade::kInstallerProgram, &why);
    if (fd < 0) {
        WriteLogLevel(site, 1, "ERROR - The installer '%s' is not used: %s\r\n", source.c_str(), why.c_str());
        return false;
    }
    CReplacingFile file(copy, CReplacingFile::Access::OwnerProgram);
    bool copied = file.Open();
    std::vector<char> buffer(1 << 20);
    int readError = 0;
    while (copied) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            readError = n < 0 ? errno : 0;
            break;
        }
        copied = file.Write(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    ::close(fd);
    copied = copied && readError == 0 && file.Commit();
    if (!copied) {
        // Never start whatever may lie at the destination.
        WriteLogLevel(site, 1, "ERROR - The installer could not be copied to '%s': %s\r\n", copy.c_str(),
                      std::strerror(readError != 0 ? readError : file.GetError()));
    }
    return copied;
}

}  // namespace

bool CUpgrade::InstallVerified(const CTBLApplication& application, const CTBLResource& resource,
                               const std::string& packagePath)
{
    // Only a package whose size and digest are those the configuration names is handed to the installer.
    if (resource.GetFileHash().find_first_not_of(" \t\r\n") == std::string::npos ||
        !CJovDataAdapter::IsResourceFileComplete(packagePath, resource)) {
        WriteLogLevel(ZEM_LOG_SITE("CUpgrade::Install"), 1,
                      "ERROR - '%s' is not the package of resource '%d' (size and SHA-256); nothing is installed.\r\n",
                      packagePath.c_str(), resource.GetResourceID());
        return false;
    }
    const Settings settings = Snapshot();
    CInstallerSetup setup;
    setup.WaitSeconds = m_waitSeconds.load();
    if (setup.WaitSeconds > 0) {
        std::string text;
        std::string* const targets[] = {&setup.InstallMessage, &setup.SuccessMessage, &setup.FailMessage};
        for (uintptr_t n = 1; n <= 3; ++n) {
            Publish(kMsgQueryResource, n, reinterpret_cast<uintptr_t>(&text));
            *targets[n - 1] = text;
        }
    }
    setup.Title = settings.title;
    setup.InstallFilePath = packagePath;
    setup.MainFilePath = AppendPath(settings.programFolder, settings.programName);
    setup.InstallVersion = application.GetVersion();
    setup.LoginID = settings.user ? settings.user->GetId() : std::string();
    setup.Password = InstallerPassword(settings);
    setup.AllowUserCancellation = settings.allowUserCancellation;
    uint64_t owner = 0;
    Publish(kMsgQueryOwnerWindow, reinterpret_cast<uintptr_t>(&owner), 0);
    setup.Owner = owner;
    setup.TargetPath = WithoutTrailingSeparators(GetFolderOfPath(settings.programFolder));

    const std::string folder = GetInstallerFolder();
    if (folder.empty()) {
        WriteLogLevel(ZEM_LOG_SITE("CUpgrade::Install"), 1, "ERROR - Can't get special folder.\r\n");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !FileIsDirectory(folder) || chmod(folder.c_str(), 0700) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CUpgrade::Install"), 1, "ERROR - Error raised when create '%s' directory\r\n",
                      folder.c_str());
        return false;
    }
    CXmlCfg document;
    setup.Write(document);
    if (!WriteCfgFile(document, AppendPath(folder, CInstallerSetup::kFileName), LocalFileAccess::OwnerOnly)) {
        return false;
    }
    const std::string installer = AppendPath(folder, kInstallerProgram);
    if (!CopyInstaller(settings.programFolder, installer)) {
        return false;
    }
    CUtil::StartOptions options;
    options.folder = folder;
    std::string refusal;
    const pid_t pid = CUtil::RunTrustedProgram(installer, {installer}, options, &refusal);
    if (pid < 0 && !refusal.empty()) {
        return false;
    }
    if (pid < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CUpgrade::Install"), 1,
                      "ERROR - Error raised when create process(%s). the error is %u\r\n", installer.c_str(),
                      static_cast<unsigned>(errno));
        return false;
    }
    // The client goes on running; the installer is reaped when it ends.
    CUtil::ReapInBackground(pid);
    return true;
}

void CUpgrade::QueueScheduleJob(void* argument)
{
    if (EnsureWorker(false)) {
        m_worker.AddJob(&CUpgrade::ScheduleJobThunk, this, argument, 0);
    }
}

void CUpgrade::ScheduleJob(void* argument)
{
    if (!IsReady()) {
        m_worker.AddJob(&CUpgrade::ScheduleJobThunk, this, argument, m_retryDelayMs.load());
        return;
    }
    if (DoUpgrade() < 0) {
        m_worker.AddJob(&CUpgrade::ScheduleJobThunk, this, argument, kScheduleRetryMs);
    }
}

int32_t CUpgrade::DoUpgrade()
{
    Publish(kMsgScheduleUpgradeStarted, 1, 0);
    FileServerInfo server;
    Publish(kMsgQueryScheduleFileServer, reinterpret_cast<uintptr_t>(&server), 0);
    if (server.Address.empty() || server.Port <= 0) {
        return -1;
    }
    int32_t webPort = 0;
    Publish(kMsgQueryScheduleAppPort, reinterpret_cast<uintptr_t>(&webPort), 0);
    int32_t platform = 0;
    if (!GetPlatformType(platform)) {
        Publish(kMsgScheduleUpgradeFinished, 1, kFinishRequestFailed);
        return -1;
    }
    const Settings settings = Snapshot();
    const auto port = static_cast<uint16_t>(server.Port);
    std::shared_ptr<CTBLApplication> application;
    if (!CJovDataAdapter::GetNewApplication(server.Address, port, server.LoginID, server.Password,
                                            settings.applicationKind, platform, webPort, settings.version,
                                            application)) {
        Publish(kMsgScheduleUpgradeFinished, 1, kFinishRequestFailed);
        return -1;
    }
    // Never back to an older version, whatever the server offers.
    if (!application || CompareVersion(application->GetVersion(), settings.version) <= 0) {
        Publish(kMsgScheduleUpgradeFinished, 1, kFinishNothingNewer);
        return -2;
    }
    EntityPtr found;
    if (!CJovDataAdapter::FindEntity(server.Address, port, server.LoginID, server.Password,
                                     CTBLResource().GetTableName(), application->GetResourceID(), std::string(),
                                     std::string(), found, std::string())) {
        found.reset();
    }
    auto resource = std::dynamic_pointer_cast<CTBLResource>(found);
    if (!resource) {
        Publish(kMsgScheduleUpgradeFinished, 1, kFinishNothingNewer);
        return -2;
    }
    std::atomic<int64_t> written{0};
    const std::string path = CJovDataAdapter::DownloadFile(server.Address, port, server.LoginID, server.Password,
                                                           *resource, PackageFolder(), &written);
    if (path.empty()) {
        Publish(kMsgScheduleUpgradeFinished, 1, kFinishDownloadFailed);
        return -3;
    }
    Publish(kMsgScheduleUpgradeFinished, 1, kFinishDownloaded);
    if (settings.installMode == 0 || (settings.installMode == 1 && written.load() == 0)) {
        InstallVerified(*application, *resource, path);
    }
    return 0;
}
