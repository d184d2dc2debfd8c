#pragma once
// The process logger: one file "<folder>/<name>.log" of stamped lines, shared by every thread.

#include "core/LogTime.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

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

    // An enabled logger with default level 3 whose default category writes every piece but errno.
    CGenericLogger(std::string name, std::string folder);
    virtual ~CGenericLogger();
    CGenericLogger(const CGenericLogger&) = delete;
    CGenericLogger& operator=(const CGenericLogger&) = delete;

    // Formats the message and, when enabled and the level passes, writes one line under the lock:
    // "[hh:mm:ss.mmm][level] function: message (File:name(line)) (Err:n)\r\n" with the pieces the
    // level's category value asks for; the message's own line end is replaced by "\r\n".
    void WriteV(int level, const char* file, int line, const char* function, const char* format,
                va_list args);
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
    uint32_t ResolveLevelLocked(int level) const;
    void RollLocked(const SystemTime& fileDate);
    bool EnsureOpenLocked(const SystemTime& now, size_t nextWrite);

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
};
