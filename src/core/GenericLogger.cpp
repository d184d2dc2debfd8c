#include "core/GenericLogger.h"

#include "core/FileUtil.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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

// "[hh:mm:ss.mmm][level] "
std::string GenericLoggerStamp(const SystemTime& now, int level)
{
    char head[64];
    std::snprintf(head, sizeof head, "[%.2d:%.2d:%.2d.%.3d][%d] ", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds, level);
    return head;
}

// "<logger>_YYYYMMDD.log" or "<logger>_YYYYMMDD_N.log": a file that logger rolled aside.
bool IsRolledLogName(std::string_view name, std::string_view logger)
{
    constexpr std::string_view kExtension = ".log";
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    if (name.size() < logger.size() + 9 + kExtension.size() || !name.starts_with(logger) ||
        !name.ends_with(kExtension)) {
        return false;
    }
    std::string_view rest = name.substr(logger.size(), name.size() - logger.size() - kExtension.size());
    if (rest[0] != '_' || !digits(rest.substr(1, 8))) {
        return false;
    }
    rest.remove_prefix(9);
    return rest.empty() || (rest[0] == '_' && digits(rest.substr(1)));
}

// Peers beyond the budgets remembered at most, so that their first lines can be told from later ones.
constexpr size_t kMaxSeenPeers = 16384;
// A site quiet this long has its held-back count written; one idle far longer is forgotten.
constexpr auto kQuietBeforeCount = std::chrono::seconds(5);
constexpr auto kIdleBeforeForgotten = std::chrono::seconds(60);
constexpr size_t kHeldBackSampleBytes = 200;
// The refill rates a second of the allowances counted by the hour.
constexpr double kNewPeerLinesPerSecond = CGenericLogger::kNewPeerLinesPerHour / 3600.0;
constexpr double kNewPeerSiteLinesPerSecond = CGenericLogger::kNewPeerSiteLinesPerHour / 3600.0;
constexpr double kAllPeersLinesPerSecond = CGenericLogger::kAllPeersLinesPerHour / 3600.0;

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
    m_seenPeers.clear();
    m_newPeerLines.clear();
    m_allNewPeerLines = LineTokens{};
    m_allPeerLines = LineTokens{};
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
    // Only its own files of a folder of its own, so that a link or a foreign file in the folder can make it delete
    // nothing but its own rolled files.
    const std::string active = m_name + ".log";
    const auto ownLog = [&](std::string_view name) { return name == active || IsRolledLogName(name, m_name); };
    COwnFolderFiles files;
    if (!files.List(m_folder, ownLog)) {
        return 0;
    }
    std::vector<COwnFolderFiles::File> rolled;
    uint64_t total = 0;
    for (COwnFolderFiles::File& file : files.Files()) {
        total += file.size;
        if (file.name != active) {
            rolled.push_back(std::move(file));
        }
    }
    std::sort(rolled.begin(), rolled.end(), [](const auto& a, const auto& b) {
        return a.changed != b.changed ? a.changed < b.changed : a.name < b.name;
    });
    const time_t now = std::chrono::system_clock::to_time_t(m_clock());
    const time_t oldest = now - static_cast<time_t>(m_maxFileAgeDays) * 24 * 3600;
    int deleted = 0;
    for (const auto& file : rolled) {
        const bool tooOld = m_maxFileAgeDays > 0 && file.changed < oldest;
        if (!tooOld && total <= m_maxFolderBytes) {
            continue;
        }
        // Not logged: this logger's own lock is held, and a failure here is tried again at the next roll.
        if (files.Delete(file)) {
            total -= std::min(total, file.size);
            ++deleted;
        }
    }
    return deleted;
}

void CGenericLogger::LineTokens::Refill(std::chrono::system_clock::time_point now, double burst, double perSecond)
{
    if (!started) {
        tokens = burst;
        started = true;
    } else if (now > refilled) {
        const double seconds = std::chrono::duration<double>(now - refilled).count();
        tokens = std::min(burst, tokens + seconds * perSecond);
    }
    refilled = now;
}

CGenericLogger::LineBudget& CGenericLogger::BudgetLocked(std::string key, double burst, int level,
                                                         const char* function,
                                                         std::chrono::system_clock::time_point now)
{
    auto [it, inserted] = m_budgets.try_emplace(std::move(key));
    LineBudget& budget = it->second;
    if (inserted) {
        budget.function = function != nullptr ? function : "";
    }
    budget.tokens.Refill(now, burst, m_linesPerSecond);
    budget.lastSeen = now;
    budget.level = level;
    return budget;
}

void CGenericLogger::HoldBack(LineBudget& budget, const std::string& message)
{
    if (budget.heldBack++ == 0) {
        budget.sample = SanitizeLogText(message, kHeldBackSampleBytes);
    }
}

