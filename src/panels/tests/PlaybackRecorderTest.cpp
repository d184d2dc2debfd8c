// The playback panel with the engine's player against the recorder fixture on loopback: pictures arrive and
// move, pause holds them, reverse and speed change the frame times' course, a drag across the bar reaches the
// new position while the user-interface thread keeps beating, and snapshots save the picture shown.

#include "FileDialogAnswer.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "panels/tests/RecorderPlaybackPanel.h"
#include "recorder/tests/RecorderFixtureTime.h"

#include "core/DateTime.h"
#include "data/DataStore.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "local/GlobalLocalInfo.h"
#include "panels/PBBottom.h"
#include "panels/PBVideoPanel.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

extern char** environ;

namespace recordertest {

// The recorder fixture of tools/, ended with the test.
class CRecorder {
public:
    bool Start(const std::string& password)
    {
        m_port = zemtest::FreeTcpPort();
        std::vector<std::string> args = {"/usr/bin/python3", ZEM_RECORDER_FIXTURE, "--port", std::to_string(m_port),
                                         "--password", password, "--log", "/dev/null"};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (m_port == 0 || posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return false;
        }
        return zemtest::WaitForTcpPort(m_port, 15000);
    }
    int Port() const { return m_port; }
    // The recorder answers nothing for a while (a server stalled on its disks): stopped now, going on after the
    // time, on a thread of its own.
    void Stall(std::chrono::milliseconds time)
    {
        if (m_resume.joinable()) {
            m_resume.join();
        }
        kill(m_pid, SIGSTOP);
        m_resume = std::thread([pid = m_pid, time] {
            std::this_thread::sleep_for(time);
            kill(pid, SIGCONT);
        });
    }
    ~CRecorder()
    {
        if (m_resume.joinable()) {
            m_resume.join();
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = 0;
    int m_port = 0;
    std::thread m_resume;
};

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Recorder 1 on the fixture's port, logged in to with the password, recording camera 10 (analytics device 100).
void SeedRecorder(CDataStore& store, int port, const std::string& password)
{
    RegisterTableEntities();
    CTBLXUN xun;
    xun.SetNo(1);
    xun.SetNameColumn("recorder");
    xun.SetAddr("127.0.0.1");
    xun.SetWebPort(port);
    xun.SetStreamingType("HTTP");
    xun.SetLoginID("panel");
    xun.SetLoginPassword(password);
    ASSERT_TRUE(store.AddEntity(xun));
    CTBLCamera camera;
    camera.SetNo(10);
    camera.SetNameColumn("Dock");
    camera.SetXunNo(1);
    camera.SetXunChannel(1);
    ASSERT_TRUE(store.AddEntity(camera));
    CTBLQelDevice device;
    device.SetQelDeviceID(100);
    device.SetDeviceID(10);
    ASSERT_TRUE(store.AddEntity(device));
}

int64_t SecondsInto(CPBVideoPanel& panel)
{
    return SystemTimeDiffMs(panel.Bottom().GetCurrentTime(), RecorderFixtureTime(0)) / 1000;
}

TEST(PlaybackRecorderTest, PlaysStepsPausesReversesAndSeeksAgainstTheRecorder)
{
    const std::string password = "panel-" + std::to_string(getpid());
    CRecorder recorder;
    ASSERT_TRUE(recorder.Start(password));
    CDataStore store;
    ASSERT_NO_FATAL_FAILURE(SeedRecorder(store, recorder.Port(), password));

    RecorderPlaybackPanel playback(&store);
    ASSERT_TRUE(playback.Open());
    CPBVideoPanel& panel = playback.panel;

    // Pictures arrive from the event time on and move forwards.
    ASSERT_TRUE(WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > 5; }));
    const int64_t first = SecondsInto(panel);
    EXPECT_GE(first, 59);
    ASSERT_TRUE(WaitFor([&] { return SecondsInto(panel) >= first + 2; }));
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        const QImage image = panel.grab().toImage();
        image.save(dir + QString("/playback_recorder_dpr%1.png").arg(image.devicePixelRatio()));
    }

    // Paused, the picture holds.
    panel.Pause(false);
    QTest::qWait(500);
    const uint64_t held = panel.Area()->GetDrawnFrames(0);
    const int64_t heldAt = SecondsInto(panel);
    QTest::qWait(800);
    EXPECT_LE(panel.Area()->GetDrawnFrames(0), held + 1);
    EXPECT_EQ(SecondsInto(panel), heldAt);

