#include "device/rtp/CodecJpeg.h"

#include "core/Log.h"

#include <cstring>

namespace {

// ITU-T T.81 Annex K.3: the typical Huffman tables (code-length counts, then values).
constexpr uint8_t kJpegDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kJpegDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kJpegDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kJpegAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kJpegAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kJpegAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kJpegAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// ITU-T T.81 Annex K.1: the example quantisation tables, in natural (raster) order.
constexpr uint8_t kJpegLumaQuant[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kJpegChromaQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Raster position of each zig-zag index.
constexpr uint8_t kJpegZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr size_t kJpegMainHeader = 8;
constexpr size_t kJpegRestartHeader = 4;
constexpr size_t kJpegMaxHeader = 611;

uint8_t* JpegPut(uint8_t* out, std::initializer_list<uint8_t> bytes)
{
    for (const uint8_t b : bytes) {
        *out++ = b;
    }
    return out;
}

uint8_t* JpegPutTable(uint8_t* out, const uint8_t* bytes, size_t n)
{
    std::memcpy(out, bytes, n);
    return out + n;
}

uint8_t* JpegPutHuffman(uint8_t* out, uint8_t tableClassId, const uint8_t* bits, const uint8_t* values, size_t count)
{
    const size_t length = 2 + 1 + 16 + count;
    out = JpegPut(out, {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length), tableClassId});
    out = JpegPutTable(out, bits, 16);
    return JpegPutTable(out, values, count);
}

}  // namespace

void MakeJpegQuantTables(int q, uint8_t* lumaTable, uint8_t* chromaTable)
{
    const int factor = q < 1 ? 1 : (q > 99 ? 99 : q);
    const int scale = q < 50 ? 5000 / factor : 200 - factor * 2;
    for (int i = 0; i < 64; ++i) {
        int luma = (kJpegLumaQuant[kJpegZigZag[i]] * scale + 50) / 100;
        int chroma = (kJpegChromaQuant[kJpegZigZag[i]] * scale + 50) / 100;
        lumaTable[i] = uint8_t(luma < 1 ? 1 : (luma > 255 ? 255 : luma));
        chromaTable[i] = uint8_t(chroma < 1 ? 1 : (chroma > 255 ? 255 : chroma));
    }
}

