// Broadcast groups: members and their threads, the wave source with its pacing and end event, the
// encoder device's live audio, and the whole road to two speakers.

#include "AudioTestSupport.h"
#include "audio/AudioDevices.h"
#include "audio/AudioServer.h"
#include "audio/GroupAudioServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>

namespace {

using audiotest::CRecordingMember;
using audiotest::WaitFor;

class GroupTest : public ::testing::Test {
protected:
    GroupTest() : m_group(nullptr, audiotest::DeviceInfo("group", VDL_DEV_GROUP_AUDIO), m_owner.Callbacks()) {}
    void SetUp() override { ASSERT_EQ(m_group.SendCommand("group", VDL_CMD_DEV_START), VDL_RESULT_OK); }

    // A wave start as the owner sends it: the path text need only live for the call.
    void StartWave(const std::string& path, int repeat)
    {
        std::string copy = path;
        m_group.SendCommand("group", VDL_CMD_TRANS_START, CGroupAudioServer::kSourceWave,
                            reinterpret_cast<int64_t>(copy.c_str()), repeat);
        copy.assign(copy.size(), 'x');
    }

    // A member device owned by the test: it outlives the group, which talks to its members until it ends.
    CRecordingMember& Member(const std::string& key)
    {
        return *m_members.emplace_back(std::make_unique<CRecordingMember>(key));
    }

    zemtest::TempDir m_dir;
    audiotest::Owner m_owner;
    std::deque<std::unique_ptr<CRecordingMember>> m_members;  // before the group: destroyed after it
    CGroupAudioServer m_group;
};

TEST_F(GroupTest, WithoutMembersNothingHappens)
{
    EXPECT_FALSE(m_group.Distribute(reinterpret_cast<const uint8_t*>("abc"), 3));
    StartWave("/nonexistent.wav", 0);
    m_group.SendCommand("group", VDL_CMD_TRANS_START, CGroupAudioServer::kSourceMicrophone);
    m_group.SendCommand("group", VDL_CMD_TRANS_STOP);
    ASSERT_TRUE(WaitFor([&] { return m_group.GetCommandQueue()->GetCount() == 0; }, 3000));
    EXPECT_FALSE(m_group.IsBroadcasting());
}

TEST_F(GroupTest, MembersOnceEach)
{
    CRecordingMember& a = Member("a");
    EXPECT_EQ(m_group.AddDevice(&a), VDL_RESULT_OK);
    EXPECT_NE(m_group.AddDevice(&a), VDL_RESULT_OK);
    EXPECT_NE(m_group.AddDevice(nullptr), VDL_RESULT_OK);
    EXPECT_EQ(m_group.GetMemberCount(), 1);
    EXPECT_TRUE(m_group.Distribute(reinterpret_cast<const uint8_t*>("abc"), 3));
    ASSERT_TRUE(WaitFor([&] { return a.Packets().size() == 1; }, 3000));
    EXPECT_EQ(a.Packets()[0], (std::vector<uint8_t>{'a', 'b', 'c'}));
    m_group.RemoveDevice(&a);
    EXPECT_EQ(m_group.GetMemberCount(), 0);
}

// A 2 s wave file: 100 packets of 160 mu-law bytes to each member, the first 25 at once and the rest
// paced, then the end event; the stop ends the members' transmission.
TEST_F(GroupTest, WaveFileToMembers)
{
    ZEM_REQUIRE_PROGRAM(sox, "sox");
    const std::string wav = m_dir.Path() + "/two.wav";
    ASSERT_TRUE(audiotest::MakeToneWav(wav, 440, 2));
    CRecordingMember& a = Member("a");
    CRecordingMember& b = Member("b");
    ASSERT_EQ(m_group.AddDevice(&a), VDL_RESULT_OK);
    ASSERT_EQ(m_group.AddDevice(&b), VDL_RESULT_OK);
    StartWave(wav, 0);
    ASSERT_TRUE(WaitFor([&] { return m_owner.Count(VDL_NOTIFY_WAVE_END) == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return a.Packets().size() == 100 && b.Packets().size() == 100; }, 5000));
    EXPECT_TRUE(m_group.IsBroadcasting());
    for (const auto& packet : a.Packets()) {
        ASSERT_EQ(packet.size(), 160u);
    }
    EXPECT_EQ(a.Packets(), b.Packets());
    EXPECT_EQ(a.Starts(), 1);
    const auto times = a.Times();
    const auto ms = [&](size_t i) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[0]).count();
    };
    EXPECT_LE(ms(24), 300);                       // the first half second at once
    EXPECT_GE(ms(99), 1300);                      // the other 1.5 s paced
    EXPECT_LE(ms(99), 1800);                      // at 20 ms a packet, not slower
    m_group.SendCommand("group", VDL_CMD_TRANS_STOP);
    ASSERT_TRUE(WaitFor([&] { return a.Stops() == 1 && b.Stops() == 1; }, 5000));
    EXPECT_FALSE(m_group.IsBroadcasting());
    EXPECT_EQ(m_owner.Count(VDL_NOTIFY_WAVE_END), 1);
}

