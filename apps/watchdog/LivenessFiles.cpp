#include "watchdog/Liveness.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "watchdog/WatchdogSettings.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

class CLivenessFiles : public ILivenessProbe {
public:
    CLivenessFiles(std::string folder, int64_t freshMs) : m_folder(std::move(folder)), m_freshMs(freshMs) {}

    // The process id stands for its one "window", the file.
    std::vector<uint32_t> GetAppWindowsOfProcess(uint32_t pid) override
    {
        return WindowExists(pid) ? std::vector<uint32_t>{pid} : std::vector<uint32_t>{};
    }

    bool WindowExists(uint32_t window) override
    {
        struct stat info {};
        return stat(FilePath(window).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    bool Ask(uint32_t window, int64_t timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (IsFresh(window)) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::string Describe() const override { return "liveness files alive_<pid> in " + m_folder; }

private:
    std::string FilePath(uint32_t pid) const { return AppendPath(m_folder, "alive_" + std::to_string(pid)); }

    bool IsFresh(uint32_t pid) const
    {
        struct stat info {};
        if (stat(FilePath(pid).c_str(), &info) != 0) {
            return false;
        }
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // A time in the future (the clock was set back) counts as fresh.
        return std::chrono::system_clock::now() - modified <= std::chrono::milliseconds(m_freshMs);
    }

    std::string m_folder;
    int64_t m_freshMs;
};

}  // namespace

std::unique_ptr<ILivenessProbe> OpenLivenessFiles(const std::string& folder, int64_t freshMs)
{
    return std::make_unique<CLivenessFiles>(folder, freshMs);
}

std::unique_ptr<ILivenessProbe> OpenLivenessProbe(const std::string& folder, const WatchdogSettings& settings)
{
    std::unique_ptr<ILivenessProbe> probe = OpenX11Liveness();
    if (!probe) {
        probe = OpenLivenessFiles(folder, settings.livenessFreshMs);
        WriteLog(ZEM_LOG_SITE("OpenLivenessProbe"), "No X display: the hang check uses %s\r\n",
                 probe->Describe().c_str());
    } else {
        WriteLog(ZEM_LOG_SITE("OpenLivenessProbe"), "The hang check uses %s\r\n", probe->Describe().c_str());
    }
    return probe;
}
