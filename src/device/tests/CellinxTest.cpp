// The Cellinx device driven end to end through a scripted session: records from the session's items,
// video loss, event edges, the PTZ protocols' bytes, software presets, the home return, preset tours
// and talk-back batching.

#include "MakersTestSupport.h"

#include "device/TalkAudio.h"
#include "device/makers/CellinxDev.h"
#include "device/makers/CellinxPtz.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using makerstest::FakeItem;

std::vector<uint8_t> CxBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::vector<uint8_t> CxUnit(uint8_t header, size_t length)
{
    std::vector<uint8_t> out = {0, 0, 0, 1, header};
    while (out.size() < length) {
        out.push_back(static_cast<uint8_t>(0x10 + out.size()));
    }
    return out;
}

// An encoder that turns each 320-byte PCM slice into 160 bytes, and a capture the test feeds.
class CFakeTalkAudio : public ITalkAudio {
public:
    class CEncoder : public ITalkEncoder {
    public:
        bool Encode(const uint8_t* pcm, int length, const uint8_t*& out, int& outLength) override
        {
            m_out.assign(static_cast<size_t>(length / 2), pcm[0]);
            out = m_out.data();
            outLength = static_cast<int>(m_out.size());
            return true;
        }

    private:
        std::vector<uint8_t> m_out;
    };

    std::unique_ptr<ITalkEncoder> OpenEncoder(uint32_t codec, int32_t bitRate, int32_t sampleRate, int32_t, int32_t) override
    {
        opened = {codec, bitRate, sampleRate};
        return std::make_unique<CEncoder>();
    }
    std::unique_ptr<ITalkSource> StartCapture(const VDL_CAPTURE_FORMAT& f, TalkPcmCallback callback) override
    {
        format = f;
        capture = std::move(callback);
        return std::make_unique<ITalkSource>();
    }
    std::unique_ptr<ITalkSource> StartWave(const std::string&, const VDL_CAPTURE_FORMAT&, TalkWaveCallback,
                                           TalkWaveEndCallback) override
    {
        return nullptr;
    }

    std::vector<int64_t> opened;
    VDL_CAPTURE_FORMAT format;
    TalkPcmCallback capture;
};

class CellinxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNvsSessionFactory(factory);
        info = vdltest::MakeDeviceInfo("cellinx-1", VDL_DEV_CELLINX_AUDIO);
        CopyVdlText(info.address, "192.0.2.10");
        CopyVdlText(info.user, "operator");
        CopyVdlText(info.password, "secret");
        CopyVdlText(info.streamPath[0], "5000");
        CopyVdlText(info.streamPath[1], "5001");
        device = std::make_unique<CCellinxDev>(nullptr, info, owner.Callbacks());
        device->SetClock(clock);
    }
    void TearDown() override
    {
        device.reset();
        SetNvsSessionFactory(nullptr);
        SetTalkAudio(nullptr);
    }
    std::shared_ptr<makerstest::CFakeNvsSession> Session() { return factory->session; }

    // Video of display 7 on device number 1, channel index 0, stream 1.
    void OpenVideo() { ASSERT_EQ(device->OpenVideo((1 << 24) | 7, 0, 1), VDL_RESULT_OK); }

    int32_t Ptz(const std::string& text, int32_t* reply = nullptr)
    {
        return device->SendCommand(device->GetKey(), VDL_CMD_PTZ, 0, reinterpret_cast<int64_t>(text.c_str()),
                                   reinterpret_cast<int64_t>(reply));
    }

    std::shared_ptr<makerstest::CFakeNvsFactory> factory = std::make_shared<makerstest::CFakeNvsFactory>();
    // 2024-03-15 01:00:00 UTC.
    std::shared_ptr<vdltest::CTestClock> clock = std::make_shared<vdltest::CTestClock>(1710464400000);
    makerstest::CKeepingOwner owner;
    VDL_DEVICE_INFO info;
    std::unique_ptr<CCellinxDev> device;
};

TEST_F(CellinxTest, WithoutTheMakersLibraryEveryOpenFails)
{
    SetNvsSessionFactory(nullptr);
    EXPECT_EQ(device->OpenVideo(7, 0, 0), VDL_RESULT_FAILED);
    EXPECT_EQ(device->OpenEvent(7, 0, 0), VDL_RESULT_FAILED);
    EXPECT_EQ(device->EnableAudioSend(true), VDL_RESULT_FAILED);
    EXPECT_EQ(device->StartTrans(), VDL_RESULT_FAILED);
    EXPECT_FALSE(device->IsLiveRunning());
    EXPECT_EQ(device->GetVideoCount(), 0);
}

