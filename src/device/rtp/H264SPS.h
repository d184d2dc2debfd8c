#pragma once
// H.264 sequence parameter set reader: the picture size after cropping, and the scaling lists.

#include <cstddef>
#include <cstdint>

// Scaling lists of a parameter set, each in raster order (entry j of the coded list sits at the
// position the zig-zag scan gives for j).
struct H264_SPS_INFO {
    int32_t scalingList4x4[6][16];
    int32_t scalingList8x8[6][64];
    // Set per list when its first delta selects the default matrix: the six 4x4 lists, then the 8x8.
    int32_t useDefaultScalingMatrix[12];
};

// Reads a sequence parameter set far enough for the cropped picture size. `data` is the NAL unit
// after its one-byte header (length - 1 bytes of the unit); emulation-prevention bytes are removed
// as it is read. Lists present in the set are written into `info` (may be null); lists that are
// absent leave it untouched. Writes width and height in pixels and returns true, or returns false
// and writes nothing when the set gives no usable size (0, negative after cropping, or above 32767).
// Bits past the end of the data read as zero, so a truncated set yields the size zeros give.
bool ParseH264SPS(const uint8_t* data, size_t length, H264_SPS_INFO* info, int32_t& width, int32_t& height);
