#include "core/LogTime.h"

#include "core/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Characters that are valid text but change how a line shows: the direction controls (U+061C, U+200E, U+200F,
// U+202A-202E, U+2066-2069), which can make a line read other than it is written, and the line and paragraph
// separators (U+2028, U+2029), which can break it in two.
bool IsLogFormatCharacter(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 sequence at text[i] when it is whole, valid and neither a control character (a tab is
// kept) nor a format character; 0 otherwise.
size_t LogPrintableSequence(std::string_view text, size_t i)
{
    const auto at = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) {
        return (lead >= 0x20 && lead != 0x7F) || lead == '\t' ? 1 : 0;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) {
            low = 0xA0;  // U+0080 to U+009F are control characters too
        }
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (at(i + k) & 0x3F);
    }
    return IsLogFormatCharacter(c) ? 0 : length;
}

// Appends what the log shows of the character at text[i] (itself, or an escape); the index after it.
size_t AppendLogPiece(std::string_view text, size_t i, std::string& out)
{
    const size_t length = LogPrintableSequence(text, i);
    if (length > 0) {
        out.append(text.substr(i, length));
        return i + length;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
        out += "\\n";
    } else if (byte == '\r') {
        out += "\\r";
    } else {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        out += escape;
    }
    return i + 1;
}

bool IsPlainLogText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string SanitizeLogText(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes && IsPlainLogText(text)) {
        return std::string(text);
    }
    std::string whole;
    size_t next = 0;
    while (next < text.size() && whole.size() <= maxBytes) {
        next = AppendLogPiece(text, next, whole);
    }
    if (next >= text.size() && whole.size() <= maxBytes) {
        return whole;
    }
    // Too long: the beginning and the end, each within half of what is left beside the marker.
    constexpr size_t kMarkerRoom = 40;
    const size_t half = maxBytes > kMarkerRoom ? (maxBytes - kMarkerRoom) / 2 : 0;
    std::string head;
    size_t headEnd = 0;
    while (headEnd < text.size()) {
        std::string piece;
        const size_t after = AppendLogPiece(text, headEnd, piece);
        if (head.size() + piece.size() > half) {
            break;
        }
        head += piece;
        headEnd = after;
    }
    size_t tailStart = std::max(headEnd, text.size() > half ? text.size() - half : size_t{0});
    // Begin at a character, not inside one.
    for (int k = 0; k < 3 && tailStart < text.size() &&
                    (static_cast<unsigned char>(text[tailStart]) & 0xC0) == 0x80;
         ++k) {
        ++tailStart;
    }
    std::vector<std::pair<size_t, size_t>> pieces;  // (index in the text, offset in the tail) of each piece
    std::string tail;
    for (size_t i = tailStart; i < text.size();) {
        pieces.emplace_back(i, tail.size());
        i = AppendLogPiece(text, i, tail);
    }
    size_t drop = 0;
    while (drop < pieces.size() && tail.size() - pieces[drop].second > half) {
        ++drop;
    }
    const size_t cutEnd = drop < pieces.size() ? pieces[drop].first : text.size();
    const std::string kept = drop < pieces.size() ? tail.substr(pieces[drop].second) : std::string();
    return head + " ...[" + std::to_string(cutEnd - headEnd) + " bytes cut]... " + kept;
}

LogClock SystemLogClock()
{
    return [] { return std::chrono::system_clock::now(); };
}

std::string LogDateDigits(const SystemTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    return buf;
}

bool IsSameLogDate(const SystemTime& a, const SystemTime& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

std::string TrimLogLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string EndLogLine(std::string text)
{
    return TrimLogLineEnd(std::move(text)) + "\r\n";
}

CLogFile::~CLogFile()
{
    Close();
}

bool CLogFile::Open(const std::string& path, std::string* why)
{
    Close();
    const auto refuse = [why](const std::string& text) {
        if (why != nullptr) {
            *why = text;
        }
        return false;
    };
    const std::filesystem::path file(path);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string folderWhy;
    const int folderFd = OpenOwnFolder(folder, &folderWhy);
    if (folderFd < 0) {
        return refuse("its folder: " + folderWhy);
    }
    // Without waiting: a FIFO in the file's place would hold the open until a reader came.
    const int fd = ::openat(folderFd, file.filename().c_str(),
                            O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    const int error = errno;
    ::close(folderFd);
    if (fd < 0) {
        return refuse(error == ELOOP ? "a symbolic link" : error == ENXIO ? "not a regular file" : std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_path = path;
    return true;
}

void CLogFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CLogFile::Append(const std::string& text, size_t* written)
{
    size_t done = 0;
    const auto result = [&](bool whole) {
        if (written != nullptr) {
            *written = done;
        }
        return whole;
    };
    if (m_fd < 0) {
        errno = EBADF;
        return result(false);
    }
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return result(false);
        }
        done += static_cast<size_t>(n);
    }
    return result(true);
}

uint64_t CLogFile::Size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}