TEST_F(CellinxTest, ParameterSetsAndKeyFrameMakeOneRecordWithTheirOffsets)
{
    OpenVideo();
    const auto opens = factory->Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].address, "192.0.2.10");
    EXPECT_EQ(opens[0].port, 5001);
    EXPECT_EQ(opens[0].channel, 1);
    EXPECT_EQ(opens[0].login, "operator");
    EXPECT_EQ(opens[0].mode, NVS_MODE_LIVE);

    const std::vector<uint8_t> sps = CxUnit(0x67, 11);
    const std::vector<uint8_t> pps = CxUnit(0x68, 8);
    const std::vector<uint8_t> idr = CxUnit(0x65, 65);
    Session()->Push(makerstest::VideoItem(sps, 'H'));
    Session()->Push(makerstest::VideoItem(pps, 'H'));
    Session()->Push(makerstest::VideoItem(idr, 'H'));
    Session()->Push(makerstest::VideoItem(CxUnit(0x41, 30), 'P'));
    ASSERT_TRUE(owner.WaitCount(3));

    const auto records = owner.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].head.kind, VDL_KIND_VIDEO_LOSS) << "the first record reports the signal present";
    EXPECT_EQ(records[0].head.state.value, 0);
    const VDL_STREAM_DATA& key = records[1].head;
    ASSERT_EQ(key.kind, VDL_KIND_VIDEO);
    EXPECT_EQ(key.video.frameType, 1);
    EXPECT_EQ(key.video.codec, 37u);
    EXPECT_EQ(key.video.size, 84);
    EXPECT_EQ(key.channel, 7u);
    EXPECT_EQ(key.streamIndex, 1u);
    EXPECT_EQ(key.video.sequence, 0);
    const size_t s = sps.size();
    const size_t p = pps.size();
    EXPECT_EQ(key.video.layout.h264.spsOffset, 4);
    EXPECT_EQ(key.video.layout.h264.spsLength, s - 4);
    EXPECT_EQ(key.video.layout.h264.ppsOffset, s + 4);
    EXPECT_EQ(key.video.layout.h264.ppsLength, p - 4);
    EXPECT_EQ(key.video.layout.h264.frameOffset, s + p + 4);
    EXPECT_EQ(key.video.layout.h264.frameLength, idr.size() - 4);
    std::vector<uint8_t> joined = sps;
    joined.insert(joined.end(), pps.begin(), pps.end());
    joined.insert(joined.end(), idr.begin(), idr.end());
    EXPECT_EQ(records[1].data, joined);
    EXPECT_EQ(records[1].thread.rfind("CCellinxLive", 0), 0u) << records[1].thread;
    EXPECT_EQ(records[2].head.video.frameType, 2);
    EXPECT_EQ(records[2].head.video.sequence, 1);
    EXPECT_EQ(records[2].head.video.layout.h264.frameOffset, 4);
    EXPECT_EQ(device->CloseVideo(false), VDL_RESULT_OK);
    EXPECT_EQ(Session()->Releases(), 1);
}

