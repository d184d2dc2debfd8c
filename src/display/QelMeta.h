#pragma once
// An analytics record prepared for one display channel: the objects to outline over the picture and the
// per-region counts and levels, in the coordinates of the picture size the record refers to. A player builds
// one from each analytics record it releases and hands it to the video wall, which keeps it through a shared
// pointer and draws it on its next render pass.

#include "core/Geometry.h"
#include "core/SystemTime.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One object outlined over the picture.
struct QelMetaObject {
    int32_t classId = 0;
    int32_t categoryId = 0;
    int32_t confidence = 0;  // percent
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t highlight = 0;
    uint32_t colour = 0;  // 0x00BBGGRR
    RECT box;             // in the record's frame coordinates
    std::string text;
    std::string text2;
    std::vector<int32_t> colourIds;
    std::vector<uint32_t> colourValues;
};

// The analytics of one region of interest (or one count key).
struct QelMetaCount {
    int32_t level = 0;  // 0-4
    int32_t count = 0;
    float value = 0.0f;
    std::vector<POINT> points;  // in the record's frame coordinates
};

class CQelMeta {
public:
    CQelMeta() = default;
    virtual ~CQelMeta() = default;

    // Channel, source and device 0, frame 1920 x 1080, no items, no time.
    void Reset()
    {
        *this = CQelMeta();
    }
    // Objects or counts to draw.
    bool HasItems() const { return !items.empty() || !counts.empty(); }

    int32_t channel = 0;
    int32_t source = 0;
    int32_t device = 0;
    SystemTime time;  // year 0 when unset
    int32_t frameWidth = 1920;
    int32_t frameHeight = 1080;
    std::vector<QelMetaObject> items;
    // By region-of-interest number (slot + 1) or count key.
    std::map<int32_t, QelMetaCount> counts;
    // By line number: (first value, second value).
    std::map<int32_t, std::pair<int32_t, int32_t>> lineCounts;
};
