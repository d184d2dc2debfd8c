// The Hitron recorder: packet layouts and readers (tables), the calendar marks, and the playback
// device against the fake recorder (tools/hitron/hitron_fixture.py).

#include "MakersTestSupport.h"
#include "ScopedEnv.h"
#include "TestServices.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/GenericLogger.h"
#include "core/FileUtil.h"
#include "device/VDL.h"
#include "device/makers/HTPacket.h"
#include "device/makers/HitronCalendar.h"
#include "device/makers/HitronNVRPB.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The device thread of the timer tests looks at its timers every 50 ms instead of every second; a wait of
// several such passes shows what a pass did not do.
constexpr int kHtIdleWaitMs = 50;
constexpr std::chrono::milliseconds kHtIdlePasses{400};

std::vector<uint8_t> HtBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::vector<uint8_t> HtSlice(const std::vector<uint8_t>& data, size_t from, size_t count)
{
    return std::vector<uint8_t>(data.begin() + from, data.begin() + from + count);
}

TEST(HitronPacket, PreambleHeaderAndLoginLayout)
{
    std::vector<uint8_t> out;
    ht::AppendPreamble(out, std::string(50, 'k'));
    ASSERT_EQ(out.size(), ht::kPreambleSize);
    EXPECT_EQ(HtSlice(out, 0, 4), HtBytes({0x00, 0x00, 0x3F, 0xA5}));
    EXPECT_EQ(out[4 + 38], 'k');
    EXPECT_EQ(out[4 + 39], 0) << "the key field keeps a NUL";
    EXPECT_EQ(std::count(out.begin() + 44, out.end(), 0), 32);

    out.clear();
    ht::AppendHeader(out, API_REQUEST_TIMELINE, 36);
    ASSERT_EQ(out.size(), ht::kHeaderSize);
    EXPECT_EQ(HtSlice(out, 0, 16), HtBytes({0x00, 0x20, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(ht::GetU32(out.data() + 24), 36u);
    EXPECT_EQ(ht::GetU32(out.data() + 28), 0u);

    const std::vector<uint8_t> login = ht::MakeLoginBlock("admin", std::string(40, 'p'));
    ASSERT_EQ(login.size(), ht::kLoginBlockSize);
    EXPECT_EQ(ht::GetU32(login.data()), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 4)), "admin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 36)), std::string(31, 'p'));
}

TEST(HitronPacket, SpeedTable)
{
    const struct {
        int32_t index;
        int numerator;
        int denominator;
    } cases[] = {{-3, 1, 2}, {0, 1, 2}, {1, 1, 1}, {6, 6, 1}, {7, 8, 1}, {8, 16, 1}, {10, 64, 1}, {99, 64, 1}};
    for (const auto& c : cases) {
        const ht::HT_SPEED speed = ht::EncodeSpeed(c.index);
        EXPECT_EQ(speed.numerator, c.numerator) << c.index;
        EXPECT_EQ(speed.denominator, c.denominator) << c.index;
    }
}

TEST(HitronPacket, ControlBlocksAndAnnouncedLengths)
{
    const std::vector<int> channels = {1, 3};
    const struct {
        uint32_t code;
        uint32_t time;      // expected at offset 8
        uint8_t direction;  // expected at offset 28
        uint8_t denominator;
        uint8_t numerator;
        std::vector<uint32_t> entries;
        uint32_t announced;
    } cases[] = {
        {API_PB_START, 1000, 1, 1, 8, {0x00200000, 0x00200002}, 44},
        {API_PB_PREVIEW, 1000, 0, 0, 0, {0, 2}, 36},
        {API_PB_TIME_CHANGE, 1000, 0, 0, 0, {}, 36},
        {API_PB_SPEED_CHANGE, 0, 0, 1, 8, {}, 36},
        {API_PB_DIR_CHANGE, 0, 1, 0, 0, {}, 36},
        {API_PB_PAUSE, 0, 0, 0, 0, {}, 36},
        {API_PB_STOP, 0, 0, 0, 0, {}, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::vector<uint8_t> block = ht::MakeControlBlock(c.code, 1000, 1, 7, channels);
        ASSERT_EQ(block.size(), ht::kControlBlockSize + 4 * c.entries.size());
        EXPECT_EQ(ht::GetU32(block.data() + 4), c.code);
        EXPECT_EQ(ht::GetU32(block.data() + 8), c.time);
        EXPECT_EQ(block[28], c.direction);
        EXPECT_EQ(block[29], c.denominator);
        EXPECT_EQ(block[30], c.numerator);
        EXPECT_EQ(ht::GetU32(block.data() + 32), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(ht::GetU32(block.data() + 36 + 4 * i), c.entries[i]);
        }
        EXPECT_EQ(ht::ControlHeaderLength(c.code, block.size()), c.announced);
    }
    const std::vector<uint8_t> many = ht::MakeControlBlock(API_PB_START, 0, 0, 1, std::vector<int>(100, 1));
    EXPECT_EQ(many.size(), ht::kControlBlockSize + 4 * ht::kMaxChannelEntries);

    const std::vector<uint8_t> query = ht::MakeTimelineQuery(60, 100, 3699);
    ASSERT_EQ(query.size(), ht::kTimelineQuerySize);
    EXPECT_EQ(ht::GetU32(query.data() + 8), 60u);
    EXPECT_EQ(ht::GetU32(query.data() + 12), 100u);
    EXPECT_EQ(ht::GetU32(query.data() + 16), 3699u);
}

void HtPut(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    if (data.size() < at + 4) {
        data.resize(at + 4);
    }
    std::memcpy(data.data() + at, &value, 4);
}

TEST(HitronPacket, ReadersCheckEveryCountAgainstWhatCame)
{
    // Frame: the data length must fit what follows the 124-byte frame header.
    std::vector<uint8_t> frame(ht::kFrameHeaderSize + 10);
    HtPut(frame, 4, 1710496800);
    HtPut(frame, 8, 40000);
    HtPut(frame, 28, 2);
    HtPut(frame, 48, 1);
    frame[52] = 1;
    frame[53] = 25;
    ht::HT_FRAME_INFO info;
    for (const auto& [length, ok] : std::vector<std::pair<uint32_t, bool>>{
             {0, true}, {10, true}, {11, false}, {0xFFFFFFFF, false}, {0x80000000, false}}) {
        HtPut(frame, 104, length);
        EXPECT_EQ(ht::ParseFrame(frame.data(), frame.size(), info), ok) << length;
    }
    HtPut(frame, 104, 10);
    ASSERT_TRUE(ht::ParseFrame(frame.data(), frame.size(), info));
    EXPECT_EQ(info.seconds, 1710496800u);
    EXPECT_EQ(info.microseconds, 40000u);
    EXPECT_EQ(info.channel, 2u);
    EXPECT_TRUE(info.keyFrame);
    EXPECT_EQ(info.frameRate, 25);
    EXPECT_EQ(info.data, frame.data() + ht::kFrameHeaderSize);
    EXPECT_FALSE(ht::ParseFrame(frame.data(), ht::kFrameHeaderSize - 1, info));

    // Timeline: slots × channels × 2 bytes after the 56-byte head.
    std::vector<uint8_t> timeline(56 + 2 * 3 * 2);
    HtPut(timeline, 24, 3);
    HtPut(timeline, 28, 2);
    int16_t slot = 0x06;
    std::memcpy(timeline.data() + 56 + 2 * 4, &slot, 2);  // channel 2, slot 1
    ht::HT_CHANNEL_MAP channels;
    ASSERT_TRUE(ht::ParseTimeline(timeline.data(), timeline.size(), {2, 5}, channels));
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[2], (std::vector<int32_t>{0, 6, 0}));
    for (const auto& [slots, count] : std::vector<std::pair<uint32_t, uint32_t>>{
             {4, 2}, {3, 3}, {0xFFFFFFFF, 2}, {0x80000000, 0x80000000}}) {
        HtPut(timeline, 24, slots);
        HtPut(timeline, 28, count);
        channels.clear();
        EXPECT_FALSE(ht::ParseTimeline(timeline.data(), timeline.size(), {1, 2}, channels)) << slots << "x" << count;
        EXPECT_TRUE(channels.empty());
    }

    // Billions of channels without slots: only the wanted ones are filled (empty), at once.
    HtPut(timeline, 24, 0);
    HtPut(timeline, 28, 0xFFFFFFFF);
    ASSERT_TRUE(ht::ParseTimeline(timeline.data(), timeline.size(), {1, 70000}, channels));
    EXPECT_EQ(channels.size(), 2u);
    EXPECT_TRUE(channels[70000].empty());

    // Disk table: disk i ends at 192 + 168 i; status: 20 bytes and 4 per channel.
    std::vector<uint8_t> disks(24 + 168 * 2);
    disks[2] = 2;
    HtPut(disks, 184, 100);
    HtPut(disks, 188, 200);
    HtPut(disks, 184 + 168, 300);
    HtPut(disks, 188 + 168, 400);
    ht::HT_DISK_MAP map;
    ASSERT_TRUE(ht::ParseDiskTable(disks.data(), disks.size(), map));
    EXPECT_EQ(map[1].first, 300);
    EXPECT_EQ(map[1].second, 400);
    EXPECT_FALSE(ht::ParseDiskTable(disks.data(), disks.size() - 1, map));
    std::vector<uint8_t> status(20 + 4);
    HtPut(status, 16, 1);
    ht::HT_PB_STATUS pb;
    EXPECT_TRUE(ht::ParsePlaybackStatus(status.data(), status.size(), pb));
    HtPut(status, 16, 0x40000001);
    EXPECT_FALSE(ht::ParsePlaybackStatus(status.data(), status.size(), pb));

    int32_t offset = 0;
    std::vector<uint8_t> deviceInfo(276);
    HtPut(deviceInfo, 272, static_cast<uint32_t>(-3600));
    EXPECT_TRUE(ht::ParseTimeZoneOffset(deviceInfo.data(), deviceInfo.size(), offset));
    EXPECT_EQ(offset, -3600);
    EXPECT_FALSE(ht::ParseTimeZoneOffset(deviceInfo.data(), 275, offset));
    const uint8_t key[] = {'K', 'E', 'Y'};
    EXPECT_EQ(ht::ParseLoginKey(key, sizeof(key)), "KEY") << "no NUL: the whole payload, not beyond";
}

TEST(HitronCalendar, MarksAndLevels)
{
    const std::pair<int32_t, int32_t> marks[] = {{0, 0}, {0x01, 1}, {0x08, 1}, {0x20, 1}, {0x02, 0x20},
                                                 {0x04, 0x10}, {0x06, 48}, {0x07, 49}, {0x40, 0}};
    for (const auto& [bits, mark] : marks) {
        EXPECT_EQ(HitronRecordingMark(bits), mark) << bits;
    }
    const ht::HT_CHANNEL_MAP timeline = {{1, {0, 1, 0, 0}}, {2, {0x04, 0, 0, 0x02}}};
    const HT_CALENDAR_LEVEL hours = MakeHitronCalendarLevel(timeline, 2);
    EXPECT_EQ(hours.at(1), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(hours.at(2), (std::vector<int32_t>{0x10, 0x20}));
    EXPECT_EQ(hours.at(0), (std::vector<int32_t>{0x11, 0x20}));
    const HT_CALENDAR_LEVEL seconds = MakeHitronSecondLevel(hours);
    EXPECT_EQ(seconds.at(0).size(), 12u);
    EXPECT_EQ(seconds.at(2)[6], 0x20);
}

// ---- against the fake recorder

// The access units of an Annex B file as the fixture streams them: one per slice, key when it holds an IDR.
std::vector<bool> HtKeyFlags(const std::string& path)
{
    const std::string data = zemtest::ReadFile(path);
    std::vector<bool> keys;
    for (size_t i = data.find(std::string("\0\0\1", 3)); i != std::string::npos && i + 3 < data.size();
         i = data.find(std::string("\0\0\1", 3), i + 3)) {
        const int type = data[i + 3] & 0x1F;
        if (type == 1 || type == 5) {
            keys.push_back(type == 5);
        }
    }
    return keys;
}

class HitronDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSystemDateOrder(kDateOrderYMD);
        ASSERT_TRUE(vdl.Open(owner.Callbacks()));
    }
    void TearDown() override
    {
        vdl.Close();
        SetSystemDateOrder(0);
    }

    // The description of a device on the fixture with a login id unique to the test (its scenario before the
    // first "."), the fixture's password unless another is given.
    VDL_DEVICE_INFO Describe(const zemtest::HitronService& service, const std::string& scenario,
                             const std::string& password = "")
    {
        static std::atomic<int> serial{0};
        login = scenario + "." + std::to_string(getpid()) + "-" + std::to_string(++serial);
        key = "hitron-" + login;
        VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, VDL_DEV_HITRON_PB);
        CopyVdlText(info.address, service.address.host);
        info.port = static_cast<uint16_t>(service.address.port);
        CopyVdlText(info.user, login);
        CopyVdlText(info.password, password.empty() ? service.password : password);
        return info;
    }
    // Such a device added to the front.
    void AddDevice(const zemtest::HitronService& service, const std::string& scenario, const std::string& password)
    {
        VDL_DEVICE_INFO info = Describe(service, scenario, password);
        VDL_COMMAND_DATA add = VdlCommandRecord("", VDL_CMD_GLB_ADD_DEV, reinterpret_cast<int64_t>(&info));
        ASSERT_EQ(vdl.Command(&add), 1);
    }
    // A device of the scenario, open for playback of its channel 1.
    void OpenOneChannel(const zemtest::HitronService& service, const std::string& scenario)
    {
        AddDevice(service, scenario, service.password);
        ASSERT_EQ(Exec(VDL_CMD_PB_OPEN, "unused"), VDL_RESULT_OK);
        ASSERT_EQ(Exec(VDL_CMD_PB_OPEN_VID, "disp_ch=7&dev_ch=1&stream_ch=0", reinterpret_cast<int64_t>("tile")),
                  VDL_RESULT_OK);
    }
    int32_t Exec(int32_t code, int64_t arg1 = 0, int64_t arg2 = 0, int64_t arg3 = 0)
    {
        VDL_COMMAND_DATA command = VdlCommandRecord(key, code, arg1, arg2, arg3);
        vdl.Command(&command);
        return command.result;
    }
    int32_t Exec(int32_t code, const char* text, int64_t arg2 = 0, int64_t arg3 = 0)
    {
        return Exec(code, reinterpret_cast<int64_t>(text), arg2, arg3);
    }
    // The wire-log lines of the connections of this test's login: the login's own and those that carry its key.
    std::vector<std::string> Wire(const zemtest::HitronService& service)
    {
        std::istringstream in(zemtest::ReadFile(service.wireLog));
        std::vector<std::string> lines;
        std::set<std::string> mine;
        std::string loginConnection;
        for (std::string line; std::getline(in, line);) {
            const std::string connection = line.substr(0, line.find(' '));
            if (line.find(" login id=" + login + " ") != std::string::npos) {
                loginConnection = connection;
                mine.insert(connection);
            } else if (!loginConnection.empty() && line.find(" key=KEY-" + loginConnection) != std::string::npos &&
                       line.size() == line.find(" key=KEY-" + loginConnection) + 9 + loginConnection.size()) {
                mine.insert(connection);
            }
            if (mine.count(connection) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    static size_t Count(const std::vector<std::string>& lines, const std::string& part)
    {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    zemtest::ScopedEnv zone{"TZ", std::string("Asia/Seoul")};  // the fixture's recorder runs 9 h ahead of UTC too
    CVDL vdl;
    makerstest::CKeepingOwner owner;
    std::string login;
    std::string key;
};

TEST_F(HitronDeviceTest, PlaybackDeliversTheRecordedFramesWithSequenceAndLocalTime)
{
    ZEM_REQUIRE_HITRON(service);
    const std::vector<bool> keys = HtKeyFlags(service.media);
    ASSERT_GE(keys.size(), 6u);
    AddDevice(service, "play", service.password);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN, "unused"), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN_VID, "disp_ch=16777218&dev_ch=1&stream_ch=3", reinterpret_cast<int64_t>("tile-a")),
              VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_OPEN_VID, "disp_ch=5&dev_ch=1&stream_ch=0", reinterpret_cast<int64_t>("again")),
              VDL_RESULT_FAILED);
    EXPECT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240315", 1, 1), VDL_RESULT_NOT_SUPPORTED);
    // Direction 1 (forward) goes out as 0; speed 9 as index 7 (8×).
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240315&start_time=100000&refresh=1", 1, 9), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitCount(keys.size()));

    const std::vector<makerstest::KeptRecord> records = owner.Kind(VDL_KIND_VIDEO);
    ASSERT_EQ(records.size(), keys.size());
    int sinceKey = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const VDL_STREAM_DATA& r = records[i].head;
        sinceKey = keys[i] ? 0 : sinceKey + 1;
        EXPECT_EQ(r.video.sequence, sinceKey);
        EXPECT_EQ(r.video.frameType, keys[i] ? 1 : 2);
        EXPECT_EQ(r.video.codec, VDL_CODEC_H264);
        EXPECT_EQ(r.video.width, 64);
        EXPECT_EQ(r.streamId, 1u);
        EXPECT_EQ(r.channel, 2u);
        EXPECT_EQ(r.streamIndex, 3u);
        EXPECT_STREQ(r.name, "tile-a");
        EXPECT_EQ(r.time.wYear, 2024);
        EXPECT_EQ(r.time.wMonth, 3);
        EXPECT_EQ(r.time.wDay, 15);
        EXPECT_EQ(r.time.wHour, 10);
        EXPECT_EQ(r.time.wMinute, 0);
        EXPECT_EQ(r.time.wSecond, i / 25);
        EXPECT_EQ(r.time.wMilliseconds, i % 25 * 40);
        ASSERT_GE(records[i].data.size(), 5u);
        EXPECT_EQ(std::string(records[i].data.begin(), records[i].data.begin() + 4), std::string("\0\0\0\1", 4));
    }
    EXPECT_EQ(records[0].thread.rfind("CHitronNVRPBThr", 0), 0u) << records[0].thread;

    const std::vector<std::string> wire = Wire(service);
    // 2024-03-15 10:00:00 recorder time; one channel entry flagged for start, the header announcing it.
    EXPECT_EQ(Count(wire, "request kind=00003000 header=40 code=0000 time=1710496800 dir=0 speed=8/1 channels=00200001"),
              1u)
        << ::testing::PrintToString(wire);
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

