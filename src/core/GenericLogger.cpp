#include "core/GenericLogger.h"

#include "core/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

// "[hh:mm:ss.mmm][level] "
std::string GenericLoggerStamp(const SystemTime& now, int level)
{
    char head[64];
    std::snprintf(head, sizeof head, "[%.2d:%.2d:%.2d.%.3d][%d] ", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds, level);
    return head;
}

// "<name>_YYYYMMDD.log" or "<name>_YYYYMMDD_N.log": a file a logger rolled aside.
bool IsRolledLogName(std::string_view name)
{
    constexpr std::string_view kExtension = ".log";
    if (name.size() <= kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension) {
        return false;
    }
    std::string_view stem = name.substr(0, name.size() - kExtension.size());
    // The digits at the end of the stem, after a "_".
    const auto digitsAfterUnderscore = [](std::string_view text) -> size_t {
        size_t n = 0;
        while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[text.size() - 1 - n])) != 0) {
            ++n;
        }
        return n > 0 && n < text.size() && text[text.size() - 1 - n] == '_' ? n : 0;
    };
    size_t digits = digitsAfterUnderscore(stem);
    if (digits != 8) {
        if (digits == 0) {
            return false;
        }
        stem = stem.substr(0, stem.size() - digits - 1);  // "_N"
        digits = digitsAfterUnderscore(stem);
    }
    return digits == 8 && stem.size() > 9;
}

// Peers tracked apart at most; beyond, a peer's lines count with its call site's.
constexpr size_t kMaxLineBudgets = 4096;
// A site quiet this long has its held-back count written; one idle far longer is forgotten.
constexpr auto kQuietBeforeCount = std::chrono::seconds(5);
constexpr auto kIdleBeforeForgotten = std::chrono::seconds(60);
constexpr size_t kHeldBackSampleBytes = 200;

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

void CGenericLogger::SetLineLimit(int burst, int perSecond)
{
    std::lock_guard guard(m_lock);
    m_lineBurst = std::max(0, burst);
    m_linesPerSecond = std::max(0, perSecond);
    m_budgets.clear();
}

void CGenericLogger::SetFolderLimits(uint64_t maxBytes, int maxAgeDays)
{
    std::lock_guard guard(m_lock);
    m_maxFolderBytes = maxBytes;
    m_maxFileAgeDays = maxAgeDays;
}

int CGenericLogger::PruneFolder()
{
    std::lock_guard guard(m_lock);
    return PruneFolderLocked();
}

int CGenericLogger::PruneFolderLocked()
{
    struct Rolled {
        std::string path;
        time_t changed;
        uint64_t size;
    };
    std::vector<Rolled> rolled;
    uint64_t total = 0;
    const std::string active = GetFilePath();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string path = entry.path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        total += static_cast<uint64_t>(st.st_size);
        if (path != active && IsRolledLogName(entry.path().filename().string())) {
            rolled.push_back({path, st.st_mtime, static_cast<uint64_t>(st.st_size)});
        }
    }
    std::sort(rolled.begin(), rolled.end(), [](const Rolled& a, const Rolled& b) {
        return a.changed != b.changed ? a.changed < b.changed : a.path < b.path;
    });
    const time_t now = std::chrono::system_clock::to_time_t(m_clock());
    const time_t oldest = now - static_cast<time_t>(m_maxFileAgeDays) * 24 * 3600;
    int deleted = 0;
    for (const Rolled& file : rolled) {
        const bool tooOld = m_maxFileAgeDays > 0 && file.changed < oldest;
        if (!tooOld && total <= m_maxFolderBytes) {
            continue;
        }
        if (::unlink(file.path.c_str()) == 0 || errno == ENOENT) {
            total -= std::min(total, file.size);
            ++deleted;
        }
    }
    return deleted;
}

