#pragma once
// The clock the event monitor's rules read: the local time now. Tests put a clock of their own in its place, so
// that time-outs are decided on a calendar they set.

#include "core/SystemTime.h"

#include <mutex>

class IEventClock {
public:
    virtual ~IEventClock() = default;
    // The local time now (any thread).
    virtual SystemTime Now() const = 0;
};

// The system's local time.
class CLocalEventClock : public IEventClock {
public:
    SystemTime Now() const override { return GetLocalSystemTime(); }
};

// A clock that says what it was set to, moved on by hand.
class CFixedEventClock : public IEventClock {
public:
    explicit CFixedEventClock(const SystemTime& now) : m_now(now) {}
    SystemTime Now() const override;
    void Set(const SystemTime& now);
    // Moves the time on by the seconds (negative: back).
    void Advance(int64_t seconds);
    void AdvanceMs(int64_t milliseconds);

private:
    mutable std::mutex m_lock;
    SystemTime m_now;
};
