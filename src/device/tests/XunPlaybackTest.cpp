// The recording server's playback device: the frame header and its records, the time stamping, the refresh
// rewrite, and the device against the recorder fixture's playback half (tools/recorder/recorder_playback.py).

#include "TestServices.h"
#include "VdlTestSupport.h"

#include "core/FileUtil.h"
#include "device/VDL.h"
#include "device/xun/TovarinXUNPB.h"
#include "device/xun/XunFrameHeader.h"
#include "net/SecureSock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

XunFrameHeader VideoFrame(int channel, uint16_t second, uint16_t ms, uint16_t fps = 25, uint8_t key = 0)
{
    XunFrameHeader frame;
    frame.type = xun::PB_TYPE_VIDEO;
    frame.channel = channel;
    frame.year = 2024;
    frame.month = 1;
    frame.day = 31;
    frame.hour = 12;
    frame.second = second;
    frame.milliseconds = ms;
    frame.fps = fps;
    frame.keyFlag = key;
    return frame;
}

TEST(XunFrameHeader, BytesRoundTripAndUnknownTypesAreRefused)
{
    XunFrameHeader frame = VideoFrame(3, 59, 120, 30, 1);
    frame.length = 0x1234;
    frame.endOfResponse = 1;
    frame.subIndex = 2;
    frame.codec = 4;
    frame.flags = 0x07;
    frame.passOn = 9;
    frame.width = 1920;
    frame.height = 1080;
    const std::vector<uint8_t> bytes = frame.Serialize();
    ASSERT_EQ(bytes.size(), xun::kFrameHeaderSize);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(bytes[20], 0x34);
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 2024);
    EXPECT_EQ(bytes[60], 30);
    EXPECT_EQ(bytes[64] | (bytes[65] << 8), 1920);

    XunFrameHeader back;
    ASSERT_TRUE(back.Parse(bytes.data()));
    EXPECT_EQ(back.Serialize(), bytes);
    EXPECT_EQ(back.subIndex, 2);
    EXPECT_EQ(back.height, 1080);

    for (int32_t type : {0, 8, 9, -1}) {
        std::vector<uint8_t> bad = bytes;
        bad[4] = static_cast<uint8_t>(type);
        bad[5] = bad[6] = bad[7] = static_cast<uint8_t>(type < 0 ? 0xFF : 0);
        XunFrameHeader refused;
        EXPECT_FALSE(refused.Parse(bad.data())) << type;
        EXPECT_EQ(refused.channel, 0) << "a refused header is zeroed";
    }
}

