#include "core/Util.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The first line of a small file, without its line end.
std::string UtilReadFirstLine(const std::string& path)
{
    std::string text;
    ReadFileData(path, text);
    return text.substr(0, text.find('\n'));
}

}  // namespace

bool CUtil::RunProcess(int /*showMode*/, bool wait, const std::vector<std::string>& args)
{
    const pid_t pid = StartProcess(args, StartOptions{});
    if (pid < 0) {
        return false;
    }
    if (wait) {
        WaitProcess(pid, -1);
    } else {
        ReapInBackground(pid);
    }
    return true;
}

pid_t CUtil::StartProcess(const std::vector<std::string>& args, const StartOptions& options)
{
    if (args.empty() || args[0].empty()) {
        WriteLogLevel(ZEM_LOG_SITE("CUtil::StartProcess"), 1, "ERROR - No program to run.\r\n");
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.input, 0);
    }
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and an empty mask, whatever the caller changed.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CUtil::StartProcess"), 1, "ERROR - Failed to start '%s': %s\r\n", args[0].c_str(),
                      std::strerror(rc));
        errno = rc;
        return -1;
    }
    return pid;
}

namespace {

// The child's side of RunTrustedProgram, between fork and exec: only calls that are safe there. Everything it
// needs was made before the fork. Its error number goes to the parent through `report`.
struct TrustedStart {
    int program = -1;      // the checked file
    bool script = false;   // begins with "#!"
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int report = -1;
    int input = -1;
    bool quiet = false;
    bool newSession = false;
    const char* folder = nullptr;
    const int* pass = nullptr;
    size_t passCount = 0;
    int openLimit = 1024;
};

[[noreturn]] void TrustedStartFail(int report)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void TrustedStartChild(const TrustedStart& start)
{
    // Default signal handling and an empty mask, whatever the caller changed.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &defaults, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (start.newSession && ::setsid() < 0) {
        TrustedStartFail(start.report);
    }
    // Everything this side keeps moves above the numbers handed on, then goes to its place.
    const int base = 3 + static_cast<int>(start.passCount);
    const auto lift = [&](int fd) {
        const int lifted = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, base) : -1;
        if (fd >= 0 && lifted < 0) {
            TrustedStartFail(start.report);
        }
        return lifted;
    };
    const int report = ::fcntl(start.report, F_DUPFD_CLOEXEC, base);
    if (report < 0) {
        TrustedStartFail(start.report);
    }
    const int program = lift(start.program);
    const int input = lift(start.input);
    int passed[64];
    for (size_t i = 0; i < start.passCount; ++i) {
        passed[i] = lift(start.pass[i]);
    }
    if (input >= 0 && ::dup2(input, 0) < 0) {
        TrustedStartFail(report);
    }
    if (start.quiet) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
            TrustedStartFail(report);
        }
    }
    for (size_t i = 0; i < start.passCount; ++i) {
        if (::dup2(passed[i], 3 + static_cast<int>(i)) < 0) {
            TrustedStartFail(report);
        }
    }
    // No other descriptor reaches the program: all from `base` on close when it starts.
    if (::syscall(SYS_close_range, static_cast<unsigned>(base), ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
        for (int fd = base; fd < start.openLimit; ++fd) {
            if (fd != report && fd != program) {
                ::close(fd);
            }
        }
    }
    if (start.folder != nullptr && ::chdir(start.folder) != 0) {
        TrustedStartFail(report);
    }
    if (start.script) {
        // Its interpreter opens a script by name: by the path just checked, which nobody but this user or root
        // could have changed since (neither its folder nor the file lets anyone else).
        ::execve(start.path, start.argv, start.envp);
    } else {
        ::fexecve(program, start.argv, start.envp);
    }
    TrustedStartFail(report);
}

}  // namespace

pid_t CUtil::RunTrustedProgram(const std::string& path, const std::vector<std::string>& args,
                               const StartOptions& options, std::string* refusal)
{
    const LogSite site = ZEM_LOG_SITE("CUtil::RunTrustedProgram");
    std::string why;
    int fd = -1;
    if (path.empty() || path[0] != '/') {
        why = "not a full path";
    } else {
        fd = OpenTrustedFile(GetFolderOfPath(path), GetFileNameOfPath(path), &why);
    }
    if (fd < 0) {
        WriteLogLevel(site, 1, "ERROR - The program '%s' is not run: %s\r\n", path.c_str(), why.c_str());
        if (refusal != nullptr) {
            *refusal = why;
        }
        errno = EACCES;
        return -1;
    }
    if (refusal != nullptr) {
        refusal->clear();
    }
    if (options.pass.size() > 64) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    char head[2] = {};
    const bool script = ::pread(fd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';

    std::vector<std::string> names = args.empty() ? std::vector<std::string>{path} : args;
    std::vector<char*> argv;
    for (std::string& name : names) {
        argv.push_back(name.data());
    }
    argv.push_back(nullptr);
    rlimit files {};
    TrustedStart start;
    start.program = fd;
    start.script = script;
    start.path = path.c_str();
    start.argv = argv.data();
    start.envp = environ;
    start.input = options.input;
    start.quiet = options.quiet;
    start.newSession = options.newSession;
    start.folder = options.folder.empty() ? nullptr : options.folder.c_str();
    start.pass = options.pass.data();
    start.passCount = options.pass.size();
    start.openLimit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                          ? static_cast<int>(files.rlim_cur)
                          : 65536;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(fd);
        WriteLogLevel(site, 1, "ERROR - Failed to start '%s': %s\r\n", path.c_str(), std::strerror(error));
        errno = error;
        return -1;
    }
    start.report = report[1];
    const pid_t pid = ::fork();
    if (pid == 0) {
        TrustedStartChild(start);
    }
    const int forkError = errno;
    ::close(report[1]);
    ::close(fd);
    int error = pid < 0 ? forkError : 0;
    if (pid > 0) {
        // Nothing comes when the program started (the pipe closes with the exec).
        ssize_t n = 0;
        while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof error)) {
            error = 0;
        } else {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(report[0]);
    if (error != 0) {
        WriteLogLevel(site, 1, "ERROR - Failed to start '%s': %s\r\n", path.c_str(), std::strerror(error));
        errno = error;
        return -1;
    }
    return pid;
}

