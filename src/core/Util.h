#pragma once
// Process and system helpers.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// One Ethernet adapter of this computer.
struct NetworkAdapterInfo {
    std::string name;         // the interface name ("eth0")
    std::string address;      // its first IPv4 address, numeric; "" when it has none
    std::string mac;          // "%02X-%02X-%02X-%02X-%02X-%02X"
    std::string description;  // the driver's name, else the interface name
};

class CUtil {
public:
    // Starts a program with an argument vector (args[0] is the program: a path, or a name looked up on PATH),
    // without a shell, in the caller's environment and folder, with no descriptor but 0-2 inherited. The show
    // mode is accepted for the callers' sake and ignored. With `wait`, returns after the program has ended; a
    // program not waited for is reaped in the background. True when it started; false (logged, errno set to
    // the reason) when it could not.
    static bool RunProcess(int showMode, bool wait, const std::vector<std::string>& args);

    // How StartProcess starts a program.
    struct StartOptions {
        bool newSession = false;  // its own session (setsid): no signal of the caller's terminal or group reaches it
        bool quiet = false;       // standard output and error to /dev/null instead of the caller's
        std::string folder;       // its working folder; empty: the caller's
        int input = -1;           // its standard input: this descriptor (the caller keeps it); -1: the caller's
        // Descriptors the program gets as 3, 4, ... in this order (the caller keeps its own); only RunTrustedProgram
        // passes them.
        std::vector<int> pass;
    };
    // Starts a program as RunProcess does and returns its process id, which the caller must reap (WaitProcess or
    // waitpid); -1 (logged, errno set) when it could not start.
    static pid_t StartProcess(const std::vector<std::string>& args, const StartOptions& options);
    // Starts the program file `path` (a full path) as StartProcess does, but only a file that OpenTrustedFile takes
    // (never through a link; a regular file of this user's or root's that neither group nor others may write, in
    // a folder of theirs that neither may write unless it is sticky), run through the very descriptor that was
    // checked, so that the file checked is the file run. args[0] is the name the program is told. A refused file
    // is not run: -1 with `refusal` (and one log line naming the file and why); -1 with `refusal` empty when it
    // could not start (logged, errno set).
    static pid_t RunTrustedProgram(const std::string& path, const std::vector<std::string>& args,
                                   const StartOptions& options, std::string* refusal = nullptr);
    // Waits up to `timeoutMs` (negative: without limit) for a started program to end and reaps it. Its wait status;
    // -1 after the time-out, when the program was killed (SIGKILL) and reaped.
    static int WaitProcess(pid_t pid, int timeoutMs);
    // Reaps a started program in the background, without limit, so that the caller goes on and no zombie is left;
    // `ended`, when given, is called on that thread with the program's wait status once it has ended.
    static void ReapInBackground(pid_t pid, std::function<void(int status)> ended = {});

    // True when a process runs whose executable file name is `executableName` (the file behind /proc/<pid>/exe,
    // else the first argument of its command line). False also when /proc cannot be read (logged).
    static bool FindProcess(const std::string& executableName);

    // Deletes the "*.dmp" files of the program's Dump folder (or of `folder`, only those whose names begin with
    // `namePrefix`) but the last `keep` in name order.
    static void DeleteOldDumpFiles();
    static void DeleteOldDumpFiles(const std::string& folder, const std::string& namePrefix = std::string(),
                                   size_t keep = 5);

    // This computer's physical Ethernet adapters in interface order; loopback and virtual interfaces (bridges,
    // veth, tunnels: those without a device behind them) are left out. Empty when there is none.
    static std::vector<NetworkAdapterInfo> GetMacAddressList();
};
