#include "core/TemperatureColors.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TemperatureColors, AnchorsClampingAndPixelOrder)
{
    struct Case {
        float temperature;
        uint8_t r, g, b;
    } cases[] = {
        {0.0f, 1, 3, 74},      {64.0f, 0, 113, 223},  {96.0f, 67, 171, 60},   {128.0f, 212, 215, 3},
        {160.0f, 253, 174, 19}, {192.0f, 251, 33, 59}, {224.0f, 251, 101, 112}, {255.0f, 255, 233, 208},
        {-40.0f, 1, 3, 74},    {1000.0f, 255, 233, 208}, {64.9f, 0, 113, 223},
    };
    std::vector<float> temperatures;
    for (const auto& c : cases) {
        temperatures.push_back(c.temperature);
    }
    // Three columns: the last row is padded with values the test does not look at.
    while (temperatures.size() % 3 != 0) {
        temperatures.push_back(0.0f);
    }
    int rows = int(temperatures.size() / 3);
    std::vector<uint8_t> pixels(temperatures.size() * 4, 0);
    ASSERT_EQ(MapTemperatureColors(temperatures.data(), 255.0f, 0.0f, 3, rows, pixels.data()), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(pixels[i * 4 + 0], cases[i].b) << cases[i].temperature;
        EXPECT_EQ(pixels[i * 4 + 1], cases[i].g) << cases[i].temperature;
        EXPECT_EQ(pixels[i * 4 + 2], cases[i].r) << cases[i].temperature;
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }
}

TEST(TemperatureColors, ScalesTheRangeAndInterpolates)
{
    // 20..40 degrees: 30 is entry 127 (127.5 truncated), halfway between the anchors 96 and 128 gives 112.
    const float temperatures[] = {20.0f, 30.0f, 40.0f, 20.0f + 112.0f * 20.0f / 255.0f + 0.001f};
    uint8_t pixels[16] = {};
    ASSERT_EQ(MapTemperatureColors(temperatures, 40.0f, 20.0f, 4, 1, pixels), 1);
    EXPECT_EQ(pixels[2], 1);     // entry 0, red
    EXPECT_EQ(pixels[10], 255);  // entry 255, red
    // entry 127 lies one step before the yellow anchor
    EXPECT_GT(pixels[6], 200);
    EXPECT_LT(pixels[6], 212);
    // entry 112: halfway from (67,171,60) to (212,215,3)
    EXPECT_NEAR(pixels[14], (67 + 212) / 2, 1);
    EXPECT_NEAR(pixels[13], (171 + 215) / 2, 1);
    EXPECT_NEAR(pixels[12], (60 + 3) / 2, 1);
}

TEST(TemperatureColors, EmptyRangeWritesNothing)
{
    const float temperatures[] = {1.0f, 2.0f};
    uint8_t pixels[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(MapTemperatureColors(temperatures, 10.0f, 10.0f, 2, 1, pixels), 0);
    EXPECT_EQ(MapTemperatureColors(temperatures, 5.0f, 10.0f, 2, 1, pixels), 0);
    for (uint8_t p : pixels) {
        EXPECT_EQ(p, 9);
    }
}