TEST_F(CellinxTest, TenSecondsOfSilenceReportLossThenPresenceBeforeTheNextRecord)
{
    OpenVideo();
    Session()->Push(makerstest::VideoItem(CxUnit(0x41, 30), 'P'));
    ASSERT_TRUE(owner.WaitCount(2));
    clock->Advance(9'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(owner.Kind(VDL_KIND_VIDEO_LOSS).size(), 1u);
    clock->Advance(1'000);
    ASSERT_TRUE(owner.WaitCount(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // reported once only
    Session()->Push(makerstest::VideoItem(CxUnit(0x41, 30), 'P'));
    ASSERT_TRUE(owner.WaitCount(5));

    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const auto& r : owner.Records()) {
        seen.emplace_back(r.head.kind, r.head.kind == VDL_KIND_VIDEO_LOSS ? r.head.state.value : -1);
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {VDL_KIND_VIDEO_LOSS, 0}, {VDL_KIND_VIDEO, -1}, {VDL_KIND_VIDEO_LOSS, 1}, {VDL_KIND_VIDEO_LOSS, 0},
        {VDL_KIND_VIDEO, -1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(CellinxTest, EventBitsGiveOneRecordPerEdge)
{
    ASSERT_EQ(device->OpenEvent(3, 1, 0), VDL_RESULT_OK);
    EXPECT_EQ(factory->Opens().at(0).mode, NVS_MODE_EVENT);
    EXPECT_EQ(factory->Opens().at(0).channel, 2);
    for (int32_t bits : {0x00100000, 0x00100000, 0x00110000, 0x00510000, 0x00400000, 0}) {
        Session()->Push(makerstest::EventItem(bits));
    }
    // A lost signal (status without 0x40): its frame is dropped; then its return.
    Session()->Push(makerstest::VideoItem(CxUnit(0x41, 30), 'P', 0, 0x00));
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.Kind(VDL_KIND_SIGNAL).size() == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Session()->Push(makerstest::VideoItem(CxUnit(0x41, 30), 'P', 0, 0x40));
    // Serial bytes: dropped while no reply is expected; an expected reply forwarded in 64-byte records.
    Session()->Push(makerstest::SerialItem(std::vector<uint8_t>(10, 0xEE)));
    ASSERT_TRUE(Session()->WaitDrained());
    std::vector<uint8_t> serial(70);
    for (size_t i = 0; i < serial.size(); ++i) {
        serial[i] = static_cast<uint8_t>(i);
    }
    device->GetPtzState().expectedLength = 70;
    Session()->Push(makerstest::SerialItem(std::vector<uint8_t>(serial.begin(), serial.begin() + 30), true));
    Session()->Push(makerstest::SerialItem(std::vector<uint8_t>(serial.begin() + 30, serial.end()), true));
    ASSERT_TRUE(Session()->WaitDrained());
    ASSERT_TRUE(vdltest::WaitFor([&] { return owner.Kind(VDL_KIND_SERIAL).size() == 2; }, 10000));

    std::vector<std::pair<int32_t, int32_t>> edges;
    for (const auto& r : owner.Records()) {
        if (r.head.kind >= VDL_KIND_SIGNAL && r.head.kind <= VDL_KIND_STATE3) {
            edges.emplace_back(r.head.kind, r.head.state.value);
        }
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {VDL_KIND_STATE1, 1}, {VDL_KIND_STATE3, 1}, {VDL_KIND_STATE2, 1}, {VDL_KIND_STATE3, 0},
        {VDL_KIND_STATE1, 0}, {VDL_KIND_STATE2, 0}, {VDL_KIND_SIGNAL, 1}, {VDL_KIND_SIGNAL, 0}};
    EXPECT_EQ(edges, expected);
    EXPECT_TRUE(owner.Kind(VDL_KIND_VIDEO).size() == 1u) << "video is dropped while the signal is lost";
    const auto serials = owner.Kind(VDL_KIND_SERIAL);
    EXPECT_EQ(serials[0].head.serial.port, 1);
    EXPECT_EQ(serials[0].head.serial.length, 64);
    EXPECT_EQ(serials[1].head.serial.length, 6);
    EXPECT_EQ(serials[0].head.serial.bytes[0], 0);
    EXPECT_EQ(serials[1].head.serial.bytes[5], 69);
    EXPECT_EQ(device->GetPtzState().expectedLength, 0);
}

// ---- PTZ

struct PtzCase {
    const char* text;
    uint16_t code;
    std::vector<uint8_t> payload;
};

TEST_F(CellinxTest, PtzTextsBecomeThePayloadsOfEveryProtocol)
{
    OpenVideo();
    // HSDC-101NH probes its zoom module once; here it answers as the identified module.
    Session()->ReplyTo(CxBytes({0xA0, 0x0E, 0x48, 0x09, 0x01, 0xC5, 0x8D}),
                       {makerstest::SerialItem(CxBytes({0xA0, 0x0F, 0x68, 0xC5, 0x8D}))});
    clock->beforeSleep = [this] { Session()->WaitDrained(); };
    const PtzCase cases[] = {
        {"Protocol=&Command=Left&Speed=10&Stop=0", 0x2002, {0x81, 0, 0, 0}},
        {"Protocol=Internal&Command=rightup&Speed=0", 0x2002, {63, 63, 0, 0}},
        {"Protocol=Internal&Command=Wide&Speed=2", 0x2002, {0, 0, 0xE7, 0}},
        {"Protocol=Internal&Command=FocusOut&Speed=10", 0x2001, {0x81}},
        {"Protocol=Internal&Command=WiperOff", 0x4002, {1}},
        {"Protocol=Internal&Command=PresetMove&PresetNo=12", 0x1021, {12}},
        {"Protocol=Internal&Command=Tele&Stop=1", 0x2002, {0, 0, 0, 0}},
        {"Protocol=Internal&Command=PresetSet&PresetNo=3&Stop=1", 0x2002, {0}},
        {"Protocol=Pelco-D&Command=Right&Speed=10&Port=RS485", 0x7000, {0xFF, 1, 0, 0x02, 0x3F, 0, 0x42}},
        {"Protocol=pelco-d&Command=Right&Speed=0&Port=RS232", 0x7001, {0xFF, 1, 0, 0x02, 0x20, 0, 0x23}},
        {"Protocol=Pelco-D&Command=LeftDown&Speed=1&Port=RS485", 0x7000, {0xFF, 1, 0, 0x14, 6, 6, 0x21}},
        {"Protocol=Pelco-D&Command=Tele&Speed=10&Port=RS485", 0x7000,
         {0xFF, 1, 0, 0x25, 0, 34, 0x48, 0xFF, 1, 0, 0x20, 0, 0, 0x21}},
        {"Protocol=Pelco-D&Command=FocusIn&Speed=20&Port=RS485", 0x7000,
         {0xFF, 1, 0, 0x27, 0, 51, 0x5B, 0xFF, 1, 1, 0, 0, 0, 0x02}},
        {"Protocol=Pelco-D&Command=IrisClose&Port=RS485", 0x7000, {0xFF, 1, 4, 0, 0, 0, 5}},
        {"Protocol=Pelco-D&Command=PresetMove&PresetNo=9&Port=RS485", 0x7000, {0xFF, 1, 0, 0x07, 0, 9, 0x11}},
        {"Protocol=Pelco-D&Command=Up&Stop=1&Port=RS485", 0x7000, {0xFF, 1, 0, 0, 0, 0, 1}},
        {"Protocol=SPD-3750&Command=Up&Stop=1&Port=RS485", 0x7000, {0xA0, 1, 0, 0, 0, 0, 0, 0, 0, 0xAF, 0xFE}},
        {"Protocol=SPD-3750&Command=Left&Speed=3&Port=RS485", 0x7000,
         {0xA0, 1, 0, 0, 0x04, 41, 0, 0, 0, 0xAF, 0xD1}},
        {"Protocol=SPD-3750&Command=Down&Speed=10&Port=RS485", 0x7000,
         {0xA0, 1, 0, 0, 0x10, 0, 63, 0, 0, 0xAF, 0xAF}},
        {"Protocol=SPD-3750&Command=RightUp&Speed=10&Port=RS485", 0x7000,
         {0xA0, 1, 0, 0, 0x0A, 63, 63, 0, 0, 0xAF, 0x76}},
        {"Protocol=SPD-3750&Command=Tele&Speed=20&Port=RS485", 0x7000, {0xA0, 1, 0, 0, 0x20, 0, 0, 8, 0, 0xAF, 0xD6}},
        {"Protocol=SPD-3750&Command=PresetSet&PresetNo=4&Port=RS485", 0x7000,
         {0xA0, 1, 0, 0, 0x03, 4, 0, 0, 0, 0xAF, 0xF7}},
        // "A0 0E 34 FA24 0000..." : Left at speed 3 (-1500), the tilt field four zero bytes.
        {"Protocol=HSDC-101NH&Command=Left&Speed=3&Port=RS485", 0x7000,
         {0xA0, 0x0E, 0x34, 'F', 'A', '2', '4', 0, 0, 0, 0, 'C', 'F', 0xA5}},
        {"Protocol=HSDC-101NH&Command=RightUp&Speed=1&Port=RS485", 0x7000,
         {0xA0, 0x0E, 0x34, '0', '0', '6', '4', 'F', 'F', '9', 'C', 'B', '4', 0xA5}},
        {"Protocol=HSDC-101NH&Command=Tele&Port=RS485", 0x7000,
         {0xA0, 0x0E, 0x48, 0x09, 0x01, 0xC5, 0x5F, 0x02, 0x00, 0x00, 0x26, 0x34, 0x43, 0xA5}},
        {"Protocol=HSDC-101NH&Command=Wide&Stop=1&Port=RS485", 0x7000,
         {0xA0, 0x0E, 0x48, 0x09, 0x01, 0xC5, 0x5F, 0x0C, 0x00, 0x00, 0x30, 0x36, 0x30, 0xA5}},
        {"Protocol=HSDC-101NH&Command=Up&Stop=1&Port=RS485", 0x7000,
         {0xA0, 0x0E, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0x45, 0x32, 0xA5}},
    };
    for (const PtzCase& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = Session()->PortControls().size();
        ASSERT_EQ(Ptz(c.text), VDL_RESULT_OK);
        const auto sent = Session()->PortControls();
        ASSERT_GT(sent.size(), before);
        EXPECT_EQ(sent.back().first, c.code);
        EXPECT_EQ(sent.back().second, c.payload);
    }
    // The probe went out once, before the first HSDC-101NH command.
    size_t probes = 0;
    for (const auto& [code, bytes] : Session()->PortControls()) {
        probes += bytes.size() > 6 && bytes[6] == 0x8D ? 1 : 0;
    }
    EXPECT_EQ(probes, 1u);

    const size_t before = Session()->PortControls().size();
    for (const char* refused : {"Protocol=Internal&Command=IrisOpen", "Protocol=SPD-3750&Command=WiperOn",
                                "Protocol=HSDC-101NH&Command=FocusIn", "Protocol=Other&Command=Left",
                                "Protocol=Pelco-D&Command=Spin"}) {
        EXPECT_EQ(Ptz(refused), VDL_RESULT_FAILED) << refused;
    }
    EXPECT_EQ(Session()->PortControls().size(), before);
}

TEST_F(CellinxTest, PureBuildersOfTheSerialProtocols)
{
    EXPECT_EQ(PelcoDFrame(0, 0x02, 0x3F, 0), CxBytes({0xFF, 1, 0, 0x02, 0x3F, 0, 0x42}));
    EXPECT_EQ(Spd3750Frame(0, 0, 0, 0, 0), CxBytes({0xA0, 1, 0, 0, 0, 0, 0, 0, 0, 0xAF, 0xFE}));
    std::vector<uint8_t> field;
    HsdcAppendField(field, -3000);
    EXPECT_EQ(std::string(field.begin(), field.end()), "F448");
    EXPECT_EQ(kHsdcPositionQuery, CxBytes({0xA0, 0x06, 0x40, 0x45, 0x36, 0xA5}));
    const std::pair<int, int> hsdc[] = {{1, 100}, {2, 500}, {3, 1500}, {4, 3000}, {5, 5000}, {10, 10000}};
    for (const auto& [step, speed] : hsdc) {
        EXPECT_EQ(HsdcPanSpeed(step), speed) << step;
    }
    EXPECT_EQ(CellinxSpeedStep("0"), 5);
    EXPECT_EQ(CellinxSpeedStep(""), 5);
    EXPECT_EQ(CellinxSpeedStep("7"), 7);

    // Pelco-D position replies, each read on its own.
    CELLINX_PTZ_STATE state;
    EXPECT_TRUE(ApplyCellinxReplyRules(CxBytes({0xFF, 1, 0, 0x59, 0x12, 0x34, 0}).data(), 7, false, state));
    EXPECT_TRUE(ApplyCellinxReplyRules(CxBytes({0xFF, 1, 0, 0x5B, 0x00, 0x10, 0}).data(), 7, false, state));
    EXPECT_TRUE(ApplyCellinxReplyRules(CxBytes({0xFF, 1, 0, 0x5D, 0x01, 0x00, 0}).data(), 7, false, state));
    EXPECT_EQ(state.pan, 0x1234);
    EXPECT_EQ(state.tilt, 16);
    EXPECT_EQ(state.zoom, 256);
    EXPECT_FALSE(ApplyCellinxReplyRules(CxBytes({0xFF, 1, 0, 0x61, 0, 0, 0}).data(), 7, false, state));
    EXPECT_FALSE(ApplyCellinxReplyRules(CxBytes({0xFF, 1}).data(), 2, true, state)) << "too short to read";
}

TEST_F(CellinxTest, SoftwarePresetsFromScriptedPositionReplies)
{
    OpenVideo();
    Session()->ReplyTo(CxBytes({0xFF, 1, 0, 0x51}), {makerstest::SerialItem(CxBytes({0xFF, 1, 0, 0x59, 0x01, 0x02, 0}))});
    Session()->ReplyTo(CxBytes({0xFF, 1, 0, 0x53}), {makerstest::SerialItem(CxBytes({0xFF, 1, 0, 0x5B, 0x00, 0x20, 0}))});
    Session()->ReplyTo(CxBytes({0xFF, 1, 0, 0x55}), {makerstest::SerialItem(CxBytes({0xFF, 1, 0, 0x5D, 0x00, 0x03, 0}))});
    clock->beforeSleep = [this] { Session()->WaitDrained(); };
    int32_t reply[3] = {-5, -5, -5};
    ASSERT_EQ(Ptz("Protocol=Pelco-D&Command=PresetSet&UseSoftwarePreset=1&Port=RS485", reply), VDL_RESULT_OK);
    EXPECT_EQ(reply[0], 0x0102);
    EXPECT_EQ(reply[1], 0x20);
    EXPECT_EQ(reply[2], 3);
    EXPECT_TRUE(owner.Kind(VDL_KIND_SERIAL).empty()) << "position replies are consumed";

    // The move: pan, wait 2 s, tilt, wait 500 ms, zoom.
    const size_t before = Session()->PortControls().size();
    const int64_t start = clock->NowMs();
    ASSERT_EQ(Ptz("Protocol=Pelco-D&Command=PresetMove&UseSoftwarePreset=1&PresetNo=258,32,3&Port=RS485"),
              VDL_RESULT_OK);
    EXPECT_EQ(clock->NowMs() - start, 2500);
    const auto sent = Session()->PortControls();
    ASSERT_EQ(sent.size(), before + 3);
    EXPECT_EQ(sent[before].second, CxBytes({0xFF, 1, 0, 0x4B, 1, 2, 0x4F}));
    EXPECT_EQ(sent[before + 1].second, CxBytes({0xFF, 1, 0, 0x4D, 0, 32, 0x6E}));
    EXPECT_EQ(sent[before + 2].second, CxBytes({0xFF, 1, 0, 0x4F, 0, 3, 0x53}));
    EXPECT_EQ(Ptz("Protocol=Pelco-D&Command=PresetMove&UseSoftwarePreset=1&PresetNo=1,2&Port=RS485"),
              VDL_RESULT_FAILED);

    // No answer (a session without replies): the two waits and 4 s of polling on the device clock, then a failure.
    ASSERT_EQ(device->CloseVideo(true), VDL_RESULT_OK);
    factory = std::make_shared<makerstest::CFakeNvsFactory>();
    SetNvsSessionFactory(factory);
    OpenVideo();
    const int64_t quiet = clock->NowMs();
    EXPECT_EQ(Ptz("Protocol=Pelco-D&Command=PresetSet&UseSoftwarePreset=1&Port=RS485"), VDL_RESULT_FAILED);
    EXPECT_EQ(clock->NowMs() - quiet, 1000 + 4000);
}

TEST_F(CellinxTest, HomeReturnsAfterDwellPlusOneSecondWithoutActivity)
{
    OpenVideo();
    ASSERT_EQ(device->SendCommand(device->GetKey(), VDL_CMD_DEV_START), VDL_RESULT_OK);
    const std::string home = "Protocol=Internal&PresetNo=4&Port=RS485&HomeDwell=1";
    ASSERT_EQ(device->SendCommand(device->GetKey(), VDL_CMD_PTZ_HOME, 0, 1, reinterpret_cast<int64_t>(home.c_str())),
              VDL_RESULT_OK);
    auto homes = [&] {
        size_t n = 0;
        for (const auto& [code, bytes] : Session()->PortControls()) {
            n += code == CELLINX_PTZ_PRESET_MOVE && bytes == CxBytes({4}) ? 1 : 0;
        }
        return n;
    };
    // A dwell of 1 is kept as 3: nothing at 3 s, the move once past 3 + 1 s.
    clock->Advance(3'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(homes(), 0u);
    ASSERT_EQ(Ptz("Protocol=Internal&Command=Left&Speed=5"), VDL_RESULT_OK);  // moving: no return
    clock->Advance(10'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(homes(), 0u);
    ASSERT_EQ(Ptz("Protocol=Internal&Command=Left&Stop=1"), VDL_RESULT_OK);  // the dwell counts from here
    clock->Advance(4'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(homes(), 0u);
    clock->Advance(1'000);
    ASSERT_TRUE(vdltest::WaitFor([&] { return homes() == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(homes(), 1u) << "one return per period of inactivity";

    // Re-armed: the return comes on the next check.
    ASSERT_EQ(device->SendCommand(device->GetKey(), VDL_CMD_PTZ_HOME_REARM, 0, 0), VDL_RESULT_OK);
    clock->Advance(1'000);
    ASSERT_TRUE(vdltest::WaitFor([&] { return homes() == 2; }, 10000));
    EXPECT_EQ(device->SendCommand(device->GetKey(), VDL_CMD_PTZ_HOME, 0, 1, 0), VDL_RESULT_FAILED);
}

TEST_F(CellinxTest, PresetTourMovesThroughItsListAndEndsOnAnOperatorsCommand)
{
    OpenVideo();
    EXPECT_EQ(Ptz("Protocol=Internal&Command=PresetTourStart&TourList="), VDL_RESULT_OK);
    EXPECT_EQ(device->StopPresetTour(), 1) << "an empty list starts nothing";
    ASSERT_EQ(Ptz("Protocol=Internal&Command=PresetTourStart&TourList=2,3|5,1"), VDL_RESULT_OK);
    auto moves = [&] {
        std::vector<int> presets;
        for (const auto& [code, bytes] : Session()->PortControls()) {
            if (code == CELLINX_PTZ_PRESET_MOVE) {
                presets.push_back(bytes.at(0));
            }
        }
        return presets;
    };
    ASSERT_TRUE(vdltest::WaitFor([&] { return moves().size() >= 3; }, 10000));
    const std::vector<int> first = moves();
    EXPECT_EQ((std::vector<int>(first.begin(), first.begin() + 3)), (std::vector<int>{2, 5, 2}));
    ASSERT_EQ(Ptz("Protocol=Internal&Command=Up&Speed=5"), VDL_RESULT_OK);  // ends the tour
    EXPECT_EQ(device->StopPresetTour(), 1);
    const size_t after = moves().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(moves().size(), after);
    EXPECT_EQ(Ptz("Protocol=Internal&Command=PresetTourStop"), VDL_RESULT_OK);
}

// ---- talk-back

TEST_F(CellinxTest, TalkPacketsAreFramedAndSentInBatchesOfAtLeast900Bytes)
{
    OpenVideo();
    VDL_CAPTURE_FORMAT format;
    int32_t codec = 0;
    ASSERT_EQ(device->OpenTalk(&format, &codec), VDL_RESULT_OK);
    EXPECT_EQ(codec, static_cast<int32_t>(CELLINX_AUDIO_ULAW));
    // Copied out of the packed format: a reference to its fields would be misaligned.
    const uint32_t rate = format.samplesPerSec;
    const int32_t bufferSize = format.bufferSize;
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(bufferSize, 3840);
    EXPECT_EQ(Session()->Streams().back(), CCellinxDev::kStreamVideo | CCellinxDev::kStreamAudio | CCellinxDev::kStreamTalk);

    std::vector<uint8_t> packet(160);
    for (int i = 0; i < 12; ++i) {
        packet.assign(160, static_cast<uint8_t>(i));
        ASSERT_EQ(device->SendTalkPacket(160, packet.data()), VDL_RESULT_OK);
    }
    const auto audio = Session()->Audio();
    ASSERT_EQ(audio.size(), 2u);
    for (const auto& batch : audio) {
        ASSERT_EQ(batch.bytes.size(), 984u);  // six framed packets of 4 + 160
        EXPECT_EQ(std::vector<uint8_t>(batch.bytes.begin(), batch.bytes.begin() + 4), CxBytes({0, 1, 80, 0}));
        EXPECT_EQ(batch.codec, NVS_TAG_U711);
    }
    EXPECT_EQ(audio[1].bytes[4], 6);
    EXPECT_EQ(device->SendTalkPacket(600, packet.data()), VDL_RESULT_FAILED) << "longer than a frame can say";
    EXPECT_EQ(device->CloseTalk(), VDL_RESULT_OK);
    EXPECT_EQ(Session()->Streams().back(), CCellinxDev::kStreamVideo | CCellinxDev::kStreamAudio);
}

TEST_F(CellinxTest, CapturedTalkIsEncodedAndSentInBatchesOfAtLeast900Bytes)
{
    auto audio = std::make_shared<CFakeTalkAudio>();
    SetTalkAudio(audio);
    Session()->audioFormat.audioCodec = NVS_TAG_A711;
    Session()->audioFormat.sampleRateCode = 32;
    // Only talk-back open: a talk-back session of its own.
    ASSERT_EQ(device->EnableAudioSend(true), VDL_RESULT_OK);
    EXPECT_EQ(factory->Opens().back().mode, NVS_MODE_TALK);
    EXPECT_EQ(audio->opened, (std::vector<int64_t>{CELLINX_AUDIO_ALAW, 256000, 32000}));
    const uint32_t rate = audio->format.samplesPerSec;
    const int32_t bufferSize = audio->format.bufferSize;
    EXPECT_EQ(rate, 32000u);
    EXPECT_EQ(bufferSize, 3840);
    ASSERT_TRUE(audio->capture);

    std::vector<uint8_t> pcm(3840, 0x11);
    audio->capture(pcm.data(), static_cast<int>(pcm.size()));  // twelve slices of 320 bytes
    const auto sent = Session()->Audio();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes.size(), 960u);  // six encoded slices of 160
    EXPECT_EQ(sent[1].bytes.size(), 960u);
    EXPECT_EQ(sent[0].codec, NVS_TAG_A711);
    EXPECT_EQ(device->EnableAudioSend(false), VDL_RESULT_OK);
    EXPECT_EQ(Session()->Releases(), 1) << "the talk-back session is given up";
}

TEST_F(CellinxTest, GroupTransmissionKeepsItsSessionUntilTheLastStop)
{
    ASSERT_EQ(device->StartTrans(), VDL_RESULT_OK);
    ASSERT_EQ(device->StartTrans(), VDL_RESULT_OK);  // already talking: counted once
    EXPECT_EQ(device->GetTransCount(), 1);
    EXPECT_EQ(factory->Opens().size(), 1u);
    std::vector<uint8_t> packet(100, 1);
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(device->SendTalkPacket(100, packet.data()), VDL_RESULT_OK);
    }
    ASSERT_EQ(Session()->Audio().size(), 1u);
    EXPECT_EQ(Session()->Audio()[0].bytes.size(), 936u);  // nine framed packets of 4 + 100
    ASSERT_EQ(device->StopTrans(), VDL_RESULT_OK);
    EXPECT_EQ(Session()->Releases(), 1);
    EXPECT_FALSE(device->IsTalkOn());
}

// A device close gives up whatever session is open, with its threads: video (however many opens), events or
// talk-back; a live close with no video open does the same, and the last live close ends a transmission on the
// video's session. The video session hears the last selection.
TEST_F(CellinxTest, ADeviceCloseEndsEverySessionAndItsThreads)
{
    const struct {
        const char* what;
        std::function<void(CCellinxDev&)> open;
        int32_t close;
        int32_t lastStreams;  // the last stream selection sent; -1: none looked at
    } cases[] = {
        {"two videos", [](CCellinxDev& d) { d.OpenVideo(7, 0, 1); d.OpenVideo(7, 0, 1); }, VDL_CMD_DEV_STOP, 0},
        {"events", [](CCellinxDev& d) { d.OpenEvent(3, 1, 0); }, VDL_CMD_DEV_STOP, -1},
        {"a group transmission", [](CCellinxDev& d) { d.StartTrans(); }, VDL_CMD_DEV_STOP, -1},
        {"events, closed as live video", [](CCellinxDev& d) { d.OpenEvent(3, 1, 0); }, VDL_CMD_LIVE_CLOSE_VID, -1},
        // Talk-back rides on the video's session: the last live close ends a group transmission with it.
        {"video with a group transmission, closed as live video",
         [](CCellinxDev& d) { d.OpenVideo(7, 0, 1); d.StartTrans(); }, VDL_CMD_LIVE_CLOSE_VID, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        factory = std::make_shared<makerstest::CFakeNvsFactory>();
        SetNvsSessionFactory(factory);
        device = std::make_unique<CCellinxDev>(nullptr, info, owner.Callbacks());
        ASSERT_EQ(device->SendCommand(device->GetKey(), VDL_CMD_DEV_START, 0, 0, 0), VDL_RESULT_OK);
        c.open(*device);
        ASSERT_EQ(factory->Opens().size(), 1u);
        ASSERT_EQ(device->SendCommand(device->GetKey(), c.close, 0, 0, 0), VDL_RESULT_OK);
        ASSERT_TRUE(vdltest::WaitFor([&] { return Session()->Releases() == 1; }, 10000)) << "the session stays";
        EXPECT_FALSE(device->IsLiveRunning());
        EXPECT_EQ(device->GetVideoCount(), 0);
        EXPECT_EQ(device->GetTransCount(), 0);
        EXPECT_FALSE(device->IsTalkOn());
        if (c.lastStreams >= 0) {
            const std::vector<int32_t> streams = Session()->Streams();
            EXPECT_FALSE(streams.empty());
            EXPECT_EQ(streams.empty() ? -1 : streams.back(), c.lastStreams);
        }
        device.reset();
    }
}

}  // namespace
