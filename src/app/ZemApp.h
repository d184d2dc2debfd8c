#pragma once
// The client's application object. Its whole run goes through three calls that main makes in turn:
//   StartUp       reads the command line's result, the local settings and the language, keeps a second instance
//                 out, logs the operator in, loads the configuration, starts the client's services, installs
//                 the crash handler and the watchdog marker; false when start-up stopped early
//   RunController the monitor controller's loop (the program's event loop), only after a complete start-up; a
//                 controller that cannot make its windows ends the run at once with a message (exit code 1)
//   EndRun        stops what the run started (the upgrade check first, then the monitors, suite programs,
//                 database checker, own client row, last user-log row)
//   ExitInstance  after every start, also one that stopped early: stops the services it owns, saves the local
//                 settings, relaunches when asked, deletes the watchdog marker and stops the user-log writer; the
//                 program's exit code
// Work that waits on the network or a database runs off the user-interface thread, which keeps handling its
// events meanwhile.

#include "app/AppHooks.h"
#include "app/ClientServices.h"
#include "app/CmdLineName.h"
#include "app/StartupUi.h"
#include "core/FileLogger.h"
#include "core/MessagePublisher.h"
#include "core/NamedMutex.h"
#include "local/LocalDatabase.h"
#include "management/JovDataAdapter.h"
#include "management/Upgrade.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCenterMonitorController;
class CMiniDumper;
class CTBLXUN;

// A rectangle of the screen, as the monitor settings keep it.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The login shown and used at start-up.
struct StartupLogin {
    std::string serverAddress;
    uint16_t serverPort = 80;
    std::string loginID;
    // What the server is sent: the typed password, or its SHA-256 digest when the server takes hashed ones.
    std::string password;
    // What the operator typed (kept enciphered for the next automatic login).
    std::string plainPassword;
    bool automatic = false;
};

class CZemApp {
public:
    static constexpr int32_t kClientKind = 5;
    // User-log event types written by the application.
    static constexpr int32_t kUserLogStart = 19;
    static constexpr int32_t kUserLogLogin = 1;
    static constexpr int32_t kUserLogExit = 2;
    // Language codes by name.
    static int GetLanguageCode(const std::string& name);

    // The one application object: the command line has been parsed by the caller (main), the user interface is
    // the program's windows (or a test's).
    CZemApp(const CCmdLineName& commandLine, std::unique_ptr<IStartupUi> ui);
    ~CZemApp();
    CZemApp(const CZemApp&) = delete;
    CZemApp& operator=(const CZemApp&) = delete;
    // The object while it exists, else none.
    static CZemApp* GetInstance();

    bool StartUp();
    // Creates the monitor controller and runs its loop; returns when it ends. False (logged, the operator told,
    // exit code 1) when the controller could not make its windows.
    bool RunController();
    // The controller made for the run (tests drive it without its loop); none when it could not make its windows.
    CCenterMonitorController* CreateController();
    CCenterMonitorController* GetController() const { return m_controller.get(); }
    void EndRun();
    int ExitInstance();
    // The display went away: what EndRun and ExitInstance do but for the windows, on a thread other than the
    // user-interface thread (which may wait where the loss found it); no relaunch.
    void EndWithoutDisplay();

    // ---- What other windows ask of the application
    // Asks the program to start again once it has ended (the controller ends its loop).
    void SetRestart(bool restart) { m_restart = restart; }
    bool IsRestart() const { return m_restart.load(); }
    // Ends the controller's loop as closing the program does (SIGTERM and SIGINT come here).
    void RequestExit();
    bool IsExitRequested() const { return m_exitRequested.load(); }
    const CCmdLineName& GetCommandLine() const { return m_commandLine; }
    IStartupUi& GetUi() { return *m_ui; }
    CFileLogger& GetFileLogger() { return m_fileLogger; }
    CClientServices& GetServices() { return m_services; }
    const StartupLogin& GetLogin() const { return m_login; }
    // The program file's time (when it was built), local time.
    std::chrono::system_clock::time_point GetBuildTime() const { return m_buildTime; }
    const std::string& GetMarkerPath() const { return m_markerPath; }

    // ---- Command line and single instance
    // True when start-up may go on: the lock of this installation was free, or this is a restart (the instance
    // that asked for it is still ending; the lock is taken once it is free). A start by the watchdog gives way
    // silently to a running instance; any other start says so and ends. A lock that cannot be taken at all (its
    // file cannot be opened) ends start-up with a message.
    bool CheckMultiInstance(bool byWatchdog, bool restart);
    // The lock's name: the program's name with a digest of its folder, so that two installations run side by side.
    static std::string GetInstanceLockName();

    // ---- Login and user information
    // The login values of this start: server and login id from the settings or the command line, the password
    // from the stored login (watchdog start, LoginStart 0), a restart, or the command line.
    StartupLogin ChooseLoginValues() const;
    // The login loop: automatic first when a password is known, else (and after every failure) the dialog.
    // False when the operator cancelled. On success `login.automatic` says whether the login went in without
    // the dialog.
    bool Login(StartupLogin& login);
    // Reads the database of the management server, finds the operator's row and stores the login for the next
    // start. False (the reason in the thread's last error) when any of it fails; `databaseUnanswered` (when
    // given) then says whether the database the server named did not answer, rather than refused.
    bool GetUserInfo(const StartupLogin& login, bool* databaseUnanswered = nullptr);
    static std::string HashPassword(const std::string& password);
    // The database entry GetUserInfo used.
    const CLocalDatabase& GetMainDatabase() const { return m_mainDatabase; }

