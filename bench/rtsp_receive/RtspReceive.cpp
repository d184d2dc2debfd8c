// Live receive benchmark: adds each URL to the device layer as an RTSP camera and opens its live video,
// counts what arrives and, with --decode, decodes every access unit with libavcodec on the stream's
// delivery thread (one single-threaded decoder per stream).
//
//   rtsp_receive [--decode] [--seconds S] [--warmup W] [--user U --password P] [--transport tcp|http|https] URL...
//
// Prints one line per stream, then the totals with the process's CPU time (user + system):
//   stream=<i> codec=<H264|H265|MJPEG|MPEG4> width=<w> height=<h> frames=<n> keyframes=<k> bytes=<b>
//       decoded=<d> errors=<e>
//   total frames=<n> decoded=<d> cpu_s=<user+sys seconds>
// With --warmup, last the frames decoded (received without --decode) and the CPU time from W seconds on:
//   steady frames=<n> cpu_s=<s> after_s=<W>
// Exits 0 only when every stream delivered a key frame and, with --decode, every frame from the first
// key frame on decoded without error. For https the TLS peer is verified against the system's trust
// store (SSL_CERT_FILE names another CA file).

#include "common/LiveOptions.h"
#include "common/RtspCamera.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct BenchOptions : LiveOptions {
    BenchOptions() { seconds = 10; }
    bool decode = false;
    int transport = VDL_TRANSPORT_TCP;
};

void BenchUsage()
{
    std::fprintf(stderr, "usage: rtsp_receive [--decode] [--seconds S] [--warmup W] [--user U --password P] "
                         "[--transport tcp|http|https] URL...\n");
}

bool BenchParse(int argc, char** argv, BenchOptions& options)
{
    const bool read = ParseLiveOptions(argc, argv, options, [&](const std::string& option, const OptionValue& value) {
        std::string text;
        if (option == "--decode") {
            options.decode = true;
        } else if (option != "--transport" || !value(text)) {
            return false;
        } else if (text == "tcp") {
            options.transport = VDL_TRANSPORT_TCP;
        } else if (text == "http") {
            options.transport = VDL_TRANSPORT_HTTP;
        } else if (text == "https") {
            options.transport = VDL_TRANSPORT_HTTPS;
        } else {
            return false;
        }
        return true;
    });
    return read && !options.urls.empty();
}

struct AvContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AvPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AvFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// What one stream delivered, filled on its delivery thread.
class BenchStream {
public:
    explicit BenchStream(bool decode) : m_decode(decode) {}

    void Take(const VDL_STREAM_DATA& record)
    {
        if (record.kind != VDL_KIND_VIDEO) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        const VDL_VIDEO_DATA& v = record.video;
        ++m_frames;
        m_bytes += static_cast<uint64_t>(v.size);
        m_codec = v.codec;
        m_width = v.width;
        m_height = v.height;
        const bool key = v.frameType == 1;
        if (key) {
            ++m_keyFrames;
        }
        if (m_decode && (key || m_started)) {
            m_started = true;
            ++m_fed;
            Decode(v.data, v.size);
        }
    }

    // Takes the frames the decoder still holds.
    void Finish()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_context) {
            Decode(nullptr, 0);
        }
    }

    void Print(size_t index)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::printf("stream=%zu codec=%s width=%d height=%d frames=%llu keyframes=%llu bytes=%llu decoded=%llu "
                    "errors=%llu\n",
                    index, m_codec == 0 ? "Unknown" : GetVideoCodecName(m_codec), m_width, m_height,
                    static_cast<unsigned long long>(m_frames), static_cast<unsigned long long>(m_keyFrames),
                    static_cast<unsigned long long>(m_bytes), static_cast<unsigned long long>(m_decoded),
                    static_cast<unsigned long long>(m_errors));
    }

    uint64_t Frames() const { return m_frames; }
    uint64_t Decoded() const { return m_decoded; }
    // Frames decoded so far (received so far without decoding), while the stream runs.
    uint64_t CountNow()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_decode ? m_decoded : m_frames;
    }
    // A key frame came and, when decoding, every frame from the first key frame on gave a picture.
    bool Passed() const { return m_keyFrames > 0 && m_errors == 0 && (!m_decode || m_decoded == m_fed); }

