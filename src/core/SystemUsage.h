#pragma once
// The computer's use (CPU, memory, network), sampled about once a second on a thread of its own.

#include "core/Thread.h"

#include <cstdint>
#include <mutex>

// One sample, in this order.
struct UsageSample {
    int32_t cpuPercent = 0;     // all processors, 0 to 100
    float usedMemoryGB = 0;     // total minus available physical memory
    float totalMemoryGB = 0;
    int32_t networkKbps = 0;    // receivedKbps + sentKbps
    int32_t receivedKbps = 0;   // all interfaces but the loopback
    int32_t sentKbps = 0;
};

// Called on the sampler's thread with each sample and the user data given to Open.
using UsageCallback = void (*)(const UsageSample& sample, void* userData);

class CSystemUsage : public CThread {
public:
    CSystemUsage() = default;
    ~CSystemUsage() override;

    // Starts the thread "SystemUsage": it sleeps a second (in 100 ms steps, ending early on a stop), measures
    // against the previous sample and hands the sample to the callback. False when it already runs or the
    // thread cannot start.
    bool Open(UsageCallback callback, void* userData);
    // Stops and waits for the thread, forgets the callback and the previous counters. Safe when never opened.
    void Close();

    // One measurement: CPU and network over the time since the previous one (since Open or the last call).
    UsageSample Measure();

protected:
    bool DoJob() override;

private:
    struct Counters {
        uint64_t cpuTotal = 0;
        uint64_t cpuIdle = 0;
        uint64_t received = 0;
        uint64_t sent = 0;
        uint64_t tick = 0;
        bool valid = false;
    };
    static Counters ReadCounters();

    std::mutex m_lock;
    UsageCallback m_callback = nullptr;
    void* m_userData = nullptr;
    Counters m_previous;
};
