#include "core/PathEnvironments.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

TEST(PathEnvironments, DefaultsToTheRunningProgram)
{
    char buffer[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", buffer, sizeof buffer - 1), 0);
    auto& paths = CPathEnvironments::GetInstance();
    paths.Init("");
    EXPECT_EQ(paths.GetProgramPath(), buffer);
    EXPECT_EQ(paths.GetProgramName(), "core_tests");
}

TEST(PathEnvironments, FoldersUnderTheProgramFolder)
{
    auto& paths = CPathEnvironments::GetInstance();
    paths.Init("/opt/zem/zem.bin");
    EXPECT_EQ(paths.GetBaseFolder(), "/opt/zem/");
    EXPECT_EQ(paths.GetProgramPath(), "/opt/zem/zem.bin");
    EXPECT_EQ(paths.GetProgramName(), "zem");
    EXPECT_EQ(paths.GetSettingFolder(), "/opt/zem/Setting");
    EXPECT_EQ(paths.GetAudioFolder(), "/opt/zem/Audio");
    EXPECT_EQ(paths.GetLanguageFolder(), "/opt/zem/Language");
    EXPECT_EQ(paths.GetLogFolder(), "/opt/zem/Log");
    EXPECT_EQ(paths.GetCapturedImageFolder(), "/opt/zem/CapturedImage");
    EXPECT_EQ(paths.GetSaveEventDataFolder(), "/opt/zem/SaveEventData");
    EXPECT_EQ(paths.GetDumpFolder(), "/opt/zem/Dump");
    EXPECT_EQ(paths.GetAlarmSoundPath(), "/opt/zem/Audio/alarm.wav");
    EXPECT_EQ(paths.GetWatchdogPath(), "/opt/zem/watchdog");
    EXPECT_EQ(paths.GetScreenOsdPath(), "/opt/zem/Setting/screen_osd.xml");
    EXPECT_EQ(paths.GetScreenVideoPath(), "/opt/zem/Setting/screen_video.xml");
}

TEST(PathEnvironments, UserFolderStaysBelowSetting)
{
    auto& paths = CPathEnvironments::GetInstance();
    paths.Init("/opt/zem/zem");
    EXPECT_EQ(paths.GetUserName(), "");
    EXPECT_EQ(paths.GetPath(), "/opt/zem/Setting");
    struct Case {
        const char* user;
        const char* folder;
    } cases[] = {{"operator", "/opt/zem/Setting/operator"},
                 {"../../etc", "/opt/zem/Setting/....etc"},
                 {"..", "/opt/zem/Setting"},
                 {"a\\b:c", "/opt/zem/Setting/abc"}};
    for (const auto& c : cases) {
        paths.SetUserName(c.user);
        EXPECT_EQ(paths.GetUserName(), c.user);
        EXPECT_EQ(paths.GetPath(), c.folder) << c.user;
    }
    paths.SetUserName("");
}
