#include "device/rtp/H264SPS.h"

#include "device/rtp/BitReader.h"

namespace {

// Raster positions of the zig-zag scan of frame blocks.
constexpr uint8_t kH264ZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kH264ZigZag8x8[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int64_t kH264MaxDimension = 32767;

void H264ReadScalingList(CBitReader& bits, int32_t* list, int size, int32_t* useDefault)
{
    const uint8_t* zigzag = size == 16 ? kH264ZigZag4x4 : kH264ZigZag8x8;
    int64_t last = 8;
    int64_t next = 8;
    for (int j = 0; j < size; ++j) {
        const int p = zigzag[j];
        if (next != 0) {
            const int64_t delta = bits.ReadSE();
            // Euclidean remainder: a corrupt delta below -128 still gives a value in 0..255.
            next = ((last + delta + 256) % 256 + 256) % 256;
            if (useDefault) {
                *useDefault = (p == 0 && next == 0) ? 1 : 0;
            }
        }
        const int64_t value = next != 0 ? next : last;
        if (list) {
            list[p] = int32_t(value);
        }
        last = value;
    }
}

bool H264HasChromaFields(uint32_t profileIdc)
{
    return profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 244 ||
           profileIdc == 44;
}

}  // namespace

bool ParseH264SPS(const uint8_t* data, size_t length, H264_SPS_INFO* info, int32_t& width, int32_t& height)
{
    CBitReader bits(data, length, true);
    const uint32_t profileIdc = bits.ReadBits(8);
    bits.SkipBits(16);  // constraint flags, level_idc
    bits.ReadUE();      // seq_parameter_set_id

    uint64_t chromaFormatIdc = 1;
    uint32_t separateColourPlane = 0;
    if (H264HasChromaFields(profileIdc)) {
        chromaFormatIdc = bits.ReadUE();
        if (chromaFormatIdc == 3) {
            separateColourPlane = bits.ReadBit();
        }
        bits.ReadUE();    // bit_depth_luma_minus8
        bits.ReadUE();    // bit_depth_chroma_minus8
        bits.SkipBits(1); // qpprime_y_zero_transform_bypass_flag
        if (bits.ReadBit()) {  // seq_scaling_matrix_present_flag
            const int lists = chromaFormatIdc == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                if (!bits.ReadBit()) {
                    continue;
                }
                int32_t* useDefault = info ? &info->useDefaultScalingMatrix[i] : nullptr;
                if (i < 6) {
                    H264ReadScalingList(bits, info ? info->scalingList4x4[i] : nullptr, 16, useDefault);
                } else {
                    H264ReadScalingList(bits, info ? info->scalingList8x8[i - 6] : nullptr, 64, useDefault);
                }
            }
        }
    }

    bits.ReadUE();  // log2_max_frame_num_minus4
    const uint64_t picOrderCntType = bits.ReadUE();
    if (picOrderCntType == 0) {
        bits.ReadUE();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (picOrderCntType == 1) {
        bits.SkipBits(1);  // delta_pic_order_always_zero_flag
        bits.ReadUE();     // offset_for_non_ref_pic
        bits.ReadUE();     // offset_for_top_to_bottom_field
        uint64_t cycle = bits.ReadUE();
        if (cycle > 256) {
            cycle = 256;
        }
        for (uint64_t i = 0; i < cycle && !bits.Overrun(); ++i) {
            bits.ReadUE();  // offset_for_ref_frame
        }
    }
    bits.ReadUE();     // max_num_ref_frames
    bits.SkipBits(1);  // gaps_in_frame_num_value_allowed_flag

    int64_t w = (int64_t(bits.ReadUE()) + 1) * 16;
    const int64_t mapUnits = int64_t(bits.ReadUE()) + 1;
    const uint32_t frameMbsOnly = bits.ReadBit();
    int64_t h = mapUnits * (frameMbsOnly ? 16 : 32);
    if (!frameMbsOnly) {
        bits.SkipBits(1);  // mb_adaptive_frame_field_flag
    }
    bits.SkipBits(1);  // direct_8x8_inference_flag
    if (bits.ReadBit()) {  // frame_cropping_flag
        const int64_t left = int64_t(bits.ReadUE());
        const int64_t right = int64_t(bits.ReadUE());
        const int64_t top = int64_t(bits.ReadUE());
        const int64_t bottom = int64_t(bits.ReadUE());
        // Crop offsets count chroma samples: the unit follows the chroma subsampling, and doubles
        // vertically for field-coded streams.
        int64_t unitX = 1;
        int64_t unitY = 2 - int64_t(frameMbsOnly);
        if (!separateColourPlane && chromaFormatIdc != 0) {
            unitX = chromaFormatIdc == 3 ? 1 : 2;
            unitY *= chromaFormatIdc == 1 ? 2 : 1;
        }
        w -= unitX * (left + right);
        h -= unitY * (top + bottom);
    }
    if (w <= 0 || h <= 0 || w > kH264MaxDimension || h > kH264MaxDimension) {
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    return true;
}
