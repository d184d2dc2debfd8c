#include "device/PtzClock.h"

#include <chrono>
#include <thread>

int64_t CPtzClock::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SystemTime CPtzClock::LocalTime() const
{
    return GetLocalSystemTime();
}

void CPtzClock::Sleep(int ms) const
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::shared_ptr<CPtzClock> CPtzClock::System()
{
    static const auto clock = std::make_shared<CPtzClock>();
    return clock;
}
