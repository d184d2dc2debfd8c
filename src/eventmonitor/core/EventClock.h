#pragma once
// The clock the event monitor's rules read: the local time now. Tests put a clock of their own in its place, so
// that time-outs are decided on a calendar they set.

#include "core/SystemTime.h"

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