    // Snapshots of the held picture: into the capture folder, under the day and the event's name, and into a file
    // the operator chooses.
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath = shots.path().toStdString();
        v.AppSettings.VideoCaptureEventFolderCreation = true;
    });
    ASSERT_TRUE(panel.Snapshot(false));
    const QDir eventFolder(shots.path() + "/20240131/" + QString::fromStdString(panel.GetDeviceName()));
    const QStringList saved = eventFolder.entryList({"*.jpeg"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << eventFolder.path().toStdString();
    EXPECT_FALSE(QImage(eventFolder.filePath(saved[0])).isNull());
    uitest::CFileDialogAnswer answer;
    answer.Queue(shots.path() + "/chosen", 2);  // the third format, PNG
    EXPECT_TRUE(panel.Snapshot(true));
    EXPECT_EQ(answer.Count(), 1);
    const QImage picture(shots.path() + "/chosen.png");
    ASSERT_FALSE(picture.isNull());
    std::set<QRgb> colours;
    for (int x = 0; x < picture.width(); x += std::max(1, picture.width() / 16)) {
        colours.insert(picture.pixel(x, picture.height() / 2));
    }
    EXPECT_GT(colours.size(), 2u) << "a blank picture";
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath.clear();
        v.AppSettings.VideoCaptureEventFolderCreation = false;
    });

    // A step forward shows the next picture.
    panel.Step(1);
    EXPECT_TRUE(WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > held; }, 5000));

    // Backwards. The recorder answers whole seconds going back, each second's frames in their own order, and
    // the player paces a backward frame at 305 - 30 x speed ms: at x2 a recorded second takes some 6 s. The
    // shown frame times fall from where the reverse began and never climb.
    const int64_t reverseFrom = SecondsInto(panel);
    panel.SetDirection(false);
    panel.Play();
    EXPECT_EQ(panel.GetDirection(), -1);
    std::vector<int64_t> reverseSeconds;  // each change of the shown second
    const auto fallsTo = [&](int64_t second) {
        return WaitFor(
            [&] {
                const int64_t now = SecondsInto(panel);
                if (reverseSeconds.empty() || reverseSeconds.back() != now) {
                    reverseSeconds.push_back(now);
                }
                return now <= second;
            },
            25000);
    };
    const auto course = [&] {
        std::string text;
        for (const int64_t second : reverseSeconds) {
            text += std::to_string(second) + " ";
        }
        return text;
    };
    EXPECT_TRUE(fallsTo(reverseFrom - 1)) << "from " << reverseFrom << " still at " << SecondsInto(panel);
    EXPECT_LE(*std::max_element(reverseSeconds.begin(), reverseSeconds.end()), reverseFrom + 1);
    EXPECT_TRUE(std::is_sorted(reverseSeconds.rbegin(), reverseSeconds.rend())) << "a frame time climbed: " << course();
    // Faster backwards: the recorder sends a key frame a second and the seconds fall quickly.
    panel.SetSpeed(6);
    const int64_t fastBackFrom = SecondsInto(panel);
    reverseSeconds.clear();
    EXPECT_TRUE(fallsTo(fastBackFrom - 6)) << "from " << fastBackFrom << " still at " << SecondsInto(panel);
    EXPECT_TRUE(std::is_sorted(reverseSeconds.rbegin(), reverseSeconds.rend())) << "a frame time climbed: " << course();
    panel.SetDirection(true);
    EXPECT_EQ(panel.GetDirection(), 1);
    panel.SetSpeed(2);

    // Faster: more recorded seconds per second.
    panel.SetSpeed(6);
    const int64_t fastFrom = SecondsInto(panel);
    EXPECT_TRUE(WaitFor([&] { return SecondsInto(panel) >= fastFrom + 6; }));

    // A drag across the bar, held a moment at its end, lands there, though the recorder answers nothing for a
    // second meanwhile: where the drag is held the panel pauses and asks the recorder for the picture there, an
    // answer the player's control thread waits for, not this one.
    uitest::CHeartbeat beat;
    recorder.Stall(std::chrono::milliseconds(uitest::kGuardedWaitMs));
    panel.Bottom().QueueSliderNotification(100, CPBBottom::kPressed);
    for (int position = 200; position <= 3000; position += 100) {
        panel.Bottom().QueueSliderNotification(position, CPBBottom::kMoved);
    }
    EXPECT_TRUE(WaitFor([&] { return panel.IsDragging() && panel.GetPlayState() == CPBVideoPanel::kStatePaused; }));
    panel.Bottom().QueueSliderNotification(3000, CPBBottom::kReleased);
    EXPECT_TRUE(WaitFor([&] {
        const int64_t at = SecondsInto(panel);
        return !panel.IsDragging() && at >= 3000 && at < 3030;
    }));
    EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePlaying);

    // Twenty drags across the bar: from the release to the first picture at the new position.
    std::vector<qint64> seeks;
    for (int round = 0; round < 20; ++round) {
        const int target = round % 2 == 0 ? 3300 - round * 60 : 200 + round * 60;
        const int from = round % 2 == 0 ? 200 : 3300;
        const int step = target > from ? 150 : -150;
        panel.Bottom().QueueSliderNotification(from, CPBBottom::kPressed);
        for (int position = from; step > 0 ? position < target : position > target; position += step) {
            panel.Bottom().QueueSliderNotification(position, CPBBottom::kMoved);
        }
        QElapsedTimer clock;
        clock.start();
        panel.Bottom().QueueSliderNotification(target, CPBBottom::kReleased);
        const bool landed = WaitFor([&] {
            const int64_t at = SecondsInto(panel);
            return !panel.IsDragging() && at >= target && at < target + 5;
        });
        EXPECT_TRUE(landed) << "round " << round << " to " << target;
        seeks.push_back(landed ? clock.elapsed() : 10000);
    }
    std::sort(seeks.begin(), seeks.end());
    std::printf("drag to the first picture at the new position: median %lld ms, worst %lld ms over %zu drags\n",
                static_cast<long long>(seeks[seeks.size() / 2]), static_cast<long long>(seeks.back()), seeks.size());
    std::printf("longest stall of the user-interface thread during the drags: %lld ms\n",
                static_cast<long long>(beat.LongestStallMs()));
    EXPECT_LT(seeks[seeks.size() / 2], 5000);
    // Alone the longest stall is about 10 ms; with the whole suite running on a busy machine a beat now and then
    // comes a little past 100 ms without anything of the panel's waiting, which the shared bound leaves room for.
    EXPECT_LT(beat.LongestStallMs(), uitest::kStallBoundMs) << "the user-interface thread stalled";
    panel.ClosePlayback();
    panel.ClosePlayer();
}

}  // namespace recordertest