    // ---- Local settings, language, monitors
    void LoadLanguage(const std::string& languageName);
    void LoadLocalSettings();
    // 2 (Digest) when buyer.xml's UseDigestAuth is set or AuthInfo is "DIGEST" (any case), else 3.
    static int GetHttpAuthMode();
    void CheckMonitorRects();
    static std::vector<ScreenRect> GetMonitorRects();
    static bool IsInsideMonitors(const ScreenRect& rect, const std::vector<ScreenRect>& monitors);
    static ScreenRect GetFallbackRect(const ScreenRect& rect, const std::vector<ScreenRect>& monitors);
    // Where the two monitors open when no rectangles were saved: the built-in ones when they stand on two
    // screens; else each on a screen of its own (a sixth in from its edges), or on one screen its two halves.
    static std::pair<ScreenRect, ScreenRect> GetFirstStartRects(const ScreenRect& eventMonitor,
                                                                const ScreenRect& detailMonitor,
                                                                const std::vector<ScreenRect>& monitors);
    // Whether the local settings held saved monitor rectangles (else CheckMonitorRects places them anew).
    void SetMonitorRectsSaved(bool saved) { m_monitorRectsSaved = saved; }
    bool LoadQelUserSettings();
    bool LoadColorSettings();

    // ---- Start-up services and registration
    bool StartInteropServer(int32_t port);
    void StartIntegratedPlatformSender();
    void LoadBroadcastDevices();
    void LoadEventStatusOptions();
    std::string GetOwnAddress();
    bool RegisterOwnClient(const std::string& version);
    void StartUpgrade(const std::string& version);
    void StartUserLogWriter();
    // Probes the outside addresses of every recording server that uses them (off the user-interface thread).
    void ProbeRecorderAddresses();
    // One recorder: the index of the first outside address that answers, its DefaultAddressIndex otherwise.
    static int32_t ProbeRecorder(const CTBLXUN& recorder, int32_t storeID);
    bool WriteCameraInfoFile(const std::string& path);
    // The upgrade worker's questions, answered from what the user-interface thread published (the main window's
    // id while the monitors are shown): the worker touches no window.
    static void OnUpgradeQuery(const PublishedMessage& message);
    // The upgrade check of the run (none with "skipupgrade" or before start-up started it).
    CUpgrade* GetUpgrader() const { return m_upgrader.get(); }

    // ---- Crash dumps and watchdog
    // The crash handler of the process: a crash, or an abort (an exception nothing caught, std::terminate,
    // abort()), leaves a report in the Dump folder, of which the newest five are kept (the older ones are deleted
    // here). The program makes it first thing, so that the start-up is covered too.
    static std::unique_ptr<CMiniDumper> MakeDumpHandler();
    // Takes over the handler the program made at its start; the exit lets it go at its first step.
    void AdoptDumpHandler(std::unique_ptr<CMiniDumper> dumper);
    // Makes the handler unless the application has one.
    void InstallDumpHandler();
    bool RunWatchdog();
    void DeleteWatchdogMarker();

    // ---- Shut-down
    // The arguments a restart starts the program with.
    std::vector<std::string> BuildRelaunchArguments() const;
    bool Relaunch() const;
    // EndRun's steps after the controller, and ExitInstance's after the crash handler.
    void EndServices();
    void ExitSteps(bool withDisplay);

private:
    // How a step of the start after the login ended: done, failed (start-up ends), or the operator asked in the
    // waiting window for the login dialog (the login is made again by hand).
    enum class StartStep { Done, Failed, LoginByHand };

    void StopUpgrader();
    bool StartUpSteps();
    bool LoginAndLoad();
    StartStep ReadUserInfo();
    StartStep LoadConfiguration();
    // Whether the login was made without the operator on a start the program ordered itself (its restart, the
    // watchdog's): nobody need be at the keyboard, so a management server, or a configuration database, that
    // does not answer is waited for.
    bool IsUnattended(const StartupLogin& login) const;
    // The waiting window of such a start while the peer does not answer (`why`: the failure, for the log):
    // `tryAgain` is run until it returns true (the peer answered: Done), unless the operator asks for the dialog
    // or ends the start.
    StartStep WaitForAnswer(WaitedPeer peer, const std::string& why, const std::function<bool()>& tryAgain);
    // Runs work that waits on the management server off the user-interface thread, the operator shown meanwhile
    // that the start waits on it.
    void AskManagementServer(const std::function<void()>& work);
    bool StartServices();
    void StartExecuters();

    CCmdLineName m_commandLine;
    std::unique_ptr<IStartupUi> m_ui;
    bool m_keepFirewall = false;
    std::atomic<bool> m_restart{false};
    bool m_monitorRectsSaved = true;
    std::atomic<bool> m_exitRequested{false};
    CNamedMutex m_mutex;
    std::string m_markerPath;
    std::unique_ptr<CMiniDumper> m_dumper;
    std::string m_ownAddress;
    std::unique_ptr<CUpgrade> m_upgrader;
    // The main window's native id while the monitors are shown, 0 otherwise (set on the user-interface thread).
    std::atomic<uint64_t> m_mainWindowId{0};
    int m_exitCode = 0;
    CFileLogger m_fileLogger;
    std::chrono::system_clock::time_point m_buildTime{};
    StartupLogin m_login;
    CLocalDatabase m_mainDatabase;
    bool m_loggedIn = false;
    bool m_clientRegistered = false;
    bool m_checkerStarted = false;
    CClientServices m_services;
    std::unique_ptr<CCenterMonitorController> m_controller;
};
