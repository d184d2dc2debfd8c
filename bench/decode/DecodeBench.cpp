// CPU time per frame of the decoder front (CVideoDecoder in software: frame rules, decode, YV12 picture
// record) against bare libavcodec (send, receive, nothing kept) decoding the same access units with
// the same threads, on 1080p H.264 and H.265 streams made by the ffmpeg CLI in the same run.
// Camera-like content: the test pattern with sensor-like noise at 6 Mbit/s, a key frame a second.
//
//   decode_bench [--seconds S] [--rounds R]
//
// The two decoders take turns group of pictures by group; the median round's ratio counts. Each codec's
// line also gives the page faults taken while each decoder ran (bare/front). One line per codec, then the
// worse of the two ratios:  ratio <x> (goal <= 1.02)

#include "display/FFMpeg.h"
#include "display/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BenchUnit {
    std::vector<uint8_t> bytes;
    bool key = false;
};

long BenchFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// CPU seconds (user and system) of the whole process, decoding threads included.
double BenchCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool BenchRun(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<BenchUnit> BenchReadUnits(const std::string& path, const char* format, int& width, int& height)
{
    std::vector<BenchUnit> units;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), av_find_input_format(format), nullptr) < 0) {
        return units;
    }
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        width = context->streams[0]->codecpar->width;
        height = context->streams[0]->codecpar->height;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            units.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size),
                             (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return units;
}

// Bare libavcodec, the reference: send, receive, nothing kept.
class BenchBare {
public:
    BenchBare(AVCodecID id, int threads)
    {
        const AVCodec* codec = avcodec_find_decoder(id);
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = threads;
        m_context->thread_type = FF_THREAD_SLICE;
        avcodec_open2(m_context, codec, nullptr);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~BenchBare()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    void Decode(const BenchUnit& unit)
    {
        m_packet->data = const_cast<uint8_t*>(unit.bytes.data());
        m_packet->size = int(unit.bytes.size());
        if (avcodec_send_packet(m_context, m_packet) >= 0) {
            while (avcodec_receive_frame(m_context, m_frame) >= 0) {
                ++pictures;
                av_frame_unref(m_frame);
            }
        }
    }
    int pictures = 0;

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

// The decoder front on device-layer records made before the clock starts; each picture record is
// released at once, as a display would.
class BenchFront {
public:
    void Decode(CStreamData* record)
    {
        StreamDataPtr picture;
        if (m_decoder.Decode("bench", record, picture) && picture) {
            ++pictures;
        }
    }
    int pictures = 0;

private:
    CVideoDecoder m_decoder;
};

struct BenchCodec {
    const char* name;
    const char* format;
    uint32_t codec;
    AVCodecID id;
    std::vector<std::string> encoder;
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 8;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    CVideoDecoder::InitDecoders();
    char folderTemplate[] = "/tmp/decode_bench.XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        std::fprintf(stderr, "decode_bench: no temporary folder\n");
        return 1;
    }
    const std::vector<std::string> rate{"-b:v", "6M", "-maxrate", "6M", "-bufsize", "12M", "-g", "25", "-bf", "0"};
    std::vector<BenchCodec> codecs{
        {"H264", "h264", VDL_CODEC_H264, AV_CODEC_ID_H264, {"-c:v", "libx264", "-preset", "veryfast"}},
        {"H265",
         "hevc",
         VDL_CODEC_H265,
         AV_CODEC_ID_HEVC,
         {"-c:v", "libx265", "-preset", "veryfast", "-x265-params", "log-level=error"}},
    };
    double worst = 0;
    int status = 0;
    for (BenchCodec& c : codecs) {
        const std::string path = std::string(folder) + "/bench." + c.format;
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=1920x1080:rate=25", "-t", std::to_string(seconds), "-vf",
                                      "noise=alls=12:allf=t", "-pix_fmt", "yuv420p"};
        args.insert(args.end(), c.encoder.begin(), c.encoder.end());
        args.insert(args.end(), rate.begin(), rate.end());
        args.insert(args.end(), {"-f", c.format, path});
        int width = 0;
        int height = 0;
        std::vector<BenchUnit> units;
        if (BenchRun(args)) {
            units = BenchReadUnits(path, c.format, width, height);
        }
        std::filesystem::remove(path);
        if (units.empty()) {
            std::fprintf(stderr, "decode_bench: no %s stream (is ffmpeg with %s installed?)\n", c.name,
                         c.encoder[1].c_str());
            status = 1;
            continue;
        }
        std::vector<std::unique_ptr<CStreamData>> records;
        uint8_t sequence = 0;
        for (const BenchUnit& unit : units) {
            auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
            record->video.codec = c.codec;
            record->video.data = const_cast<uint8_t*>(unit.bytes.data());
            record->video.size = int32_t(unit.bytes.size());
            record->video.frameType = unit.key ? 1 : 2;
            record->video.sequence = sequence++;
            record->video.width = int16_t(width);
            record->video.height = int16_t(height);
            records.push_back(std::move(record));
        }
        CFFMpeg probe;
        probe.Open("probe", c.codec, width, height, nullptr, 0);
        const int threads = probe.GetThreadCount();
        // Group by group of pictures (a key frame and what follows), the two decoders take turns, the
        // first of them changing every group, so that the machine's noise falls on both alike.
        std::vector<size_t> groups;
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i].key) {
                groups.push_back(i);
            }
        }
        groups.push_back(units.size());
        std::vector<double> ratios;
        double bare = 0;
        double front = 0;
        int barePictures = 0;
        int frontPictures = 0;
        long bareFaults = 0;
        long frontFaults = 0;
        for (int r = 0; r < rounds; ++r) {
            BenchBare bareDecoder(c.id, threads);
            BenchFront frontDecoder;
            double bareRound = 0;
            double frontRound = 0;
            for (size_t g = 0; g + 1 < groups.size(); ++g) {
                for (int turn = 0; turn < 2; ++turn) {
                    const bool bareTurn = (turn == 0) == (g % 2 == 0);
                    const double start = BenchCpuSeconds();
                    const long faults = BenchFaults();
                    for (size_t i = groups[g]; i < groups[g + 1]; ++i) {
                        if (bareTurn) {
                            bareDecoder.Decode(units[i]);
                        } else {
                            frontDecoder.Decode(records[i].get());
                        }
                    }
                    (bareTurn ? bareRound : frontRound) += BenchCpuSeconds() - start;
                    (bareTurn ? bareFaults : frontFaults) += BenchFaults() - faults;
                }
            }
            ratios.push_back(frontRound / bareRound);
            bare += bareRound;
            front += frontRound;
            barePictures = bareDecoder.pictures;
            frontPictures = frontDecoder.pictures;
        }
        std::sort(ratios.begin(), ratios.end());
        const double ratio = ratios[ratios.size() / 2];
        const double frames = double(units.size()) * rounds;
        for (auto& record : records) {
            record->video.data = nullptr;  // the units own the bytes
        }
        worst = std::max(worst, ratio);
        std::printf("%s %dx%d frames=%zu threads=%d bare_pictures=%d front_pictures=%d bare_ms_per_frame=%.3f "
                    "front_ms_per_frame=%.3f ratio=%.3f faults=%ld/%ld\n",
                    c.name, width, height, units.size(), threads, barePictures, frontPictures, 1000 * bare / frames,
                    1000 * front / frames, ratio, bareFaults, frontFaults);
        if (frontPictures != barePictures) {
            status = 1;
        }
    }
    std::filesystem::remove(folder);
    std::printf("decoder front CPU per frame against bare libavcodec, worse codec: ratio %.3f (goal <= 1.02)\n",
                worst);
    return status;
}
