#pragma once
// Helpers of the device-layer tests: a fake device type for the front, and an owner that keeps what
// the layer's callbacks tell it.

#include "device/BaseDev.h"
#include "device/DeviceClock.h"
#include "device/VDL.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vdltest {

// Polls the condition every 10 ms; false when the time ran out first.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A clock that moves only when told: by the test, or by the waits that run on it (each wait first lets
// `beforeSleep` run when set, then moves it by its length at once).
class CTestClock : public CDeviceClock {
public:
    explicit CTestClock(int64_t startMs = 0) : m_ms(startMs) {}
    int64_t NowMs() const override { return m_ms.load(); }
    // The time of day in UTC, which is all a tour's schedule reads.
    SystemTime LocalTime() const override
    {
        const int64_t secondOfDay = m_ms.load() / 1000 % 86400;
        SystemTime out;
        out.wHour = static_cast<uint16_t>(secondOfDay / 3600);
        out.wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
        out.wSecond = static_cast<uint16_t>(secondOfDay % 60);
        return out;
    }
    void Sleep(int ms) const override
    {
        if (beforeSleep) {
            beforeSleep();
        }
        m_ms += ms;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    void Advance(int64_t ms) { m_ms += ms; }

    std::function<void()> beforeSleep;

private:
    mutable std::atomic<int64_t> m_ms;
};

inline std::string CurrentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Counters over every fake device of the process.
struct FakeCounters {
    std::atomic<int> live{0};
    std::atomic<int> created{0};
    std::atomic<int> destroyedWhileRunning{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> executed{0};
};
inline FakeCounters& Fakes()
{
    static FakeCounters counters;
    return counters;
}

// A device of a test type. Its thread runs every queued command in order and checks that the
// commands of each sender (arg1) come with rising numbers (arg2). A "stuck" device (name "stuck")
// does not end its thread on the stop command until released.
class CFakeDevice : public CBaseDev {
public:
    static constexpr int32_t kType = 90001;

    using CBaseDev::Reset;

    CFakeDevice(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
        : CBaseDev(owner, info, callbacks), m_stuck(std::string(info.name) == "stuck")
    {
        ++Fakes().live;
        ++Fakes().created;
    }
    ~CFakeDevice() override
    {
        if (IsDeviceRunning()) {
            ++Fakes().destroyedWhileRunning;
        }
        StopAndJoin();
        --Fakes().live;
    }

    static std::unique_ptr<CBaseDev> Create(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    {
        return std::make_unique<CFakeDevice>(owner, info, callbacks);
    }

    static void Release()
    {
        std::lock_guard lock(StuckLock());
        StuckReleased() = true;
        StuckChanged().notify_all();
    }
    static void ResetStuck()
    {
        std::lock_guard lock(StuckLock());
        StuckReleased() = false;
    }

    std::vector<int32_t> Codes()
    {
        std::lock_guard lock(m_lock);
        return m_codes;
    }

protected:
    bool DoJob() override
    {
        VdlCommandPtr command = TakeCommand(CQueue::kInfinite);
        if (!command) {
            return true;
        }
        if (command->code == VDL_CMD_DEV_STOP) {
            if (m_stuck) {
                std::unique_lock lock(StuckLock());
                StuckChanged().wait(lock, [] { return StuckReleased(); });
            }
            return false;
        }
        {
            std::lock_guard lock(m_lock);
            m_codes.push_back(command->code);
            int64_t& last = m_last[command->arg1];
            if (command->arg2 <= last) {
                ++Fakes().outOfOrder;
            }
            last = command->arg2;
        }
        ++Fakes().executed;
        ReportCommandDone(command.get(), VDL_RESULT_OK);
        return true;
    }

private:
    static std::mutex& StuckLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::condition_variable& StuckChanged()
    {
        static std::condition_variable changed;
        return changed;
    }
    static bool& StuckReleased()
    {
        static bool released = false;
        return released;
    }

    const bool m_stuck;
    std::mutex m_lock;
    std::vector<int32_t> m_codes;
    std::map<int64_t, int64_t> m_last;
};

inline VDL_DEVICE_INFO MakeDeviceInfo(const std::string& key, int32_t type, const std::string& name = "")
{
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, key);
    CopyVdlText(info.name, name.empty() ? key : name);
    info.type = type;
    return info;
}

// An owner of a front: what its callbacks received, with the thread each ran on.
class COwner {
public:
    struct Record {
        int32_t kind = 0;
        uint32_t streamId = 0;
        uint32_t channel = 0;
        int32_t value = 0;  // state records
        uint32_t codec = 0;
        bool key = false;
        std::string text;  // metadata
        std::string thread;
        std::chrono::steady_clock::time_point at;
    };
    struct Done {
        std::string key;
        int32_t code = 0;
        int32_t result = 0;
        int64_t arg1 = 0;
        std::string thread;
    };

