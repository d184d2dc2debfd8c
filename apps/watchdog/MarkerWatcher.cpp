#include "watchdog/MarkerWatcher.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "watchdog/MarkerFile.h"
#include "watchdog/ProcessInfo.h"

#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

CMarkerWatcher::CMarkerWatcher(const WatchdogSettings& settings, CHangChecker& hangChecker, ConsolePrint print,
                               std::function<int64_t()> nowMs, StartProgram start)
    : m_hangChecker(hangChecker),
      m_print(std::move(print)),
      m_nowMs(std::move(nowMs)),
      m_start(std::move(start)),
      m_startTime(&GetProcessStartTime),
      m_backoff(settings),
      m_stableMs(settings.stableMs)
{
}

bool CMarkerWatcher::IsAlive(uint32_t pid, ProcessMatch match)
{
    if (match != ProcessMatch::Program) {
        m_startTimes.erase(pid);
        return false;
    }
    const int64_t started = m_startTime(pid);
    auto known = m_startTimes.find(pid);
    if (known != m_startTimes.end() && known->second != started) {
        // The process we watched has ended and a new copy of the program got its id.
        m_startTimes.erase(known);
        return false;
    }
    m_startTimes[pid] = started;
    return true;
}

int CMarkerWatcher::CheckMarkerFiles(const std::string& folder)
{
    std::string why;
    if (!IsTrustedMarkerFolder(folder, why)) {
        // Another user could put a marker of this user's there: nothing of it is started.
        WriteLogLevel(ZEM_LOG_SITE("CMarkerWatcher::CheckMarkerFiles"), 1,
                      "ERROR - Markers of '%s' are not read: %s\r\n", folder.c_str(), why.c_str());
        m_print(FormatText("The folder '%s' is not safe for markers: %s.\r\n", folder.c_str(), why.c_str()));
        return 0;
    }
    const std::vector<std::string> markers = FindFiles(folder, "safe_");
    std::set<uint32_t> gone = m_hangChecker.GetRecordedPids();
    for (const auto& entry : m_startTimes) {
        gone.insert(entry.first);
    }
    std::set<std::string> waiting;
    int result = 0;
    for (const std::string& path : markers) {
        bool twoPieces = false;
        const uint32_t pid = static_cast<uint32_t>(MarkerProcessId(GetFileNameOfPath(path), &twoPieces));
        if (!twoPieces) {
            continue;
        }
        m_restarts.erase(pid);
        m_print(FormatText("'%s' file check\r\n", path.c_str()));
        const MarkerContent marker = ReadMarkerFile(path);
        if (marker.result == MarkerContent::Result::Refused) {
            WriteLogLevel(ZEM_LOG_SITE("CMarkerWatcher::CheckMarkerFiles"), 1,
                          "ERROR - Ignored '%s': not a file of this user, or others may change it\r\n", path.c_str());
            continue;
        }
        if (marker.result == MarkerContent::Result::Unreadable) {
            m_print(FormatText("Error raised when read '%s' file.\r\n", path.c_str()));
            result = 1;
            continue;
        }
        if (marker.result == MarkerContent::Result::Unusable) {
            m_print(marker.empty ? FormatText("The '%s' file contents is empty.\r\n", path.c_str())
                                 : FormatText("'%s' file is not exist.\r\n", marker.program.c_str()));
            std::remove(path.c_str());
            continue;
        }
        gone.erase(pid);
        result = 1;
        const ProcessMatch match = MatchProcess(pid, marker.program);
        if (match == ProcessMatch::Ending) {
            // Its lock is not free yet: a copy started now would give way to it and end, and nothing would start
            // the program again. The next pass looks again.
            continue;
        }
        if (IsAlive(pid, match)) {
            if (marker.hangCheck) {
                // A program ended here is restarted by the next pass, which finds its process gone.
                m_hangChecker.CheckProcessHang(pid, marker.program);
            }
            continue;
        }

        const int64_t now = m_nowMs();
        const CRestartBackoff::Decision decision = m_backoff.ProgramEnded(marker.program, now);
        if (decision.firstSighting) {
            m_print(FormatText("%u process is not exist.\r\n", pid));
        }
        if (!decision.mayStart) {
            if (decision.firstSighting) {
                WriteLog(ZEM_LOG_SITE("CMarkerWatcher::CheckMarkerFiles"),
                         "'%s' ended soon after its last start: restart in %lld ms\r\n", marker.program.c_str(),
                         static_cast<long long>(decision.delayMs));
            }
            waiting.insert(marker.program);
            continue;
        }
        std::vector<std::string> args{marker.program};
        args.insert(args.end(), marker.arguments.begin(), marker.arguments.end());
        const int started = m_start(args);
        if (started > 0) {
            m_restarts[static_cast<uint32_t>(started)] = Restart{marker.program, now};
        }
        m_backoff.ProgramStarted(marker.program, now);
        m_print(FormatText("'%s' program executed.\r\n", marker.program.c_str()));
        std::remove(path.c_str());
    }
    for (uint32_t pid : gone) {
        m_hangChecker.EraseRecord(pid);
        m_startTimes.erase(pid);
    }
    m_backoff.KeepWaitingOnly(waiting);
    const int64_t now = m_nowMs();
    for (auto it = m_restarts.begin(); it != m_restarts.end();) {
        if (now - it->second.startedMs > m_stableMs || MatchProcess(it->first, it->second.program) == ProcessMatch::Gone) {
            it = m_restarts.erase(it);
        } else {
            result = 1;
            ++it;
        }
    }
    return result;
}