TEST(XunFrameHeader, RecordsByFrameType)
{
    XunPlaybackChannel channel;
    channel.displayHigh = 2;
    channel.displayLow = 0x000105;
    channel.streamChannel = 1;
    channel.text = "cam-7";

    const struct {
        int32_t type;
        int32_t codec;
        int32_t kind;
        uint32_t codecId;  // video or audio codec id, or state.value for kind 10
    } cases[] = {
        {xun::PB_TYPE_VIDEO, 1, VDL_KIND_VIDEO, VDL_CODEC_H264},  {xun::PB_TYPE_VIDEO, 2, VDL_KIND_VIDEO, VDL_CODEC_MPEG4},
        {xun::PB_TYPE_VIDEO, 3, VDL_KIND_VIDEO, VDL_CODEC_MJPEG}, {xun::PB_TYPE_VIDEO, 4, VDL_KIND_VIDEO, VDL_CODEC_H265},
        {xun::PB_TYPE_VIDEO, 9, VDL_KIND_VIDEO, 0},               {xun::PB_TYPE_AUDIO, 2, VDL_KIND_AUDIO, VDL_AUDIO_ALAW},
        {xun::PB_TYPE_AUDIO, 5, VDL_KIND_AUDIO, VDL_AUDIO_AAC},   {xun::PB_TYPE_DATA, 0, VDL_KIND_PB_STATUS, 17},
        {xun::PB_TYPE_VALUE, 42, VDL_KIND_PB_STATUS, 42},         {xun::PB_TYPE_OTHER, 0, 0, 0},
        {xun::PB_TYPE_ENDED, 0, VDL_KIND_END, 0},                 {xun::PB_TYPE_META, 0, VDL_KIND_META, 0},
    };
    for (const auto& c : cases) {
        XunFrameHeader frame = VideoFrame(4, 10, 40, 25, 1);
        frame.type = c.type;
        frame.codec = c.codec;
        frame.endOfResponse = 0x101;
        frame.subIndex = 3;
        frame.flags = 0x06;
        const std::vector<uint8_t> payload = {'<', 'm', '/', '>'};
        std::unique_ptr<CStreamData> record = frame.ToNotifyData(std::vector<uint8_t>(payload), channel);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_EQ(record->streamId, 2u);
        EXPECT_EQ(record->channel, 0x105u);
        EXPECT_EQ(record->streamIndex, 1u);
        EXPECT_STREQ(record->name, "cam-7");
        EXPECT_EQ(record->reserved0, 3) << "the sub-index is the duplicate number";
        EXPECT_EQ(record->reserved1[0], 1) << "the low byte of the end mark";
        EXPECT_EQ(record->time.wYear, 2024);
        EXPECT_EQ(record->time.wSecond, 10);
        EXPECT_EQ(record->time.wMilliseconds, 40);
        EXPECT_EQ(record->time.wDayOfWeek, 0);
        if (c.kind == VDL_KIND_VIDEO) {
            EXPECT_EQ(record->video.codec, c.codecId);
            EXPECT_EQ(record->video.frameType, 1);
            EXPECT_EQ(record->video.frameRate, 25);
            EXPECT_EQ(record->video.flags, 0x02);
            ASSERT_EQ(record->video.size, 4);
            EXPECT_EQ(std::vector<uint8_t>(record->video.data, record->video.data + 4), payload);
        } else if (c.kind == VDL_KIND_AUDIO) {
            EXPECT_EQ(record->audio.codec, c.codecId);
            EXPECT_EQ(record->audio.size, 4);
        } else if (c.kind == VDL_KIND_PB_STATUS) {
            EXPECT_EQ(static_cast<uint32_t>(record->state.value), c.codecId);
        } else if (c.kind == VDL_KIND_META) {
            ASSERT_EQ(record->meta.length, 4);
            EXPECT_EQ(std::string(record->meta.text, 4), "<m/>");
        }
    }
}

// A stamp the 32-bit seconds cannot hold gives a frame without time, never another date.
TEST(XunFrameHeader, AStampPastTheSecondsRangeGivesNoTime)
{
    XunPlaybackChannel channel;
    XunFrameHeader frame = VideoFrame(4, 10, 40, 25, 1);
    frame.year = 32767;
    std::unique_ptr<CStreamData> record = frame.ToNotifyData(std::vector<uint8_t>{1, 2}, channel);
    EXPECT_EQ(record->seconds, 0u);
    EXPECT_EQ(record->time.wYear, 0);
    EXPECT_EQ(record->time.wMonth, 0);
    frame.year = 2024;
    record = frame.ToNotifyData(std::vector<uint8_t>{1, 2}, channel);
    EXPECT_GT(record->seconds, 1700000000u);
    EXPECT_EQ(record->time.wYear, 2024);
}

TEST(XunStamper, PlayAnswersAreSpacedFromTheStartOfTheSecond)
{
    CTovarinXUNPBThread::Stamper stamper;
    std::vector<int> ms;
    for (uint16_t recorderMs : {500, 520, 540}) {
        XunFrameHeader frame = VideoFrame(2, 0, recorderMs);
        stamper.Stamp(frame, CTovarinXUNPBThread::kKindPlay);
        ms.push_back(frame.milliseconds);
    }
    EXPECT_EQ(ms, (std::vector<int>{0, 40, 80}));

    stamper.Clear();  // the end of an answer
    std::vector<std::pair<int, int>> last;
    for (int n = 0; n < 27; ++n) {
        XunFrameHeader frame = VideoFrame(2, 0, static_cast<uint16_t>(n * 37));
        stamper.Stamp(frame, CTovarinXUNPBThread::kKindPlay);
        if (n == 0 || n >= 24) {
            last.emplace_back(frame.milliseconds, frame.subIndex);
        }
    }
    EXPECT_EQ(last, (std::vector<std::pair<int, int>>{{0, 0}, {960, 0}, {999, 0}, {999, 1}}));

    // GOP streaming restarts at a key frame from the recorder's own milliseconds; a rate of 0 counts as 25.
    stamper.Clear();
    XunFrameHeader key = VideoFrame(1, 5, 520, 10, 1);
    stamper.Stamp(key, CTovarinXUNPBThread::kKindGop);
    EXPECT_EQ(key.milliseconds, 500);
    XunFrameHeader next = VideoFrame(1, 5, 620, 10, 0);
    stamper.Stamp(next, CTovarinXUNPBThread::kKindGop);
    EXPECT_EQ(next.milliseconds, 600);
    XunFrameHeader noRate = VideoFrame(999, 6, 0, 0, 0);
    stamper.Stamp(noRate, CTovarinXUNPBThread::kKindPlay);
    stamper.Stamp(noRate, CTovarinXUNPBThread::kKindPlay);
    EXPECT_EQ(noRate.milliseconds, 40);
}

