#pragma once
// Helpers of the decoder tests: streams made by the ffmpeg CLI, split into access units by libavformat
// and wrapped in device-layer video records, and ffmpeg's own per-frame MD5s to compare with.

#include "device/VdlData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace decodetest {

struct AccessUnit {
    std::vector<uint8_t> bytes;
    bool key = false;
};

struct Stream {
    std::vector<AccessUnit> units;
    int width = 0;
    int height = 0;
};

// Runs `ffmpeg -v error -y <args>`; true when it exits 0.
bool RunFfmpeg(const std::vector<std::string>& args);

// The access units of a raw stream file, read with libavformat's demuxer `format` ("h264", "hevc",
// "m4v", "mjpeg"); empty on failure.
Stream ReadStream(const std::string& path, const char* format);

// The MD5 of every frame ffmpeg decodes from the file, in order (`-f framemd5`), with the output
// options given (for example {"-pix_fmt", "yuvj420p"}).
std::vector<std::string> FfmpegFrameMd5(const std::string& path, const char* format,
                                        const std::vector<std::string>& outputOptions = {});

// A video record as the device layer delivers it: the codec id, key flag, sequence byte and size.
std::unique_ptr<CStreamData> MakeRecord(const AccessUnit& unit, uint32_t codec, uint8_t sequence, int width,
                                        int height);

// The MD5 of a decoded YV12 picture with its planes in ffmpeg's order (Y, U, V).
std::string PictureMd5(const VDL_STREAM_DATA& picture);
// A picture held by reference (the decoder's frame: no buffer in the record), or a buffer of the table size.
bool HasPictureBuffer(const VDL_STREAM_DATA& picture, uint32_t tableSize);

// A stream of `seconds` of the lavfi test source at the size, encoded with the encoder options into a
// raw stream file of the format; true on success.
bool MakeTestStream(const std::string& path, int width, int height, double seconds,
                    const std::vector<std::string>& encoderOptions, const char* format);

// What the process's default logger has written so far.
std::string LogText();

// A display device the decoders can be bound to: only its address matters.
void* TestDevice();

}  // namespace decodetest
