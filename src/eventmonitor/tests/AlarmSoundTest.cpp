// The alarm sound: one player thread, the file read once and again only when it changed, failures logged once,
// and the user-interface thread never waiting for the file, whatever stands in its place.

#include "eventmonitor/clientarea/AlarmSound.h"

#include "EventTestSupport.h"
#include "core/DateTime.h"
#include "core/PathEnvironments.h"
#include "eventmonitor/clientarea/EventMonitorClientArea.h"
#include "local/GlobalLocalInfo.h"
#include "ui/windows/WMManager.h"

#include "Heartbeat.h"
#include "QelTestSupport.h"
#include "QtTestEnvironment.h"
#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A PCM wave file: 16-bit mono, 8000 Hz, the seconds of silence.
void WriteWave(const std::string& path, double seconds)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(seconds * 8000) * 2;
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

// Counts the openings of one file of a folder (whoever opens it, and whatever file stands under the name).
class OpenWatch {
public:
    OpenWatch(const std::string& folder, std::string name) : m_name(std::move(name))
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN), 0);
    }
    ~OpenWatch() { ::close(m_fd); }
    // The openings since the last call. Openings not read yet are merged into one by the kernel: read between
    // the openings that are to be told apart.
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += event->len > 0 && m_name == event->name ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
    std::string m_name;
};

// The threads of this process.
std::set<std::string> Threads()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

// The installation's folders under a temporary folder with the alarm sound switched on, on the ALSA null device.
class AlarmInstallation {
public:
    AlarmInstallation() : m_device("ZEM_AUDIO_PLAYBACK_DEVICE", std::string("null"))
    {
        StopAlarmSound();
        CPathEnvironments::GetInstance().Init(m_dir.Path() + "/zem");
        std::filesystem::create_directories(CPathEnvironments::GetInstance().GetAudioFolder());
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.EnableAudioAlarm = true; });
    }
    ~AlarmInstallation()
    {
        StopAlarmSound();
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.EnableAudioAlarm = false; });
        CPathEnvironments::GetInstance().Init("");
    }
    std::string Folder() const { return CPathEnvironments::GetInstance().GetAudioFolder(); }
    std::string SoundPath() const { return CPathEnvironments::GetInstance().GetAlarmSoundPath(); }

private:
    zemtest::ScopedEnv m_device;
    zemtest::TempDir m_dir;
};

// Every alarm of a site with a missing or broken sound file must not add a log line: a failure is logged once
// for each version of the file.
TEST(AlarmSoundTest, AMissingOrBrokenSoundFileIsLoggedOnceUntilItChanges)
{
    AlarmInstallation installation;
    const std::string path = installation.SoundPath();
    auto playTwice = [&] {
        PlayAlarmFile(path);
        PlayAlarmFile(path);
        ASSERT_TRUE(WaitAlarmSoundTaken(5s));
    };
    playTwice();
    playTwice();
    EXPECT_EQ(qeltest::LogLinesWith(path).size(), 1u);

    WriteWave(path, 0.1);
    playTwice();
    EXPECT_EQ(qeltest::LogLinesWith(path).size(), 1u) << "a wave file plays";

    std::filesystem::remove(path);
    playTwice();
    playTwice();
    EXPECT_EQ(qeltest::LogLinesWith(path).size(), 2u);

    std::ofstream(path) << "no wave at all";
    playTwice();
    const auto lines = qeltest::LogLinesWith(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines.back().find("Not a PCM wave file"), std::string::npos) << lines.back();
}

// A flood of alarms reads the file once and plays on one thread; the file put in the sound's place (as the
// settings page does) or rewritten is read again at the next alarm.
TEST(AlarmSoundTest, TheSoundIsReadOnceAndPlayedOnOneThread)
{
    AlarmInstallation installation;
    const std::string path = installation.SoundPath();
    WriteWave(path, 0.5);
    OpenWatch opens(installation.Folder(), "alarm.wav");
    const std::set<std::string> before = Threads();
    std::set<std::string> started;
    int read = 0;
    for (int alarm = 0; alarm < 8; ++alarm) {
        PlayAlarmFile(path);
        for (const std::string& id : Threads()) {
            if (before.count(id) == 0) {
                started.insert(id);
            }
        }
        ASSERT_TRUE(WaitAlarmSoundTaken(5s));
        read += opens.Take();
    }
    EXPECT_EQ(read, 1) << "read once for eight alarms";
    EXPECT_LE(started.size(), 1u) << "one player thread";

    const std::string other = installation.Folder() + "/chosen.wav";
    WriteWave(other, 0.2);
    std::filesystem::rename(other, path);
    PlayAlarmFile(path);
    PlayAlarmFile(path);
    ASSERT_TRUE(WaitAlarmSoundTaken(5s));
    EXPECT_EQ(opens.Take(), 1) << "the new file is read once";

    std::this_thread::sleep_for(20ms);  // a later modification time than the file's own
    WriteWave(path, 0.3);
    opens.Take();
    PlayAlarmFile(path);
    ASSERT_TRUE(WaitAlarmSoundTaken(5s));
    EXPECT_EQ(opens.Take(), 1) << "the rewritten file is read again";
}

// A FIFO in the sound file's place: alarms arriving through the hub never hold the user-interface thread (which
// would wait for a writer that never comes), and the file is refused with a clear log line.
TEST(AlarmSoundTest, AFifoInPlaceOfTheSoundFileNeverHoldsTheUserInterface)
{
    AlarmInstallation installation;
    const std::string path = installation.SoundPath();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A reader caught in the FIFO's opening is let go after a second, so that a failing run ends.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(20ms);
            if (std::chrono::steady_clock::now() - start > 1s) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    });
    {
        eventtest::TestInstallation site(2, {{11, 1, 1, true, 7}, {12, 2, 1, true, 7}}, 0, zemtest::FreeTcpPort());
        QWidget parent;
        parent.resize(800, 600);
        CEventMonitorClientArea area(&site.Store(), std::make_shared<CLocalEventClock>());
        ASSERT_TRUE(area.Create(&parent));
        area.setGeometry(parent.rect());
        area.Engine().SetEventNames({{7, "Intrusion"}}, true);
        parent.show();
        uitest::Flush();
        uitest::CHeartbeat heartbeat;
        const SystemTime now = GetLocalSystemTime();
        for (int device = 1; device <= 2; ++device) {
            const VAREventMessage message = site.Message(device, now, 10 + device, 7);
            CWMManagerEx::GetInstance()->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
        }
        EXPECT_TRUE(uitest::WaitFor([&] { return area.Engine().GetChannelEvents().size() == 2; }));
        EXPECT_TRUE(uitest::WaitFor([&] { return !qeltest::LogLinesWith(path).empty(); }));
        uitest::Flush();
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    done = true;
    rescue.join();
    const auto lines = qeltest::LogLinesWith(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused (not a regular file)"), std::string::npos) << lines[0];
}

}  // namespace
