// The audio codec library: G.711 mu-law and A-law of our own, G.726 through libavcodec, and linear PCM,
// behind the six C calls of SorventAbi.h. Input is 16-bit little-endian PCM (8-bit unsigned for 8-bit
// linear PCM); the output is the bare codec bytes, with no header of any kind.

#include "audio/SorventAbi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#define SORVENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A 16-bit sample rounded to its top bits (to nearest, halves up, the largest value kept in range), as
// G.711 takes 14 bits for mu-law and 13 for A-law.
int TopBits(int16_t sample, int drop)
{
    const int value = (sample + (1 << (drop - 1))) >> drop;
    const int largest = 32767 >> drop;
    return value > largest ? largest : value;
}

// ITU-T G.711 from 16-bit linear samples.
uint8_t LinearToUlaw(int16_t sample)
{
    constexpr int kClip = 8159;
    constexpr int kBias = 0x21;
    static const int kSegmentEnd[8] = {0x3f, 0x7f, 0xff, 0x1ff, 0x3ff, 0x7ff, 0xfff, 0x1fff};
    int value = TopBits(sample, 2);
    int mask = 0xff;
    if (value < 0) {
        value = -value;
        mask = 0x7f;
    }
    value = (value > kClip ? kClip : value) + kBias;
    int segment = 0;
    while (segment < 8 && value > kSegmentEnd[segment]) {
        ++segment;
    }
    if (segment >= 8) {
        return static_cast<uint8_t>(0x7f ^ mask);
    }
    return static_cast<uint8_t>(((segment << 4) | ((value >> (segment + 1)) & 0x0f)) ^ mask);
}

uint8_t LinearToAlaw(int16_t sample)
{
    int value = TopBits(sample, 3);
    int mask = 0xd5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    static const int kSegmentEnd[8] = {0x1f, 0x3f, 0x7f, 0xff, 0x1ff, 0x3ff, 0x7ff, 0xfff};
    int segment = 0;
    while (segment < 8 && value > kSegmentEnd[segment]) {
        ++segment;
    }
    if (segment >= 8) {
        return static_cast<uint8_t>(0x7f ^ mask);
    }
    int code = segment << 4;
    code |= segment < 2 ? (value >> 1) & 0x0f : (value >> segment) & 0x0f;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t ReadSample(const uint8_t* bytes)
{
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

struct Codec {
    int32_t id = 0;
    bool open = false;
    int32_t bits = 16;
    std::vector<uint8_t> output;
    // G.726 only.
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Codec()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

bool IsG711(int32_t id, bool& ulaw)
{
    ulaw = id == kSorventUlaw || id == kSorventUlawSpeaker;
    return ulaw || id == kSorventAlaw || id == kSorventAlawSpeaker;
}

bool OpenG726(Codec& codec, int32_t bitRate, int32_t sampleRate)
{
    // RTP carries G.726 in little-endian packing; the speakers' own id takes the ITU order.
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.id == kSorventG726 ? "g726le" : "g726");
    if (encoder == nullptr) {
        return false;
    }
    codec.context = avcodec_alloc_context3(encoder);
    codec.frame = av_frame_alloc();
    codec.packet = av_packet_alloc();
    if (codec.context == nullptr || codec.frame == nullptr || codec.packet == nullptr) {
        return false;
    }
    codec.context->sample_rate = sampleRate > 0 ? sampleRate : 8000;
    codec.context->bit_rate = bitRate >= 16000 && bitRate <= 40000 ? bitRate : 32000;
    codec.context->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&codec.context->ch_layout, 1);
    return avcodec_open2(codec.context, encoder, nullptr) == 0;
}

bool EncodeG726(Codec& codec, const uint8_t* input, int samples)
{
    av_frame_unref(codec.frame);
    codec.frame->nb_samples = samples;
    codec.frame->format = AV_SAMPLE_FMT_S16;
    codec.frame->sample_rate = codec.context->sample_rate;
    if (av_channel_layout_copy(&codec.frame->ch_layout, &codec.context->ch_layout) < 0 ||
        av_frame_get_buffer(codec.frame, 0) < 0) {
        return false;
    }
    std::memcpy(codec.frame->data[0], input, static_cast<size_t>(samples) * 2);
    if (avcodec_send_frame(codec.context, codec.frame) < 0) {
        return false;
    }
    codec.output.clear();
    while (avcodec_receive_packet(codec.context, codec.packet) == 0) {
        codec.output.insert(codec.output.end(), codec.packet->data, codec.packet->data + codec.packet->size);
        av_packet_unref(codec.packet);
    }
    return !codec.output.empty();
}

}  // namespace

