#pragma once
// The clock of a device's timed work: the return-home timer, the preset tours and the RTSP session's
// waits between connection attempts read the wall clock and wait through it, so that their timing
// can be driven by another clock.

#include "core/SystemTime.h"

#include <cstdint>
#include <memory>

class CDeviceClock {
public:
    virtual ~CDeviceClock() = default;

    // Milliseconds since 1970.
    virtual int64_t NowMs() const;
    // Seconds since 1970.
    int64_t Now() const { return NowMs() / 1000; }
    // The local time now.
    virtual SystemTime LocalTime() const;
    // Waits the milliseconds.
    virtual void Sleep(int ms) const;

    // The system's wall clock.
    static std::shared_ptr<CDeviceClock> System();
};
