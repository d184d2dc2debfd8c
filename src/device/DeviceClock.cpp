#include "device/DeviceClock.h"

#include <chrono>
#include <thread>

int64_t CDeviceClock::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SystemTime CDeviceClock::LocalTime() const
{
    return GetLocalSystemTime();
}

void CDeviceClock::Sleep(int ms) const
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::shared_ptr<CDeviceClock> CDeviceClock::System()
{
    static const auto clock = std::make_shared<CDeviceClock>();
    return clock;
}
