#include "watchdog/Watchdog.h"

#include "core/FileUtil.h"
#include "core/HashCalculator.h"
#include "core/Log.h"
#include "core/NamedMutex.h"
#include "core/Tick.h"
#include "core/Util.h"
#include "watchdog/HangChecker.h"
#include "watchdog/HangDumper.h"
#include "watchdog/Liveness.h"
#include "watchdog/MarkerFile.h"
#include "watchdog/ProcessInfo.h"
#include "watchdog/RestartBackoff.h"
#include "watchdog/WatchdogArguments.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

int64_t WatchdogNowMs()
{
    return static_cast<int64_t>(GetTickCount64());
}

void WatchdogSleep(int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A restarted program gets its own session: it outlives the watchdog and no signal of the watchdog's terminal
// or process group reaches it. It runs as this user: only from a file that nobody else could have put there or
// changed (a refused one is logged with the file and why, and not run).
int WatchdogStart(const std::vector<std::string>& args)
{
    CUtil::StartOptions options;
    options.newSession = true;
    return args.empty() ? -1 : CUtil::RunTrustedProgram(args[0], args, options);
}

int RunMarkerMode(const std::string& folder, const WatchdogSettings& settings, const ConsolePrint& print)
{
    // Watchdogs of one folder share one lock, named after the folder.
    const std::string lockName = CHashCalculator(CHashCalculator::Algorithm::MD5).GetHash(folder);
    CNamedMutex lock;
    for (int attempt = 1;; ++attempt) {
        if (lock.Create(lockName)) {
            break;
        }
        if (!lock.AlreadyExists()) {
            // Not another watchdog: no lock could be taken at all (the log says why).
            print("Cannot take the watchdog lock: no private lock folder\r\n");
            return 1;
        }
        if (attempt == 5) {
            print("Already watchdog running\r\n");
            return 0;
        }
        WatchdogSleep(settings.lockRetryMs);
    }

    std::unique_ptr<ILivenessProbe> liveness = OpenLivenessProbe(folder, settings);
    CHangChecker hangChecker(settings, *liveness,
                             CHangChecker::Actions{
                                 [&settings](uint32_t pid, const std::string& program) {
                                     return WriteHangDump(pid, program, settings);
                                 },
                                 KillProcess},
                             WatchdogNowMs);
    CMarkerWatcher watcher(settings, hangChecker, print, WatchdogNowMs, WatchdogStart);
    for (;;) {
        ReapChildren();
        if (watcher.CheckMarkerFiles(folder) == 0) {
            break;
        }
        WatchdogSleep(settings.passMs);
    }
    return 0;
}

int RunMutexMode(const std::string& programName, const std::string& folder, const WatchdogSettings& settings)
{
    CNamedMutex own;
    own.Create(programName + " Watchdog");
    if (programName.find('/') != std::string::npos) {
        WriteLogLevel(ZEM_LOG_SITE("RunMutexMode"), 1, "ERROR - '%s' is no program name of this folder\r\n",
                      programName.c_str());
        return 0;
    }
    CRestartBackoff backoff(settings);
    for (;;) {
        ReapChildren();
        if (!CNamedMutex::IsHeld(programName)) {
            std::error_code ec;
            if (!std::filesystem::exists(AppendPath(folder, "safe"), ec)) {
                break;
            }
            const int64_t now = WatchdogNowMs();
            if (backoff.ProgramEnded(programName, now).mayStart) {
                WatchdogStart({AppendPath(folder, programName), kRestartArgument});
                backoff.ProgramStarted(programName, now);
            }
        }
        WatchdogSleep(settings.passMs);
    }
    return 0;
}

}  // namespace

int RunWatchdog(const std::vector<std::string>& args, const std::string& folder, const WatchdogSettings& settings,
                const ConsolePrint& print)
{
    print("Start Program...\r\n");
    const WatchdogArguments parsed = ParseWatchdogArguments(args);
    print(parsed.echo);
    return parsed.mode > 0 ? RunMarkerMode(folder, settings, print)
                           : RunMutexMode(parsed.programName, folder, settings);
}
