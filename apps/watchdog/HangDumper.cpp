#include "watchdog/HangDumper.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/ReplacingFile.h"
#include "core/TextUtil.h"
#include "core/Util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

std::string HangDumpFileName(const std::string& programPath, int64_t unixSeconds)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    tm local {};
    localtime_r(&t, &local);
    return FormatText("%s-%s%4d%02d%02d-%02d%02d%02d.dmp", GetFileNameOfPath(programPath).c_str(), "Hang",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
}

bool WriteHangDump(uint32_t pid, const std::string& programPath, const WatchdogSettings& settings)
{
    const std::string folder = GetFolderOfPath(programPath);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string dumpPath = AppendPath(folder, HangDumpFileName(programPath, now));

    // gcore writes into a private folder first, so the memory image is never readable by others on its way.
    std::string work = AppendPath(folder, ".hangdump-XXXXXX");
    if (mkdtemp(work.data()) == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("WriteHangDump"), 1, "ERROR - Cannot make a folder in '%s': %s\r\n",
                      folder.c_str(), std::strerror(errno));
        return false;
    }
    const std::string prefix = AppendPath(work, "core");
    const std::string written = prefix + "." + std::to_string(pid);
    CUtil::StartOptions options;
    options.quiet = true;
    // By its full path, as a file of root's or this user's that nobody else may change: never a gcore found first
    // on the search path.
    std::string refusal;
    const pid_t gcore = CUtil::RunTrustedProgram(settings.gcorePath, {settings.gcorePath, "-o", prefix, std::to_string(pid)},
                                                 options, &refusal);
    std::string failure;
    if (gcore < 0) {
        failure = refusal.empty() ? FormatText("cannot start gcore: %s", std::strerror(errno))
                                  : FormatText("gcore (%s) is not run: %s", settings.gcorePath.c_str(), refusal.c_str());
    } else {
        const int status = CUtil::WaitProcess(gcore, static_cast<int>(settings.dumpTimeoutMs));
        if (status == -1) {
            failure = FormatText("gcore took longer than %lld ms", static_cast<long long>(settings.dumpTimeoutMs));
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || GetFileLength(written) <= 0) {
            failure = FormatText("gcore failed (status %d)", status);
        }
    }

    std::error_code ec;
    bool ok = failure.empty();
    if (ok) {
        chmod(written.c_str(), 0600);
        std::filesystem::rename(written, dumpPath, ec);
        if (ec) {
            failure = "cannot move the dump: " + ec.message();
            ok = false;
        }
    }
    std::filesystem::remove_all(work, ec);
    if (!ok) {
        WriteLogLevel(ZEM_LOG_SITE("WriteHangDump"), 1, "ERROR - No hang dump of process %u: %s\r\n", pid,
                      failure.c_str());
        char timeText[32] = {};
        const time_t t = static_cast<time_t>(now);
        tm local {};
        localtime_r(&t, &local);
        std::strftime(timeText, sizeof timeText, "%Y-%m-%d %H:%M:%S", &local);
        const std::string text = FormatText("%s\r\ngcore Error: %s\r\n", timeText, failure.c_str());
        // Replaced whole and its owner's only, as the dump would be: a link planted at the name is not followed.
        int error = 0;
        if (!CReplacingFile::Replace(dumpPath, text, CReplacingFile::Access::OwnerOnly, &error)) {
            WriteLogLevel(ZEM_LOG_SITE("WriteHangDump"), 1, "ERROR - Cannot write '%s': %s\r\n", dumpPath.c_str(),
                          std::strerror(error));
        }
    } else {
        WriteLog(ZEM_LOG_SITE("WriteHangDump"), "Hang dump of process %u written: %s\r\n", pid, dumpPath.c_str());
    }
    CUtil::DeleteOldDumpFiles(folder, GetFileNameOfPath(programPath) + "-Hang",
                              static_cast<size_t>(settings.dumpsKept));
    return ok;
}