TEST(XunStamper, EverySecondOfALongAnswerStartsAtZeroPerChannel)
{
    // Two channels interleaved over two seconds, as one play answer brings them; the frame numbers run on
    // per channel across the end of the answer.
    CTovarinXUNPBThread::Stamper stamper;
    for (int answer = 0; answer < 2; ++answer) {
        for (int n = 0; n < 50; ++n) {
            for (int ch : {0, 7}) {
                SCOPED_TRACE(testing::Message() << "answer " << answer << " frame " << n << " channel " << ch);
                XunFrameHeader frame = VideoFrame(ch, static_cast<uint16_t>(n / 25), 0);
                const uint8_t sequence = stamper.Stamp(frame, CTovarinXUNPBThread::kKindPlay);
                EXPECT_EQ(frame.milliseconds, (n % 25) * 40);
                EXPECT_EQ(sequence, answer * 50 + n);
            }
        }
        stamper.Clear();
    }
}

TEST(XunStream, RefreshIsAskedForOnANewConnection)
{
    const std::string longTarget = "/playback/playback.cgi?x=" + std::string(5000, 'a');
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"/p.cgi?use=record&refresh=0&method=forward", "/p.cgi?use=record&refresh=1&method=forward"},
        {"/p.cgi?norefresh=0&refresh=0", "/p.cgi?norefresh=0&refresh=1"},
        {"/p.cgi?refresh=1", "/p.cgi?refresh=1"},
        {"/p.cgi?use=record&method=clear", "/p.cgi?use=record&method=clear"},
        {longTarget, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTovarinXUNPBThread::WithRefresh(c.in), c.out) << c.in.substr(0, 60);
    }
}

// The owner keeps every record it is handed (answering 1) and frees them itself.
class CXunOwner {
public:
    VDL_CALLBACK_INFO Callbacks()
    {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onData = &CXunOwner::OnData;
        callbacks.user = this;
        return callbacks;
    }
    std::vector<const CStreamData*> Kind(int32_t kind)
    {
        std::lock_guard lock(m_lock);
        std::vector<const CStreamData*> out;
        for (const auto& r : m_records) {
            if (r->kind == kind) {
                out.push_back(r.get());
            }
        }
        return out;
    }
    bool WaitKind(int32_t kind, size_t count, int timeoutMs = 10000)
    {
        return vdltest::WaitFor([&] { return Kind(kind).size() >= count; }, timeoutMs);
    }

private:
    static int32_t OnData(VDL_STREAM_DATA* record, void* user)
    {
        auto* owner = static_cast<CXunOwner*>(user);
        std::lock_guard lock(owner->m_lock);
        owner->m_records.emplace_back(static_cast<CStreamData*>(record));
        return 1;
    }

    std::mutex m_lock;
    std::vector<StreamDataPtr> m_records;
};

class XunPlaybackDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl.Open(owner.Callbacks())); }
    void TearDown() override { vdl.Close(); }

    VDL_DEVICE_INFO Info(const zemtest::RecorderService& service, const std::string& scenario, bool digest)
    {
        static std::atomic<int> serial{0};
        login = scenario + "." + std::to_string(getpid()) + "-" + std::to_string(++serial);
        key = "xun-" + login;
        VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, VDL_DEV_XUN_PB);
        CopyVdlText(info.address, service.http.host);
        info.port = static_cast<uint16_t>(service.http.port);
        CopyVdlText(info.user, login);
        CopyVdlText(info.password, service.password);
        info.authRequests = digest ? 1 : 0;
        return info;
    }
    // A device on the fixture with a login id of its own (the scenario before the first "."), opened with
    // the use text "record".
    void AddDevice(const zemtest::RecorderService& service, const std::string& scenario, bool digest = false)
    {
        VDL_DEVICE_INFO info = Info(service, scenario, digest);
        VDL_COMMAND_DATA add = VdlCommandRecord("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info));
        ASSERT_EQ(vdl.Command(&add), 1);
        ASSERT_EQ(Exec(VDL_CMD_PB_OPEN, "record"), VDL_RESULT_OK);
    }
    int32_t Exec(int32_t code, int64_t arg1 = 0, int64_t arg2 = 0, int64_t arg3 = 0, int64_t arg4 = 0)
    {
        VDL_COMMAND_DATA command = VdlCommandRecord(key, code, arg1, arg2, arg3, arg4);
        vdl.Command(&command);
        return command.result;
    }
    int32_t Exec(int32_t code, const char* text, int64_t arg2 = 0, int64_t arg3 = 0, int64_t arg4 = 0)
    {
        return Exec(code, reinterpret_cast<int64_t>(text), arg2, arg3, arg4);
    }
    int32_t OpenChannel(int displayChannel, int deviceChannel, const char* text = "tile")
    {
        const std::string query = "disp_ch=" + std::to_string(displayChannel) +
                                  "&dev_ch=" + std::to_string(deviceChannel) + "&stream_ch=0";
        return Exec(VDL_CMD_PB_OPEN_VID, query.c_str(), reinterpret_cast<int64_t>(text));
    }
    int32_t Pending()
    {
        int32_t count = -1;
        EXPECT_EQ(Exec(VDL_CMD_PB_GET_REQUEST_COUNT, reinterpret_cast<int64_t>(&count)), VDL_RESULT_OK);
        return count;
    }
    // The wire-log lines of this test's login, without the login.
    std::vector<std::string> Wire(const zemtest::RecorderService& service)
    {
        return zemtest::WireLinesOf(service.wireLog, login);
    }
    bool WaitWire(const zemtest::RecorderService& service, const std::string& part, size_t count = 1)
    {
        return vdltest::WaitFor([&] { return Count(Wire(service), part) >= count; }, 10000);
    }
    static size_t Count(const std::vector<std::string>& lines, const std::string& part)
    {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    static constexpr const char* kNoon = "start_date=20240131&start_time=120000&time_index=1&frame_index=0&refresh=0";

    CVDL vdl;
    CXunOwner owner;
    std::string login;
    std::string key;
};

TEST_F(XunPlaybackDeviceTest, ChannelTableAndCalendarSearchTarget)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "search");
    EXPECT_EQ(OpenChannel(1, 4), VDL_RESULT_OK);
    EXPECT_EQ(OpenChannel(2, 4), VDL_RESULT_FAILED) << "open already";
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE_VID, 4), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE_VID, 4), VDL_RESULT_FAILED) << "not open";
    EXPECT_EQ(OpenChannel(1, 1000), VDL_RESULT_FAILED) << "no counters for it";
    EXPECT_EQ(OpenChannel(1, -1), VDL_RESULT_FAILED);

    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    ASSERT_EQ(OpenChannel(2, 2), VDL_RESULT_OK);
    std::string calendar;
    ASSERT_EQ(Exec(VDL_CMD_PB_SEARCH_CALENDAR, reinterpret_cast<int64_t>(&calendar)), VDL_RESULT_OK);
    EXPECT_NE(calendar.find("<Day>20240131</Day>"), std::string::npos) << calendar;
    std::string hours;
    ASSERT_EQ(Exec(VDL_CMD_PB_SEARCH_HOUR, "date=20240131", reinterpret_cast<int64_t>(&hours)), VDL_RESULT_OK);
    EXPECT_NE(hours.find("<Hour>"), std::string::npos) << hours;

    const std::vector<std::string> wire = Wire(service);
    EXPECT_EQ(Count(wire, "request GET /playback/search.cgi?id=" + login +
                              "&password=***&use=record&method=get_calendar&type=255&channel=1,3 auth=query check=ok"),
              1u);
    EXPECT_EQ(Count(wire, "&method=get_hour&type=255&channel=1,3&date=20240131 auth=query check=ok"), 1u);
}

