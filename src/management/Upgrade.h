#pragma once
// The client's self-upgrade. `Upgrade` finds the TBL_Applications row of this program's kind and platform with
// the highest version above the running one; a one-worker pool ("UPGRADE_WORKER") downloads that row's
// package from the management server's file store into "<program folder>/FileStore/App", and once the
// application says it is ready (it has its main window) writes the installer settings and starts the
// installer program ("Installer" beside the client) from a folder of the user's own.
//
// Nothing is run that was not checked: the package must have the size and the SHA-256 (FileHash) of its
// resource row, the installer copy must have succeeded, and the installer is started without a shell. The
// installer folder ("<state folder>/Tovarin/<kind>", the state folder being $XDG_STATE_HOME or
// ~/.local/state) is made readable by its owner only, and "Installer.conf", which holds the operator's
// password for the installer's login after the upgrade, is written with mode 0600.
//
// Messages published to the subscribers (called in turn on the publishing thread, the worker for all but
// the first); a subscriber answers a query by writing through the pointer it is given:
//   "MSG_QUERY_READY_DOWNLOAD"       first: int32_t* not-ready flag (preset 0): set it while the installer
//                                    must not start yet; asked again every second (retry delay)
//   "MSG_QUERY_OWNER_WINDOW"         first: uint64_t* window (preset 0): the window the installer belongs to
//   "MSG_QUERY_RESOURCE"             first: 1, 2 or 3; second: std::string* to fill with the install, success
//                                    and failure message
//   "MSG_QUERY_SCHEDULE_FILESERVER"  first: FileServerInfo* to fill
//   "MSG_QUERY_SCHEDULE_APP_PORT"    first: int32_t* web port (preset 0)
//   "MSG_SCHEDULE_UPGRADE_STARTED"   first: 1
//   "MSG_SCHEDULE_UPGRADE_FINISHED"  first: 1; second: the result code (kFinish...)

#include "core/MessagePublisher.h"
#include "core/SimpleThreadPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CTBLApplication;
class CTBLResource;
class CTBLUser;
class IDataStore;

// The file server a scheduled check asks.
struct FileServerInfo {
    std::string Address;
    int32_t Port = 0;
    std::string LoginID;
    std::string Password;
};

class CUpgrade : public IMessagePublisher {
public:
    static constexpr const char* kMsgQueryReadyDownload = "MSG_QUERY_READY_DOWNLOAD";
    static constexpr const char* kMsgQueryOwnerWindow = "MSG_QUERY_OWNER_WINDOW";
    static constexpr const char* kMsgQueryResource = "MSG_QUERY_RESOURCE";
    static constexpr const char* kMsgQueryScheduleFileServer = "MSG_QUERY_SCHEDULE_FILESERVER";
    static constexpr const char* kMsgQueryScheduleAppPort = "MSG_QUERY_SCHEDULE_APP_PORT";
    static constexpr const char* kMsgScheduleUpgradeStarted = "MSG_SCHEDULE_UPGRADE_STARTED";
    static constexpr const char* kMsgScheduleUpgradeFinished = "MSG_SCHEDULE_UPGRADE_FINISHED";
    static constexpr const char* kWorkerName = "UPGRADE_WORKER";
    static constexpr const char* kInstallerProgram = "Installer";

    // Result codes of "MSG_SCHEDULE_UPGRADE_FINISHED".
    static constexpr int32_t kFinishDownloaded = 0;
    static constexpr int32_t kFinishNothingNewer = 1;
    static constexpr int32_t kFinishRequestFailed = 2;
    static constexpr int32_t kFinishDownloadFailed = 3;

    // Platform types of TBL_Applications: a 32-bit or a 64-bit program.
    static constexpr int32_t kPlatform32 = 1;
    static constexpr int32_t kPlatform64 = 2;

    // The program folder and name come from the running program.
    CUpgrade();
    // Stops the worker, waiting for the running job.
    ~CUpgrade() override;

    // ---- Set by the owner before Upgrade
    void SetDataStore(IDataStore* store);
    void SetUser(const CTBLUser& user);
    // The password given on the command line; used when the database keeps password hashes.
    void SetPlainPassword(const std::string& password);
    void SetApplicationKind(int32_t kind);
    void SetVersion(const std::string& version);
    void SetTitle(const std::string& title);
    void SetAllowUserCancellation(int32_t allow);
    // The scheduled check: 0 installs after every download, 1 only a package that was complete before it, any
    // other value never.
    void SetInstallMode(int32_t mode);
    // The running program's folder and file name (tests name others).
    void SetProgram(const std::string& folder, const std::string& name);
    std::string GetProgramFolder() const;
    std::string GetProgramName() const;
    // The folder under which "Tovarin/<kind>" is made; empty: the user's state folder.
    void SetInstallerRoot(const std::string& folder);
    // The delay of a readiness retry (1000 ms; tests shorten it).
    void SetRetryDelayMs(uint32_t delayMs);

    // Queues the download of the version to upgrade to: 0 when queued, -1 when there is none, -2 when the
    // running program's binary type cannot be read.
    int32_t Upgrade();
    // Checks the package against its resource row (TBL_Resources of ResourceID through the store), then writes
    // the installer settings and starts the installer. False when nothing was started.
    bool Install(const CTBLApplication& application, const std::string& packagePath);
    // The scheduled check, queued on the worker (started when needed): readiness, then DoUpgrade; a failure is
    // tried again after five minutes.
    void QueueScheduleJob(void* argument);
    // One scheduled check: 0 downloaded, -1 no file server or the request failed, -2 nothing newer (or its
    // resource row missing), -3 the download failed.
    int32_t DoUpgrade();
    // Stops the worker, waiting for the running job.
    void Stop();
    // Whether the worker runs (a check was queued and Stop has not ended it).
    bool IsRunning();

    // The platform type of the program: from the ELF class of "<folder>/<name>". False when it is unreadable.
    bool GetPlatformType(int32_t& platform) const;
    // The folder the installer runs from; "" when the state folder is unknown.
    std::string GetInstallerFolder() const;

private:
    struct Settings;
    static void DownloadJobThunk(void* context, void* argument);
    static void ScheduleJobThunk(void* context, void* argument);
    void DownloadJob(int32_t applicationId);
    void ScheduleJob(void* argument);
    bool IsReady();
    bool EnsureWorker(bool restart);
    bool InstallVerified(const CTBLApplication& application, const CTBLResource& resource,
                         const std::string& packagePath);
    std::string PackageFolder() const;
    std::string InstallerPassword(const Settings& settings) const;
    Settings Snapshot() const;

    mutable std::mutex m_lock;  // the settings
    std::unique_ptr<Settings> m_settings;
    // Creating and destroying the worker; never held by a job (destroying waits for the running one).
    std::mutex m_workerLock;
    std::atomic<int32_t> m_waitSeconds{0};
    std::atomic<uint32_t> m_retryDelayMs{1000};
    CSimpleThreadPool m_worker;
};
