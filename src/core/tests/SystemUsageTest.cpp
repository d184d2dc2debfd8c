#include "core/SystemUsage.h"

#include "core/FileUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The test's own reading of the "cpu" line: all jiffies, and those idle or waiting for I/O.
struct UsageCpuReading {
    uint64_t total = 0;
    uint64_t idle = 0;
};

UsageCpuReading UsageReadCpu()
{
    std::string stat;
    EXPECT_TRUE(ReadFileData("/proc/stat", stat));
    std::istringstream line(stat.substr(0, stat.find('\n')));
    std::string label;
    line >> label;
    UsageCpuReading reading;
    uint64_t value = 0;
    for (int field = 0; field < 8 && line >> value; ++field) {
        reading.total += value;
        if (field == 3 || field == 4) {
            reading.idle += value;
        }
    }
    return reading;
}

struct UsageRecord {
    UsageSample sample;
    UsageCpuReading reading;
};

struct UsageCollector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UsageRecord> records;
};

// Runs on the sampler's thread right after its measurement, so both readings cover the same second.
void UsageCollect(const UsageSample& sample, void* user)
{
    auto* collector = static_cast<UsageCollector*>(user);
    UsageCpuReading reading = UsageReadCpu();
    std::lock_guard guard(collector->lock);
    collector->records.push_back({sample, reading});
    collector->changed.notify_all();
}

// What every sample holds whatever the machine does.
void UsageExpectConsistent(const UsageSample& sample)
{
    EXPECT_GE(sample.cpuPercent, 0);
    EXPECT_LE(sample.cpuPercent, 100);
    EXPECT_LE(sample.usedMemoryGB, sample.totalMemoryGB);
    EXPECT_GE(sample.receivedKbps, 0);
    EXPECT_GE(sample.sentKbps, 0);
    EXPECT_EQ(sample.networkKbps, sample.receivedKbps + sample.sentKbps);
}

}  // namespace

TEST(SystemUsage, CpuAgreesWithProcStatWhileABusyLoopRuns)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    unsigned count = std::max(1u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < count; ++i) {
        spinners.emplace_back([&stop] {
            volatile uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                n = n + 1;
            }
        });
    }
    UsageCollector collector;
    CSystemUsage usage;
    ASSERT_TRUE(usage.Open(UsageCollect, &collector));
    EXPECT_FALSE(usage.Open(UsageCollect, &collector));  // already sampling
    {
        std::unique_lock guard(collector.lock);
        collector.changed.wait_for(guard, std::chrono::seconds(60), [&] { return collector.records.size() >= 4; });
    }
    usage.Close();
    stop = true;
    for (auto& t : spinners) {
        t.join();
    }
    std::lock_guard guard(collector.lock);
    ASSERT_GE(collector.records.size(), 4u);
    // The first sample's window began at Open, before the test's first reading: compare from the second on.
    for (size_t k = 1; k < collector.records.size(); ++k) {
        const auto& before = collector.records[k - 1].reading;
        const auto& after = collector.records[k].reading;
        ASSERT_GT(after.total, before.total);
        double total = double(after.total - before.total);
        double busy = total - double(after.idle - before.idle);
        double expected = busy * 100.0 / total;
        const UsageSample& sample = collector.records[k].sample;
        EXPECT_NEAR(sample.cpuPercent, expected, 10.0) << "sample " << k;
        UsageExpectConsistent(sample);
    }
}

TEST(SystemUsage, MemoryAndNetworkFields)
{
    CSystemUsage usage;
    usage.Measure();
    UsageSample sample = usage.Measure();
    std::string meminfo;
    ASSERT_TRUE(ReadFileData("/proc/meminfo", meminfo));
    size_t pos = meminfo.find("MemTotal:");
    ASSERT_NE(pos, std::string::npos);
    double totalGB = double(std::strtoull(meminfo.c_str() + pos + 9, nullptr, 10)) / (1024.0 * 1024.0);
    EXPECT_NEAR(sample.totalMemoryGB, totalGB, 0.01);
    EXPECT_GT(sample.usedMemoryGB, 0.0f);
    UsageExpectConsistent(sample);
}

TEST(SystemUsage, CloseIsSafeWithoutOpenAndTwice)
{
    CSystemUsage usage;
    usage.Close();
    ASSERT_TRUE(usage.Open(nullptr, nullptr));
    usage.Close();
    usage.Close();
    EXPECT_FALSE(usage.IsRunning());
}
