#include "watchdog/ProcessInfo.h"

#include "core/FileUtil.h"
#include "core/Log.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fields of /proc/<pid>/stat after the command name (which may hold blanks and parentheses): field 3 (the
// state) is the first; "" when the process is gone.
std::string ProcessStatFields(uint32_t pid)
{
    std::string stat;
    if (!ReadFileData("/proc/" + std::to_string(pid) + "/stat", stat)) {
        return std::string();
    }
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 > stat.size() ? std::string() : stat.substr(close + 2);
}

// Field `number` of /proc/<pid>/stat (3 or more) out of the fields after the command name; "" when absent.
std::string ProcessStatField(const std::string& fields, int number)
{
    size_t pos = 0;
    for (int skip = 3; skip < number && pos != std::string::npos; ++skip) {
        pos = fields.find(' ', pos);
        if (pos != std::string::npos) {
            ++pos;
        }
    }
    return pos == std::string::npos ? std::string() : fields.substr(pos, fields.find(' ', pos) - pos);
}

// The threads of the process still listed: the main thread while it is not reaped, and every other thread
// until it has ended.
int ProcessTaskCount(uint32_t pid)
{
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
         !ec && it != end; it.increment(ec)) {
        ++count;
    }
    return count;
}

}  // namespace

ProcessMatch MatchProcess(uint32_t pid, const std::string& programPath)
{
    if (pid == 0) {
        return ProcessMatch::Gone;
    }
    const std::string fields = ProcessStatFields(pid);
    // The threads are counted only for a zombie main thread: a running process needs no look at them.
    const bool zombie = !fields.empty() && fields[0] == 'Z';
    if (const std::optional<ProcessMatch> ended = MatchProcessState(fields, zombie ? ProcessTaskCount(pid) : 1)) {
        return *ended;
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string exe = ReadLinkTarget(proc + "/exe");
    if (exe.empty()) {
        const int error = errno;  // readlink's: nothing after it touches errno
        struct stat info {};
        if ((error == EACCES || error == EPERM) && stat(proc.c_str(), &info) == 0 && info.st_uid == geteuid()) {
            return ProcessMatch::Program;
        }
        return error == ENOENT ? ProcessMatch::Gone : ProcessMatch::Other;
    }
    static constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) {
        exe.resize(exe.size() - kDeleted.size());
    }
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(programPath, ec);
    return exe == programPath || (!ec && exe == real.string()) ? ProcessMatch::Program : ProcessMatch::Other;
}

std::optional<ProcessMatch> MatchProcessState(const std::string& fields, int taskCount)
{
    if (fields.empty() || fields[0] == 'X') {
        return ProcessMatch::Gone;
    }
    if (fields[0] == 'Z') {
        // Only its exit status left once no other thread is still ending.
        return taskCount > 1 ? ProcessMatch::Ending : ProcessMatch::Gone;
    }
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING: the process has begun to end
    if (std::strtoul(ProcessStatField(fields, 9).c_str(), nullptr, 10) & kExiting) {
        return ProcessMatch::Ending;
    }
    return std::nullopt;
}

int64_t GetProcessStartTime(uint32_t pid)
{
    const std::string start = ProcessStatField(ProcessStatFields(pid), 22);
    return start.empty() ? -1 : std::strtoll(start.c_str(), nullptr, 10);
}

bool KillProcess(uint32_t pid)
{
    if (pid <= 1) {
        return false;  // never the process group or init
    }
    if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("KillProcess"), 1, "ERROR - Cannot end process %u: %s\r\n", pid,
                      std::strerror(errno));
        return false;
    }
    return true;
}

int ReapChildren()
{
    int count = 0;
    int status = 0;
    for (;;) {
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            ++count;
        } else if (pid < 0 && errno == EINTR) {
            continue;
        } else {
            return count;
        }
    }
}
