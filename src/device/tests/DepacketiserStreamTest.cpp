// Whole streams through the depacketisers: ffmpeg makes an elementary stream, GStreamer's payloaders
// turn it into RTP packets (length-prefixed by rtpstreampay), the depacketiser rebuilds the access
// units as the receiver would, and ffmpeg must decode them silently to the source's very frames.

#include "device/rtp/RTPCodec.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using StreamBytes = std::vector<uint8_t>;

std::vector<StreamBytes> StreamReadPackets(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const StreamBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<StreamBytes> packets;
    size_t pos = 0;
    while (pos + 2 <= data.size()) {
        const size_t n = (size_t(data[pos]) << 8) | data[pos + 1];
        pos += 2;
        if (n > data.size() - pos) {
            break;
        }
        packets.emplace_back(data.begin() + long(pos), data.begin() + long(pos + n));
        pos += n;
    }
    return packets;
}

StreamBytes StreamReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return StreamBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct StreamResult {
    StreamBytes bytes;  // the delivered units, parameter sets in front of key frames
    int units = 0;
    int keyUnits = 0;
    size_t largestUnit = 0;
    int failures = 0;
};

// The receiver's part: RTP header, CSRCs, extension and padding, the unit boundaries, delivery.
StreamResult StreamDepacketise(CRTPCodec& codec, RTP_CODEC_CONTEXT& context, const std::vector<StreamBytes>& packets)
{
    StreamResult result;
    CRTPFrameBuffer frame;
    auto deliver = [&](bool key) {
        if (key) {
            for (const StreamBytes* ps : {&context.vps, &context.sps, &context.pps}) {
                result.bytes.insert(result.bytes.end(), ps->begin(), ps->end());
            }
            ++result.keyUnits;
        }
        result.bytes.insert(result.bytes.end(), frame.Data(), frame.Data() + frame.Length());
        result.largestUnit = std::max(result.largestUnit, frame.Length());
        ++result.units;
        frame.Clear();
    };
    for (const StreamBytes& p : packets) {
        if (p.size() < 12) {
            continue;
        }
        const RTP_HEADER header = RTP_HEADER::FromBytes(p.data());
        size_t start = 12 + 4 * size_t(header.csrcCount);
        size_t end = p.size();
        if (header.extension && start + 4 <= end) {
            start += 4 + 4 * ((size_t(p[start + 2]) << 8) | p[start + 3]);
        }
        if (header.padding && end > 0) {
            end -= std::min<size_t>(p.back(), end);
        }
        if (start > end) {
            continue;
        }
        bool key = false;
        if (codec.EndsPreviousUnit(header, frame, key)) {
            deliver(key);
        }
        bool done = false;
        bool paramSet = false;
        if (!codec.RecvStream(header, p.data() + start, end - start, frame, done, key, paramSet)) {
            ++result.failures;
            frame.Clear();
            continue;
        }
        if (done) {
            deliver(key);
        }
    }
    return result;
}

// The size and hash of every decoded frame, from ffmpeg's framemd5.
std::vector<std::string> StreamFrameHashes(const std::string& path, const std::string& format)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    if (!format.empty()) {
        argv.insert(argv.end(), {"-f", format});
    }
    argv.insert(argv.end(), {"-i", path, "-f", "framemd5", "-"});
    std::string out;
    EXPECT_EQ(zemtest::RunProgram(argv, &out, 300), 0) << path;
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // stream, dts, pts, duration, size, hash: the last two say what was decoded.
        const size_t hash = line.rfind(',');
        const size_t size = hash == std::string::npos ? hash : line.rfind(',', hash - 1);
        if (size != std::string::npos) {
            hashes.push_back(line.substr(size + 1));
        }
    }
    return hashes;
}

}  // namespace

struct DepacketiserStreamCase {
    const char* name;
    int32_t codecId;
    const char* source;               // lavfi source
    int frames;
    std::vector<std::string> encode;  // ffmpeg encoder options
    std::vector<std::string> payload; // GStreamer elements between the demuxer and rtpstreampay
    const char* format;               // ffmpeg's name of the raw stream format
    bool configOutOfBand = false;     // MPEG-4: the configuration comes from the session only
    // Instead of ffmpeg: GStreamer elements that make the encoded source (ffmpeg's 4:2:2 JPEG
    // samples chroma in a way RFC 2435 cannot carry)
    std::vector<std::string> gstSource = {};
    size_t minLargestUnit = 0;        // the largest access unit must reach this size
    bool idrInStapA = false;          // some key frame must come aggregated with its parameter sets
};

