// Talk-back to an RTSP camera over its ONVIF audio back-channel, against GStreamer's RTSP server, whose
// /talk mount records what its back-channel receives.

#include "AudioTestSupport.h"
#include "audio/AudioDevices.h"
#include "audio/PcmCapture.h"
#include "device/TalkAudio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using audiotest::WaitFor;

VDL_DEVICE_INFO TalkCamera(const zemtest::RtspService& rtsp, const std::string& key, const std::string& name)
{
    VDL_DEVICE_INFO info = audiotest::DeviceInfo(key, VDL_DEV_RTSP_CAMERA, rtsp.open.host,
                                                 static_cast<uint16_t>(rtsp.open.port));
    CopyVdlText(info.streamPath[0], "talk/" + name);
    info.transport[0] = VDL_TRANSPORT_TCP;
    return info;
}

std::string UniqueName(const char* what)
{
    static std::atomic<int> counter{0};
    return std::string(what) + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

int64_t FileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits until the recording exists and has stopped growing (the server writes it out as the session ends).
int64_t SettledSize(const std::string& path)
{
    int64_t last = -2;
    int stable = 0;
    for (int i = 0; i < 100 && stable < 5; ++i) {
        const int64_t size = FileSize(path);
        stable = size >= 0 && size == last ? stable + 1 : 0;
        last = size;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
}

// The back-channel's recording (8 kHz mu-law) as 16-bit samples.
std::vector<int16_t> DecodeRecording(const std::string& recording, const zemtest::TempDir& dir)
{
    return audiotest::SoxDecode(recording, {"-t", "ul", "-r", "8000", "-c", "1"}, dir.Path() + "/decoded.raw");
}

// A 3 s 1 kHz wave file played as talk-back arrives as about 3 s of 1 kHz mu-law.
TEST(TalkBack, WaveFileReachesTheBackChannel)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ZEM_REQUIRE_PROGRAM(sox, "sox");
    RegisterAudioDevices();
    zemtest::TempDir dir;
    const std::string wav = dir.Path() + "/tone.wav";
    ASSERT_TRUE(audiotest::MakeToneWav(wav, 1000, 3));
    const std::string name = UniqueName("wave");
    const std::string recording = rtsp.media + "/talk/" + name + ".ul";

    audiotest::Owner owner;
    {
        CVDL vdl;
        ASSERT_TRUE(vdl.Open(owner.Callbacks()));
        VDL_DEVICE_INFO camera = TalkCamera(rtsp, "camera", name);
        ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&camera)), 1);
        ASSERT_EQ(vdl.Command("camera", VDL_CMD_LIVE_OPEN_VID, 0, 0, 0), 1);
        ASSERT_TRUE(WaitFor([&] { return owner.frames.load() > 0; }, 20000));
        VDL_TALK_FORMAT format;
        ASSERT_TRUE(WaitFor([&] {
            return vdl.Command("camera", VDL_CMD_TALK_QUERY_BACKCHANNEL, 0, reinterpret_cast<int64_t>(&format)) == 1;
        }, 10000));
        EXPECT_EQ(format.codec, VDL_AUDIO_ULAW);
        EXPECT_EQ(format.sampleRate, 8000);
        ASSERT_EQ(vdl.Command("camera", VDL_CMD_TALK_WAVE_FILE, reinterpret_cast<int64_t>(wav.c_str()), 1), 1);
        // Talk-back ends with the file: a new start is then taken again.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        vdl.Close();
    }
    const int64_t size = SettledSize(recording);
    EXPECT_NEAR(static_cast<double>(size), 24000.0, 1600.0) << recording;
    const std::vector<int16_t> decoded = DecodeRecording(recording, dir);
    ASSERT_GT(decoded.size(), 8000u);
    EXPECT_NEAR(audiotest::DominantFrequency(decoded, 8000), 1000, 20);
}

// Talk-on before the camera's video is open: the camera keeps the request and talk-back starts by itself
// once the session offers its back-channel. The microphone is a paced file here.
TEST(TalkBack, TalkOnBeforeOpenStartsByItself)
{
    ZEM_REQUIRE_RTSP(rtsp);
    ZEM_REQUIRE_PROGRAM(sox, "sox");
    RegisterAudioDevices();
    zemtest::TempDir dir;
    const std::string wav = dir.Path() + "/mic.wav";
    ASSERT_TRUE(audiotest::MakeToneWav(wav, 1000, 1));
    SetPcmCaptureFactory([wav] { return std::make_unique<CPacedFileCapture>(wav); });
    const std::string name = UniqueName("mic");
    const std::string recording = rtsp.media + "/talk/" + name + ".ul";

    audiotest::Owner owner;
    {
        CVDL vdl;
        ASSERT_TRUE(vdl.Open(owner.Callbacks()));
        VDL_DEVICE_INFO camera = TalkCamera(rtsp, "camera", name);
        ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&camera)), 1);
        ASSERT_EQ(vdl.Command("camera", VDL_CMD_TALK, 0, 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing open yet: the camera retries
        ASSERT_EQ(vdl.Command("camera", VDL_CMD_LIVE_OPEN_VID, 0, 0, 0), 1);
        ASSERT_TRUE(WaitFor([&] { return owner.frames.load() > 0; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        ASSERT_EQ(vdl.Command("camera", VDL_CMD_TALK, 0, 0), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        vdl.Close();
    }
    SetPcmCaptureFactory(nullptr);
    const int64_t size = SettledSize(recording);
    EXPECT_GE(size, 8000) << "at least a second of talk-back";
    const std::vector<int16_t> decoded = DecodeRecording(recording, dir);
    ASSERT_GT(decoded.size(), 4000u);
    EXPECT_NEAR(audiotest::DominantFrequency(decoded, 8000), 1000, 20);
}

}  // namespace
