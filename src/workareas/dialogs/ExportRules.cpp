#include "workareas/dialogs/ExportRules.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/Util.h"
#include "entity/XmlSerializer.h"
#include "net/MyHttp.h"
#include "net/SimpleHttpParser.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace exportrules {

const char* KindExtension(int kind)
{
    return kind == kKindAvi ? ".avi" : kind == kKindMp4 ? ".mp4" : ".exe";
}

bool KindTakesPassword(int kind)
{
    return kind == 1 || kind == 2;
}

int UnitSeconds(int unit)
{
    static const int kFactors[] = {86400, 3600, 60, 1};
    return unit >= 0 && unit < 4 ? kFactors[unit] : 1;
}

bool SpanFromDuration(time_t from, int amount, int unit, time_t& to)
{
    const long long seconds = static_cast<long long>(UnitSeconds(unit)) * amount;
    if (seconds < kMinSpanSeconds) {
        return false;
    }
    to = from + static_cast<time_t>(seconds);
    return from < to;
}

bool IsValidSpan(time_t from, time_t to)
{
    return to - from >= kMinSpanSeconds && from < to;
}

bool IsStrongPassword(const std::string& password)
{
    if (password.size() < static_cast<size_t>(kMinPasswordLength)) {
        return false;
    }
    bool digit = false, lower = false, upper = false, other = false;
    for (const char c : password) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c >= 'a' && c <= 'z') {
            lower = true;
        } else if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else {
            other = true;
        }
    }
    return int(digit) + int(lower) + int(upper) + int(other) >= 3;
}

std::string TrimPattern(const std::string& pattern)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = pattern.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return pattern.substr(first, pattern.find_last_not_of(blanks) - first + 1);
}

bool HasInvalidFileNameChar(const std::string& text)
{
    return text.find_first_of("\\/:*?\"<>|") != std::string::npos;
}

namespace {

std::string ExportPeriodText(time_t from, time_t to)
{
    struct Parts {
        int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
    };
    auto split = [](time_t t) {
        Parts p;
        struct tm local {};
        if (localtime_r(&t, &local) != nullptr) {
            p = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
        }
        return p;
    };
    const Parts a = split(from), b = split(to);
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d~%04d%02d%02d-%02d%02d%02d", a.year, a.month, a.day,
                  a.hour, a.minute, a.second, b.year, b.month, b.day, b.hour, b.minute, b.second);
    return text;
}

}  // namespace

std::string ExpandFileName(time_t from, time_t to, const std::string& cameraName, const std::string& pattern)
{
    std::string name;
    std::string token;
    bool open = false;
    for (const char c : pattern) {
        if (c == '[') {
            if (open) {
                name += '[' + token;
            }
            open = true;
            token.clear();
        } else if (c == ']' && open) {
            open = false;
            if (token == "N") {
                name += RemoveInvalidFileNameChars(cameraName);
            } else if (token == "P") {
                name += ExportPeriodText(from, to);
            } else {
                name += '[' + token + ']';
            }
        } else if (open) {
            token += c;
        } else {
            name += c;
        }
    }
    if (open) {
        name += '[' + token;
    }
    return name;
}

std::string TaskTimeText(time_t time)
{
    struct tm local {};
    localtime_r(&time, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string DefaultExportProgram()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    return (folder / "Carvex" / "Carvex").string();
}

namespace {

// The first two arguments of a process's command line.
std::vector<std::string> ExportCommandHead(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (args.size() < 2 && std::getline(in, arg, '\0')) {
        args.push_back(arg);
    }
    return args;
}

}  // namespace

bool IsProgramRunning(const std::string& program)
{
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(program, ec);
    if (ec) {
        return false;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        struct stat info {};
        // Only this user's processes: a program of another user on the port is not ours to trust.
        if (stat(("/proc/" + pid).c_str(), &info) != 0 || info.st_uid != getuid()) {
            continue;
        }
        std::vector<std::string> candidates;
        char exe[4096];
        const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0) {
            candidates.emplace_back(exe, static_cast<size_t>(n));
        }
        for (const std::string& arg : ExportCommandHead(pid)) {
            candidates.push_back(arg);
        }
        for (const std::string& candidate : candidates) {
            if (!candidate.empty() && candidate[0] == '/' &&
                std::filesystem::weakly_canonical(candidate, ec) == wanted && !ec) {
                found = true;
                break;
            }
        }
        if (found) {
            break;
        }
    }
    closedir(proc);
    return found;
}

bool RunExportProgram(const std::string& program)
{
    if (IsProgramRunning(program)) {
        return true;
    }
    const bool started = CUtil::RunProcess(5, false, {program});
    if (!started) {
        WriteLogLevel(ZEM_LOG_SITE("CDlgDownload::RunCarvex"), 1, "Run carvex failed : %d\r\n", errno);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return started;
}

std::string TaskXml(const CExportTaskData& task)
{
    return CXmlSerializer::ToXml(task, kXmlNoDeclaredEncoding);
}

bool PostTask(const HandOverTarget& target, const CExportTaskData& task, std::string* status)
{
    CMyHttp http;
    std::string reply;
    if (!http.Post(target.host, target.port, target.path, TaskXml(task), reply)) {
        return false;
    }
    // "HTTP/1.1 200 OK": only a 2xx answer means the export program took the task.
    const int code = CSimpleHttpParser(reply).GetStatusCode();
    if (status != nullptr) {
        *status = code == 0 ? std::string() : std::to_string(code);
    }
    return code >= 200 && code <= 299;
}

}  // namespace exportrules
