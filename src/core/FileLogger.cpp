#include "core/FileLogger.h"

#include "core/DateTime.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/Thread.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

// Runs the clean-up off the writers' threads, once per request.
class CFileLogger::CCleaner : public CThread {
public:
    explicit CCleaner(CFileLogger& owner) : m_owner(owner) {}
    ~CCleaner() override { StopAndJoin(); }

    void Request()
    {
        {
            std::lock_guard guard(m_lock);
            m_requested = true;
        }
        m_wake.notify_all();
    }

    void Stop() override
    {
        CThread::Stop();
        { std::lock_guard guard(m_lock); }
        m_wake.notify_all();
    }

protected:
    bool DoJob() override
    {
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_requested || IsStopRequested(); });
        }
        RunRequested();
        return true;
    }

    // A pass asked for before the stop still runs.
    bool OnStopped() override
    {
        RunRequested();
        return true;
    }

private:
    void RunRequested()
    {
        {
            std::lock_guard guard(m_lock);
            if (!m_requested) {
                return;
            }
            m_requested = false;
        }
        m_owner.DeleteOldFiles();
    }

    CFileLogger& m_owner;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_requested = false;
};

namespace {

constexpr int64_t kFileLoggerDayMs = 86400000;

const char* FileLoggerTag(int level)
{
    if (level <= 1) {
        return "[ERROR] ";
    }
    return level == 2 ? "[WARN] " : "[INFO] ";
}

// The date of "<prefix>YYYYMMDD.txt"; false for any other name.
bool FileLoggerDateOfName(const std::string& name, const std::string& prefix, SystemTime& date)
{
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + 8, 4, ".txt") != 0) {
        return false;
    }
    int digits[8];
    for (size_t i = 0; i < 8; ++i) {
        const char c = name[prefix.size() + i];
        if (c < '0' || c > '9') {
            return false;
        }
        digits[i] = c - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    if (day < 1 || day > GetDaysInMonth(year, month)) {
        return false;
    }
    date = SystemTime{};
    date.wYear = static_cast<uint16_t>(year);
    date.wMonth = static_cast<uint16_t>(month);
    date.wDay = static_cast<uint16_t>(day);
    return true;
}

}  // namespace

CFileLogger::CFileLogger() : m_clock(SystemLogClock()) {}

CFileLogger::~CFileLogger()
{
    Close();
}

void CFileLogger::SetPrefix(const std::string& prefix)
{
    std::lock_guard guard(m_lock);
    m_prefix = prefix;
}

std::string CFileLogger::GetPrefix() const
{
    std::lock_guard guard(m_lock);
    return m_prefix;
}

void CFileLogger::SetDaysKept(int days)
{
    std::lock_guard guard(m_lock);
    m_daysKept = days;
}

int CFileLogger::GetDaysKept() const
{
    std::lock_guard guard(m_lock);
    return m_daysKept;
}

void CFileLogger::SetClock(LogClock clock)
{
    std::lock_guard guard(m_lock);
    m_clock = clock ? std::move(clock) : SystemLogClock();
}

std::string CFileLogger::FilePathFor(const SystemTime& date) const
{
    return (std::filesystem::path(m_folder) / (m_prefix + LogDateDigits(date) + ".txt")).string();
}

bool CFileLogger::Open(const std::string& folder)
{
    std::lock_guard guard(m_lock);
    m_folder = folder;
    m_fileDate = ToLocalSystemTime(m_clock());
    const std::string path = FilePathFor(m_fileDate);
    std::string why;
    if (!m_file.Open(path, &why)) {
        WriteLogLevel(ZEM_LOG_SITE("CFileLogger::Open"), 1, "ERROR - cannot open the log file '%s' (%s).\r\n",
                      path.c_str(), why.c_str());
        return false;
    }
    if (!m_cleaner) {
        m_cleaner = std::make_unique<CCleaner>(*this);
        m_cleaner->Start("CFileLogger");
    }
    m_cleaner->Request();
    return true;
}

bool CFileLogger::IsOpen() const
{
    std::lock_guard guard(m_lock);
    return m_file.IsOpen();
}

std::string CFileLogger::GetFilePath() const
{
    std::lock_guard guard(m_lock);
    return m_file.IsOpen() ? m_file.Path() : std::string();
}

void CFileLogger::WriteError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(1, format, args);
    va_end(args);
}

void CFileLogger::WriteWarn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(2, format, args);
    va_end(args);
}

void CFileLogger::WriteInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(3, format, args);
    va_end(args);
}

void CFileLogger::WriteV(int level, const char* format, va_list args)
{
    const std::string message = SanitizeLogText(TrimLogLineEnd(FormatTextV(format, args)));
    std::lock_guard guard(m_lock);
    if (!m_file.IsOpen()) {
        return;
    }
    const SystemTime now = ToLocalSystemTime(m_clock());
    if (!IsSameLogDate(now, m_fileDate)) {
        const std::string path = FilePathFor(now);
        std::string why;
        if (!m_file.Open(path, &why)) {
            WriteLogLevel(ZEM_LOG_SITE("CFileLogger::WriteV"), 1, "ERROR - cannot open the log file '%s' (%s).\r\n",
                          path.c_str(), why.c_str());
            return;
        }
        m_fileDate = now;
        if (m_cleaner) {
            m_cleaner->Request();
        }
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
    m_file.Append(stamp + std::string(FileLoggerTag(level)) + EndLogLine(message));
}

void CFileLogger::Flush()
{
    // Lines are unbuffered; taking the lock lets a line being written finish first.
    std::lock_guard guard(m_lock);
}

void CFileLogger::Close()
{
    std::unique_ptr<CCleaner> cleaner;
    {
        std::lock_guard guard(m_lock);
        m_file.Close();
        cleaner = std::move(m_cleaner);
    }
    // Joined outside the lock: the clean-up takes it.
}

int CFileLogger::DeleteOldFiles()
{
    std::string folder;
    std::string prefix;
    int daysKept = 0;
    SystemTime today;
    {
        std::lock_guard guard(m_lock);
        folder = m_folder;
        prefix = m_prefix;
        daysKept = m_daysKept;
        today = ToLocalSystemTime(m_clock());
    }
    // Whole days between the dates, on the calendar.
    SystemTime todayDate{};
    todayDate.wYear = today.wYear;
    todayDate.wMonth = today.wMonth;
    todayDate.wDay = today.wDay;
    // Only in a folder of this user's own: through a link another program's files would go.
    const auto tooOld = [&](std::string_view name) {
        SystemTime fileDate{};
        return FileLoggerDateOfName(std::string(name), prefix, fileDate) &&
               SystemTimeDiffMs(todayDate, fileDate) / kFileLoggerDayMs > daysKept;
    };
    COwnFolderFiles old;
    std::string why;
    if (folder.empty() || !old.List(folder, tooOld, &why)) {
        if (!folder.empty()) {
            WriteLogLevel(ZEM_LOG_SITE("CFileLogger::DeleteOldFiles"), 1,
                          "ERROR - The log folder '%s' is not cleaned up (%s).\r\n", folder.c_str(), why.c_str());
        }
        return 0;
    }
    int deleted = 0;
    for (const auto& file : old.Files()) {
        if (old.Delete(file, &why)) {
            ++deleted;
        } else {
            WriteLogLevel(ZEM_LOG_SITE("CFileLogger::DeleteOldFiles"), 1, "ERROR - cannot delete '%s' (%s).\r\n",
                          AppendPath(folder, file.name).c_str(), why.c_str());
        }
    }
    return deleted;
}