TEST_F(HitronDeviceTest, AnOwnerThatKeepsTheRecordsGetsThemToFreeItself)
{
    // The playback receiver answers 1 and keeps the record: the thread must not free it as well.
    ZEM_REQUIRE_HITRON(service);
    const std::vector<bool> keys = HtKeyFlags(service.media);
    const VDL_DEVICE_INFO info = Describe(service, "keep");
    vdltest::CRecordKeeper keeper;
    {
        CHitronNVRPB device(nullptr, info, keeper.Callbacks());
        ASSERT_EQ(device.SendCommand(device.GetKey(), VDL_CMD_PB_OPEN), VDL_RESULT_OK);
        ASSERT_EQ(device.SendCommand(device.GetKey(), VDL_CMD_PB_OPEN_VID,
                                     reinterpret_cast<int64_t>("disp_ch=3&dev_ch=0"), reinterpret_cast<int64_t>("k")),
                  VDL_RESULT_OK);
        ASSERT_EQ(device.SendCommand(device.GetKey(), VDL_CMD_PB_PLAY,
                                     reinterpret_cast<int64_t>("start_date=20240315&start_time=100000"), 1, 1),
                  VDL_RESULT_OK);
        ASSERT_TRUE(keeper.WaitKind(VDL_KIND_VIDEO, keys.size()));
        EXPECT_EQ(device.SendCommand(device.GetKey(), VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
    }
    const std::vector<const CStreamData*> kept = keeper.Kind(VDL_KIND_VIDEO);
    ASSERT_EQ(kept.size(), keys.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[i]->video.frameType, keys[i] ? 1 : 2);
        EXPECT_STREQ(kept[i]->name, "k");
        ASSERT_GE(kept[i]->video.size, 5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept[i]->video.data), 4), std::string("\0\0\0\1", 4));
    }
}

