#include "device/VdlData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

TEST(VdlData, KeysAreCutTo511Characters)
{
    const std::string longKey(600, 'k');
    VDL_COMMAND_DATA command;
    CopyVdlText(command.key, longKey);
    EXPECT_EQ(std::strlen(command.key), 511u);
    auto queued = MakeVdlCommand(longKey, VDL_CMD_LIVE_OPEN_VID, 1, 2, 3, 4);
    EXPECT_EQ(std::string(queued->key), std::string(command.key));
    EXPECT_EQ(queued->code, VDL_CMD_LIVE_OPEN_VID);
    EXPECT_EQ(queued->arg4, 4);
    EXPECT_EQ(queued->result, 0);
    CNotifyData notify(longKey + "other");
    EXPECT_EQ(std::string(notify.key), std::string(command.key));
    EXPECT_EQ(notify.code, VDL_NOTIFY_WAVE_END);
}

TEST(VdlData, VideoCodecNames)
{
    const struct {
        uint32_t id;
        const char* name;
    } cases[] = {{33, "MJPEG"}, {50, "MJPEG"}, {65, "MJPEG"}, {34, "MPEG1"}, {35, "MPEG2"}, {36, "MPEG4"},
                 {49, "MPEG4"}, {66, "MPEG4"}, {37, "H264"},  {48, "H264"},  {67, "H264"},  {68, "H265"},
                 {0, "Unknown"}, {69, "Unknown"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(GetVideoCodecName(c.id), c.name) << c.id;
    }
}

TEST(VdlData, StreamRecordsOwnTheirBuffers)
{
    auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    EXPECT_EQ(record->kind, VDL_KIND_VIDEO);
    EXPECT_EQ(record->video.data, nullptr);
    EXPECT_EQ(record->video.extPresent, 0);
    record->video.data = record->AllocBuffer(1000);
    std::memset(record->video.data, 1, 1000);
    record->AttachStatistics(FPS_STATISTICS{120, 26, 25});
    EXPECT_EQ(record->video.extPresent, 1);
    EXPECT_EQ(record->video.extLength, 12u);
    EXPECT_EQ(record->video.ext->averageRate, 25u);
    // Freed the way queues and delivery threads free them (checked by the sanitizer builds).
    CStreamData::FreeQueued(record.release(), nullptr);
    CStreamData::Free(nullptr);
}

TEST(VdlData, PooledBuffersComeBackWhenTheirRecordGoes)
{
    auto pool = std::make_shared<CBufferPool>(2);
    const size_t picture = size_t(3) << 20;  // a 1080p picture: huge-page sized
    uint8_t* first = nullptr;
    {
        auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
        first = record->AllocBuffer(picture, *pool);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0x5a, picture);
        EXPECT_EQ(pool->IdleCount(), 0u);
    }
    EXPECT_EQ(pool->IdleCount(), 1u);
    // The next record of that size reuses it.
    auto again = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    EXPECT_EQ(again->AllocBuffer(picture, *pool), first);
    EXPECT_EQ(pool->IdleCount(), 0u);

    // At most `keep` idle buffers stay; another size drops them.
    std::vector<std::unique_ptr<CStreamData>> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(std::make_unique<CStreamData>(VDL_KIND_VIDEO));
        ASSERT_NE(records.back()->AllocBuffer(picture, *pool), nullptr);
    }
    records.clear();
    EXPECT_EQ(pool->IdleCount(), 2u);
    auto small = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    ASSERT_NE(small->AllocBuffer(1000, *pool), nullptr);
    EXPECT_EQ(pool->IdleCount(), 0u);
    again.reset();  // the old size: freed, not kept
    EXPECT_EQ(pool->IdleCount(), 0u);

    // A record may outlive its pool.
    pool.reset();
    small.reset();
}
