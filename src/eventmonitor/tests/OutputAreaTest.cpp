// The layout output area: fixed grids, taking and giving back cells, and the new-event highlight on a set clock.

#include "EventTestSupport.h"

#include "core/DateTime.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"

#include "QtTestEnvironment.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/Skin.h"
#include "TestServices.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <filesystem>

#include <gtest/gtest.h>

using namespace eventtest;

namespace {

class OutputAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parent.resize(800, 600);
        m_area.SetClock(m_clock);
        m_area.SetHighlightSeconds(10);
        ASSERT_TRUE(m_area.Create(16, &m_parent, 20001, nullptr));
        m_area.setGeometry(m_parent.rect());
        ASSERT_TRUE(m_area.SetFixedLayout(2, 2, ""));
        m_parent.show();
    }

    QWidget m_parent;
    std::shared_ptr<CFixedEventClock> m_clock = std::make_shared<CFixedEventClock>(At(0));
    CLayoutOutputArea m_area;
};

TEST_F(OutputAreaTest, FixedGridsAndCells)
{
    EXPECT_EQ(m_area.GetCellCount(), 4);
    EXPECT_FALSE(m_area.SetFixedLayout(0, 3, ""));
    EXPECT_EQ(m_area.GetCellCount(), 4) << "a refused grid leaves the one there is";
    EXPECT_TRUE(m_area.SetFixedLayout(3, 3, ""));
    EXPECT_EQ(m_area.GetCellCount(), 9);
    m_area.SetFixedLayout(1, 1, "");
    int first = -1;
    ASSERT_TRUE(m_area.AllocateCell(&first, "CameraName=A", "A", true));
    EXPECT_EQ(m_area.GetAnalyticsDisplay(first), 2);
    m_area.ReleaseCell(first);
    int again = -1;
    ASSERT_TRUE(m_area.AllocateCell(&again, "CameraName=B", "B", false));
    EXPECT_EQ(again, first) << "a released channel is free again";
    EXPECT_EQ(m_area.GetAnalyticsDisplay(again), 0);
}

TEST_F(OutputAreaTest, HighlightLastsTheHighlightTime)
{
    m_area.CreateHighlightThreads();
    ASSERT_EQ(m_area.GetHighlightThreadCount(), 16);
    // An event three seconds old pulses until its eleventh second.
    m_area.StartHighlight(1, At(-3));
    EXPECT_TRUE(m_area.IsHighlightTimerRunning());
    ASSERT_TRUE(uitest::WaitFor([&] { return m_area.IsHighlighting(1); }));
    const uint32_t colour = m_area.GetHighlightColour();
    EXPECT_TRUE(uitest::WaitFor([&] { return m_area.GetHighlightColour() != colour; })) << "the colour pulses";
    m_clock->Advance(7);  // 10 s after the event
    uitest::Flush();
    EXPECT_TRUE(uitest::WaitFor([&] { return m_area.IsHighlighting(1); }));
    m_clock->Advance(1);  // 11 s
    EXPECT_TRUE(uitest::WaitFor([&] { return !m_area.IsHighlighting(1); }));
    // A newer time renews it without a new worker; a stop ends it at once.
    m_area.StartHighlight(1, m_clock->Now());
    EXPECT_TRUE(uitest::WaitFor([&] { return m_area.IsHighlighting(1); }));
    m_area.StopHighlight(1);
    EXPECT_TRUE(uitest::WaitFor([&] { return !m_area.IsHighlighting(1); }));
    EXPECT_FALSE(m_area.IsHighlightTimerRunning());
    // An index past the channels only starts the pulse timer.
    m_area.StartHighlight(16, m_clock->Now());
    EXPECT_TRUE(m_area.IsHighlightTimerRunning());
    m_area.DestroyHighlightThreads();
}

// Snapshot folders and names: the date folder, the event folder when asked for and a suffix is given, the
// cleaned source name and suffix; a suffix cannot lead out of the capture folder.
TEST(SnapshotNamesTest, FoldersAndFileNamesFollowTheTimeSourceAndSuffix)
{
    struct Case {
        const char* source;
        const char* suffix;
        bool eventFolders;
        const char* folder;
        const char* file;
    };
    const Case cases[] = {
        {"", "A", true, "/cap/20260314/A", "20260314090503.jpeg"},
        {"Cam:1", "A", false, "/cap/20260314", "20260314090503_Cam1_A.jpeg"},
        {"Cam:1", "", true, "/cap/20260314", "20260314090503_Cam1_.jpeg"},
        {"a/b\\c", "x*y", true, "/cap/20260314/xy", "20260314090503_abc_xy.jpeg"},
        {"Cam", "../..", true, "/cap/20260314/....", "20260314090503_Cam_.....jpeg"},
        {"Cam", "..", true, "/cap/20260314", "20260314090503_Cam_...jpeg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLayoutOutputArea::SnapshotFolder("/cap", "20260314090503", c.suffix, c.eventFolders), c.folder)
            << c.source << " " << c.suffix;
        EXPECT_EQ(CLayoutOutputArea::SnapshotFileName("20260314090503", c.source, c.suffix, ".jpeg"), c.file);
    }
}

TEST(SnapshotNamesTest, PicturesAreSavedWithTheEncoderOfTheirExtension)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    const std::vector<uint8_t> bmp(bytes.begin(), bytes.end());
    zemtest::TempDir dir;
    struct Case {
        const char* name;
        bool saved;
        const char* format;
    };
    const Case cases[] = {
        {"a.jpeg", true, "jpeg"}, {"a.JPG", true, "jpeg"}, {"a.png", true, "png"},
        {"a.bmp", true, "bmp"},   {"a.jpe", false, ""},    {"a", false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path() + "/" + c.name;
        EXPECT_EQ(CLayoutOutputArea::SavePicture(bmp, path), c.saved) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.saved) << c.name;
        if (c.saved) {
            QImageReader reader(QString::fromStdString(path));
            EXPECT_EQ(reader.format().toStdString(), c.format) << c.name;
            EXPECT_EQ(reader.size(), QSize(64, 48));
        }
    }
    EXPECT_FALSE(CLayoutOutputArea::SavePicture({1, 2, 3}, dir.Path() + "/broken.png")) << "no picture";
}