SORVENT_EXPORT void* AC_Create(int32_t codec, int32_t encoder)
{
    bool ulaw = false;
    if (encoder != 1 ||
        (!IsG711(codec, ulaw) && codec != kSorventG726 && codec != kSorventG726Speaker && codec != kSorventPcm)) {
        return nullptr;
    }
    auto* created = new (std::nothrow) Codec;
    if (created != nullptr) {
        created->id = codec;
    }
    return created;
}

SORVENT_EXPORT void AC_Delete(void* handle)
{
    std::unique_ptr<Codec> codec(static_cast<Codec*>(handle));
}

SORVENT_EXPORT int32_t AC_Open(void* handle, int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t bits)
{
    auto* codec = static_cast<Codec*>(handle);
    bool ulaw = false;
    if (codec == nullptr || codec->open || channels != 1) {
        return 0;
    }
    if (codec->id == kSorventPcm) {
        if (bits != 8 && bits != 16) {
            return 0;
        }
    } else if (bits != 16 || (!IsG711(codec->id, ulaw) && !OpenG726(*codec, bitRate, sampleRate))) {
        return 0;
    }
    codec->bits = bits;
    codec->open = true;
    return 1;
}

SORVENT_EXPORT int32_t AC_Close(void* handle)
{
    auto* codec = static_cast<Codec*>(handle);
    if (codec == nullptr) {
        return 0;
    }
    codec->open = false;
    return 1;
}

SORVENT_EXPORT int32_t AC_Encode(void* handle, AC_CODEC_DATA* job)
{
    auto* codec = static_cast<Codec*>(handle);
    if (codec == nullptr || !codec->open || job == nullptr || job->input == nullptr || job->inputLength <= 0) {
        return 0;
    }
    job->output = nullptr;
    job->outputLength = 0;
    const uint8_t* in = job->input;
    const int length = job->inputLength;
    bool ulaw = false;
    if (codec->id == kSorventPcm && codec->bits == 8) {
        codec->output.assign(in, in + length);
    } else {
        const int samples = length / 2;
        if (samples == 0) {
            return 0;
        }
        if (IsG711(codec->id, ulaw)) {
            codec->output.resize(static_cast<size_t>(samples));
            for (int i = 0; i < samples; ++i) {
                const int16_t sample = ReadSample(in + 2 * i);
                codec->output[static_cast<size_t>(i)] = ulaw ? LinearToUlaw(sample) : LinearToAlaw(sample);
            }
        } else if (codec->id == kSorventPcm) {
            codec->output.resize(static_cast<size_t>(samples) * 2);
            for (int i = 0; i < samples; ++i) {  // network order
                codec->output[2 * static_cast<size_t>(i)] = in[2 * i + 1];
                codec->output[2 * static_cast<size_t>(i) + 1] = in[2 * i];
            }
        } else if (!EncodeG726(*codec, in, samples)) {
            return 0;
        }
    }
    job->output = codec->output.data();
    job->outputLength = static_cast<int32_t>(codec->output.size());
    return 1;
}

#ifndef SORVENT_WITHOUT_DECODE
namespace {

int16_t UlawToLinear(uint8_t code)
{
    code = static_cast<uint8_t>(~code);
    int value = (((code & 0x0f) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<int16_t>((code & 0x80) != 0 ? 0x84 - value : value - 0x84);
}

int16_t AlawToLinear(uint8_t code)
{
    code ^= 0x55;
    int value = (code & 0x0f) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0) {
        value += 8;
    } else {
        value += 0x108;
        if (segment > 1) {
            value <<= segment - 1;
        }
    }
    return static_cast<int16_t>((code & 0x80) != 0 ? value : -value);
}

}  // namespace

// G.711 and linear PCM back to 16-bit little-endian samples (8-bit PCM stays as it is).
SORVENT_EXPORT int32_t AC_Decode(void* handle, AC_CODEC_DATA* job)
{
    auto* codec = static_cast<Codec*>(handle);
    bool ulaw = false;
    if (codec == nullptr || !codec->open || job == nullptr || job->input == nullptr || job->inputLength <= 0) {
        return 0;
    }
    const uint8_t* in = job->input;
    const int length = job->inputLength;
    if (IsG711(codec->id, ulaw)) {
        codec->output.resize(static_cast<size_t>(length) * 2);
        for (int i = 0; i < length; ++i) {
            const int16_t sample = ulaw ? UlawToLinear(in[i]) : AlawToLinear(in[i]);
            codec->output[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(sample & 0xff);
            codec->output[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((sample >> 8) & 0xff);
        }
    } else if (codec->id == kSorventPcm) {
        codec->output.assign(in, in + length);
        if (codec->bits == 16) {
            for (size_t i = 0; i + 1 < codec->output.size(); i += 2) {
                std::swap(codec->output[i], codec->output[i + 1]);
            }
        }
    } else {
        return 0;
    }
    job->output = codec->output.data();
    job->outputLength = static_cast<int32_t>(codec->output.size());
    return 1;
}
#endif
