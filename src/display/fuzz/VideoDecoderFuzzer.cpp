// Corrupted, truncated and reordered access units of real streams, and units made of the input itself,
// through the decoder front as the device layer would hand them over. Every picture that comes out is
// read whole, so that a buffer smaller than its record says shows.
//
// Input: one byte choosing the seed stream, then one step per control byte:
//   bits 0-1: 0 the next seed unit as it is; 1 truncated (2 bytes of length follow); 2 changed (a count,
//             then that many 2-byte positions each with a byte to XOR in); 3 a unit of the input
//             (2 bytes of length, then the bytes)
//   bit 2: the key flag inverted; bit 3: a sequence byte skipped; bit 4: another announced size (2 + 2
//   bytes); bit 5: another codec id (1 byte picking one).

#include "display/FFMpeg.h"
#include "display/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct FuzzUnit {
    std::vector<uint8_t> bytes;
    bool key = false;
};

struct FuzzSeed {
    uint32_t codec;
    std::vector<FuzzUnit> units;
};

std::vector<FuzzSeed> g_seeds;

std::vector<FuzzUnit> FuzzSplit(const std::string& path, AVCodecID id)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    const size_t size = data.size() - AV_INPUT_BUFFER_PADDING_SIZE;
    std::vector<FuzzUnit> units;
    AVCodecParserContext* parser = av_parser_init(id);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (parser == nullptr || context == nullptr) {
        av_parser_close(parser);
        avcodec_free_context(&context);
        return units;
    }
    size_t pos = 0;
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const bool end = pos >= size;
        const int used = av_parser_parse2(parser, context, &out, &outSize, end ? nullptr : data.data() + pos,
                                          end ? 0 : int(size - pos), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        pos += size_t(std::max(used, 0));
        if (outSize > 0) {
            units.push_back({std::vector<uint8_t>(out, out + outSize),
                             parser->key_frame == 1 || parser->pict_type == AV_PICTURE_TYPE_I || units.empty()});
        }
        if (end && outSize == 0) {
            break;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return units;
}

const uint32_t kFuzzCodecs[] = {VDL_CODEC_H264, VDL_CODEC_H265, VDL_CODEC_MPEG4, VDL_CODEC_MJPEG, 33, 34, 35,
                                36,             37,             48,              49,              50, 7};

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word()
    {
        const uint16_t high = Byte();
        return uint16_t((high << 8) | Byte());
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        n = std::min(n, m_size - std::min(m_pos, m_size));
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CFFMpeg::InitLibrary();
    // Pictures of a few megapixels at most, so that a made-up parameter set stays within memory.
    CFFMpeg::SetMaxPixels(int64_t(1) << 22);
    const std::string folder = ZEM_DECODER_SEEDS;
    const struct {
        const char* file;
        AVCodecID id;
        uint32_t codec;
    } seeds[] = {
        {"h264", AV_CODEC_ID_H264, VDL_CODEC_H264},      {"hevc", AV_CODEC_ID_HEVC, VDL_CODEC_H265},
        {"m4v", AV_CODEC_ID_MPEG4, VDL_CODEC_MPEG4},     {"mjpeg420", AV_CODEC_ID_MJPEG, VDL_CODEC_MJPEG},
        {"mjpeg422", AV_CODEC_ID_MJPEG, VDL_CODEC_MJPEG},
    };
    for (const auto& s : seeds) {
        g_seeds.push_back({s.codec, FuzzSplit(folder + "/" + s.file, s.id)});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const FuzzSeed& seed = g_seeds[input.Byte() % g_seeds.size()];
    CVideoDecoder decoder;
    uint32_t codec = seed.codec;
    int width = 176;
    int height = 144;
    uint8_t sequence = 0;
    size_t next = 0;
    for (int step = 0; step < 48 && !input.Empty(); ++step) {
        const uint8_t control = input.Byte();
        FuzzUnit unit;
        if (!seed.units.empty()) {
            unit = seed.units[next++ % seed.units.size()];
        }
        switch (control & 3) {
        case 1:
            if (!unit.bytes.empty()) {
                unit.bytes.resize(input.Word() % unit.bytes.size());
            }
            break;
        case 2:
            for (int n = input.Byte() % 16; n > 0 && !unit.bytes.empty(); --n) {
                const size_t at = input.Word() % unit.bytes.size();
                unit.bytes[at] ^= input.Byte();
            }
            break;
        case 3:
            unit.bytes = input.Bytes(input.Word() % 4096);
            break;
        default:
            break;
        }
        if (control & 4) {
            unit.key = !unit.key;
        }
        if (control & 8) {
            ++sequence;
        }
        if (control & 16) {
            width = int16_t(input.Word());
            height = int16_t(input.Word());
        }
        if (control & 32) {
            codec = kFuzzCodecs[input.Byte() % std::size(kFuzzCodecs)];
        }

        CStreamData record(VDL_KIND_VIDEO);
        uint8_t* bytes = record.AllocBuffer(unit.bytes.size());
        if (!unit.bytes.empty()) {
            std::memcpy(bytes, unit.bytes.data(), unit.bytes.size());
        }
        record.video.codec = codec;
        record.video.data = bytes;
        record.video.size = int32_t(unit.bytes.size());
        record.video.frameType = unit.key ? 1 : 2;
        record.video.sequence = sequence++;
        record.video.width = int16_t(width);
        record.video.height = int16_t(height);
        StreamDataPtr picture;
        decoder.Decode("fuzz", &record, picture);
        if (picture) {
            // Every row of every plane is readable, whether the record holds the picture or shares it.
            YV12_PICTURE view;
            if (picture->video.codec != VD_FMT_YV12 || !GetPicture(*picture, view) || view.width <= 0 ||
                view.height <= 0 || view.width != picture->video.width || view.height != picture->video.height) {
                __builtin_trap();
            }
            unsigned sum = 0;
            for (uint8_t byte : PackPicture(*picture)) {
                sum += byte;
            }
            volatile unsigned sink = sum;
            (void)sink;
        }
    }
    return 0;
}
