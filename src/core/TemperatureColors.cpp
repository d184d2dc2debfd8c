#include "core/TemperatureColors.h"

#include <array>
#include <cstddef>

namespace {

struct TemperatureAnchor {
    int index;
    uint8_t r, g, b;
};

// The palette's fixed points; entries between two anchors are interpolated linearly.
constexpr TemperatureAnchor kTemperatureAnchors[] = {
    {0, 1, 3, 74},      {64, 0, 113, 223},  {96, 67, 171, 60},   {128, 212, 215, 3},
    {160, 253, 174, 19}, {192, 251, 33, 59}, {224, 251, 101, 112}, {255, 255, 233, 208},
};

constexpr uint8_t TemperatureLerp(int from, int to, int step, int steps)
{
    return uint8_t(from + ((to - from) * step * 2 + (to >= from ? steps : -steps)) / (2 * steps));
}

constexpr std::array<std::array<uint8_t, 3>, 256> TemperatureMakePalette()
{
    std::array<std::array<uint8_t, 3>, 256> palette{};
    for (size_t k = 0; k + 1 < std::size(kTemperatureAnchors); ++k) {
        const auto& a = kTemperatureAnchors[k];
        const auto& b = kTemperatureAnchors[k + 1];
        int steps = b.index - a.index;
        for (int i = 0; i <= steps; ++i) {
            palette[size_t(a.index + i)] = {TemperatureLerp(a.r, b.r, i, steps), TemperatureLerp(a.g, b.g, i, steps),
                                            TemperatureLerp(a.b, b.b, i, steps)};
        }
    }
    return palette;
}

constexpr auto kTemperaturePalette = TemperatureMakePalette();

}  // namespace

int MapTemperatureColors(const float* temperatures, float maximum, float minimum, int columns, int rows,
                         uint8_t* pixels)
{
    float range = maximum - minimum;
    if (!(range > 0.0f) || !temperatures || !pixels || columns <= 0 || rows <= 0) {
        return 0;
    }
    float scale = 255.0f / range;
    size_t count = size_t(columns) * size_t(rows);
    for (size_t i = 0; i < count; ++i) {
        float f = (temperatures[i] - minimum) * scale;
        int index = 0;
        if (f >= 255.0f) {
            index = 255;
        } else if (f > 0.0f) {
            index = int(f);
        }
        const auto& rgb = kTemperaturePalette[size_t(index)];
        pixels[i * 4 + 0] = rgb[2];
        pixels[i * 4 + 1] = rgb[1];
        pixels[i * 4 + 2] = rgb[0];
        pixels[i * 4 + 3] = 255;
    }
    return 1;
}
