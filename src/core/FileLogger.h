#pragma once
// The daily log: "<folder>/<prefix>YYYYMMDD.txt", a new file from the first line after midnight, and a
// clean-up thread that deletes the files of this prefix older than the days kept.

#include "core/LogTime.h"

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

class CFileLogger {
public:
    static constexpr int kDefaultDaysKept = 30;

    CFileLogger();
    ~CFileLogger();
    CFileLogger(const CFileLogger&) = delete;
    CFileLogger& operator=(const CFileLogger&) = delete;

    void SetPrefix(const std::string& prefix);
    std::string GetPrefix() const;
    void SetDaysKept(int days);
    int GetDaysKept() const;
    // Replaces the clock that dates the files and stamps the lines (tests move it across midnight).
    void SetClock(LogClock clock);

    // Opens the day's file in the folder (created when missing) and starts the clean-up thread.
    // False when the file cannot be opened.
    bool Open(const std::string& folder);
    bool IsOpen() const;
    std::string GetFilePath() const;

    // One line "[hh:mm:ss.mmm] [ERROR] message\r\n" (level 1), "[WARN] " (2) or "[INFO] " (3 and
    // above); the message's own line end is replaced by "\r\n". Nothing while the logger is closed.
    void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteWarn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteV(int level, const char* format, va_list args);

    // Lines go to the system as they are written; Flush waits for nothing that is held back.
    void Flush();
    // Closes the file and stops the clean-up thread.
    void Close();

    // Deletes "<prefix>YYYYMMDD.txt" files of the folder dated more than the days kept before today.
    // Returns how many were deleted. The clean-up thread runs it at Open and at each new day.
    int DeleteOldFiles();

private:
    class CCleaner;

    std::string FilePathFor(const SystemTime& date) const;

    mutable std::mutex m_lock;
    std::string m_prefix;
    std::string m_folder;
    int m_daysKept = kDefaultDaysKept;
    LogClock m_clock;
    CLogFile m_file;
    SystemTime m_fileDate;
    std::unique_ptr<CCleaner> m_cleaner;
};
