#include "DecoderTestSupport.h"

#include "core/GenericLogger.h"
#include "core/HashCalculator.h"
#include "core/Log.h"

#include "TestServices.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <sstream>

namespace decodetest {

bool RunFfmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return zemtest::RunProgram(argv, nullptr, 120) == 0;
}

bool MakeTestStream(const std::string& path, int width, int height, double seconds,
                    const std::vector<std::string>& encoderOptions, const char* format)
{
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                      ":rate=25",
                                  "-t", std::to_string(seconds)};
    args.insert(args.end(), encoderOptions.begin(), encoderOptions.end());
    args.insert(args.end(), {"-f", format, path});
    return RunFfmpeg(args);
}

Stream ReadStream(const std::string& path, const char* format)
{
    Stream stream;
    AVFormatContext* context = nullptr;
    const AVInputFormat* input = av_find_input_format(format);
    if (input == nullptr || avformat_open_input(&context, path.c_str(), input, nullptr) < 0) {
        return stream;
    }
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams > 0) {
        stream.width = context->streams[0]->codecpar->width;
        stream.height = context->streams[0]->codecpar->height;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            AccessUnit unit;
            unit.bytes.assign(packet->data, packet->data + packet->size);
            unit.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            stream.units.push_back(std::move(unit));
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return stream;
}

std::vector<std::string> FfmpegFrameMd5(const std::string& path, const char* format,
                                        const std::vector<std::string>& outputOptions)
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-f", format, "-i", path};
    argv.insert(argv.end(), outputOptions.begin(), outputOptions.end());
    argv.insert(argv.end(), {"-f", "framemd5", "-"});
    std::string output;
    std::vector<std::string> md5s;
    if (zemtest::RunProgram(argv, &output, 120) != 0) {
        return md5s;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos) {
            std::string md5 = line.substr(comma + 1);
            md5.erase(0, md5.find_first_not_of(' '));
            md5s.push_back(md5);
        }
    }
    return md5s;
}

std::unique_ptr<CStreamData> MakeRecord(const AccessUnit& unit, uint32_t codec, uint8_t sequence, int width,
                                        int height)
{
    auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    uint8_t* data = record->AllocBuffer(unit.bytes.size());
    std::memcpy(data, unit.bytes.data(), unit.bytes.size());
    record->video.codec = codec;
    record->video.data = data;
    record->video.size = int32_t(unit.bytes.size());
    record->video.frameType = unit.key ? 1 : 2;
    record->video.sequence = sequence;
    record->video.frameRate = 25;
    record->video.width = int16_t(width);
    record->video.height = int16_t(height);
    CopyVdlText(record->key, "camera-1");
    CopyVdlText(record->name, "Camera 1");
    return record;
}

std::string PictureMd5(const VDL_STREAM_DATA& picture)
{
    const std::vector<uint8_t> packed = PackPicture(picture);
    const size_t luma = size_t(picture.video.width) * size_t(picture.video.height);
    const size_t chroma = size_t(picture.video.width / 2) * size_t(picture.video.height / 2);
    if (packed.size() != luma + 2 * chroma) {
        return {};
    }
    const char* base = reinterpret_cast<const char*>(packed.data());
    std::string planes;
    planes.reserve(luma + 2 * chroma);
    planes.append(base, luma);
    planes.append(base + luma + chroma, chroma);  // U follows V in the record
    planes.append(base + luma, chroma);
    return CHashCalculator(CHashCalculator::Algorithm::MD5).GetHash(planes);
}

bool HasPictureBuffer(const VDL_STREAM_DATA& picture, uint32_t tableSize)
{
    if (GetSharedPicture(picture)) {
        return picture.video.data == nullptr && picture.video.size == 0;
    }
    return picture.video.data != nullptr && uint32_t(picture.video.size) == tableSize;
}

std::string LogText()
{
    CGenericLogger* logger = GetDefaultLogger();
    return logger != nullptr ? zemtest::ReadFile(logger->GetFilePath()) : std::string();
}

void* TestDevice()
{
    static int device;
    return &device;
}

}  // namespace decodetest
