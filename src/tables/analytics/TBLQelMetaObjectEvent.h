#pragma once
#include "tables/analytics/TBLQelMetaObjectEventBase.h"

#include <cstdint>

// One detected object of a detection ("TBL_QelMetaObjectEvent", or a per-day copy of it).
class CTBLQelMetaObjectEvent : public CTBLQelMetaObjectEventBase {
public:
    struct Box {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };
    struct FrameSize {
        int32_t width = 0;
        int32_t height = 0;
    };

    // Reads BoundingBox, "left,top,right,bottom[,width,height]" (empty pieces dropped, each piece a decimal
    // integer, 0 when it is none): with four pieces or more the box, with six or more also the frame size.
    // What the text does not give keeps the caller's value.
    void ParseBoundingBox(Box& box, FrameSize& frame) const;
};