namespace recordertest {

// Paused, the operator presses on the bar (and holds the button), then clicks elsewhere on it: each time the
// panel shows the moment there and holds it, though it pauses the player again right after asking for it.
TEST(PlaybackRecorderTest, ThePausedBarShowsTheMomentPressedOnAndHoldsIt)
{
    const std::string password = "panel-" + std::to_string(getpid());
    CRecorder recorder;
    ASSERT_TRUE(recorder.Start(password));
    CDataStore store;
    ASSERT_NO_FATAL_FAILURE(SeedRecorder(store, recorder.Port(), password));

    RecorderPlaybackPanel playback(&store);
    ASSERT_TRUE(playback.Open());
    CPBVideoPanel& panel = playback.panel;
    ASSERT_TRUE(WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > 5; }));
    panel.Pause(false);
    QTest::qWait(500);
    const auto holds = [&] {
        const uint64_t drawn = panel.Area()->GetDrawnFrames(0);
        const int64_t at = SecondsInto(panel);
        QTest::qWait(500);
        return panel.Area()->GetDrawnFrames(0) == drawn && SecondsInto(panel) == at;
    };
    for (const int position : {1200, 300, 2400}) {
        panel.Bottom().QueueSliderNotification(position, CPBBottom::kPressed);
        EXPECT_TRUE(WaitFor([&] { return SecondsInto(panel) == position; }))
            << "pressed on " << position << " s, shows " << SecondsInto(panel) << " s";
        panel.Bottom().QueueSliderNotification(position, CPBBottom::kReleased);
        EXPECT_TRUE(WaitFor([&] { return !panel.IsDragging(); }));
        EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePaused);
        EXPECT_TRUE(WaitFor(holds)) << "the picture at " << position << " s moves on";
        EXPECT_EQ(SecondsInto(panel), position);
    }
    panel.ClosePlayback();
    panel.ClosePlayer();
}

TEST(PlaybackRecorderTest, APlayTheRecorderRefusesLeavesThePanelPaused)
{
    const std::string password = "panel-" + std::to_string(getpid());
    CRecorder recorder;
    ASSERT_TRUE(recorder.Start(password));
    CDataStore store;
    // The recorder refuses this client.
    ASSERT_NO_FATAL_FAILURE(SeedRecorder(store, recorder.Port(), "not-" + password));

    RecorderPlaybackPanel playback(&store);
    ASSERT_TRUE(playback.Open());
    CPBVideoPanel& panel = playback.panel;
    // The play was queued to the recorder, which refuses it: the bar shows play again and the panel is paused.
    EXPECT_TRUE(WaitFor([&] { return panel.GetPlayState() != CPBVideoPanel::kStatePlaying; }));
    EXPECT_FALSE(panel.Bottom().IsPlaying());
    EXPECT_EQ(panel.Area()->GetDrawnFrames(0), 0u);
    panel.ClosePlayback();
    panel.ClosePlayer();
}

}  // namespace recordertest