TEST_F(XunPlaybackDeviceTest, AThreeFrameAnswerIsStampedFromTheStartOfTheSecond)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "frames3");
    ASSERT_EQ(OpenChannel(0x03000007, 0, "tile-a"), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 3));
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0; }, 10000));

    const std::vector<const CStreamData*> frames = owner.Kind(VDL_KIND_VIDEO);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frames[n]->time.wMilliseconds, 40 * n);
        EXPECT_EQ(frames[n]->milliseconds, 500 + 20 * n) << "the recorder's own milliseconds";
        EXPECT_EQ(frames[n]->time.wHour, 12);
        EXPECT_EQ(frames[n]->streamId, 3u);
        EXPECT_EQ(frames[n]->channel, 7u);
        EXPECT_STREQ(frames[n]->name, "tile-a");
        EXPECT_EQ(frames[n]->video.codec, VDL_CODEC_H264);
        EXPECT_GT(frames[n]->video.size, 0);
    }
    EXPECT_EQ(frames[0]->video.frameType, 1);
    EXPECT_EQ(frames[2]->reserved1[0], 1) << "the end of the answer";

    // The first request of the connection asks for a refresh; the second goes out as given.
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, -1, 4), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 6));
    EXPECT_EQ(owner.Kind(VDL_KIND_VIDEO)[3]->time.wMilliseconds, 0) << "every answer starts the count again";
    const std::vector<std::string> wire = Wire(service);
    const std::string base = "request GET /playback/playback.cgi?id=" + login +
                             "&password=***&use=record&type=255&channel=1&start_date=20240131&start_time=120000"
                             "&time_index=1&frame_index=0";
    EXPECT_EQ(Count(wire, base + "&refresh=1&method=forward auth=query check=ok"), 1u);
    EXPECT_EQ(Count(wire, base + "&refresh=0&method=fastbackward&interval=1 auth=query check=ok"), 1u);
}

TEST_F(XunPlaybackDeviceTest, FramesPastTheRateOfASecondShareItsLastMillisecond)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "frames27");
    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 27));
    const std::vector<const CStreamData*> frames = owner.Kind(VDL_KIND_VIDEO);
    EXPECT_EQ(frames[24]->time.wMilliseconds, 960);
    EXPECT_EQ(frames[25]->time.wMilliseconds, 999);
    EXPECT_EQ(frames[25]->reserved0, 0);
    EXPECT_EQ(frames[26]->time.wMilliseconds, 999);
    EXPECT_EQ(frames[26]->reserved0, 1);
}

TEST_F(XunPlaybackDeviceTest, ATwoSecondAnswerIsStampedWithinEachSecondAndNumbered)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "play");
    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0 && owner.Kind(VDL_KIND_VIDEO).size() >= 50; }, 10000));
    const std::vector<const CStreamData*> frames = owner.Kind(VDL_KIND_VIDEO);
    ASSERT_EQ(frames.size(), 50u) << "two seconds at 25 frames a second";
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frames[n]->time.wSecond, n / 25);
        EXPECT_EQ(frames[n]->time.wMilliseconds, (n % 25) * 40);
        EXPECT_EQ(frames[n]->reserved0, 0) << "no frame past the rate of its second";
        EXPECT_EQ(frames[n]->video.sequence, static_cast<uint8_t>(frames[0]->video.sequence + n))
            << "the decoder takes no frame after a gap in the numbers";
    }
}

TEST_F(XunPlaybackDeviceTest, EndOfPlaybackGivesOneRecordPerChannel)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "ended");
    ASSERT_EQ(OpenChannel(0x01000001, 0, "first"), VDL_RESULT_OK);
    ASSERT_EQ(OpenChannel(0x01000002, 2, "second"), VDL_RESULT_OK);
    // The recording ends at 23:59:59 of this day: one second of frames, then its end.
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240201&start_time=235959&time_index=1&frame_index=0&refresh=1", 1, 1),
              VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_END, 2));
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0; }, 10000));
    EXPECT_EQ(owner.Kind(VDL_KIND_VIDEO).size(), 50u);
    const std::vector<const CStreamData*> ended = owner.Kind(VDL_KIND_END);
    ASSERT_EQ(ended.size(), 2u);
    std::vector<std::string> names = {ended[0]->name, ended[1]->name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ended[0]->streamId, 1u);
    EXPECT_EQ(ended[0]->video.data, nullptr);
}

