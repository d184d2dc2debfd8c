#pragma once
// Starts one of the suite's other programs for the logged-in operator, hands it the operator's credentials
// enciphered, asks it to come to the front or to hide, and tells it to exit.
//
// The program is started without a shell, with the argument vector {executable, "-enc_args=<hex>"} in its own
// folder, where <hex> is the argument text enciphered with the installation's string cipher (upper-case hex).
// Once its main window exists it writes the handshake file "<its folder>/xml/App_<Name>.xml" (CAppInfo). The
// executer keeps nothing about the running program but what it started: every question reads the handshake
// file again, and a process named there counts only while it runs this executable (the file behind
// /proc/<pid>/exe, or for a script the path its interpreter was given), so a file left by an earlier run or a
// process id used again is harmless.
//
// The requests a running program gets stand in for the window messages of the desktop it was written for:
//   exit                SIGTERM, only to a program this client process started (OwnerProcessId);
//   come to the front   SIGUSR1 (sigqueue), its value 1 when it should stay on top, else 0;
//   hide                SIGUSR2.
//
// Start and Activate with waiting block the calling thread until the program has announced itself (up to the
// start wait, 300 s): call them from a worker, never from the user-interface thread. The user interface calls
// none of them on its own thread: every call may start a process and read files.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class IDataStore;

class CTovarinAppExecuter {
public:
    static constexpr const char* kDefaultArguments =
        "-hiddenstart -loginid=[LOGINID] -password=[PASSWORD] -owner=[PROCESSID]";
    static constexpr int kStartWaitSeconds = 300;

    CTovarinAppExecuter() = default;
    // Ends a start's wait under way on another thread.
    virtual ~CTovarinAppExecuter();
    CTovarinAppExecuter(const CTovarinAppExecuter&) = delete;
    CTovarinAppExecuter& operator=(const CTovarinAppExecuter&) = delete;

    std::string GetName() const;
    void SetName(const std::string& name);
    std::string GetLoginID() const;
    void SetLoginID(const std::string& loginId);
    std::string GetPassword() const;
    void SetPassword(const std::string& password);
    int32_t GetUserNo() const;
    void SetUserNo(int32_t userNo);
    std::string GetExecutablePath() const;
    void SetExecutablePath(const std::string& path);
    std::string GetArguments() const;
    void SetArguments(const std::string& arguments);
    IDataStore* GetDataStore() const;
    void SetDataStore(IDataStore* store);
    int32_t GetHideOnDeactivate() const;
    void SetHideOnDeactivate(int32_t hide);
    int32_t GetTopMost() const;
    void SetTopMost(int32_t topMost);

    // Starts the program unless the path names no file or it runs already. A program this executer is starting
    // (started, not announced yet, within the start wait of its start) is not started again but waited for.
    // With `wait` not 0, returns when it has announced itself, has ended, or the start wait has passed.
    virtual void Start(int wait);
    // Asks the program to exit when this client process started it.
    virtual void Stop();
    // Whether the process the handshake file names is alive and runs this executable.
    virtual bool IsRunning();
    // Starts the program when it does not run (returning right after the start without `wait`), then asks it
    // to come to the front. Given `stop`, a wait ends as well once it is set (its caller going away); the
    // program is then not brought to the front.
    virtual void Activate(int wait, const std::atomic<bool>* stop = nullptr);
    // With HideOnDeactivate 1 asks the program to hide; otherwise brings the given window of this client to
    // the front (through the window activator the user interface installs).
    virtual void Deactivate(uintptr_t window);

    // The argument text with the placeholders filled: the template (the default one when Arguments is empty),
    // the login id and plain password of the user row UserNo of the store when it has one, else the fields,
    // and this process's id.
    std::string BuildArguments() const;
    // The argument vector: the executable (XML references replaced) and "-enc_args=" with the enciphered text;
    // empty when the text cannot be enciphered.
    std::vector<std::string> BuildCommandLine() const;
    // The executable's folder; "" for an empty path.
    std::string GetFolder() const;
    // "<folder>/xml/App_<Name>.xml".
    std::string GetAppInfoPath() const;

    // How long a waiting start waits for the handshake (tests shorten it).
    void SetStartWaitSeconds(int seconds) { m_startWaitSeconds.store(seconds); }

    // Brings a window of this client to the front; the user interface installs it.
    using WindowActivator = void (*)(uintptr_t window);
    static void SetWindowActivator(WindowActivator activator);

private:
    // The executable with XML references replaced.
    std::string ExecutableFile() const;
    // The pid of the handshake file when it runs this executable; 0 otherwise. A program this executer is
    // starting that the file names has announced itself.
    pid_t RunningProcess(uint32_t* owner = nullptr, int64_t* window = nullptr);
    // Starts the program; its pid, or -1. `ended` is set once it has ended (it is reaped in the background).
    pid_t Spawn(const std::shared_ptr<std::atomic<bool>>& ended);
    // Waits until `deadline` for the program's handshake file to name it.
    bool WaitForAnnouncement(pid_t pid, const std::shared_ptr<std::atomic<bool>>& ended,
                             std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop);
    void MarkAnnounced(pid_t pid);
    void StartWaiting(bool wait, const std::atomic<bool>* stop);
    // Asks the running program to come to the front.
    void BringToFront();

    mutable std::mutex m_lock;  // the fields
    std::string m_name;
    std::string m_loginId;
    int32_t m_userNo = 0;
    std::string m_password;
    std::string m_executablePath;
    std::string m_arguments;
    int32_t m_hideOnDeactivate = 0;
    int32_t m_topMost = 0;
    IDataStore* m_dataStore = nullptr;

    std::atomic<int> m_startWaitSeconds{kStartWaitSeconds};
    std::mutex m_startingLock;  // the last program started: starting until it announced itself or ended
    pid_t m_starting = -1;
    std::shared_ptr<std::atomic<bool>> m_startingEnded;
    std::chrono::steady_clock::time_point m_startingSince;
    bool m_startingAnnounced = false;
    std::atomic<bool> m_closing{false};
};

// True when the process runs the executable: /proc/<pid>/exe names it, or the process is an interpreter that
// was given it as the script to run.
bool ProcessRunsExecutable(pid_t pid, const std::string& executable);