// A file that cannot be played is a failed start: the members are told to stop and no end event comes.
TEST_F(GroupTest, UnreadableWaveStopsTheMembers)
{
    CRecordingMember& a = Member("a");
    ASSERT_EQ(m_group.AddDevice(&a), VDL_RESULT_OK);
    StartWave(m_dir.Path() + "/missing.wav", 0);
    ASSERT_TRUE(WaitFor([&] { return a.Stops() == 1; }, 5000));
    EXPECT_EQ(a.Starts(), 1);
    EXPECT_FALSE(m_group.IsBroadcasting());
    EXPECT_TRUE(a.Packets().empty());
    EXPECT_EQ(m_owner.Count(VDL_NOTIFY_WAVE_END), 0);
}

// The group's thread outlives a failed start and a stop: each next start is taken without a restart of the thread.
TEST_F(GroupTest, AFailedStartAndAStopLeaveTheThreadForTheNextStart)
{
    CRecordingMember& a = Member("a");
    CRecordingMember& encoder = Member("encoder");
    ASSERT_EQ(m_group.AddDevice(&a), VDL_RESULT_OK);
    ASSERT_EQ(m_group.AddEncDev(&encoder), VDL_RESULT_OK);
    StartWave(m_dir.Path() + "/missing.wav", 0);
    ASSERT_TRUE(WaitFor([&] { return a.Stops() == 1; }, 5000));
    EXPECT_TRUE(m_group.IsRunning());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        m_group.SendCommand("group", VDL_CMD_TRANS_START, CGroupAudioServer::kSourceEncoder);
        ASSERT_TRUE(WaitFor([&] { return m_group.IsBroadcasting(); }, 3000));
        m_group.SendCommand("group", VDL_CMD_TRANS_STOP);
        ASSERT_TRUE(WaitFor([&] { return !m_group.IsBroadcasting(); }, 3000));
        EXPECT_TRUE(m_group.IsRunning());
    }
}

// The encoder device's live audio goes to the members as it comes; its own callbacks come back when it
// leaves the group while it is the source.
TEST_F(GroupTest, EncoderDeviceAudio)
{
    CRecordingMember& a = Member("a");
    audiotest::Owner encoderOwner;
    CRecordingMember& encoder = Member("encoder");
    encoder.ReplaceCallbacks(encoderOwner.Callbacks());
    ASSERT_EQ(m_group.AddDevice(&a), VDL_RESULT_OK);
    ASSERT_EQ(m_group.AddEncDev(&encoder), VDL_RESULT_OK);
    EXPECT_NE(m_group.AddEncDev(&encoder), VDL_RESULT_OK);
    m_group.SendCommand("group", VDL_CMD_TRANS_START, CGroupAudioServer::kSourceEncoder);
    ASSERT_TRUE(WaitFor([&] { return m_group.IsBroadcasting(); }, 3000));
    CStreamData record(VDL_KIND_AUDIO);
    uint8_t audio[4] = {1, 2, 3, 4};
    record.audio.data = audio;
    record.audio.size = 4;
    const VDL_CALLBACK_INFO installed = encoder.GetCallbacks();
    ASSERT_NE(installed.user, &encoderOwner);
    installed.onData(&record, installed.user);
    ASSERT_TRUE(WaitFor([&] { return a.Packets().size() == 1; }, 3000));
    EXPECT_EQ(a.Packets()[0], (std::vector<uint8_t>{1, 2, 3, 4}));
    m_group.RemoveDevice(&encoder);
    EXPECT_EQ(encoder.GetCallbacks().user, &encoderOwner);
}