    VDL_CALLBACK_INFO Callbacks()
    {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onData = &COwner::OnData;
        callbacks.onCommandDone = &COwner::OnCommandDone;
        callbacks.user = this;
        return callbacks;
    }

    std::vector<Record> Records()
    {
        std::lock_guard lock(m_lock);
        return m_records;
    }
    std::vector<Done> Dones()
    {
        std::lock_guard lock(m_lock);
        return m_dones;
    }
    size_t CountKind(int32_t kind)
    {
        std::lock_guard lock(m_lock);
        return static_cast<size_t>(
            std::count_if(m_records.begin(), m_records.end(), [&](const Record& r) { return r.kind == kind; }));
    }
    size_t CountDone(int32_t code)
    {
        std::lock_guard lock(m_lock);
        return static_cast<size_t>(
            std::count_if(m_dones.begin(), m_dones.end(), [&](const Done& d) { return d.code == code; }));
    }
    // Records that came after the owner said it wants none.
    void Close()
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
    }
    int LateCalls() const { return m_lateCalls.load(); }

private:
    static int32_t OnData(VDL_STREAM_DATA* record, void* user)
    {
        auto* owner = static_cast<COwner*>(user);
        Record r;
        r.kind = record->kind;
        r.streamId = record->streamId;
        r.channel = record->channel;
        if (record->kind == VDL_KIND_VIDEO) {
            r.codec = record->video.codec;
            r.key = record->video.frameType == 1;
        } else if (record->kind == VDL_KIND_VIDEO_LOSS) {
            r.value = record->state.value;
        } else if (record->kind == VDL_KIND_META && record->meta.text != nullptr && record->meta.length > 0) {
            r.text.assign(record->meta.text, static_cast<size_t>(record->meta.length));
        }
        r.thread = CurrentThreadName();
        r.at = std::chrono::steady_clock::now();
        std::lock_guard lock(owner->m_lock);
        if (owner->m_closed) {
            ++owner->m_lateCalls;
        }
        owner->m_records.push_back(std::move(r));
        return 1;
    }
    static void OnCommandDone(VDL_COMMAND_DATA* command, void* user)
    {
        auto* owner = static_cast<COwner*>(user);
        std::lock_guard lock(owner->m_lock);
        owner->m_dones.push_back(Done{command->key, command->code, command->result, command->arg1, CurrentThreadName()});
    }

    std::mutex m_lock;
    std::vector<Record> m_records;
    std::vector<Done> m_dones;
    bool m_closed = false;
    std::atomic<int> m_lateCalls{0};
};

// An owner that keeps every record it is handed (answering 1, as the playback receiver does) and frees
// them itself when it goes.
class CRecordKeeper {
public:
    VDL_CALLBACK_INFO Callbacks()
    {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onData = &CRecordKeeper::OnData;
        callbacks.user = this;
        return callbacks;
    }
    std::vector<const CStreamData*> Kind(int32_t kind)
    {
        std::lock_guard lock(m_lock);
        std::vector<const CStreamData*> out;
        for (const auto& r : m_records) {
            if (r->kind == kind) {
                out.push_back(r.get());
            }
        }
        return out;
    }
    bool WaitKind(int32_t kind, size_t count, int timeoutMs = 10000)
    {
        return WaitFor([&] { return Kind(kind).size() >= count; }, timeoutMs);
    }

private:
    static int32_t OnData(VDL_STREAM_DATA* record, void* user)
    {
        auto* owner = static_cast<CRecordKeeper*>(user);
        std::lock_guard lock(owner->m_lock);
        owner->m_records.emplace_back(static_cast<CStreamData*>(record));
        return 1;
    }

    std::mutex m_lock;
    std::vector<StreamDataPtr> m_records;
};

}  // namespace vdltest