bool CGenericLogger::TakeLineLocked(const char* file, int line, const char* peer, int level, const char* function,
                                    const std::string& message, std::chrono::system_clock::time_point now,
                                    uint64_t& heldBack)
{
    heldBack = 0;
    if (m_lineBurst <= 0) {
        return true;
    }
    // A line passes: the counts of the lines its budgets held back go with it.
    const auto passed = [&heldBack](LineBudget& budget) {
        heldBack += budget.heldBack;
        budget.heldBack = 0;
        budget.sample.clear();
        budget.written = true;
    };
    const std::string site = std::string(GenericLoggerBaseName(file)) + ":" + std::to_string(line);
    if (peer == nullptr || *peer == '\0') {
        LineBudget& budget = BudgetLocked(site, m_lineBurst, level, function, now);
        if (!budget.tokens.CanTake()) {
            HoldBack(budget, message);
            return false;
        }
        budget.tokens.tokens -= 1;
        passed(budget);
        return true;
    }
    // A peer's line: its own budget while there is room for one, and the budget all peers of the site share.
    // Budgets are kept by reference while others are made: elements of an unordered map stay where they are.
    LineBudget& kind = BudgetLocked(site + "|*", double(m_lineBurst) * kPeerKindBurstFactor, level, function, now);
    std::string peerKey = site + "|" + peer;
    const size_t peerHash = std::hash<std::string>{}(peerKey);
    LineBudget* own = nullptr;
    if (m_budgets.size() < kMaxLineBudgets || m_budgets.count(peerKey) != 0) {
        own = &BudgetLocked(std::move(peerKey), m_lineBurst, level, function, now);
    }
    if (own != nullptr && !own->tokens.CanTake()) {
        HoldBack(*own, message);  // this peer's own flood
        return false;
    }
    // The site's peers share their lines, and all peers of every site theirs, so that peers cannot roll the folder
    // over within hours.
    m_allPeerLines.Refill(now, kAllPeersLineBurst, kAllPeersLinesPerSecond);
    bool pass = kind.tokens.CanTake() && m_allPeerLines.CanTake();
    if (pass) {
        kind.tokens.tokens -= 1;
        m_allPeerLines.tokens -= 1;
    } else if (own != nullptr ? !own->written
                              : m_seenPeers.count(peerHash) == 0 && m_seenPeers.size() < kMaxSeenPeers) {
        // The peers have used up their lines, but a peer not seen before still shows once: within the allowance
        // of all sites' new peers, and within its site's share of it, so that new peers at one site do not hide
        // those of another.
        LineTokens& fresh = m_newPeerLines[site];
        fresh.Refill(now, kNewPeerSiteLineBurst, kNewPeerSiteLinesPerSecond);
        m_allNewPeerLines.Refill(now, kNewPeerLineBurst, kNewPeerLinesPerSecond);
        pass = fresh.CanTake() && m_allNewPeerLines.CanTake();
        if (pass) {
            fresh.tokens -= 1;
            m_allNewPeerLines.tokens -= 1;
        }
    }
    if (!pass) {
        HoldBack(kind, message);
        return false;
    }
    if (own != nullptr) {
        own->tokens.tokens -= 1;
        passed(*own);
    } else if (m_seenPeers.size() < kMaxSeenPeers || m_seenPeers.count(peerHash) != 0) {
        m_seenPeers[peerHash] = now;
    }
    passed(kind);
    return true;
}

void CGenericLogger::SweepBudgetsLocked(std::chrono::system_clock::time_point now)
{
    if ((m_budgets.empty() && m_seenPeers.empty()) || (now >= m_lastSweep && now - m_lastSweep < kQuietBeforeCount)) {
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
    std::erase_if(m_seenPeers, [now](const auto& seen) { return now - seen.second >= kIdleBeforeForgotten; });
    // An allowance refilled to the full is the same as none.
    for (auto it = m_newPeerLines.begin(); it != m_newPeerLines.end();) {
        it->second.Refill(now, kNewPeerSiteLineBurst, kNewPeerSiteLinesPerSecond);
        it = it->second.tokens >= kNewPeerSiteLineBurst ? m_newPeerLines.erase(it) : std::next(it);
    }
}

void CGenericLogger::AppendLineLocked(const SystemTime& now, const std::string& text)
{
    if (!EnsureOpenLocked(now, text.size())) {
        return;
    }
    // The lines lost before are said first; a line a failed write cut short is ended, so that these stand alone.
    std::string lines = m_lineCut ? "\r\n" : "";
    if (m_lostLines > 0) {
        lines += GenericLoggerStamp(now, 1) + "ERROR - " + std::to_string(m_lostLines) +
                 " lines of this log were lost: it could not be written (" + std::strerror(m_lostError) + ").\r\n";
    }
    const size_t saidUpTo = lines.size();
    lines += text;
    size_t written = 0;
    if (m_file.Append(lines, &written)) {
        m_lostLines = 0;
        m_lineCut = false;
        m_lossReported = false;
        return;
    }
    const int error = errno;
    if (written > 0) {
        m_lineCut = lines[written - 1] != '\n';
    }
    if (m_lostLines > 0 && written >= saidUpTo) {
        m_lostLines = 0;  // said after all
    }
    ++m_lostLines;
    m_lostError = error;
    // Standard error hears it once, at the first line lost until lines are written again.
    if (!m_lossReported) {
        m_lossReported = true;
        std::fprintf(stderr, "%s: the log file '%s' could not be written (%s); lost lines are counted.\n",
                     m_name.c_str(), GetFilePath().c_str(), std::strerror(error));
        std::fflush(stderr);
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
    m_lineCut = false;  // the new file begins with a whole line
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

bool CGenericLogger::OpenFileLocked()
{
    std::string why;
    if (m_file.Open(GetFilePath(), &why)) {
        m_noFileReported = false;
        return true;
    }
    // The log cannot tell it: standard error does, once, and the program goes on.
    if (!m_noFileReported) {
        m_noFileReported = true;
        std::fprintf(stderr, "%s: the log file '%s' is not written (%s); going on without a file log.\n",
                     m_name.c_str(), GetFilePath().c_str(), why.c_str());
        std::fflush(stderr);
    }
    return false;
}

bool CGenericLogger::EnsureOpenLocked(const SystemTime& now, size_t nextWrite)
{
    if (!m_file.IsOpen()) {
        if (!OpenFileLocked()) {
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
        if (!OpenFileLocked()) {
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
