#pragma once
// The process logger: one file "<folder>/<name>.log" of stamped lines, shared by every thread.
//
// What peers send reaches the log inside messages, so the log bounds itself: a message is cut and its control
// characters escaped (SanitizeLogText); lines from one call site, and from one peer where the call names it, pass
// at a burst and then at a steady rate, and the lines of all peers together at a slower one, the rest counted and
// the count written later; and the folder keeps this logger's rolled files within a total size and an age, the
// oldest deleted first.
//
// The file is written only in a folder of this user's own that is no link, and only when it is a regular file; when
// it cannot be, the logger goes on without it (retrying at later lines) and says so once on standard error. Lines
// a write loses (a full file system) are counted, and the count written once writing works again.

#include "core/LogTime.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

class CGenericLogger {
public:
    // Bits of a category value (SetLevel). A level's lines are written only when its value holds kWrite;
    // the other bits add pieces to the line.
    static constexpr uint32_t kWrite = 0x100;     // write the line, stamped "[hh:mm:ss.mmm]"
    static constexpr uint32_t kFunction = 0x001;  // "%s: " with the calling function
    static constexpr uint32_t kFileLine = 0x002;  // "(File:%s(%d))" with the source file and line
    static constexpr uint32_t kErrno = 0x004;     // "(Err:%u)" with errno as it was at the call
    static constexpr uint32_t kAllPieces = kWrite | kFunction | kFileLine;
    static constexpr uint64_t kDefaultMaxFileSize = 10485760;
    static constexpr int kDefaultLevel = 3;
    // Lines of one call site (and peer): this many at once, then this many a second.
    static constexpr int kDefaultLineBurst = 100;
    static constexpr int kDefaultLinesPerSecond = 10;
    // The lines of all peers at one call site together: this many times the burst at once, then the same rate.
    static constexpr int kPeerKindBurstFactor = 10;
    // The lines of all peers at every call site together: this many at once, then this many an hour (so that
    // peers keep the log folder's 100 MiB for days).
    static constexpr int kAllPeersLineBurst = 1000;
    static constexpr int kAllPeersLinesPerHour = 3600;
    // Budgets kept at most (those of peers among them); beyond, a new peer's lines count only with its call site's
    // peers.
    static constexpr size_t kMaxLineBudgets = 4096;
    // The first line of a peer not seen within the last minute is written even when the peers' lines are used up:
    // of all call sites together, this many at once, then this many an hour; one call site takes at most half of
    // them, so that new peers at one site do not hide those of another.
    static constexpr int kNewPeerLineBurst = 8192;
    static constexpr int kNewPeerLinesPerHour = 8192;
    static constexpr int kNewPeerSiteLineBurst = kNewPeerLineBurst / 2;
    static constexpr int kNewPeerSiteLinesPerHour = kNewPeerLinesPerHour / 2;
    // The log folder: this logger's files in it together, and the age of a rolled file.
    static constexpr uint64_t kDefaultMaxFolderBytes = 100ull * 1024 * 1024;
    static constexpr int kDefaultMaxFileAgeDays = 30;

    // An enabled logger with default level 3 whose default category writes every piece but errno.
    CGenericLogger(std::string name, std::string folder);
    virtual ~CGenericLogger();
    CGenericLogger(const CGenericLogger&) = delete;
    CGenericLogger& operator=(const CGenericLogger&) = delete;

    // Formats the message and, when enabled and the level passes, writes one line under the lock:
    // "[hh:mm:ss.mmm][level] function: message (File:name(line)) (Err:n)\r\n" with the pieces the
    // level's category value asks for; the message's own line end is replaced by "\r\n". `peer`, when
    // given, names who caused the line (an address): its lines are counted apart from other peers'.
    void WriteV(int level, const char* file, int line, const char* function, const char* format,
                va_list args, const char* peer = nullptr);
    // The same at the default level.
    void Write(const char* file, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    int GetDefaultLevel() const { return m_defaultLevel.load(); }
    void SetDefaultLevel(int level) { m_defaultLevel = level; }

    // Category values: a level uses the value of its own category when one was set, else the value of
    // the default category.
    void SetLevel(int category, uint32_t value);
    uint32_t GetLevel(int category) const;
    int GetDefaultCategory() const;
    void SetDefaultCategory(int category);

    // When the file would grow past this size, or on the first line of a new day, the current file is
    // moved aside as "<name>_YYYYMMDD.log" (its own date; "_N" added when taken) and a new one begun.
    void SetMaxFileSize(uint64_t bytes);
    uint64_t GetMaxFileSize() const;

    // Lines of one call site (and peer) beyond `burst` pass at `perSecond`, the lines of all peers at a site
    // together beyond kPeerKindBurstFactor times `burst` at `perSecond` too, and those of all peers of every site
    // within kAllPeersLineBurst and kAllPeersLinesPerHour, but for each new peer's first line (within the new peers'
    // own allowances, kNewPeerLineBurst and kNewPeerLinesPerHour for all sites together); a line held back is
    // counted, and the count is written with the site's next line, or on its own line once the site has been quiet
    // for a while. A burst of 0 lets every line pass.
    void SetLineLimit(int burst, int perSecond);

    // The folder's bounds: this logger's rolled files ("<name>_YYYYMMDD.log", "<name>_YYYYMMDD_N.log") older than
    // the age are deleted, then the oldest of them while they and the current file together are larger than the
    // size. No other file is counted or deleted (nor one of another owner), and nothing in a folder that is a link
    // or another user's.
    // Applied at the first line and whenever a file is rolled.
    void SetFolderLimits(uint64_t maxBytes, int maxAgeDays);
    // Applies them now; how many files were deleted.
    int PruneFolder();

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled.load(); }