TEST_F(XunPlaybackDeviceTest, PreviewDeliversTheFrameStampedWithTheTimeAskedFor)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "preview");
    ASSERT_EQ(OpenChannel(5, 1, "tile-p"), VDL_RESULT_OK);
    std::vector<StreamDataPtr> records;
    int32_t count = 10;
    ASSERT_EQ(Exec(VDL_CMD_PB_PREVIEW, "start_date=20240131&start_time=093015&time_index=1&frame_index=0&refresh=1",
                   reinterpret_cast<int64_t>(&records), reinterpret_cast<int64_t>(&count)),
              VDL_RESULT_OK);
    EXPECT_EQ(count, 1) << "the answer ended after one frame";
    ASSERT_EQ(records.size(), 1u);
    const SystemTime& t = records[0]->time;
    EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}),
              std::vector<int>({2024, 1, 31, 9, 30, 15, 0}));
    EXPECT_EQ(records[0]->video.frameType, 1);
    EXPECT_EQ(records[0]->channel, 5u);
    EXPECT_EQ(Count(Wire(service), "request GET /playback/playback.cgi?id=" + login +
                                       "&password=***&use=record&method=preview&type=255&channel=2&start_date="),
              1u);
}

TEST_F(XunPlaybackDeviceTest, GopStreamingAndTheClearBeforeTheNextPlay)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "gop");
    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_GOP_PLAY, 1, 1, 0), VDL_RESULT_NOT_SUPPORTED) << "no connection and no start";
    SystemTime start;
    start.wYear = 2024;
    start.wMonth = 1;
    start.wDay = 31;
    start.wHour = 8;
    ASSERT_EQ(Exec(VDL_CMD_PB_GOP_PLAY, 1, 1, reinterpret_cast<int64_t>(&start)), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 25));
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0; }, 10000));
    ASSERT_EQ(Exec(VDL_CMD_PB_GOP_PLAY, 1, 1, 0), VDL_RESULT_OK) << "the next GOP on the open connection";
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 50));
    const std::vector<const CStreamData*> frames = owner.Kind(VDL_KIND_VIDEO);
    EXPECT_EQ(frames[0]->time.wHour, 8);
    EXPECT_EQ(frames[1]->time.wMilliseconds, 40);
    EXPECT_EQ(frames[25]->time.wSecond, 1);
    EXPECT_EQ(frames[25]->time.wMilliseconds, 0) << "a new second starts the count again";

    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(WaitWire(service, "answer forward"));
    std::vector<std::string> requests;
    for (const std::string& line : Wire(service)) {
        const size_t method = line.find("method=");
        if (line.rfind("request ", 0) == 0 && method != std::string::npos) {
            requests.push_back(line.substr(method, line.find_first_of("& ", method) - method));
        }
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"method=goppreview", "method=gopforward", "method=clear",
                                                  "method=forward"}));
}

TEST_F(XunPlaybackDeviceTest, DigestIsAnsweredOncePerConnection)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "frames3", true);
    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 3));
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0; }, 10000));
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 6));
    std::string first;
    ASSERT_EQ(Exec(VDL_CMD_PB_GET_FIRST_DAY, reinterpret_cast<int64_t>(&first)), VDL_RESULT_OK);
    EXPECT_NE(first.find("<Day>20240131</Day>"), std::string::npos) << first;

    const std::vector<std::string> wire = Wire(service);
    const std::string play = "request GET /playback/playback.cgi?use=record&type=255&channel=1&start_date=20240131";
    EXPECT_EQ(Count(wire, play), 2u);
    EXPECT_EQ(Count(wire, "auth=digest check=ok"), 3u) << "two plays and the search";
    EXPECT_EQ(Count(wire, "password"), 0u) << "no credentials in the targets";
    EXPECT_EQ(Count(wire, "answer forward frames=3"), 2u);
}

TEST_F(XunPlaybackDeviceTest, PlaybackOverTls)
{
    ZEM_REQUIRE_RECORDER(service);
    CSecureSock::SetCaFile(service.caFile);
    VDL_DEVICE_INFO info = Info(service, "frames3", true);
    CopyVdlText(info.address, service.https.host);
    info.port = static_cast<uint16_t>(service.https.port);
    info.useTls = 1;
    VDL_COMMAND_DATA add = VdlCommandRecord("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info));
    ASSERT_EQ(vdl.Command(&add), 1);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN, "record"), VDL_RESULT_OK);
    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    // Requests go out while the receive thread reads the same session.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
        ASSERT_EQ(Exec(VDL_CMD_PB_CLEAR_COMMAND), VDL_RESULT_OK);
    }
    ASSERT_TRUE(WaitWire(service, "clear", 3));
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0; }, 10000));
    EXPECT_EQ(Count(Wire(service), "answer forward frames=3"), 3u);
    EXPECT_EQ(owner.Kind(VDL_KIND_VIDEO).size(), 9u);
    vdl.Close();
    CSecureSock::SetCaFile("");
}