bool CGenericLogger::TakeLineLocked(const char* file, int line, const char* peer, int level, const char* function,
                                    const std::string& message, std::chrono::system_clock::time_point now,
                                    uint64_t& heldBack)
{
    heldBack = 0;
    if (m_lineBurst <= 0) {
        return true;
    }
    std::string key = std::string(GenericLoggerBaseName(file)) + ":" + std::to_string(line);
    if (peer != nullptr && *peer != '\0') {
        std::string withPeer = key + "|" + peer;
        if (m_budgets.size() < kMaxLineBudgets || m_budgets.count(withPeer) != 0) {
            key = std::move(withPeer);
        }
    }
    auto [it, inserted] = m_budgets.try_emplace(std::move(key));
    LineBudget& budget = it->second;
    if (inserted) {
        budget.tokens = m_lineBurst;
        budget.function = function != nullptr ? function : "";
    } else if (now > budget.refilled) {
        const double seconds = std::chrono::duration<double>(now - budget.refilled).count();
        budget.tokens = std::min<double>(m_lineBurst, budget.tokens + seconds * m_linesPerSecond);
    }
    budget.refilled = now;
    budget.lastSeen = now;
    budget.level = level;
    if (budget.tokens >= 1) {
        budget.tokens -= 1;
        heldBack = budget.heldBack;
        budget.heldBack = 0;
        budget.sample.clear();
        return true;
    }
    if (budget.heldBack++ == 0) {
        budget.sample = SanitizeLogText(message, kHeldBackSampleBytes);
    }
    return false;
}

void CGenericLogger::SweepBudgetsLocked(std::chrono::system_clock::time_point now)
{
    if (m_budgets.empty() || (now >= m_lastSweep && now - m_lastSweep < kQuietBeforeCount)) {
        return;
    }
    m_lastSweep = now;
    const SystemTime stamp = ToLocalSystemTime(now);
    for (auto it = m_budgets.begin(); it != m_budgets.end();) {
        LineBudget& budget = it->second;
        const auto quiet = now - budget.lastSeen;
        if (budget.heldBack > 0 && quiet >= kQuietBeforeCount) {
            if ((ResolveLevelLocked(budget.level) & kWrite) != 0) {
                std::string text = GenericLoggerStamp(stamp, budget.level);
                if (!budget.function.empty()) {
                    text += budget.function + ": ";
                }
                text += std::to_string(budget.heldBack) + " more lines of this kind were not written; the first: " +
                        budget.sample + "\r\n";
                AppendLineLocked(stamp, text);
            }
            budget.heldBack = 0;
            budget.sample.clear();
        }
        if (budget.heldBack == 0 && quiet >= kIdleBeforeForgotten) {
            it = m_budgets.erase(it);
        } else {
            ++it;
        }
    }
}

void CGenericLogger::AppendLineLocked(const SystemTime& now, const std::string& text)
{
    if (EnsureOpenLocked(now, text.size())) {
        m_file.Append(text);
    }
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
            PruneFolderLocked();
        }
    }
    const uint64_t size = m_file.Size();
    const bool newDay = size > 0 && !IsSameLogDate(m_fileDate, now);
    const bool full = size > 0 && size + nextWrite > m_maxFileSize;
    if (newDay || full) {
        RollLocked(m_fileDate);
        PruneFolderLocked();
        if (!m_file.Open(GetFilePath())) {
            return false;
        }
        m_fileDate = now;
    }
    return true;
}

void CGenericLogger::WriteV(int level, const char* file, int line, const char* function, const char* format,
                            va_list args, const char* peer)
{
    const unsigned savedErrno = static_cast<unsigned>(errno);
    if (!m_enabled) {
        return;
    }
    const std::string message = SanitizeLogText(TrimLogLineEnd(FormatTextV(format, args)));

    std::lock_guard guard(m_lock);
    const uint32_t value = ResolveLevelLocked(level);
    if ((value & kWrite) == 0) {
        return;
    }
    const std::chrono::system_clock::time_point clockNow = m_clock();
    SweepBudgetsLocked(clockNow);
    uint64_t heldBack = 0;
    if (!TakeLineLocked(file, line, peer, level, function, message, clockNow, heldBack)) {
        return;
    }
    // Only a line that is written needs the local time: a held-back flood costs no time-zone lookup.
    const SystemTime now = ToLocalSystemTime(clockNow);
    std::string text = GenericLoggerStamp(now, level);
    if ((value & kFunction) != 0 && function != nullptr && *function != '\0') {
        text += function;
        text += ": ";
    }
    text += message;
    if (heldBack > 0) {
        text += " (" + std::to_string(heldBack) + " more lines of this kind were not written)";
    }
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
    AppendLineLocked(now, text);
}

void CGenericLogger::Write(const char* file, int line, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(GetDefaultLevel(), file, line, function, format, args);
    va_end(args);
}