    const std::string& GetName() const { return m_name; }
    const std::string& GetFolder() const { return m_folder; }
    // "<folder>/<name>.log"
    std::string GetFilePath() const;

    // Closes the file; the next line opens it again.
    void Close();
    // Replaces the clock that stamps the lines and dates the file (tests move it across midnight).
    void SetClock(LogClock clock);

private:
    // Lines that may pass now: `burst` at the first use, then `perSecond` more each second, never above `burst`.
    struct LineTokens {
        double tokens = 0;
        std::chrono::system_clock::time_point refilled{};
        bool started = false;

        void Refill(std::chrono::system_clock::time_point now, double burst, double perSecond);
        bool CanTake() const { return tokens >= 1; }
    };
    struct LineBudget {
        LineTokens tokens;
        std::chrono::system_clock::time_point lastSeen{};
        uint64_t heldBack = 0;
        int level = 0;
        bool written = false;  // a line of it was written: its peer is not new
        std::string function;
        std::string sample;  // the first line held back, cut
    };

    uint32_t ResolveLevelLocked(int level) const;
    // Whether a line of that site (and peer) may be written now; `heldBack` gets the count of the lines held
    // back before it (then cleared).
    bool TakeLineLocked(const char* file, int line, const char* peer, int level, const char* function,
                        const std::string& message, std::chrono::system_clock::time_point now, uint64_t& heldBack);
    // The budget of the key, made when missing and brought up to date.
    LineBudget& BudgetLocked(std::string key, double burst, int level, const char* function,
                             std::chrono::system_clock::time_point now);
    // Counts a line the budget holds back.
    static void HoldBack(LineBudget& budget, const std::string& message);
    // Writes the counts of sites that have gone quiet and forgets sites idle for long.
    void SweepBudgetsLocked(std::chrono::system_clock::time_point now);
    int PruneFolderLocked();
    // Writes a line; a line the write loses is counted, and the count written before the next line that can be.
    void AppendLineLocked(const SystemTime& now, const std::string& text);
    void RollLocked(const SystemTime& fileDate);
    bool EnsureOpenLocked(const SystemTime& now, size_t nextWrite);
    // Opens the file; when it cannot be, says why on standard error, once until it opens again.
    bool OpenFileLocked();

    const std::string m_name;
    const std::string m_folder;
    std::atomic<bool> m_enabled{true};
    std::atomic<int> m_defaultLevel{kDefaultLevel};

    mutable std::mutex m_lock;
    std::map<int, uint32_t> m_categories;
    int m_defaultCategory = 0;
    uint64_t m_maxFileSize = kDefaultMaxFileSize;
    LogClock m_clock;
    CLogFile m_file;
    SystemTime m_fileDate;
    bool m_fileDateKnown = false;
    int m_lineBurst = kDefaultLineBurst;
    int m_linesPerSecond = kDefaultLinesPerSecond;
    std::unordered_map<std::string, LineBudget> m_budgets;
    // Peers beyond the budgets whose line was written lately (a hash of site and peer), and when.
    std::unordered_map<size_t, std::chrono::system_clock::time_point> m_seenPeers;
    // By call site: first lines of new peers. Kept while not full, however long the site is quiet.
    std::unordered_map<std::string, LineTokens> m_newPeerLines;
    // First lines of new peers of every call site together.
    LineTokens m_allNewPeerLines;
    LineTokens m_allPeerLines;
    bool m_noFileReported = false;
    // Lines the writes lost since the last line written, why, whether standard error was told, and whether the
    // file ends inside a line.
    uint64_t m_lostLines = 0;
    int m_lostError = 0;
    bool m_lossReported = false;
    bool m_lineCut = false;
    std::chrono::system_clock::time_point m_lastSweep{};
    uint64_t m_maxFolderBytes = kDefaultMaxFolderBytes;
    int m_maxFileAgeDays = kDefaultMaxFileAgeDays;
};
