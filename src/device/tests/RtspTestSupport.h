#pragma once
// Helpers of the RTSP tests: a collector of the records a stream delivers, and the ffmpeg/ffprobe
// oracles the delivered access units are checked against.

#include "device/VdlData.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace rtsptest {

struct Frame {
    uint32_t codec = 0;
    bool key = false;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    bool statistics = false;
    uint8_t sequence = 0;
    SystemTime time;
    uint32_t seconds = 0;
    uint16_t milliseconds = 0;
    uint8_t flags = 0;
    int16_t replayValue1 = 0;
    uint32_t replayValue2 = 0;
    VDL_VIDEO_LAYOUT layout{};
    std::string bytes;
};

// Keeps copies of the records a stream delivers (the handler of CRtspStreamClient).
class CRecordCollector {
public:
    void Take(const VDL_STREAM_DATA& record);
    // Waits until `count` video frames came; false after the time-out.
    bool WaitForFrames(size_t count, int timeoutMs);
    std::vector<Frame> Frames();
    std::vector<std::string> Audio();
    std::vector<std::string> Metadata();
    // The key of the first record, and its stream numbers.
    std::string Key();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    std::vector<std::string> m_audio;
    std::vector<std::string> m_metadata;
    std::string m_key;
};

// Writes the frames' bytes one after another (an elementary stream file).
bool WriteStream(const std::string& path, const std::vector<Frame>& frames);

// The ffmpeg demuxer for a raw stream of the codec id ("h264", "hevc", "mjpeg", "m4v").
const char* RawFormat(uint32_t codec);

// What `ffmpeg -v error [-f format] -i path -f null -` prints (empty: it decoded silently).
std::string DecodeErrors(const std::string& path, const char* format);
// The MD5 of every decoded frame, in order (`ffmpeg -f framemd5`).
std::vector<std::string> FrameMd5(const std::string& path, const char* format);
// Width and height of the first video stream as ffprobe reports them; 0 when unknown.
bool ProbeSize(const std::string& path, const char* format, int& width, int& height);

}  // namespace rtsptest
