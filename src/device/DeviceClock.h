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

// Whether a PTZ camera left alone since `since` (seconds since 1970; 0 = no return pending) is due to go
// back to its home preset: more than dwell + 1 seconds later, or at once when the clock went back.
inline bool IsHomeReturnDue(int64_t now, int64_t since, int64_t dwell)
{
    return since != 0 && (now < since || now - since > dwell + 1);
}
