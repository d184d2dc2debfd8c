#pragma once
// The handles the Qt display adapters hand out: channels, cells, images and icons.

#include "display/Direct3D.h"

#include <QImage>
#include <QPainterPath>
#include <QStaticText>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace D3D {

constexpr int kMaxChannels = 100;
constexpr int kMaxCells = 100;
constexpr int kPolygonSlots = 64;
constexpr int kTextLayoutSlots = 16;

// One cached polygon of a channel's overlays, rebuilt only when its points change.
struct PolygonSlot {
    std::vector<POINT> points;
    QPainterPath path;
    bool valid = false;
};

// One cached text layout of a channel, keyed by the low four bits of the text flags.
struct TextLayoutSlot {
    RECT rect;
    std::string text;
    int fontKey = 0;
    uint64_t fontGeneration = 0;
    QStaticText layout;
    bool valid = false;
};

// One display channel. Players hand pictures to it on their threads while the render thread shows it:
// `lock` guards the picture and its settings. The overlay caches are used on the render thread only.
struct CHANNEL {
    explicit CHANNEL(int i) : index(i) {}
    CHANNEL(const CHANNEL&) = delete;
    CHANNEL& operator=(const CHANNEL&) = delete;

    const int index;

    std::mutex lock;
    // The last picture as received (YV12; width and height below are its even part), held by reference,
    // and its luma with brightness and contrast applied (packed).
    SharedPicture picture;
    // A picture read in place from a buffer its caller keeps leaves no picture behind: `still` is then what
    // the channel showed of it, and repaints show that until the next picture.
    QImage still;
    std::vector<uint8_t> adjustedLuma;
    uint64_t adjustedFrom = ~0ULL;  // the generation adjustedLuma was made from
    int width = 0;
    int height = 0;
    int rotation = 0;  // degrees: 0, 90, 180, 270
    int brightness = 0;
    int contrast = 0;
    int enhanceMode = 0;
    bool hasVideo = false;
    // Where the picture goes: the size of the cell it was last placed in, and the zoom.
    RECT output;
    bool zoom = false;
    RECT zoomSource;
    RECT navigator;
    // Bumped by every change of picture or settings, so that an adapter knows its output is stale.
    uint64_t generation = 1;

    // Render thread only.
    std::array<PolygonSlot, kPolygonSlots> polygons;
    std::vector<int> maskQueue;
    QPainterPath maskPath;
    std::vector<int> maskSlots;
    RECT maskRect;
    std::atomic<bool> maskDirty{true};
    std::array<TextLayoutSlot, kTextLayoutSlots> layouts;
};

struct CELL {
    RECT rect;
    bool placed = false;
};

struct IMAGE {
    QImage picture;
};

struct ICON {
    QImage picture;
};

}  // namespace D3D
