#include "device/VdlData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