// The road of a broadcast: a group of two Axis audio servers pointed at two speakers, one of them asking
// for Digest. Each speaker gets exactly the 100 x 160 mu-law bytes of a 2 s wave file, the first quarter
// at once and the whole paced to about real time, and sox decodes them to the source's tone.
TEST(GroupBroadcast, WaveFileToTwoSpeakers)
{
    ZEM_REQUIRE_PROGRAM(sox, "sox");
    RegisterAudioDevices();
    audiotest::SpeakerFixture speakers;
    ASSERT_TRUE(speakers.Start());
    zemtest::TempDir dir;
    const std::string wav = dir.Path() + "/two.wav";
    ASSERT_TRUE(audiotest::MakeToneWav(wav, 440, 2));

    audiotest::Owner owner;
    CVDL vdl;
    ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    VDL_DEVICE_INFO open = audiotest::DeviceInfo("speaker-open", VDL_DEV_AXIS_AUDIO, "127.0.0.1",
                                                 static_cast<uint16_t>(speakers.Open()));
    VDL_DEVICE_INFO digest = audiotest::DeviceInfo("speaker-digest", VDL_DEV_AXIS_AUDIO, "127.0.0.1",
                                                   static_cast<uint16_t>(speakers.Digest()));
    CopyVdlText(digest.user, audiotest::SpeakerFixture::kUser);
    CopyVdlText(digest.password, audiotest::SpeakerFixture::kPassword);
    VDL_DEVICE_INFO group = audiotest::DeviceInfo("group", VDL_DEV_GROUP_AUDIO);
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&open)), 1);
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&digest)), 1);
    ASSERT_EQ(vdl.Command("", VDL_CMD_GLB_ADD_AUDIO_GROUP, reinterpret_cast<int64_t>(&group)), 1);
    ASSERT_EQ(vdl.Command("group", VDL_CMD_GLB_ADD_TO_GROUP, reinterpret_cast<int64_t>("speaker-open")), 1);
    ASSERT_EQ(vdl.Command("group", VDL_CMD_GLB_ADD_TO_GROUP, reinterpret_cast<int64_t>("speaker-digest")), 1);

    ASSERT_EQ(vdl.Command("group", VDL_CMD_TRANS_START, CGroupAudioServer::kSourceWave,
                          reinterpret_cast<int64_t>(wav.c_str()), 0),
              1);
    ASSERT_TRUE(WaitFor([&] { return owner.Count(VDL_NOTIFY_WAVE_END) == 1; }, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last packets on their way
    ASSERT_EQ(vdl.Command("group", VDL_CMD_TRANS_STOP), 1);
    ASSERT_TRUE(WaitFor([&] { return speakers.Connections().size() == 3; }, 10000));  // 401 + 2 streams
    vdl.Close();

    int streams = 0;
    for (const std::string& line : speakers.Connections()) {
        if (audiotest::JsonField(line, "status") == "401") {
            EXPECT_EQ(audiotest::JsonField(line, "listener"), "digest");
            continue;
        }
        ++streams;
        SCOPED_TRACE(line.substr(0, 300));
        const int connection = std::stoi(audiotest::JsonField(line, "conn"));
        EXPECT_EQ(std::stoi(audiotest::JsonField(line, "bytes")), 16000);
        if (audiotest::JsonField(line, "listener") == "digest") {
            EXPECT_EQ(audiotest::JsonField(line, "nc"), "00000001");
            EXPECT_FALSE(audiotest::JsonField(line, "cnonce").empty());
        }
        // Arrival times: [seconds since the first byte, bytes so far] pairs.
        double quarter = -1;
        double total = -1;
        const size_t times = line.find("\"times\": [");
        ASSERT_NE(times, std::string::npos);
        for (size_t at = line.find('[', times + 10); at != std::string::npos; at = line.find('[', at + 1)) {
            double t = 0;
            int bytes = 0;
            if (std::sscanf(line.c_str() + at, "[%lf, %d]", &t, &bytes) != 2) {
                break;
            }
            if (quarter < 0 && bytes >= 4000) {
                quarter = t;
            }
            if (bytes >= 16000) {
                total = t;
                break;
            }
        }
        EXPECT_GE(quarter, 0);
        EXPECT_LE(quarter, 0.3) << "the first 25 packets";
        EXPECT_GE(total, 1.4);
        EXPECT_LE(total, 1.8) << "paced at 20 ms a packet, not slower";
        const std::vector<int16_t> decoded = audiotest::SoxDecode(
            speakers.Dir() + "/conn-" + std::to_string(connection) + ".ul",
            {"-t", "ul", "-r", "8000", "-c", "1"}, dir.Path() + "/decoded.raw");
        ASSERT_EQ(decoded.size(), 16000u);
        EXPECT_NEAR(audiotest::DominantFrequency(decoded, 8000), 440, 440 * 0.02);
    }
    EXPECT_EQ(streams, 2);
}

}  // namespace