private:
    bool Open()
    {
        const AVCodec* codec = avcodec_find_decoder(AvCodecOfVdl(m_codec));
        if (codec == nullptr) {
            return false;
        }
        m_context.reset(avcodec_alloc_context3(codec));
        if (!m_context) {
            return false;
        }
        // Single-threaded, as the reference decodes.
        m_context->thread_count = 1;
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        return m_packet && m_frame && avcodec_open2(m_context.get(), codec, nullptr) == 0;
    }

    // One access unit (null: drain).
    void Decode(const uint8_t* data, int size)
    {
        if (!m_context && !Open()) {
            ++m_errors;
            m_decode = false;
            return;
        }
        int r = 0;
        if (data != nullptr) {
            m_packet->data = const_cast<uint8_t*>(data);
            m_packet->size = size;
            r = avcodec_send_packet(m_context.get(), m_packet.get());
        } else {
            r = avcodec_send_packet(m_context.get(), nullptr);
        }
        if (r < 0 && r != AVERROR_EOF) {
            ++m_errors;
            return;
        }
        for (;;) {
            r = avcodec_receive_frame(m_context.get(), m_frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                break;
            }
            if (r < 0) {
                ++m_errors;
                break;
            }
            if (m_frame->decode_error_flags != 0 || (m_frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
                ++m_errors;
            }
            ++m_decoded;
            av_frame_unref(m_frame.get());
        }
    }

    std::mutex m_lock;
    bool m_decode;
    bool m_started = false;
    uint32_t m_codec = 0;
    int m_width = 0;
    int m_height = 0;
    uint64_t m_frames = 0;
    uint64_t m_keyFrames = 0;
    uint64_t m_bytes = 0;
    uint64_t m_fed = 0;
    uint64_t m_decoded = 0;
    uint64_t m_errors = 0;
    std::unique_ptr<AVCodecContext, AvContextFree> m_context;
    std::unique_ptr<AVPacket, AvPacketFree> m_packet;
    std::unique_ptr<AVFrame, AvFrameFree> m_frame;
};

// The delivery threads hand each stream's records here; the display channel is the stream's index.
int32_t BenchOnData(VDL_STREAM_DATA* record, void* user)
{
    auto* streams = static_cast<std::vector<std::unique_ptr<BenchStream>>*>(user);
    if (record->channel < streams->size()) {
        (*streams)[record->channel]->Take(*record);
    }
    return 1;
}

// An RTSP camera of one stream: the URL's host, port and path, its credentials or the options'.
bool BenchAddStream(CVDL& vdl, const BenchOptions& options, size_t index)
{
    return AddRtspCamera(vdl, "stream-" + std::to_string(index), options.urls[index], options.user, options.password,
                         options.transport, static_cast<int64_t>(index));
}

}  // namespace

int main(int argc, char** argv)
{
    BenchOptions options;
    if (!BenchParse(argc, argv, options)) {
        BenchUsage();
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    std::vector<std::unique_ptr<BenchStream>> streams;
    for (size_t i = 0; i < options.urls.size(); ++i) {
        streams.push_back(std::make_unique<BenchStream>(options.decode));
    }
    VDL_CALLBACK_INFO callbacks;
    callbacks.onData = BenchOnData;
    callbacks.user = &streams;
    CVDL vdl;
    bool opened = vdl.Open(callbacks);
    for (size_t i = 0; opened && i < options.urls.size(); ++i) {
        if (!BenchAddStream(vdl, options, i)) {
            std::fprintf(stderr, "rtsp_receive: cannot open stream %zu\n", i);
            opened = false;
        }
    }
    auto countNow = [&] {
        uint64_t count = 0;
        for (const auto& stream : streams) {
            count += stream->CountNow();
        }
        return count;
    };
    std::this_thread::sleep_for(std::chrono::seconds(options.warmup));
    const uint64_t countAtWarmup = countNow();
    const double cpuAtWarmup = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds - options.warmup));
    const uint64_t countAtEnd = countNow();
    const double cpuAtEnd = ProcessCpuSeconds();
    vdl.Close();
    bool passed = opened;
    uint64_t frames = 0;
    uint64_t decoded = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        streams[i]->Finish();
        streams[i]->Print(i);
        frames += streams[i]->Frames();
        decoded += streams[i]->Decoded();
        passed = passed && streams[i]->Passed();
    }
    std::printf("total frames=%llu decoded=%llu cpu_s=%.3f\n", static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(decoded), ProcessCpuSeconds());
    if (options.warmup > 0) {
        PrintSteady(countAtEnd - countAtWarmup, cpuAtEnd - cpuAtWarmup, options.warmup);
    }
    return passed ? 0 : 1;
}
