// The receiver fed by an in-process peer: a session whose reply connection is a local socket the
// test writes interleaved frames into.

#include "device/rtp/BaseRTP.h"
#include "device/rtsp/BaseRTSP.h"

#include "core/Queue.h"
#include "core/TextUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class FeedSession : public CBaseRTSP {
public:
    FeedSession(const VDL_DEVICE_INFO& info, CQueue* queue) : CBaseRTSP(info, queue) {}
    bool ConnectTo(int port)
    {
        m_reply = std::make_shared<CRtspConnection>(false);
        m_request = m_reply;
        return m_reply->Connect("127.0.0.1", port, 2000);
    }
    RTSP_SDP_INFO& Sdp() { return m_sdp; }
};

// A camera side: the test writes what the camera sends.
class FeedPeer {
public:
    FeedPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 1);
    }
    ~FeedPeer()
    {
        if (m_peer >= 0) {
            ::close(m_peer);
        }
        ::close(m_listener);
    }
    int Port() const { return m_port; }
    void Accept() { m_peer = ::accept(m_listener, nullptr, nullptr); }
    void Send(const std::string& bytes)
    {
        ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
};

std::string FeedInterleaved(int channel, const std::string& packet)
{
    std::string out = {'$', static_cast<char>(channel), static_cast<char>(packet.size() >> 8),
                       static_cast<char>(packet.size() & 0xff)};
    return out + packet;
}

std::string FeedRtp(uint16_t sequence, uint32_t timestamp, bool marker, int payloadType, const std::string& payload,
                    const std::string& extension = std::string(), uint16_t profile = 0, int padding = 0)
{
    std::string h(12, '\0');
    h[0] = static_cast<char>(0x80 | (padding > 0 ? 0x20 : 0) | (extension.empty() ? 0 : 0x10));
    h[1] = static_cast<char>((marker ? 0x80 : 0) | payloadType);
    h[2] = static_cast<char>(sequence >> 8);
    h[3] = static_cast<char>(sequence & 0xff);
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = static_cast<char>(timestamp >> (24 - 8 * i));
    }
    if (!extension.empty()) {
        const size_t words = extension.size() / 4;
        h += {static_cast<char>(profile >> 8), static_cast<char>(profile & 0xff), static_cast<char>(words >> 8),
              static_cast<char>(words & 0xff)};
        h += extension;
    }
    std::string pad;
    if (padding > 0) {
        pad.assign(static_cast<size_t>(padding - 1), '\0');
        pad += static_cast<char>(padding);
    }
    return h + payload + pad;
}

std::string FeedHex(const char* hex)
{
    std::string bytes;
    HexTextToBytes(hex, bytes);
    return bytes;
}

const std::string kFeedSps = FeedHex("6742c00ada109b011000000300100000030320f1226a");
const std::string kFeedPps = FeedHex("68ce0fc8");

