#include "core/Tick.h"

#include <gtest/gtest.h>

TEST(Tick, NeverGoesBackAndThe32BitTickIsTheLowPart)
{
    uint64_t last = GetTickCount64();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = GetTickCount64();
        EXPECT_GE(now, last);
        last = now;
    }
    const uint64_t before = GetTickCount64();
    const uint32_t low = GetTickCount32();
    const uint64_t after = GetTickCount64();
    EXPECT_LE(static_cast<uint32_t>(low - static_cast<uint32_t>(before)), static_cast<uint32_t>(after - before));
}
