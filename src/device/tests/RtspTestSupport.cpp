#include "RtspTestSupport.h"

#include "TestServices.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace rtsptest {

void CRecordCollector::Take(const VDL_STREAM_DATA& record)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_key.empty()) {
        m_key = record.key;
    }
    if (record.kind == VDL_KIND_VIDEO) {
        Frame f;
        f.codec = record.video.codec;
        f.key = record.video.frameType == 1;
        f.width = record.video.width;
        f.height = record.video.height;
        f.frameRate = record.video.frameRate;
        f.statistics = record.video.extPresent == 1 && record.video.ext != nullptr;
        f.sequence = record.video.sequence;
        f.time = record.time;
        f.seconds = record.seconds;
        f.milliseconds = record.milliseconds;
        f.flags = record.video.flags;
        f.replayValue1 = record.video.replayValue1;
        f.replayValue2 = record.video.replayValue2;
        f.layout = record.video.layout;
        f.bytes.assign(reinterpret_cast<const char*>(record.video.data), static_cast<size_t>(record.video.size));
        m_frames.push_back(std::move(f));
    } else if (record.kind == VDL_KIND_AUDIO) {
        m_audio.emplace_back(reinterpret_cast<const char*>(record.audio.data), static_cast<size_t>(record.audio.size));
    } else if (record.kind == VDL_KIND_META) {
        m_metadata.emplace_back(record.meta.text, static_cast<size_t>(record.meta.length));
    }
    m_changed.notify_all();
}

bool CRecordCollector::WaitForFrames(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
}

std::vector<Frame> CRecordCollector::Frames()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
}

std::vector<std::string> CRecordCollector::Audio()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_audio;
}

std::vector<std::string> CRecordCollector::Metadata()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_metadata;
}

std::string CRecordCollector::Key()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_key;
}

bool WriteStream(const std::string& path, const std::vector<Frame>& frames)
{
    std::ofstream out(path, std::ios::binary);
    for (const auto& f : frames) {
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    }
    return static_cast<bool>(out);
}

const char* RawFormat(uint32_t codec)
{
    switch (codec) {
    case VDL_CODEC_H264:
        return "h264";
    case VDL_CODEC_H265:
        return "hevc";
    case VDL_CODEC_MJPEG:
        return "mjpeg";
    case VDL_CODEC_MPEG4:
        return "m4v";
    default:
        return "";
    }
}

namespace {

std::vector<std::string> OracleInput(const std::string& path, const char* format)
{
    std::vector<std::string> args;
    if (format != nullptr && *format != '\0') {
        args = {"-f", format};
    }
    args.push_back("-i");
    args.push_back(path);
    return args;
}

}  // namespace

std::string DecodeErrors(const std::string& path, const char* format)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    for (auto& a : OracleInput(path, format)) {
        argv.push_back(a);
    }
    for (const char* a : {"-f", "null", "-"}) {
        argv.push_back(a);
    }
    std::string output;
    int status = zemtest::RunProgram(argv, &output, 300, true);
    if (status != 0) {
        output += "\n(exit status " + std::to_string(status) + ")";
    }
    return output;
}

std::vector<std::string> FrameMd5(const std::string& path, const char* format)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    for (auto& a : OracleInput(path, format)) {
        argv.push_back(a);
    }
    for (const char* a : {"-map", "0:v:0", "-f", "framemd5", "-"}) {
        argv.push_back(a);
    }
    std::string output;
    zemtest::RunProgram(argv, &output, 300);
    std::vector<std::string> md5s;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t comma = line.rfind(',');
        if (comma != std::string::npos) {
            size_t start = line.find_first_not_of(' ', comma + 1);
            md5s.push_back(line.substr(start));
        }
    }
    return md5s;
}

bool ProbeSize(const std::string& path, const char* format, int& width, int& height)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (format != nullptr && *format != '\0') {
        argv.push_back("-f");
        argv.push_back(format);
    }
    for (const char* a : {"-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0"}) {
        argv.push_back(a);
    }
    argv.push_back(path);
    std::string output;
    if (zemtest::RunProgram(argv, &output, 60) != 0) {
        return false;
    }
    return std::sscanf(output.c_str(), "%d,%d", &width, &height) == 2;
}

}  // namespace rtsptest