struct FeedFixture {
    FeedFixture()
    {
        CopyVdlText(info.key, "cam1");
        CopyVdlText(info.name, "Gate");
        records.SetFreeCallback(CStreamData::FreeQueued, nullptr);
        commands.SetFreeCallback(FreeQueuedVdlCommand, nullptr);
        session = std::make_unique<FeedSession>(info, &commands);
        RTSP_SDP_INFO& sdp = session->Sdp();
        sdp.videoCodec = VDL_CODEC_H264;
        sdp.sps = kFeedSps;
        sdp.pps = kFeedPps;
        sdp.audio = RTSP_AUDIO_FORMAT{VDL_AUDIO_ULAW, 8000, 64000, 16, 1};
        session->SetChannels(RtspMedia::Video, 0, 1);
        session->SetChannels(RtspMedia::Audio, 2, 3);
    }
    bool Start()
    {
        if (!session->ConnectTo(peer.Port())) {
            return false;
        }
        peer.Accept();
        RTP_RECEIVER_PARAMS params;
        params.streamId = 3;
        params.channel = 17;
        params.streamIndex = 1;
        params.deliveryQueue = &records;
        return receiver.Start(session.get(), params);
    }
    std::unique_ptr<CStreamData> Next(int timeoutMs = 5000)
    {
        void* item = records.Get(true, static_cast<uint32_t>(timeoutMs));
        return std::unique_ptr<CStreamData>(static_cast<CStreamData*>(item));
    }
    // The next request to the session device other than a keep-alive: the first keep-alive is due at a
    // random time from 0 to 50 s after the stream starts, so a test may see one at any moment.
    std::unique_ptr<VDL_COMMAND_DATA> NextRequest(int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            std::unique_ptr<VDL_COMMAND_DATA> command(static_cast<VDL_COMMAND_DATA*>(
                commands.Get(true, static_cast<uint32_t>(std::max<int64_t>(left, 0)))));
            if (!command || command->code != VDL_CMD_RTSP_KEEP_ALIVE) {
                return command;
            }
        }
    }
    // How many requests other than keep-alives are queued now (they are taken off the queue).
    int PendingRequests()
    {
        int count = 0;
        while (auto command =
                   std::unique_ptr<VDL_COMMAND_DATA>(static_cast<VDL_COMMAND_DATA*>(commands.Get(false, 0)))) {
            count += command->code != VDL_CMD_RTSP_KEEP_ALIVE ? 1 : 0;
        }
        return count;
    }

    VDL_DEVICE_INFO info;
    CQueue records;
    CQueue commands;
    FeedPeer peer;
    std::unique_ptr<FeedSession> session;
    CRTPoverRTSP receiver;
};

}  // namespace

TEST(RtpReceiver, KeyFramesCarryTheParameterSetsAndTheirLayout)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    const std::string idr = "\x65\x88\x84\x00\x33" + std::string(100, 'i');
    const std::string slice = "\x41\x9a\x02" + std::string(50, 'p');
    // The IDR's end is never marked: the next timestamp ends it.
    f.peer.Send(FeedInterleaved(0, FeedRtp(1, 1000, false, 96, idr)));
    f.peer.Send(FeedInterleaved(0, FeedRtp(2, 4600, true, 96, slice)));
    auto key = f.Next();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->kind, VDL_KIND_VIDEO);
    EXPECT_EQ(std::string(key->key), "cam1");
    EXPECT_EQ(std::string(key->name), "Gate");
    EXPECT_EQ(key->streamId, 3u);
    EXPECT_EQ(key->channel, 17u);
    EXPECT_EQ(key->streamIndex, 1u);
    EXPECT_EQ(key->video.codec, VDL_CODEC_H264);
    EXPECT_EQ(key->video.frameType, 1);
    EXPECT_EQ(key->video.width, 64);
    EXPECT_EQ(key->video.height, 64);
    EXPECT_EQ(key->video.frameRate, 30);
    const std::string start("\0\0\0\1", 4);
    const std::string expected = start + kFeedSps + start + kFeedPps + start + idr;
    ASSERT_EQ(std::string(reinterpret_cast<char*>(key->video.data), key->video.size), expected);
    const VDL_LAYOUT_H264& layout = key->video.layout.h264;
    EXPECT_EQ(layout.spsOffset, 4);
    EXPECT_EQ(layout.spsLength, kFeedSps.size());
    EXPECT_EQ(layout.ppsOffset, 4 + kFeedSps.size() + 4);
    EXPECT_EQ(layout.ppsLength, kFeedPps.size());
    EXPECT_EQ(layout.frameOffset, 4 + kFeedSps.size() + 4 + kFeedPps.size() + 4);
    EXPECT_EQ(layout.frameLength, idr.size());
    auto other = f.Next();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->video.frameType, 2);
    EXPECT_EQ(other->video.sequence, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other->video.data), other->video.size), start + slice);
    EXPECT_EQ(other->video.layout.h264.spsLength, 0);
    EXPECT_EQ(other->video.layout.h264.frameOffset, 4);
    EXPECT_TRUE(f.receiver.Close());
}

