#pragma once
// Writes a decoded picture into the YV12 layout of a decoded record (Y, then V, then U, rows without
// gaps). 4:2:0 pictures, planar or with interleaved chroma, are copied; every other layout (4:2:2 and
// 4:4:4 Motion JPEG, grey, 10-bit) goes through libswscale with the picture's own range kept.

#include <cstdint>
#include <memory>

struct SwsContext;

class CPictureConverter {
public:
    CPictureConverter() = default;
    ~CPictureConverter();
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // `format` is the picture's FFmpeg pixel format; planes and pitches as FFmpeg lays them out. The
    // destination holds GetYV12Size(width, height) bytes. False for a format libswscale cannot read
    // or a conversion that fails.
    bool ToYV12(int format, const uint8_t* const planes[4], const int pitches[4], int width, int height,
                uint8_t* destination);

private:
    bool Scale(int format, const uint8_t* const planes[4], const int pitches[4], int width, int height,
               uint8_t* destination);

    struct ScratchFree {
        void operator()(uint8_t* data) const;
    };

    SwsContext* m_scaler = nullptr;
    std::unique_ptr<uint8_t, ScratchFree> m_scratch;  // a 4:2:0 picture of odd size on its way to YV12
    int m_scratchPitches[4] = {};
    int m_scratchWidth = 0;
    int m_scratchHeight = 0;
};
