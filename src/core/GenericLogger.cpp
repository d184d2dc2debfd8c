#include "core/GenericLogger.h"

#include "core/TextUtil.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// The file-name part of a source path, so that lines do not carry the build folder.
const char* GenericLoggerBaseName(const char* path)
{
    if (path == nullptr) {
        return "";
    }
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

}  // namespace

CGenericLogger::CGenericLogger(std::string name, std::string folder)
    : m_name(std::move(name)), m_folder(std::move(folder)), m_clock(SystemLogClock())
{
    m_categories[m_defaultCategory] = kAllPieces;
}

CGenericLogger::~CGenericLogger() = default;

std::string CGenericLogger::GetFilePath() const
{
    return (std::filesystem::path(m_folder) / (m_name + ".log")).string();
}

void CGenericLogger::SetLevel(int category, uint32_t value)
{
    std::lock_guard guard(m_lock);
    m_categories[category] = value;
}

uint32_t CGenericLogger::GetLevel(int category) const
{
    std::lock_guard guard(m_lock);
    return ResolveLevelLocked(category);
}

int CGenericLogger::GetDefaultCategory() const
{
    std::lock_guard guard(m_lock);
    return m_defaultCategory;
}

void CGenericLogger::SetDefaultCategory(int category)
{
    std::lock_guard guard(m_lock);
    m_defaultCategory = category;
}

void CGenericLogger::SetMaxFileSize(uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    m_maxFileSize = bytes;
}

uint64_t CGenericLogger::GetMaxFileSize() const
{
    std::lock_guard guard(m_lock);
    return m_maxFileSize;
}

void CGenericLogger::Close()
{
    std::lock_guard guard(m_lock);
    m_file.Close();
}

void CGenericLogger::SetClock(LogClock clock)
{
    std::lock_guard guard(m_lock);
    m_clock = clock ? std::move(clock) : SystemLogClock();
}

uint32_t CGenericLogger::ResolveLevelLocked(int level) const
{
    auto it = m_categories.find(level);
    if (it == m_categories.end()) {
        it = m_categories.find(m_defaultCategory);
    }
    return it == m_categories.end() ? 0 : it->second;
}

void CGenericLogger::RollLocked(const SystemTime& fileDate)
{
    m_file.Close();
    namespace fs = std::filesystem;
    const fs::path current = GetFilePath();
    const std::string stem = m_name + "_" + LogDateDigits(fileDate);
    fs::path target = fs::path(m_folder) / (stem + ".log");
    std::error_code ec;
    for (int n = 1; fs::exists(target, ec); ++n) {
        target = fs::path(m_folder) / (stem + "_" + std::to_string(n) + ".log");
    }
    fs::rename(current, target, ec);
}

bool CGenericLogger::EnsureOpenLocked(const SystemTime& now, size_t nextWrite)
{
    if (!m_file.IsOpen()) {
        if (!m_file.Open(GetFilePath())) {
            return false;
        }
        if (!m_fileDateKnown) {
            // A file left by an earlier run is dated by its last change.
            m_fileDate = now;
            struct stat st {};
            if (m_file.Size() > 0 && ::stat(GetFilePath().c_str(), &st) == 0) {
                m_fileDate = ToLocalSystemTime(std::chrono::system_clock::from_time_t(st.st_mtime));
            }
            m_fileDateKnown = true;
        }
    }
    const uint64_t size = m_file.Size();
    const bool newDay = size > 0 && !IsSameLogDate(m_fileDate, now);
    const bool full = size > 0 && size + nextWrite > m_maxFileSize;
    if (newDay || full) {
        RollLocked(m_fileDate);
        if (!m_file.Open(GetFilePath())) {
            return false;
        }
        m_fileDate = now;
    }
    return true;
}

void CGenericLogger::WriteV(int level, const char* file, int line, const char* function, const char* format,
                            va_list args)
{
    const unsigned savedErrno = static_cast<unsigned>(errno);
    if (!m_enabled) {
        return;
    }
    const std::string message = FormatTextV(format, args);

    std::lock_guard guard(m_lock);
    const uint32_t value = ResolveLevelLocked(level);
    if ((value & kWrite) == 0) {
        return;
    }
    const SystemTime now = ToLocalSystemTime(m_clock());
    char head[64];
    std::snprintf(head, sizeof head, "[%.2d:%.2d:%.2d.%.3d][%d] ", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds, level);
    std::string text = head;
    if ((value & kFunction) != 0 && function != nullptr && *function != '\0') {
        text += function;
        text += ": ";
    }
    text += TrimLogLineEnd(message);
    if ((value & kFileLine) != 0 && file != nullptr) {
        char piece[64];
        std::snprintf(piece, sizeof piece, "(%d))", line);
        text += " (File:";
        text += GenericLoggerBaseName(file);
        text += piece;
    }
    if ((value & kErrno) != 0) {
        char piece[32];
        std::snprintf(piece, sizeof piece, " (Err:%u)", savedErrno);
        text += piece;
    }
    text += "\r\n";

    if (EnsureOpenLocked(now, text.size())) {
        m_file.Append(text);
    }
}

void CGenericLogger::Write(const char* file, int line, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(GetDefaultLevel(), file, line, function, format, args);
    va_end(args);
}