TEST(RtpReceiver, CameraTimeExtensions)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    const std::string idr = "\x65\x88\x84" + std::string(20, 'i');
    // 0xBEDE: flags in byte 1, the time from byte 3, the 32-bit flag in byte 20, the value in 21-22.
    std::string bede(24, '\0');
    bede[1] = 0x02;
    const uint16_t time[8] = {2020, 12, 4, 25, 23, 59, 58, 999};
    for (int i = 0; i < 8; ++i) {
        bede[3 + 2 * i] = static_cast<char>(time[i] >> 8);
        bede[4 + 2 * i] = static_cast<char>(time[i] & 0xff);
    }
    bede[20] = 1;
    bede[21] = 0x01;
    bede[22] = 0x02;
    f.peer.Send(FeedInterleaved(0, FeedRtp(1, 1000, true, 96, idr, bede, 0xBEDE)));
    // An 0xABA1 extension shorter than its time counts as absent: the local time is used.
    f.peer.Send(FeedInterleaved(0, FeedRtp(2, 4600, true, 96, idr, std::string(12, '\x07'), 0xABA1)));
    auto first = f.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->time.wYear, 2020);
    EXPECT_EQ(first->time.wDay, 25);
    EXPECT_EQ(first->time.wSecond, 58);
    EXPECT_EQ(first->milliseconds, 999);
    EXPECT_EQ(first->video.flags, 2);
    EXPECT_EQ(first->video.replayValue1, 0x0102);
    EXPECT_EQ(first->video.replayValue2, 1u);
    auto second = f.Next();
    ASSERT_TRUE(second);
    EXPECT_GE(second->time.wYear, 2024);
    EXPECT_EQ(second->video.flags, 0);
    EXPECT_TRUE(f.receiver.Close());
}

TEST(RtpReceiver, AudioLosesItsPadding)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    f.peer.Send(FeedInterleaved(2, FeedRtp(7, 160, false, 0, std::string(160, '\x55'), "", 0, 4)));
    auto audio = f.Next();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->kind, VDL_KIND_AUDIO);
    EXPECT_EQ(audio->audio.codec, VDL_AUDIO_ULAW);
    EXPECT_EQ(audio->audio.size, 160);
    EXPECT_EQ(audio->audio.sampleRate, 8000);
    EXPECT_EQ(audio->audio.bitRate, 64000);
    EXPECT_EQ(audio->audio.data[159], 0x55);
    EXPECT_TRUE(f.receiver.Close());
}

// RTCP and other small frames are skipped; a larger frame on another channel means lost framing:
// the receiver ends and asks its session device for a reconnect.
TEST(RtpReceiver, OversizedFrameOnAnotherChannelAsksForReconnect)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    f.peer.Send(FeedInterleaved(1, std::string(1024, 'r')));
    f.peer.Send(FeedInterleaved(0, FeedRtp(1, 1000, true, 96, "\x65\x88" + std::string(10, 'i'))));
    auto frame = f.Next();
    ASSERT_TRUE(frame);
    f.peer.Send(FeedInterleaved(5, std::string(1025, 'r')));
    std::unique_ptr<VDL_COMMAND_DATA> command = f.NextRequest();
    ASSERT_TRUE(command);
    EXPECT_EQ(std::string(command->key), "cam1-rtsp");
    EXPECT_EQ(command->code, VDL_CMD_LIVE_CLOSE_VID);
    EXPECT_EQ(command->arg1, 1);
    EXPECT_TRUE(f.receiver.Close());
}

// An audio payload over 16000 bytes ends the stream; an empty one (padding alone) is passed over.
TEST(RtpReceiver, AnAudioPayloadOver16000BytesAsksForReconnect)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    f.peer.Send(FeedInterleaved(2, FeedRtp(1, 160, false, 0, "")));
    f.peer.Send(FeedInterleaved(2, FeedRtp(2, 320, false, 0, std::string(160, 'a'))));
    auto audio = f.Next();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->kind, VDL_KIND_AUDIO);
    EXPECT_EQ(audio->audio.size, 160);
    f.peer.Send(FeedInterleaved(2, FeedRtp(3, 480, false, 0, std::string(CBaseRTP::kMaxAudioPayload + 1, 'a'))));
    std::unique_ptr<VDL_COMMAND_DATA> command = f.NextRequest();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->code, VDL_CMD_LIVE_CLOSE_VID);
    EXPECT_TRUE(f.receiver.Close());
}

