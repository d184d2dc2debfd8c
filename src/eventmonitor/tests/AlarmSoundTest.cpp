#include "eventmonitor/clientarea/AlarmSound.h"

#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string AlarmSoundTestPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("zem-alarm-") + name + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".wav"))
        .string();
}

}  // namespace

// Every alarm of a site with a missing sound file must not add a log line: the first failure is logged, the
// alarm goes on silently, and the same failure logs again only after the file was read once.
TEST(AlarmSoundTest, AMissingOrBrokenSoundFileIsLoggedOnceUntilItWorksAgain)
{
    const std::string path = AlarmSoundTestPath("missing");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(PlayAlarmFile(path));
    }
    EXPECT_EQ(qeltest::LogLinesWith(path).size(), 1u);

    {  // A minimal PCM wave file: 16-bit mono, 8000 Hz, 0.1 s of silence.
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t data = 1600;
        out.write("RIFF", 4);
        u32(36 + data);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(data);
        out.write(std::string(data, '\0').data(), data);
    }
    EXPECT_TRUE(PlayAlarmFile(path));
    StopAlarmSound();

    std::filesystem::remove(path);
    EXPECT_FALSE(PlayAlarmFile(path));
    EXPECT_FALSE(PlayAlarmFile(path));
    EXPECT_EQ(qeltest::LogLinesWith(path).size(), 2u);
}
