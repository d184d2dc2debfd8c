#pragma once
// Pieces shared by the two loggers: their clock (replaceable, so tests can move it across midnight),
// local time stamps and the append-only file they write.

#include "core/SystemTime.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using LogClock = std::function<std::chrono::system_clock::time_point()>;

// The wall clock (std::chrono::system_clock::now).
LogClock SystemLogClock();

// "YYYYMMDD" of the date.
std::string LogDateDigits(const SystemTime& t);
bool IsSameLogDate(const SystemTime& a, const SystemTime& b);

// The text without its trailing CR and LF characters.
std::string TrimLogLineEnd(std::string text);
// The text without its trailing CR and LF characters, then "\r\n".
std::string EndLogLine(std::string text);

// The most bytes of one message a log line holds (peers' texts reach the log inside messages).
constexpr size_t kMaxLogMessageBytes = 800;
// A message as a log line may show it: control characters, direction overrides and line separators, and bytes
// that are not UTF-8 written as escapes ("\n", "\r", "\x1B", "\xE2\x80\xAE"; tabs kept), so that a line stays
// one line and a terminal or grep shows it as the text it is; a longer one keeps its beginning and its end (where
// the reason of an error usually stands) around " ...[N bytes cut]... ", within maxBytes.
std::string SanitizeLogText(std::string_view text, size_t maxBytes = kMaxLogMessageBytes);

// A file opened for appending; each Append is one write() so that whole lines stay whole when
// several writers share the file.
class CLogFile {
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Creates the folder when needed. False when the file cannot be opened, and when the folder is a link or
    // another user's or the file is anything but a regular file (a FIFO is not waited on, a link not followed);
    // `why`, when given, tells which.
    bool Open(const std::string& path, std::string* why = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Unbuffered: the text is with the system when this returns. False when not all of it could be written (a
    // full file system), errno telling why; `written`, when given, gets how much of it was.
    bool Append(const std::string& text, size_t* written = nullptr);
    // Size of the open file, 0 when none.
    uint64_t Size() const;
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