int CUtil::WaitProcess(pid_t pid, int timeoutMs)
{
    int status = 0;
    if (timeoutMs < 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CUtil::ReapInBackground(pid_t pid, std::function<void(int status)> ended)
{
    std::thread([pid, ended = std::move(ended)] {
        const int status = WaitProcess(pid, -1);
        if (ended) {
            ended(status);
        }
    }).detach();
}

bool CUtil::FindProcess(const std::string& executableName)
{
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc", ec);
    if (ec) {
        WriteLogLevel(ZEM_LOG_SITE("CUtil::FindProcess"), 1, "ERROR - Cannot list processes: %s\r\n",
                      ec.message().c_str());
        return false;
    }
    static constexpr std::string_view kDeleted = " (deleted)";
    for (const auto& entry : it) {
        std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string exe = ReadLinkTarget("/proc/" + pid + "/exe");
        if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
            exe.resize(exe.size() - kDeleted.size());
        }
        if (exe.empty()) {
            // Another user's process: its command line is still readable.
            std::string cmdline;
            ReadFileData("/proc/" + pid + "/cmdline", cmdline);
            exe = cmdline.substr(0, cmdline.find('\0'));
        }
        if (!exe.empty() && GetFileNameOfPath(exe) == executableName) {
            return true;
        }
    }
    return false;
}

void CUtil::DeleteOldDumpFiles()
{
    DeleteOldDumpFiles(CPathEnvironments::GetInstance().GetDumpFolder());
}

void CUtil::DeleteOldDumpFiles(const std::string& folder, const std::string& namePrefix, size_t keep)
{
    // Only in a folder of this user's own: through a link the files of another folder would go.
    COwnFolderFiles dumps;
    std::string why;
    const bool listed = dumps.List(
        folder,
        [&namePrefix](std::string_view name) {
            return name.starts_with(namePrefix) &&
                   EqualsNoCase(std::filesystem::path(name).extension().string(), ".dmp");
        },
        &why);
    if (!listed) {
        if (why != "no such folder") {
            WriteLogLevel(ZEM_LOG_SITE("CUtil::DeleteOldDumpFiles"), 1,
                          "ERROR - The dump folder '%s' is not used (%s): no file in it is deleted.\r\n",
                          folder.c_str(), why.c_str());
        }
        return;
    }
    std::vector<COwnFolderFiles::File>& files = dumps.Files();
    if (files.size() <= keep) {
        return;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (size_t i = 0; i + keep < files.size(); ++i) {
        if (!dumps.Delete(files[i], &why)) {
            WriteLogLevel(ZEM_LOG_SITE("CUtil::DeleteOldDumpFiles"), 1, "ERROR - Cannot delete '%s': %s\r\n",
                          AppendPath(folder, files[i].name).c_str(), why.c_str());
        }
    }
}

std::vector<NetworkAdapterInfo> CUtil::GetMacAddressList()
{
    std::vector<NetworkAdapterInfo> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CUtil::GetMacAddressList"), 1, "ERROR - Cannot list network interfaces: %s\r\n",
                      std::strerror(errno));
        return adapters;
    }
    struct Found {
        NetworkAdapterInfo info;
        bool hasMac = false;
    };
    std::map<unsigned, Found> byIndex;  // interface order
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || !ifa->ifa_name) {
            continue;
        }
        unsigned index = if_nametoindex(ifa->ifa_name);
        Found& found = byIndex[index];
        found.info.name = ifa->ifa_name;
        if (ifa->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
            if (ll->sll_halen == 6) {
                found.info.mac = FormatText("%02X-%02X-%02X-%02X-%02X-%02X", ll->sll_addr[0], ll->sll_addr[1],
                                            ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
                found.hasMac = true;
            }
        } else if (ifa->ifa_addr->sa_family == AF_INET && found.info.address.empty()) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
                found.info.address = text;
            }
        }
    }
    freeifaddrs(list);

    for (auto& [index, found] : byIndex) {
        const std::string sys = "/sys/class/net/" + found.info.name;
        // Ethernet (ARPHRD_ETHER) with a device behind it: not the loopback, bridges, veth pairs or tunnels.
        if (!found.hasMac || found.info.name == "lo" || UtilReadFirstLine(sys + "/type") != "1" ||
            !FileIsDirectory(sys + "/device")) {
            continue;
        }
        std::string uevent;
        ReadFileData(sys + "/device/uevent", uevent);
        size_t driver = uevent.find("DRIVER=");
        if (driver != std::string::npos) {
            size_t end = uevent.find('\n', driver);
            found.info.description = uevent.substr(driver + 7, end == std::string::npos ? end : end - driver - 7);
        }
        if (found.info.description.empty()) {
            found.info.description = found.info.name;
        }
        adapters.push_back(found.info);
    }
    return adapters;
}
