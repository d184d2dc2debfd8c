#include "core/Tick.h"

#include <chrono>

uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t GetTickCount32()
{
    return static_cast<uint32_t>(GetTickCount64());
}
