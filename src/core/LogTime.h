#pragma once
// Pieces shared by the two loggers: their clock (replaceable, so tests can move it across midnight),
// local time stamps, message formatting and the append-only file they write.

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

using LogClock = std::function<std::chrono::system_clock::time_point()>;

// The wall clock (std::chrono::system_clock::now).
LogClock SystemLogClock();

// A point in time as local calendar fields.
struct LogLocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    // Days since 1970-01-01 of the calendar date (for date differences).
    int64_t DayNumber() const;
    // "YYYYMMDD"
    std::string DateDigits() const;
    bool SameDate(const LogLocalTime& other) const;
};
LogLocalTime ToLogLocalTime(std::chrono::system_clock::time_point t);

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DayNumberOfDate(int year, int month, int day);

// printf into a new text.
std::string FormatLogMessage(const char* format, va_list args);

// The text without its trailing CR and LF characters.
std::string TrimLogLineEnd(std::string text);
// The text without its trailing CR and LF characters, then "\r\n".
std::string EndLogLine(std::string text);

// A file opened for appending; each Append is one write() so that whole lines stay whole when
// several writers share the file.
class CLogFile {
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Creates the folder when needed. False (errno kept) when the file cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Unbuffered: the text is with the system when this returns.
    bool Append(const std::string& text);
    // Size of the open file, 0 when none.
    uint64_t Size() const;
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