size_t MakeJpegHeader(uint8_t* frame, int type, int widthUnits, int heightUnits, const uint8_t* lumaTable,
                      const uint8_t* chromaTable, uint32_t restartInterval, JPEG_HEADER_INFO& info)
{
    const int width = widthUnits ? widthUnits * 8 : 2048;
    const int height = heightUnits ? heightUnits * 8 : 2048;
    uint8_t* out = frame;
    out = JpegPut(out, {0xFF, 0xD8});
    out = JpegPut(out, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    out = JpegPutTable(out, lumaTable, 64);
    out = JpegPut(out, {0xFF, 0xDB, 0x00, 0x43, 0x01});
    out = JpegPutTable(out, chromaTable, 64);
    out = JpegPutHuffman(out, 0x00, kJpegDcLumaBits, kJpegDcValues, sizeof(kJpegDcValues));
    out = JpegPutHuffman(out, 0x10, kJpegAcLumaBits, kJpegAcLumaValues, sizeof(kJpegAcLumaValues));
    out = JpegPutHuffman(out, 0x01, kJpegDcChromaBits, kJpegDcValues, sizeof(kJpegDcValues));
    out = JpegPutHuffman(out, 0x11, kJpegAcChromaBits, kJpegAcChromaValues, sizeof(kJpegAcChromaValues));
    // Types 0 and 64 are 4:2:2 (luma two blocks across), 1 and 65 4:2:0 (two across, two down).
    const uint8_t lumaSampling = (type & 0x3F) == 0 ? 0x21 : 0x22;
    out = JpegPut(out, {0xFF, 0xC0, 0x00, 0x11, 0x08, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                        uint8_t(width), 0x03, 0x01, lumaSampling, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
    if (restartInterval != 0) {
        out = JpegPut(out, {0xFF, 0xDD, 0x00, 0x04, uint8_t(restartInterval >> 8), uint8_t(restartInterval)});
    }
    out = JpegPut(out, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});

    const size_t length = size_t(out - frame);
    info.lumaTableOffset = 7;
    info.chromaTableOffset = 76;
    info.samplingOffset = 583;
    info.headerLength = uint16_t(length);
    info.restartInterval = restartInterval;
    return length;
}

bool CCodecJpeg::StartFrame(const uint8_t* p, size_t n, size_t& pos, uint32_t restartInterval,
                            CRTPFrameBuffer& frame, bool& overflow)
{
    const uint8_t type = p[4];
    const uint8_t q = p[5];
    if ((type & 0x3F) > 1 || type > 127) {
        WriteLog(ZEM_LOG_SITE("CCodecJpeg::RecvStream"), "ERROR - JPEG type %d is not supported.\r\n", type);
        return false;
    }
    uint8_t computed[128];
    const uint8_t* tables = computed;
    if (q == 0) {
        return false;
    }
    if (q < 128) {
        MakeJpegQuantTables(q, computed, computed + 64);
    } else {
        // Quantisation table header: MBZ, precision, 16-bit length, then the tables.
        if (n - pos < 4) {
            return false;
        }
        const uint8_t precision = p[pos + 1];
        const size_t length = (size_t(p[pos + 2]) << 8) | p[pos + 3];
        pos += 4;
        if (length == 0) {
            // Tables sent with an earlier frame of the same Q (not allowed for Q 255).
            if (m_tablesQ != q || q == 255) {
                return false;
            }
            tables = m_tables;
        } else {
            if (precision != 0) {
                WriteLog(ZEM_LOG_SITE("CCodecJpeg::RecvStream"),
                         "ERROR - 16-bit JPEG quantisation tables are not supported.\r\n");
                return false;
            }
            if (length < 128 || length > n - pos) {
                return false;
            }
            tables = p + pos;
            pos += length;
            std::memcpy(m_tables, tables, sizeof(m_tables));
            m_tablesQ = q;
        }
    }
    if (!frame.Reserve(kJpegMaxHeader + (n - pos))) {
        overflow = true;
        return false;
    }
    JPEG_HEADER_INFO& info = m_receiver->jpegHeader;
    m_headerLength = MakeJpegHeader(frame.Tail(), type, p[6], p[7], tables, tables + 64, restartInterval, info);
    frame.Advance(m_headerLength);
    m_receiver->width = p[6] ? p[6] * 8 : 2048;
    m_receiver->height = p[7] ? p[7] * 8 : 2048;
    frame.SetKeyFrame(true);
    return true;
}

bool CCodecJpeg::Depacketise(const RTP_HEADER&, const uint8_t* p, size_t n, CRTPFrameBuffer& frame, bool&)
{
    if (n < kJpegMainHeader) {
        return true;  // shorter than its own header: dropped
    }
    const size_t offset = (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
    const uint8_t type = p[4];
    size_t pos = kJpegMainHeader;
    uint32_t restartInterval = 0;
    if (type >= 64 && type <= 127) {
        if (n < kJpegMainHeader + kJpegRestartHeader) {
            return true;
        }
        restartInterval = (uint32_t(p[8]) << 8) | p[9];
        pos += kJpegRestartHeader;
    }
    if (frame.Empty()) {
        // A frame starts only at fragment offset 0: the rest of one whose start was lost is dropped.
        if (offset != 0) {
            return true;
        }
        bool overflow = false;
        if (!StartFrame(p, n, pos, restartInterval, frame, overflow)) {
            return !overflow;
        }
    } else if (offset != frame.Length() - m_headerLength) {
        // A packet of this frame was lost: the frame cannot be decoded.
        WriteLog(ZEM_LOG_SITE("CCodecJpeg::RecvStream"),
                 "ERROR - JPEG fragment at %zu where %zu was expected: frame dropped.\r\n", offset,
                 frame.Length() - m_headerLength);
        frame.Clear();
        return true;
    }
    if (!frame.Append(p + pos, n - pos)) {
        WriteLog(ZEM_LOG_SITE("CCodecJpeg::RecvStream"), "ERROR - Frame larger than %zu bytes.\r\n",
                 frame.MaxCapacity());
        return false;
    }
    return true;
}

void CCodecJpeg::FinishUnit(CRTPFrameBuffer& frame)
{
    const size_t n = frame.Length();
    const uint8_t* d = frame.Data();
    if (n < 2 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) {
        const uint8_t eoi[2] = {0xFF, 0xD9};
        frame.Append(eoi, sizeof(eoi));
    }
}