TEST_F(HitronDeviceTest, CalendarOfAnHourEqualsTheGoldenAnswer)
{
    ZEM_REQUIRE_HITRON(service);
    AddDevice(service, "calendar", service.password);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    for (int channel = 0; channel < 4; ++channel) {
        const std::string text = "disp_ch=" + std::to_string(channel) + "&dev_ch=" + std::to_string(channel);
        ASSERT_EQ(Exec(VDL_CMD_PB_OPEN_VID, text.c_str()), VDL_RESULT_OK);
    }
    std::string xml = "untouched";
    EXPECT_EQ(Exec(VDL_CMD_PB_CALENDAR_HOUR, "year=2024&month=3&day=15", reinterpret_cast<int64_t>(&xml)),
              VDL_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(xml, "untouched");
    ASSERT_EQ(Exec(VDL_CMD_PB_CALENDAR_HOUR, "year=2024&month=3&day=15&hour=10", reinterpret_cast<int64_t>(&xml)),
              VDL_RESULT_OK);
    EXPECT_EQ(xml, zemtest::ReadFile(std::string(ZEM_DEVICE_GOLDEN) + "/hitron_calendar_2024031510.xml"));

    // Three fresh connections, recorder times: the month, the day by half hours, the hour by minutes.
    const std::vector<std::string> wire = Wire(service);
    EXPECT_EQ(Count(wire, "timeline header=36 first=1709251200 last=1711929599 slot=86400"), 1u);
    EXPECT_EQ(Count(wire, "timeline header=36 first=1710460800 last=1710547199 slot=1800"), 1u);
    EXPECT_EQ(Count(wire, "timeline header=36 first=1710496800 last=1710500399 slot=60"), 1u);

    // Around the newest recording: disk 1 ends 2024-03-20 08:59:59, so the hour searched is 08.
    ASSERT_EQ(Exec(VDL_CMD_PB_CALENDAR_RECENT, reinterpret_cast<int64_t>(&xml)), VDL_RESULT_OK);
    EXPECT_NE(xml.find("<Date>2024-03-20</Date>\r\n\t\t<Time>08:58:59</Time>"), std::string::npos) << xml.substr(0, 120);
    EXPECT_NE(xml.find("<Channel>3</Channel>\r\n\t\t\t\t<Data>" + std::string("1,1,1,1,1,1,1,1,1,1")), std::string::npos);
}

TEST_F(HitronDeviceTest, KeepAliveAfterTenSecondsOnTheDeviceClock)
{
    ZEM_REQUIRE_HITRON(service);
    const VDL_DEVICE_INFO info = Describe(service, "alive");
    CHitronNVRPB device(nullptr, info, owner.Callbacks());
    auto clock = std::make_shared<vdltest::CTestClock>(1'700'000'000'000);
    device.SetClock(clock);
    device.SetIdleWaitMs(kHtIdleWaitMs);
    ASSERT_EQ(device.SendCommand(device.GetKey(), VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    EXPECT_EQ(Count(Wire(service), "request kind=00004100"), 1u);
    clock->Advance(9'000);
    std::this_thread::sleep_for(kHtIdlePasses);
    EXPECT_EQ(Count(Wire(service), "request kind=00000004"), 0u);
    clock->Advance(1'000);
    EXPECT_TRUE(vdltest::WaitFor([&] { return Count(Wire(service), "request kind=00000004") == 1; }, 10000));
    clock->Advance(50'000);  // 60 s after the first disk query
    EXPECT_TRUE(vdltest::WaitFor([&] { return Count(Wire(service), "request kind=00004100") == 2; }, 10000));
    EXPECT_EQ(device.SendCommand(device.GetKey(), VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

TEST_F(HitronDeviceTest, FailuresOfLoginAndKeepAlive)
{
    ZEM_REQUIRE_HITRON(service);
    // A refused login leaves the device open without control connection.
    AddDevice(service, "refused", service.password + "-wrong");
    EXPECT_EQ(Exec(VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    SystemTime instant;
    instant.wYear = 2024;
    instant.wMonth = 3;
    instant.wDay = 15;
    instant.wHour = 10;
    EXPECT_EQ(Exec(VDL_CMD_PB_SHOW_INSTANT, reinterpret_cast<int64_t>(&instant)), VDL_RESULT_NO_CONNECTION);
    std::string xml;
    EXPECT_EQ(Exec(VDL_CMD_PB_CALENDAR_HOUR, "year=2024&month=3&day=15&hour=10", reinterpret_cast<int64_t>(&xml)),
              VDL_RESULT_NO_CONNECTION);
    EXPECT_EQ(Exec(VDL_CMD_PB_PAUSE), VDL_RESULT_FAILED);

    // A device-information answer longer than the client's buffer: read and dropped, the login fails.
    AddDevice(service, "longinfo", service.password);
    EXPECT_EQ(Exec(VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_SHOW_INSTANT, reinterpret_cast<int64_t>(&instant)), VDL_RESULT_NO_CONNECTION);

    // A preview: the first key frame of each open channel at the instant, on a fresh connection.
    AddDevice(service, "preview", service.password);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN_VID, "disp_ch=7&dev_ch=0", reinterpret_cast<int64_t>("p")), VDL_RESULT_OK);
    owner.Clear();
    ASSERT_EQ(Exec(VDL_CMD_PB_SHOW_INSTANT, reinterpret_cast<int64_t>(&instant)), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitCount(1));
    const makerstest::KeptRecord first = owner.Kind(VDL_KIND_VIDEO).at(0);
    EXPECT_EQ(first.head.video.frameType, 1);
    EXPECT_EQ(first.head.time.wHour, 10);
    EXPECT_EQ(Count(Wire(service), "request kind=00003000 header=36 code=0200 time=1710496800"), 1u);
}

// A payload that does not come within the read time-out ends the connection: its bytes are never read as
// the next packet, so no frame made of bytes from inside another one is delivered. The next start works.
TEST_F(HitronDeviceTest, APayloadThatComesLateEndsTheConnection)
{
    ZEM_REQUIRE_HITRON(service);
    const std::vector<bool> keys = HtKeyFlags(service.media);
    ASSERT_NO_FATAL_FAILURE(OpenOneChannel(service, "slowpayload"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240315&start_time=100000&refresh=1", 1, 1), VDL_RESULT_OK);
    // The late payload and a moment for a reader that lost step to deliver what it holds.
    for (int i = 0; i < 300 && Count(Wire(service), "slowpayload payload sent") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(owner.Kind(VDL_KIND_VIDEO).empty()) << "a frame was taken from inside another one";
    // The connection was ended by the client when the payload did not come in time (3 s, and a second).
    const std::vector<std::string> wire = Wire(service);
    EXPECT_GE(Count(wire, " closed"), 1u) << ::testing::PrintToString(wire);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));

    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240315&start_time=100000&refresh=1", 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitCount(keys.size()));
    for (const makerstest::KeptRecord& record : owner.Kind(VDL_KIND_VIDEO)) {
        EXPECT_EQ(record.head.time.wDay, 15);
    }
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

// A status packet of millions of channel entries is refused in one log line and the frames after it play.
TEST_F(HitronDeviceTest, AStatusOfMillionsOfEntriesIsOneLogLine)
{
    ZEM_REQUIRE_HITRON(service);
    const std::vector<bool> keys = HtKeyFlags(service.media);
    ASSERT_NO_FATAL_FAILURE(OpenOneChannel(service, "hugestatus"));
    const std::string logPath = GetDefaultLogger() != nullptr ? GetDefaultLogger()->GetFilePath() : std::string();
    const int64_t logBefore = logPath.empty() ? 0 : GetFileLength(logPath);
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240315&start_time=100000&refresh=1", 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitCount(keys.size()));
    EXPECT_EQ(Count(Wire(service), "status entries=2621435"), 1u);
    if (!logPath.empty()) {
        EXPECT_LT(GetFileLength(logPath) - logBefore, 64 * 1024);
        const std::string log = zemtest::ReadLog(logPath);
        EXPECT_NE(log.find("Status packet of 10485760 bytes refused"), std::string::npos);
    }
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

// A keep-alive the recorder answers by closing the connection closes the control connection: the commands that
// need it answer 7 from then on, and nothing logs in again.
TEST_F(HitronDeviceTest, AFailedKeepAliveClosesTheControlConnection)
{
    ZEM_REQUIRE_HITRON(service);
    const VDL_DEVICE_INFO info = Describe(service, "nokeepalive");
    CHitronNVRPB device(nullptr, info, owner.Callbacks());
    auto clock = std::make_shared<vdltest::CTestClock>(1'700'000'000'000);
    device.SetClock(clock);
    device.SetIdleWaitMs(kHtIdleWaitMs);
    const auto exec = [&device](int32_t code, int64_t arg1 = 0, int64_t arg2 = 0) {
        return device.SendCommand(device.GetKey(), code, arg1, arg2);
    };
    ASSERT_EQ(exec(VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    std::string xml;
    const auto hour = reinterpret_cast<int64_t>("year=2024&month=3&day=15&hour=10");
    ASSERT_EQ(exec(VDL_CMD_PB_OPEN_VID, reinterpret_cast<int64_t>("disp_ch=1&dev_ch=0")), VDL_RESULT_OK);
    ASSERT_EQ(exec(VDL_CMD_PB_CALENDAR_HOUR, hour, reinterpret_cast<int64_t>(&xml)), VDL_RESULT_OK);
    clock->Advance(10'000);
    ASSERT_TRUE(vdltest::WaitFor([&] { return Count(Wire(service), "request kind=00000004") == 1; }, 10000));
    EXPECT_TRUE(vdltest::WaitFor(
        [&] { return exec(VDL_CMD_PB_CALENDAR_HOUR, hour, reinterpret_cast<int64_t>(&xml)) == VDL_RESULT_NO_CONNECTION; },
        10000));
    SystemTime instant;
    instant.wYear = 2024;
    instant.wMonth = 3;
    instant.wDay = 15;
    instant.wHour = 10;
    EXPECT_EQ(exec(VDL_CMD_PB_SHOW_INSTANT, reinterpret_cast<int64_t>(&instant)), VDL_RESULT_NO_CONNECTION);
    clock->Advance(10'000);
    std::this_thread::sleep_for(kHtIdlePasses);  // no second keep-alive, no login
    const std::vector<std::string> wire = Wire(service);
    EXPECT_EQ(Count(wire, "request kind=00000004"), 1u);
    EXPECT_EQ(Count(wire, " login id=" + login + " "), 1u);
    EXPECT_EQ(exec(VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

// Step, speed and pause go out as their playback controls; a closed channel is left out of the next playback.
TEST_F(HitronDeviceTest, StepSpeedPauseAndClosedChannels)
{
    ZEM_REQUIRE_HITRON(service);
    const std::vector<bool> keys = HtKeyFlags(service.media);
    AddDevice(service, "controls", service.password);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN_VID, "disp_ch=1&dev_ch=0", reinterpret_cast<int64_t>("a")), VDL_RESULT_OK);
    ASSERT_EQ(Exec(VDL_CMD_PB_OPEN_VID, "disp_ch=2&dev_ch=2", reinterpret_cast<int64_t>("b")), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE_VID, 2), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE_VID, 2), VDL_RESULT_FAILED) << "no longer open";
    ASSERT_EQ(Exec(VDL_CMD_PB_PLAY, "start_date=20240315&start_time=100000", 1, 1), VDL_RESULT_OK);
    ASSERT_TRUE(owner.WaitCount(keys.size()));
    EXPECT_EQ(Exec(VDL_CMD_PB_PAUSE), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_STEP, 5), VDL_RESULT_OK);
    EXPECT_EQ(Exec(VDL_CMD_PB_SPEED, 3), VDL_RESULT_OK);
    ASSERT_TRUE(vdltest::WaitFor([&] { return Count(Wire(service), "code=0010") == 1; }, 10000));
    for (const auto& record : owner.Kind(VDL_KIND_VIDEO)) {
        EXPECT_STREQ(record.head.name, "a");
    }
    const std::vector<std::string> wire = Wire(service);
    EXPECT_EQ(Count(wire, "code=0000 time=1710496800 dir=0 speed=1/1 channels=00200000"), 1u)
        << ::testing::PrintToString(wire);
    EXPECT_EQ(Count(wire, "00200002"), 0u) << "the closed channel";
    EXPECT_EQ(Count(wire, "code=0001 time=0 dir=0 speed=0/0 channels=-"), 1u);
    EXPECT_EQ(Count(wire, "code=0100 time=0 dir=1 speed=0/0 channels=-"), 1u);
    EXPECT_EQ(Count(wire, "code=0010 time=0 dir=0 speed=3/1 channels=-"), 1u);
    EXPECT_EQ(Exec(VDL_CMD_PB_CLOSE), VDL_RESULT_OK);
}

}  // namespace
