#include "core/FileLogger.h"

#include "core/Log.h"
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

const char* FileLoggerTag(int level)
{
    if (level <= 1) {
        return "[ERROR] ";
    }
    return level == 2 ? "[WARN] " : "[INFO] ";
}

// The date of "<prefix>YYYYMMDD.txt" as a day number; false for any other name.
bool FileLoggerDateOfName(const std::string& name, const std::string& prefix, int64_t& day)
{
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + 8, 4, ".txt") != 0) {
        return false;
    }
    int value[8];
    for (size_t i = 0; i < 8; ++i) {
        const char c = name[prefix.size() + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value[i] = c - '0';
    }
    const int year = value[0] * 1000 + value[1] * 100 + value[2] * 10 + value[3];
    const int month = value[4] * 10 + value[5];
    const int dayOfMonth = value[6] * 10 + value[7];
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) {
        return false;
    }
    day = DayNumberOfDate(year, month, dayOfMonth);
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

std::string CFileLogger::FilePathFor(const LogLocalTime& date) const
{
    return (std::filesystem::path(m_folder) / (m_prefix + date.DateDigits() + ".txt")).string();
}

bool CFileLogger::Open(const std::string& folder)
{
    std::lock_guard guard(m_lock);
    m_folder = folder;
    m_fileDate = ToLogLocalTime(m_clock());
    const std::string path = FilePathFor(m_fileDate);
    if (!m_file.Open(path)) {
        WriteLogLevel(ZEM_LOG_SITE("CFileLogger::Open"), 1, "ERROR - cannot open the log file '%s'.\r\n",
                      path.c_str());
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
    const std::string message = FormatLogMessage(format, args);
    std::lock_guard guard(m_lock);
    if (!m_file.IsOpen()) {
        return;
    }
    const LogLocalTime now = ToLogLocalTime(m_clock());
    if (!now.SameDate(m_fileDate)) {
        const std::string path = FilePathFor(now);
        if (!m_file.Open(path)) {
            WriteLogLevel(ZEM_LOG_SITE("CFileLogger::WriteV"), 1, "ERROR - cannot open the log file '%s'.\r\n",
                          path.c_str());
            return;
        }
        m_fileDate = now;
        if (m_cleaner) {
            m_cleaner->Request();
        }
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", now.hour, now.minute, now.second,
                  now.millisecond);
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
    LogLocalTime today;
    {
        std::lock_guard guard(m_lock);
        folder = m_folder;
        prefix = m_prefix;
        daysKept = m_daysKept;
        today = ToLogLocalTime(m_clock());
    }
    if (folder.empty()) {
        return 0;
    }
    std::vector<std::filesystem::path> old;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        int64_t day = 0;
        if (entry.is_regular_file(ec) && FileLoggerDateOfName(entry.path().filename().string(), prefix, day) &&
            today.DayNumber() - day > daysKept) {
            old.push_back(entry.path());
        }
    }
    int deleted = 0;
    for (const auto& path : old) {
        if (std::filesystem::remove(path, ec)) {
            ++deleted;
        } else {
            WriteLogLevel(ZEM_LOG_SITE("CFileLogger::DeleteOldFiles"), 1, "ERROR - cannot delete '%s' (%s).\r\n",
                          path.c_str(), ec.message().c_str());
        }
    }
    return deleted;
}