TEST_F(XunPlaybackDeviceTest, AWrongPasswordFailsTheSearch)
{
    ZEM_REQUIRE_RECORDER(service);
    VDL_DEVICE_INFO info = Info(service, "wrong", false);
    CopyVdlText(info.password, "not-" + service.password);
    VDL_COMMAND_DATA add = VdlCommandRecord("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info));
    ASSERT_EQ(vdl.Command(&add), 1);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN, "record"), VDL_RESULT_OK);
    std::string result = "untouched";
    EXPECT_EQ(Exec(VDL_CMD_PB_GET_LAST_DAY, reinterpret_cast<int64_t>(&result)), VDL_RESULT_FAILED);
    EXPECT_EQ(result, "untouched");
}

TEST_F(XunPlaybackDeviceTest, AnUnknownFrameTypeEndsTheStreamAndTheNextRequestReconnects)
{
    ZEM_REQUIRE_RECORDER(service);
    AddDevice(service, "badframe");
    ASSERT_EQ(OpenChannel(1, 0), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(WaitWire(service, "answer forward bad-type"));
    ASSERT_TRUE(vdltest::WaitFor([&] { return Pending() == 0; }, 10000));
    EXPECT_EQ(owner.Kind(VDL_KIND_VIDEO).size(), 0u) << "nothing after the bad header was read";

    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, kNoon, 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(WaitWire(service, "answer forward bad-type", 2));
    EXPECT_EQ(Count(Wire(service), "&refresh=1&method=forward"), 2u) << "a new connection each time";
}

TEST_F(XunPlaybackDeviceTest, IdleConnectionsAreKeptAliveAndClearIsNotCounted)
{
    ZEM_REQUIRE_RECORDER(service);
    VDL_DEVICE_INFO info = Info(service, "frames3", false);
    CTovarinXUNPB device(&vdl, info, owner.Callbacks());
    device.SetKeepAliveSeconds(1);
    const auto exec = [&](int32_t code, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0, int64_t a4 = 0) {
        VDL_COMMAND_DATA command = VdlCommandRecord(key, code, a1, a2, a3, a4);
        return device.ExecCommand(&command);
    };
    ASSERT_EQ(exec(VDL_CMD_PB_OPEN, reinterpret_cast<int64_t>("record")), VDL_RESULT_OK);
    ASSERT_EQ(exec(VDL_CMD_PB_OPEN_VID, reinterpret_cast<int64_t>("disp_ch=1&dev_ch=0&stream_ch=0"),
                   reinterpret_cast<int64_t>("t")),
              VDL_RESULT_OK);
    ASSERT_EQ(exec(VDL_CMD_PB_PLAY, reinterpret_cast<int64_t>(kNoon), 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitKind(VDL_KIND_VIDEO, 3));
    ASSERT_EQ(exec(VDL_CMD_PB_CLEAR_COMMAND), VDL_RESULT_OK);
    int32_t pending = -1;
    ASSERT_EQ(exec(VDL_CMD_PB_GET_REQUEST_COUNT, reinterpret_cast<int64_t>(&pending)), VDL_RESULT_OK);
    EXPECT_EQ(pending, 0);
    ASSERT_TRUE(WaitWire(service, "clear"));

    // After a second without requests the stream connection is kept alive, with the credentials first.
    ASSERT_TRUE(WaitWire(service, "keepalive"));
    const std::vector<std::string> wire = Wire(service);
    EXPECT_GE(Count(wire, "request GET /playback/playback.cgi?id=" + login + "&password=***&keepalive=1 auth=query check=ok"),
              1u);
    EXPECT_EQ(Count(wire, "request GET /playback/playback.cgi?id=" + login + "&password=***&use=record&type=255"
                                                                              "&method=clear auth=query check=ok"),
              1u);
    ASSERT_EQ(exec(VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

}  // namespace
