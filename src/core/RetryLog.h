#pragma once
// How loudly to tell the failures of something the program tries again (a stream, a status connection, a
// request): while it has failed for less than a while, a failure is a warning, since the next try may well mend it
// (a slow peer, a busy machine); once the failures have gone on for longer, each one is an error, for an
// administrator to act on. A success ends the run of failures; one that ends a run already told as an error is
// worth a line of information.

#include "core/Log.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The lines of one attempt at something tried again and again (opening a camera's stream): a line the attempt
// before wrote too is not written again, so that a peer that fails every attempt the same way is told once, and
// again when its answer changes. Used by the one thread that makes the attempts.
class CAttemptLines {
public:
    // Writes the line (level 0: the logger's default level) unless the attempt before wrote it from the same
    // function; this attempt keeps it either way.
    void Write(const LogSite& site, int level, const std::string& text);
    // The attempt is over: its lines are those the next one is compared with.
    void EndAttempt();
    // It worked: the next failure is told whatever it is.
    void Clear();

private:
    std::vector<std::string> m_last;     // of the attempt before
    std::vector<std::string> m_current;  // of this attempt
};

class CRetryLog {
public:
    static constexpr int kError = 1;    // log levels
    static constexpr int kWarning = 2;
    static constexpr int64_t kErrorAfterMs = 30000;

    using Clock = std::function<int64_t()>;  // milliseconds of a monotonic clock
    // With `settleMs` above 0 a run ends only once the successes have gone on for that long without a failure
    // (one success between two failures is no end: a resource that is nearly used up), and the end of every run
    // told is told.
    explicit CRetryLog(int64_t errorAfterMs = kErrorAfterMs, Clock clock = {}, int64_t settleMs = 0);

    // A failure: the level to tell it at (kError once the failures have run for errorAfterMs, else kWarning).
    int Failed();
    // A success: true when it ends a run of failures that reached the error level.
    bool Succeeded();
    // Whether a run of failures has not ended yet.
    bool IsFailing();
    // A failure told once for its run: `text` goes out with the prefix of the failure's level unless the failure
    // before wrote the same line, so a peer that fails every try alike is told once, and again when the run
    // becomes an error or fails otherwise. Answers the level.
    int TellFailed(const LogSite& site, const std::string& text);
    // A success; the end of a run told as an error (with a settle time: of any run) is written as "INFO - "
    // `text`. Answers whether it was.
    bool TellSucceeded(const LogSite& site, const std::string& text);
    // "ERROR - " or "WARNING - ", the prefix of a line of that level.
    static const char* Prefix(int level);

    // The process's record of the named thing (a peer's address and what is asked of it, a camera's key), made on
    // first use: the places that try again need no state of their own to tell their failures.
    static CRetryLog& For(const std::string& name);
    // The clock of the records made by For from now on (tests); none: the monotonic clock.
    static void SetClockOfNamed(Clock clock);

private:
    int FailedLocked(int64_t now);
    // Whether the success ends the run (settled); `told` then says whether its end is worth a line.
    bool SucceededLocked(int64_t now, bool* told);

    const int64_t m_errorAfterMs;
    const int64_t m_settleMs;
    Clock m_clock;
    std::mutex m_lock;
    bool m_failing = false;
    bool m_told = false;  // the run reached the error level
    int64_t m_firstMs = 0;
    bool m_settling = false;  // successes since the last failure, from m_settledFromMs
    int64_t m_settledFromMs = 0;
    CAttemptLines m_lines;  // of the told failures, each an attempt of its own
};