TEST_F(OutputAreaTest, WithoutAPictureNoSnapshotIsTakenAndNothingIsAsked)
{
    int asked = 0;
    CLayoutOutputArea::SetMessageBoxHook([&](const std::string&, const std::string&, int) { return ++asked; });
    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    EXPECT_FALSE(m_area.CaptureDisplayImage(image, source, time));
    EXPECT_FALSE(m_area.SaveDisplaySnapshot("A"));
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs());
    EXPECT_FALSE(CLayoutOutputArea::ReportRiskSituation(987654)) << "an unknown device";
    EXPECT_FALSE(m_area.RequestAutoBroadcast(987654, 1));
    EXPECT_EQ(asked, 0);
    CLayoutOutputArea::SetMessageBoxHook(nullptr);
}

// A picture in the first channel: the snapshot is saved under the frame's date in the capture folder, named
// after the frame time, the cleaned camera name and the suffix; "save as" takes the operator's file and its
// extension, and an extension without an encoder is told with text 218.
TEST_F(OutputAreaTest, SnapshotsOfTheFirstChannelAreSavedUnderItsFrameTimeScreenshotOfTheFlash)
{
    zemtest::TempDir capture;
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath = capture.Path();
        v.AppSettings.VideoCaptureEventFolderCreation = true;
    });
    std::vector<std::string> told;
    CLayoutOutputArea::SetMessageBoxHook([&](const std::string&, const std::string& text, int) {
        told.push_back(text);
        return 1;
    });
    int channel = -1;
    ASSERT_TRUE(m_area.AllocateCell(&channel, "Cam:1", "Cam:1", false));
    ASSERT_EQ(channel, 0);
    // A grey YV12 picture: the luma plane, then the two chroma planes.
    std::vector<uint8_t> picture(64 * 48, 120);
    picture.resize(64 * 48 * 3 / 2, 128);
    DisplayFrameInfo frame;
    frame.width = 64;
    frame.height = 48;
    frame.frameRate = 25;
    frame.captureTimeText = "2024-05-06 07:08:09";
    ASSERT_EQ(m_area.GetDisplay().DrawFrame(channel, false, picture.data(), "Cam:1", frame, "", 0), 1);

    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    ASSERT_TRUE(m_area.CaptureDisplayImage(image, source, time));
    EXPECT_EQ(time, "20240506070809");
    EXPECT_EQ(source, "Cam:1");
    // The shutter flash shows the picture and goes by itself.
    QWidget* flash = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "SplashScreenExClass" && w->isVisible()) {
            flash = w;
        }
    }
    ASSERT_NE(flash, nullptr);
    const QImage flashShot = flash->grab().toImage();
    const std::filesystem::path folder = std::filesystem::path(ZEM_EVENTMONITOR_SHOT_DIR);
    std::filesystem::create_directories(folder);
    flashShot.save(QString::fromStdString(
        (folder / ("snapshot_flash_dpr" + std::to_string(int(flashShot.devicePixelRatio())) + ".png")).string()));
    EXPECT_TRUE(uitest::WaitFor([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "SplashScreenExClass") {
                return false;
            }
        }
        return true;
    })) << "the flash goes";
    ASSERT_TRUE(m_area.SaveDisplaySnapshot("Gate/../A"));
    const std::string saved = capture.Path() + "/20240506/Gate..A/20240506070809_Cam1_Gate..A.jpeg";
    EXPECT_TRUE(std::filesystem::exists(saved)) << saved;
    EXPECT_EQ(QImageReader(QString::fromStdString(saved)).format().toStdString(), "jpeg");

    std::string offered;
    CLayoutOutputArea::SetSaveFileHook([&](const std::string& initial, const std::string&) {
        offered = initial;
        return capture.Path() + "/chosen.png";
    });
    EXPECT_TRUE(m_area.SaveDisplaySnapshotAs());
    EXPECT_EQ(offered, "20240506070809_Cam1.bmp");
    EXPECT_TRUE(std::filesystem::exists(capture.Path() + "/chosen.png"));
    CLayoutOutputArea::SetSaveFileHook([&](const std::string&, const std::string&) {
        return capture.Path() + "/chosen.jpe";
    });
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs());
    EXPECT_EQ(told, std::vector<std::string>{LangText(218)});
    CLayoutOutputArea::SetSaveFileHook([](const std::string&, const std::string&) { return std::string(); });
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs()) << "cancelled";
    EXPECT_EQ(told.size(), 1u);

    CLayoutOutputArea::SetSaveFileHook(nullptr);
    CLayoutOutputArea::SetMessageBoxHook(nullptr);
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath.clear();
        v.AppSettings.VideoCaptureEventFolderCreation = false;
    });
}

}  // namespace