void PrintTo(const DepacketiserStreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class DepacketiserStream : public ::testing::TestWithParam<DepacketiserStreamCase> {};

TEST_P(DepacketiserStream, DeliversTheSourceFrames)
{
    const DepacketiserStreamCase& c = GetParam();
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    ZEM_REQUIRE_PROGRAM(ffprobe, "ffprobe");
    ZEM_REQUIRE_PROGRAM(gst, "gst-launch-1.0");
    zemtest::TempDir dir;
    const std::string source = dir.Path() + "/source.mkv";
    const std::string rtp = dir.Path() + "/stream.rtp";
    const std::string dump = dir.Path() + "/dump." + c.format;

    std::vector<std::string> encode;
    if (c.gstSource.empty()) {
        encode = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", c.source, "-frames:v", std::to_string(c.frames)};
        encode.insert(encode.end(), c.encode.begin(), c.encode.end());
        encode.insert(encode.end(), {"-f", "matroska", source});
    } else {
        encode = {gst, "-q"};
        encode.insert(encode.end(), c.gstSource.begin(), c.gstSource.end());
        encode.insert(encode.end(), {"!", "matroskamux", "!", "filesink", "location=" + source});
    }
    std::string messages;
    ASSERT_EQ(zemtest::RunProgram(encode, &messages, 300, true), 0) << messages;

    std::vector<std::string> packetise = {gst, "-q", "filesrc", "location=" + source, "!", "matroskademux", "!"};
    for (const std::string& element : c.payload) {
        packetise.push_back(element);
    }
    packetise.insert(packetise.end(), {"!", "rtpstreampay", "!", "filesink", "location=" + rtp});
    ASSERT_EQ(zemtest::RunProgram(packetise, &messages, 300, true), 0) << messages;
    const std::vector<StreamBytes> packets = StreamReadPackets(rtp);
    ASSERT_GT(packets.size(), 0u);

    RTP_CODEC_CONTEXT context;
    if (c.configOutOfBand) {
        // The configuration headers ahead of the first GOV or VOP of the elementary stream.
        const std::string elementary = dir.Path() + "/source.m4v";
        ASSERT_EQ(zemtest::RunProgram({"ffmpeg", "-v", "error", "-i", source, "-c", "copy", "-bsf:v", "dump_extra",
                                       "-f", "m4v", elementary}),
                  0);
        const StreamBytes es = StreamReadFile(elementary);
        for (size_t i = 0; i + 3 < es.size(); ++i) {
            if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && (es[i + 3] == 0xB3 || es[i + 3] == 0xB6)) {
                context.sdpConfig.assign(es.begin(), es.begin() + long(i));
                break;
            }
        }
        ASSERT_FALSE(context.sdpConfig.empty());
    }
    std::unique_ptr<CRTPCodec> codec = CRTPCodec::Create(c.codecId);
    ASSERT_NE(codec, nullptr);
    ASSERT_TRUE(codec->InitCodec(context));
    const StreamResult result = StreamDepacketise(*codec, context, packets);
    EXPECT_GE(result.largestUnit, c.minLargestUnit);
    if (c.idrInStapA) {
        bool found = false;
        for (const StreamBytes& p : packets) {
            if (p.size() <= 13 || (p[12] & 0x1F) != 24) {
                continue;
            }
            for (size_t pos = 13; pos + 2 < p.size();) {
                const size_t size = (size_t(p[pos]) << 8) | p[pos + 1];
                if (size == 0 || pos + 2 + size > p.size()) {
                    break;
                }
                found = found || (p[pos + 2] & 0x1F) == 5;
                pos += 2 + size;
            }
        }
        EXPECT_TRUE(found) << "no STAP-A with parameter sets and an IDR slice";
    }
    EXPECT_EQ(result.failures, 0);
    EXPECT_EQ(result.units, c.frames) << "one access unit per picture";
    EXPECT_GT(result.keyUnits, 0);
    {
        std::ofstream out(dump, std::ios::binary);
        out.write(reinterpret_cast<const char*>(result.bytes.data()), std::streamsize(result.bytes.size()));
    }

    // Decodes without a word at the error level (the null output writes nothing itself).
    std::string decodeErrors;
    EXPECT_EQ(zemtest::RunProgram({"ffmpeg", "-v", "error", "-f", c.format, "-i", dump, "-f", "null", "-"},
                                  &decodeErrors, 300, true),
              0);
    EXPECT_EQ(decodeErrors, "");
    // The very frames of the source.
    const std::vector<std::string> expected = StreamFrameHashes(source, "");
    const std::vector<std::string> actual = StreamFrameHashes(dump, c.format);
    EXPECT_EQ(int(expected.size()), c.frames);
    EXPECT_EQ(actual, expected);
    // The picture size ffprobe reads from the source.
    std::string size;
    ASSERT_EQ(zemtest::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=width,height", "-of", "csv=p=0:s=x", source},
                                  &size),
              0);
    EXPECT_EQ(std::to_string(context.width) + "x" + std::to_string(context.height) + "\n", size);
}