TEST(RtpReceiver, RtcpHeaders)
{
    CRTPoverRTSP receiver;
    const uint8_t app[4] = {0x80, 204, 0, 2};
    const uint8_t report[4] = {0x80, 200, 0, 6};
    const uint8_t version1[4] = {0x40, 204, 0, 2};
    EXPECT_TRUE(receiver.CheckRTCP(app));
    EXPECT_FALSE(receiver.CheckRTCP(report));
    EXPECT_FALSE(receiver.CheckRTCP(version1));
}

// A malformed packet inside good framing costs that packet, not the session: the stream goes on
// from the next key frame, and the session device is asked for nothing.
TEST(RtpReceiver, MalformedPacketsAreDroppedNotTheSession)
{
    auto withFirstByte = [](std::string packet, char first) {
        packet[0] = first;
        return packet;
    };
    const std::string idr = "\x65\x88" + std::string(10, 'i');
    struct Case {
        const char* name;
        int channel;
        std::string packet;
    } cases[] = {
        // 15 CSRCs announced in a 20-byte packet.
        {"csrc", 0, withFirstByte(FeedRtp(2, 2000, true, 96, std::string(8, 'c')), static_cast<char>(0x8f))},
        {"version 1", 0, withFirstByte(FeedRtp(2, 2000, true, 96, idr), 0x40)},
        {"short", 0, std::string("\x80\xe0\x00\x02\x00", 5)},
        {"extension past the end", 0, FeedRtp(2, 2000, true, 96, "", std::string(4, 'x'), 0xABA1).substr(0, 18)},
        {"padding past the end", 0, withFirstByte(FeedRtp(2, 2000, true, 96, "\x41\xff"), static_cast<char>(0xa0))},
        {"audio csrc", 2, withFirstByte(FeedRtp(2, 160, false, 0, std::string(4, 'a')), static_cast<char>(0x8f))},
    };
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    uint16_t sequence = 1;
    uint32_t timestamp = 1000;
    auto sendKey = [&] { f.peer.Send(FeedInterleaved(0, FeedRtp(sequence++, timestamp += 3600, true, 96, idr))); };
    sendKey();
    ASSERT_TRUE(f.Next());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.peer.Send(FeedInterleaved(c.channel, c.packet));
        if (c.channel == 0) {
            ++sequence;  // the dropped packet counts as a lost one
        }
        // After a dropped video packet the next unit goes too (it may have lost its start), as after a
        // lost packet; the key frame after it comes through.
        sendKey();
        sendKey();
        auto next = f.Next();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->video.frameType, 1);
        while (f.Next(200)) {
        }
        EXPECT_EQ(f.PendingRequests(), 0);
        EXPECT_TRUE(f.receiver.IsRunning());
    }
    EXPECT_TRUE(f.receiver.Close());
}

// A stream of nothing but malformed packets ends like one of lost packets: the session device is
// asked to reconnect.
TEST(RtpReceiver, EndlessMalformedPacketsAskForReconnect)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    std::string packet = FeedRtp(1, 1000, true, 96, "\x65\x88");
    packet[0] = 0x40;
    std::string burst;
    for (int i = 0; i <= CBaseRTP::kMaxDroppedPackets; ++i) {
        burst += FeedInterleaved(0, packet);
    }
    f.peer.Send(burst);
    std::unique_ptr<VDL_COMMAND_DATA> command = f.NextRequest();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->code, VDL_CMD_LIVE_CLOSE_VID);
    EXPECT_TRUE(f.receiver.Close());
}

TEST(RtpReceiver, StopsPromptlyWhileWaiting)
{
    FeedFixture f;
    ASSERT_TRUE(f.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(f.receiver.Close());
    // A normal stop asks for nothing.
    EXPECT_EQ(f.PendingRequests(), 0);
}

TEST(RtpReceiver, UnknownCodecHasNoReceiver)
{
    FeedFixture f;
    f.session->Sdp().videoCodec = 0;
    EXPECT_FALSE(f.Start());
}
