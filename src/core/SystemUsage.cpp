#include "core/SystemUsage.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Tick.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// "MemTotal:  16314772 kB" style values of /proc/meminfo, in kB; 0 when absent.
uint64_t UsageMemInfoValue(const std::string& meminfo, const char* key)
{
    size_t pos = meminfo.find(key);
    if (pos == std::string::npos) {
        return 0;
    }
    return std::strtoull(meminfo.c_str() + pos + std::char_traits<char>::length(key), nullptr, 10);
}

uint64_t UsageDelta(uint64_t now, uint64_t before)
{
    return now >= before ? now - before : 0;  // a counter that was reset counts nothing
}

}  // namespace

CSystemUsage::~CSystemUsage()
{
    StopAndJoin();
}

CSystemUsage::Counters CSystemUsage::ReadCounters()
{
    Counters counters;
    counters.tick = GetTickCount64();
    std::string stat;
    if (ReadFileData("/proc/stat", stat) && stat.compare(0, 4, "cpu ") == 0) {
        // user nice system idle iowait irq softirq steal (guest time is already part of user)
        std::istringstream line(stat.substr(4, stat.find('\n') - 4));
        uint64_t values[8] = {};
        for (auto& value : values) {
            line >> value;
        }
        for (uint64_t value : values) {
            counters.cpuTotal += value;
        }
        counters.cpuIdle = values[3] + values[4];
        counters.valid = true;
    }
    std::string netdev;
    if (ReadFileData("/proc/net/dev", netdev)) {
        std::istringstream lines(netdev);
        std::string line;
        while (std::getline(lines, line)) {
            size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;  // the two header lines
            }
            std::string name = line.substr(0, colon);
            name.erase(0, name.find_first_not_of(' '));
            if (name == "lo") {
                continue;
            }
            // received: bytes packets errs drop fifo frame compressed multicast; then sent: bytes ...
            std::istringstream fields(line.substr(colon + 1));
            uint64_t values[9] = {};
            for (auto& value : values) {
                fields >> value;
            }
            counters.received += values[0];
            counters.sent += values[8];
        }
    }
    return counters;
}

UsageSample CSystemUsage::Measure()
{
    Counters now = ReadCounters();
    UsageSample sample;
    std::string meminfo;
    if (ReadFileData("/proc/meminfo", meminfo)) {
        uint64_t total = UsageMemInfoValue(meminfo, "MemTotal:");
        uint64_t available = UsageMemInfoValue(meminfo, "MemAvailable:");
        constexpr float kKiBPerGiB = 1024.0f * 1024.0f;
        sample.totalMemoryGB = float(total) / kKiBPerGiB;
        sample.usedMemoryGB = float(UsageDelta(total, available)) / kKiBPerGiB;
    }

    std::lock_guard guard(m_lock);
    if (!now.valid) {
        WriteLogLevel(ZEM_LOG_SITE("CSystemUsage::Measure"), 1, "ERROR - Cannot read /proc/stat.\r\n");
    }
    if (m_previous.valid && now.valid) {
        uint64_t total = UsageDelta(now.cpuTotal, m_previous.cpuTotal);
        uint64_t idle = UsageDelta(now.cpuIdle, m_previous.cpuIdle);
        if (total > 0) {
            uint64_t busy = total > idle ? total - idle : 0;
            sample.cpuPercent = int32_t(std::min<uint64_t>(100, (busy * 100 + total / 2) / total));
        }
        uint64_t ms = UsageDelta(now.tick, m_previous.tick);
        if (ms > 0) {
            // bytes per second / 125 = kbit/s
            sample.receivedKbps = int32_t(UsageDelta(now.received, m_previous.received) * 1000 / ms / 125);
            sample.sentKbps = int32_t(UsageDelta(now.sent, m_previous.sent) * 1000 / ms / 125);
            sample.networkKbps = sample.receivedKbps + sample.sentKbps;
        }
    }
    m_previous = now;
    return sample;
}

bool CSystemUsage::Open(UsageCallback callback, void* userData)
{
    if (IsRunning()) {
        return false;
    }
    {
        std::lock_guard guard(m_lock);
        m_callback = callback;
        m_userData = userData;
    }
    Measure();  // the first sample's counters start here
    return Start("SystemUsage");
}

void CSystemUsage::Close()
{
    StopAndJoin();
    std::lock_guard guard(m_lock);
    m_callback = nullptr;
    m_userData = nullptr;
    m_previous = Counters{};
}

bool CSystemUsage::DoJob()
{
    if (!SleepUnlessStopped(1)) {
        return true;  // the thread sees the stop flag and ends
    }
    UsageSample sample = Measure();
    UsageCallback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard guard(m_lock);
        callback = m_callback;
        userData = m_userData;
    }
    if (callback) {
        callback(sample, userData);
    }
    return true;
}