namespace {

const std::vector<std::string> kStreamX264 = {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-bf", "0",
                                              "-pix_fmt", "yuv420p"};

std::vector<std::string> StreamWith(std::vector<std::string> base, std::initializer_list<std::string> more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const std::vector<std::string> kStreamH264Pay = {"h264parse", "config-interval=-1", "!", "rtph264pay", "pt=96",
                                                 "config-interval=-1", "aggregate-mode=zero-latency"};

}  // namespace

using DepackCase = DepacketiserStreamCase;

INSTANTIATE_TEST_SUITE_P(
    Gstreamer, DepacketiserStream,
    ::testing::Values(
        DepackCase{"H264SingleSlice", 67, "testsrc2=size=320x240:rate=25", 60, kStreamX264, kStreamH264Pay, "h264"},
        DepackCase{"H264FourSlices", 67, "testsrc2=size=640x360:rate=25", 60,
                   StreamWith(kStreamX264, {"-x264-params", "slices=4"}), kStreamH264Pay, "h264"},
        // So small that key frames travel in STAP-A packets with their parameter sets.
        DepackCase{"H264Tiny", 67, "testsrc2=size=64x64:rate=25", 60, StreamWith(kStreamX264, {"-qp", "44"}),
                   kStreamH264Pay, "h264", false, {}, 0, true},
        // Lossless 4K noise: key frames of several MiB, past the first frame buffer.
        DepackCase{"H264HugeKeyFrames", 67, "testsrc2=size=3840x2160:rate=25,noise=alls=6:allf=t", 2,
                   {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "1", "-pix_fmt", "yuv420p"},
                   kStreamH264Pay, "h264", false, {}, size_t(2) << 20},
        DepackCase{"H265", 68, "testsrc2=size=320x240:rate=25", 60,
                   {"-c:v", "libx265", "-x265-params", "keyint=25:log-level=error", "-pix_fmt", "yuv420p"},
                   {"h265parse", "config-interval=-1", "!", "rtph265pay", "pt=96", "config-interval=-1"}, "hevc"},
        DepackCase{"Mjpeg420", 65, "testsrc2=size=320x240:rate=25", 30,
                   {"-c:v", "mjpeg", "-huffman", "default", "-pix_fmt", "yuvj420p", "-q:v", "5"},
                   {"jpegparse", "!", "rtpjpegpay"}, "mjpeg"},
        DepackCase{"Mjpeg422", 65, "", 30, {}, {"jpegparse", "!", "rtpjpegpay"}, "mjpeg", false,
                   {"videotestsrc", "pattern=ball", "num-buffers=30", "!",
                    "video/x-raw,format=Y42B,width=320,height=240,framerate=25/1", "!", "jpegenc"}},
        DepackCase{"Mpeg4", 66, "testsrc2=size=352x288:rate=25", 60, {"-c:v", "mpeg4", "-g", "25"},
                   {"mpeg4videoparse", "config-interval=-1", "!", "rtpmp4vpay", "config-interval=1"}, "m4v"},
        // The configuration only in the session description, as RFC 3016 senders do.
        DepackCase{"Mpeg4ConfigInSessionOnly", 66, "testsrc2=size=352x288:rate=25", 60, {"-c:v", "mpeg4", "-g", "25"},
                   {"mpeg4videoparse", "!", "rtpmp4vpay", "config-interval=0"}, "m4v", true}),
    [](const ::testing::TestParamInfo<DepacketiserStreamCase>& info) { return std::string(info.param.name); });
