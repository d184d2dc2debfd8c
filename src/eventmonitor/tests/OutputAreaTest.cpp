// The layout output area: fixed grids, taking and giving back cells, and the new-event highlight on a set clock.

#include "EventTestSupport.h"

#include "core/DateTime.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "display/VideoDecoder.h"
#include "display/qt/adapters/QtDisplayAdapter.h"
#include "ui/views/GifWriter.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"

#include "FileDialogAnswer.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "local/GlobalLocalInfo.h"
#include "local/LocalScreen.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/AnimateWindow.h"
#include "ui/controls/Skin.h"
#include "ui/windows/SplashScreenEx.h"
#include "TestServices.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QtMath>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace eventtest;

// Folders whose path holds this text are made slowly, as on a network mount slow to answer (every other mkdir
// of the process goes straight to the system). The calls that were slowed, and whether on this test's thread.
std::atomic<const char*> g_slowFolderMark{nullptr};
std::atomic<int> g_slowFolders{0};
std::atomic<int> g_slowFoldersOnTestThread{0};
std::atomic<pthread_t> g_testThread{};

extern "C" int mkdir(const char* path, mode_t mode) noexcept
{
    const char* mark = g_slowFolderMark.load();
    if (mark != nullptr && std::strstr(path, mark) != nullptr) {
        ++g_slowFolders;
        if (pthread_equal(pthread_self(), g_testThread.load())) {
            ++g_slowFoldersOnTestThread;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs));
    }
    return static_cast<int>(syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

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

    // Gives channel 0 to the camera "Cam:1" and shows the YV12 picture there, its frame time 2024-05-06 07:08:09.
    void ShowInFirstChannel(const std::vector<uint8_t>& yv12, int width, int height)
    {
        int channel = -1;
        ASSERT_TRUE(m_area.AllocateCell(&channel, "Cam:1", "Cam:1", false));
        ASSERT_EQ(channel, 0);
        DisplayFrameInfo frame;
        frame.width = width;
        frame.height = height;
        frame.frameRate = 25;
        frame.captureTimeText = "2024-05-06 07:08:09";
        // Held by reference, as the decoders hand their pictures over: the cell keeps the picture itself.
        struct Held : YV12_PICTURE {
            std::vector<uint8_t> bytes;
        };
        auto held = std::make_shared<Held>();
        held->bytes = yv12;
        static_cast<YV12_PICTURE&>(*held) = YV12_PICTURE(held->bytes.data(), width, height);
        ASSERT_EQ(m_area.GetDisplay().DrawFrame(channel, SharedPicture(held), "Cam:1", frame, "", 0), 1);
    }

    QWidget m_parent;
    std::shared_ptr<FixedClock> m_clock = std::make_shared<FixedClock>(At(0));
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

// What a player hands the area reaches the wall's own overlay of it: objects the object overlay, counts the count
// overlay the region labels read, faces the face overlay, and line counts the count of the line they name.
TEST_F(OutputAreaTest, EachOverlayOfAPlayerReachesItsOwnRecordOfTheChannel)
{
    std::vector<uint8_t> picture(160 * 90 * 3 / 2, 100);
    ShowInFirstChannel(picture, 160, 90);
    CLayoutList& layout = m_area.GetDisplay().Layout();
    ASSERT_EQ(layout.SetLinePoints(0, 1, POINT{100, 100}, POINT{900, 100}, SIZE{1920, 1080}), 1);
    auto objects = std::make_shared<CQelMeta>();
    auto counts = std::make_shared<CQelMeta>();
    auto faces = std::make_shared<CQelMeta>();
    ASSERT_NE(m_area.SetObjectMeta(0, objects), 0);
    ASSERT_NE(m_area.SetCountMeta(0, counts), 0);
    ASSERT_NE(m_area.SetFaceMeta(0, faces), 0);
    EXPECT_EQ(layout.GetAnalyticsRecord(0, CLayoutList::kObjectRecord), objects);
    EXPECT_EQ(layout.GetAnalyticsRecord(0, CLayoutList::kCountRecord), counts);
    EXPECT_EQ(layout.GetAnalyticsRecord(0, CLayoutList::kFaceRecord), faces);
    EXPECT_EQ(m_area.SetObjectMeta(100, objects), 0);

    CQelMeta lines;
    lines.lineCounts[2] = {4, 6};  // line 2: slot 1, which the channel has
    lines.lineCounts[3] = {1, 9};  // line 3: none on the channel
    m_area.SetLineCrossCount(0, lines);
    LineCrossAppearance look;
    ASSERT_EQ(layout.GetLineAppearance(0, 1, &look), 1);
    EXPECT_EQ(look.forwardCount, 6);
    ASSERT_EQ(layout.GetLineAppearance(0, 2, &look), 1);
    EXPECT_EQ(look.forwardCount, -1);
}

// The fixed layouts of the settings folder's FixedLayouts.xml, as an installer writes it, are this computer's
// local layouts: merged cells as their LeftTop and RightBottom say, and of two cells with one LayoutCellID only the
// later one.
TEST_F(OutputAreaTest, FixedLayoutsOfTheSettingsFolderAreTheLocalLayouts)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    const std::string setting = CPathEnvironments::GetInstance().GetSettingFolder();
    std::filesystem::create_directories(setting);
    std::ofstream(setting + "/FixedLayouts.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layouts>\n"
           "<Layout><Name>#Fixed#_1x1</Name><Rows>1</Rows><Cols>1</Cols><DefaultStream>High</DefaultStream></Layout>\n"
           "<Layout><Name>#Fixed#_3x3</Name><Rows>3</Rows><Cols>3</Cols><DefaultStream>Low</DefaultStream>\n"
           "  <Cell><Stream>High</Stream><LeftTop>1,1</LeftTop><RightBottom>2,2</RightBottom></Cell></Layout>\n"
           "<Layout><Name>#Fixed#_2x2</Name><Rows>2</Rows><Cols>2</Cols><DefaultStream>High</DefaultStream>\n"
           "  <Cell><LayoutCellID>5</LayoutCellID><LeftTop>1,1</LeftTop><RightBottom>2,1</RightBottom></Cell>\n"
           "  <Cell><LayoutCellID>5</LayoutCellID><LeftTop>2,2</LeftTop><RightBottom>2,2</RightBottom></Cell>"
           "</Layout>\n</Layouts>\n";
    const struct {
        int side;
        int cells;
        int firstSpan;     // columns of cell 0
        int firstHigh;     // cell 0 shows the high stream
        int secondHigh;    // cell 1 shows the high stream
    } cases[] = {
        {3, 6, 2, 1, 0},  // one merged cell of 2 x 2 squares on the high stream, the rest on the low one
        {2, 4, 1, 1, 1},  // the second cell with LayoutCellID 5 replaced the first: nothing is merged
        {1, 1, 1, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        ASSERT_TRUE(m_area.SetFixedLayout(c.side, c.side, ""));
        EXPECT_EQ(m_area.GetCellCount(), c.cells);
        CLayoutList& layout = m_area.GetDisplay().Layout();
        ASSERT_NE(layout.GetCell(0), nullptr);
        EXPECT_EQ(layout.GetCell(0)->columnSpan, c.firstSpan);
        EXPECT_EQ(layout.GetCell(0)->highStream, c.firstHigh);
        if (c.secondHigh >= 0) {
            ASSERT_NE(layout.GetCell(1), nullptr);
            EXPECT_EQ(layout.GetCell(1)->highStream, c.secondHigh);
        }
    }
    CPathEnvironments::GetInstance().Init("");
}

// The adapter choice of a wall that an output area makes now.
AdapterChoice NewWallsAdapterChoice(AdapterChoice failed)
{
    QWidget parent;
    parent.resize(400, 300);
    CLayoutOutputArea area;
    if (!area.Create(4, &parent, 20001, nullptr) || area.GetDisplay().Layout().GetAdapter() == nullptr) {
        return failed;
    }
    EXPECT_EQ(area.GetDisplay().Layout().GetAdapter()->GetKind(), 0) << "no OpenGL here: the raster adapter either way";
    return area.GetDisplay().Layout().GetAdapterChoice();
}

// The software display path saved in this computer's video settings file (by the settings page, in the run
// before) is read at the start: set, every wall made from then on runs on the raster adapter; clear, the adapter
// is the one the machine allows (OpenGL on a graphics card, else raster). A wall made before the settings are
// read takes the safe software path.
TEST(OutputAreaAdapterTest, TheSoftwareDisplayPathOfTheVideoSettingsFileChoosesTheWallsAdapter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    std::filesystem::create_directories(CPathEnvironments::GetInstance().GetSettingFolder());
    CGlobalSystemSettingInfo& settings = CGlobalDBInfo::GetInstance().GetSystemSettingInfo();
    const struct {
        const char* name;
        int saved;  // UseD3DSubversion in the file read; -1: nothing read yet
        AdapterChoice choice;
    } cases[] = {
        // First: in a process of its own, which has read no settings (this one may have).
        {"before the video settings are read", -1, AdapterChoice::Raster},
        {"the software path set", 1, AdapterChoice::Raster},
        {"the software path clear", 0, AdapterChoice::Automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved < 0) {
            const AdapterChoice expected = c.choice;
            EXPECT_EXIT(
                {
                    const bool unread = !settings.IsScreenVideoLoaded();
                    const bool safe = NewWallsAdapterChoice(AdapterChoice::Automatic) == expected;
                    std::fprintf(stderr, "unread %d, software path %d\n", unread, safe);
                    std::fflush(stderr);
                    std::_Exit(unread && safe ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
            continue;
        }
        CGlobalSystemSettingInfo runBefore;
        CLocalScreenVideo video;
        video.SetUseD3DSubversion(c.saved);
        ASSERT_TRUE(runBefore.SaveScreenVideo(&video));
        ASSERT_NE(zemtest::ReadFile(CPathEnvironments::GetInstance().GetScreenVideoPath()).find(
                      "<UseD3DSubversion>" + std::to_string(c.saved) + "</UseD3DSubversion>"),
                  std::string::npos);
        ASSERT_TRUE(settings.LoadScreenVideo());
        ASSERT_EQ(settings.GetScreenVideo().GetUseD3DSubversion(), c.saved);
        const AdapterChoice other =
            c.choice == AdapterChoice::Raster ? AdapterChoice::Automatic : AdapterChoice::Raster;
        EXPECT_EQ(NewWallsAdapterChoice(other), c.choice);
    }
    CPathEnvironments::GetInstance().Init("");
}

// The wall's own countdown: its selection highlight goes by itself after five seconds without a click.
TEST_F(OutputAreaTest, TheWallsSelectionHighlightGoesAfterFiveSeconds)
{
    CLayoutList& layout = m_area.GetDisplay().Layout();
    uitest::Flush();
    QTest::mouseClick(&m_area.GetDisplay(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(layout.GetShowSelection(), 1) << "a click shows the selection";
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(uitest::WaitFor([&] { return layout.GetShowSelection() == 0; }, 9000));
    EXPECT_GE(clock.elapsed(), 4000);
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
        {"a.jpeg", true, "jpeg"}, {"a.JPG", true, "jpeg"}, {"a.png", true, "png"},   {"a.bmp", true, "bmp"},
        {"a.gif", true, "gif"},   {"a.tiff", true, "tiff"}, {"a.jpe", false, ""}, {"a", false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path() + "/" + c.name;
        EXPECT_EQ(CLayoutOutputArea::SavePicture(bmp, path), c.saved) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.saved) << c.name;
        if (c.saved) {
            QImageReader reader(QString::fromStdString(path));
            EXPECT_EQ(reader.format().toStdString(), c.format) << c.name;
            EXPECT_EQ(reader.size(), QSize(64, 48));
            if (std::string_view(c.format) != "jpeg") {
                EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), picture) << c.name;
            }
        }
    }
    EXPECT_FALSE(CLayoutOutputArea::SavePicture({1, 2, 3}, dir.Path() + "/broken.png")) << "no picture";
}

// The bitmap file image of a picture of noise: no format packs it much below its pixels' bytes.
std::vector<uint8_t> NoiseBitmap(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    std::minstd_rand random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = random() | 0xFF000000u;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// What the system says when a file is made in the folder: its error text, or "" when it can be made.
std::string ReasonAFileCannotBeMadeIn(const std::string& folder)
{
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return std::string();
}

// A save that fails, in any format, leaves no file and no part of one (a file that was there stays as it was), and
// its log line carries the system's reason: a folder that cannot be written in, a missing folder, a disk that
// fills while the file is written (a file size limit stands in for it), a folder where the file should go; an
// extension of no picture format is logged too.
TEST(SnapshotNamesTest, AFailedSaveLeavesNoFileAndLogsTheSystemsReason)
{
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    zemtest::TempDir dir;
    const std::string locked = dir.Path() + "/locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    // The superuser writes into any folder of a disk; sysfs takes no new file from anybody.
    const std::string unwritable = ReasonAFileCannotBeMadeIn(locked).empty() ? "/sys" : locked;
    const std::string refused = ReasonAFileCannotBeMadeIn(unwritable);
    ASSERT_FALSE(refused.empty());
    // The full disk's limit lies over the log file's size, so that the log line itself is written (other test
    // processes write to that file too), and below the picture's.
    const auto logSize = [logger] {
        std::error_code error;
        const auto size = std::filesystem::file_size(logger->GetFilePath(), error);
        return error ? size_t(0) : static_cast<size_t>(size);
    };
    const std::vector<uint8_t> small = NoiseBitmap(40, 30);
    const std::vector<uint8_t> large = NoiseBitmap(1024, static_cast<int>((logSize() + (1u << 20)) / (1024 * 3)));
    const std::string kFormats = " (.bmp, .gif, .tiff, .jpg, .jpeg or .png)";

    struct Case {
        std::string why;
        std::string folder;  // made for the case unless it is another
        std::string extension;
        std::string reason;
        bool fullDisk = false;
        bool folderInTheWay = false;
        bool older = false;  // a file of the name is there before
    };
    std::vector<Case> cases;
    for (const char* name : {".bmp", ".tiff", ".png", ".jpeg", ".gif"}) {
        cases.push_back({"an unwritable folder", unwritable, name, refused});
        cases.push_back({"a missing folder", "missing/deeper", name, std::strerror(ENOENT)});
        cases.push_back({"a folder in the way", "inTheWay", name, std::strerror(EISDIR), false, true});
    }
    cases.push_back({"a full disk", "full", ".bmp", std::strerror(EFBIG), true, false, true});
    cases.push_back({"a full disk", "fullOfTiff", ".tiff", std::strerror(EFBIG), true});
    cases.push_back({"an unknown extension", "unknown", ".jpe", "no picture format has the extension '.jpe'" + kFormats});
    cases.push_back({"no extension", "bare", "", "the name has no extension" + kFormats});

    // Every name carries the name of the test's folder, so that each path (and so its log line) is new.
    const std::string stem = std::filesystem::path(dir.Path()).filename().string();
    std::vector<std::string> expected;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why + ": " + c.extension);
        const bool own = c.folder != unwritable;
        const std::string folder =
            own ? dir.Path() + "/" + std::to_string(++number) + "/" + c.folder : c.folder;
        if (own && c.why != "a missing folder") {
            std::filesystem::create_directories(folder);
        }
        const std::string path = folder + "/" + stem + c.extension;
        if (c.folderInTheWay) {
            std::filesystem::create_directories(path + "/kept");
        }
        if (c.older) {
            std::ofstream(path) << "an older picture";
        }
        const std::vector<std::string> before = zemtest::FileNames(folder);
        expected.push_back("SavePicture: ERROR - Cannot save '" + path + "': " + c.reason + " (");
        bool saved = true;
        if (c.fullDisk) {
            rlimit was{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
            const auto signal = std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = logSize() + 256 * 1024;
            ASSERT_LT(limit, large.size());
            const rlimit full{limit, was.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
            saved = CLayoutOutputArea::SavePicture(large, path);
            ::setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, signal);
        } else {
            saved = CLayoutOutputArea::SavePicture(small, path);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(zemtest::FileNames(folder), before) << "nothing is left beside what was there";
        if (c.older) {
            EXPECT_EQ(zemtest::ReadFile(path), "an older picture");
        }
        if (c.folderInTheWay) {
            EXPECT_TRUE(std::filesystem::is_directory(path + "/kept"));
        }
        if (c.why == "a missing folder") {
            EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/" + std::to_string(number) + "/missing"));
        }
    }
    // One line a failure (the log is read once, with what other test processes rolled it into).
    const std::string log = zemtest::ReadLog(logger->GetFilePath());
    for (const std::string& line : expected) {
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
    }
    ::chmod(locked.c_str(), 0755);
}

// How far a picture read back lies from the one saved, per colour channel: the mean and the largest difference
// over the whole picture, the share of pixels at most 16 off, and the largest difference inside the given flat
// areas.
struct ColourDistance {
    double mean = 0;
    int largest = 0;
    double within16 = 0;
    int largestFlat = 0;
};

ColourDistance Distance(const QImage& saved, const QImage& readBack, const std::vector<QRect>& flat = {})
{
    const QImage a = saved.convertToFormat(QImage::Format_RGB32);
    const QImage b = readBack.convertToFormat(QImage::Format_RGB32);
    ColourDistance d;
    if (a.size() != b.size()) {
        d.mean = d.largest = d.largestFlat = 255;
        return d;
    }
    double total = 0;
    int close = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int step = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            d.largest = std::max(d.largest, step);
            close += step <= 16 ? 1 : 0;
            if (std::any_of(flat.begin(), flat.end(), [&](const QRect& r) { return r.contains(x, y); })) {
                d.largestFlat = std::max(d.largestFlat, step);
            }
        }
    }
    d.mean = total / (3.0 * a.width() * a.height());
    d.within16 = double(close) / (double(a.width()) * a.height());
    return d;
}

// A camera-like test picture as YV12 (the luma plane, then the two chroma planes): the left half smooth gradients
// of brightness and colour with a little grain, the right half four flat colours. The flat areas are returned
// (inset from their edges, where the colours meet) in picture coordinates.
std::vector<uint8_t> GradientsAndFlatColours(int width, int height, std::vector<QRect>& flat)
{
    std::vector<uint8_t> y(size_t(width) * height);
    std::vector<uint8_t> v(size_t(width / 2) * (height / 2));
    std::vector<uint8_t> u(v.size());
    const int half = width / 2;
    const uint8_t blocks[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {170, 128, 128}};  // Y, U, V
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            uint8_t& luma = y[size_t(row) * width + col];
            if (col < half) {
                const int grain = int((col * 7 + row * 13) % 5) - 2;
                luma = uint8_t(std::clamp(16 + 219 * col / half + grain, 16, 235));
            } else {
                luma = blocks[(row < height / 2 ? 0 : 2) + (col < half + half / 2 ? 0 : 1)][0];
            }
        }
    }
    for (int row = 0; row < height / 2; ++row) {
        for (int col = 0; col < width / 2; ++col) {
            const size_t at = size_t(row) * (width / 2) + col;
            if (col < half / 2) {
                u[at] = uint8_t(40 + 176 * row / (height / 2));
                v[at] = uint8_t(200 - 144 * col / (half / 2));
            } else {
                const auto& block = blocks[(row < height / 4 ? 0 : 2) + (col < (half + half / 2) / 2 ? 0 : 1)];
                u[at] = block[1];
                v[at] = block[2];
            }
        }
    }
    const int quarter = half / 2;
    for (const QPoint corner : {QPoint(half, 0), QPoint(half + quarter, 0), QPoint(half, height / 2),
                                QPoint(half + quarter, height / 2)}) {
        flat.push_back(QRect(corner, QSize(quarter, height / 2)).adjusted(4, 4, -4, -4));
    }
    std::vector<uint8_t> picture = y;
    picture.insert(picture.end(), v.begin(), v.end());
    picture.insert(picture.end(), u.begin(), u.end());
    return picture;
}

// Written GIF files read back as the picture: exactly when it has no more than 256 colours, else within a small
// difference, flat areas all but exact.
TEST(GifFileTest, PicturesReadBackWithinASmallDifference)
{
    QImage gradients(320, 240, QImage::Format_RGB32);
    std::vector<QRect> flat;
    for (int y = 0; y < gradients.height(); ++y) {
        for (int x = 0; x < gradients.width(); ++x) {
            gradients.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, (x + y) * 255 / 558));
        }
    }
    {
        QPainter painter(&gradients);
        const QColor colours[] = {QColor(200, 40, 40), QColor(201, 41, 41), QColor(30, 90, 160), QColor(250, 250, 250)};
        for (int i = 0; i < 4; ++i) {
            const QRect block(20 + i * 70, 90, 60, 60);
            painter.fillRect(block, colours[i]);
            flat.push_back(block);
        }
    }
    QImage few(97, 31, QImage::Format_RGB32);
    for (int y = 0; y < few.height(); ++y) {
        for (int x = 0; x < few.width(); ++x) {
            few.setPixel(x, y, qRgb((x % 16) * 16, (y % 16) * 16 + 1, 7));  // 256 colours, 16 levels apart
        }
    }
    // As many colours as a GIF file holds, each a step from the next: kept exactly, not merged.
    QImage steps(256, 3, QImage::Format_RGB32);
    for (int y = 0; y < steps.height(); ++y) {
        for (int x = 0; x < steps.width(); ++x) {
            steps.setPixel(x, y, qRgb(x, 255 - x, 7));
        }
    }
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(QColor(1, 2, 3));
    struct Case {
        const char* name;
        QImage picture;
        double mean;
        int largest;
    };
    const Case cases[] = {
        {"gradients and flat colours", gradients, 3.0, 16},
        {"256 colours", few, 0, 0},
        {"256 colours a step apart", steps, 0, 0},
        {"one pixel", dot, 0, 0},
    };
    for (const Case& c : cases) {
        QBuffer file;
        file.open(QIODevice::ReadWrite);
        std::string error;
        ASSERT_TRUE(WriteGifFile(c.picture, file, error)) << c.name << ": " << error;
        file.seek(0);
        QImageReader reader(&file);
        EXPECT_EQ(reader.format().toStdString(), "gif") << c.name;
        const ColourDistance d = Distance(c.picture, reader.read(), c.mean > 0 ? flat : std::vector<QRect>());
        EXPECT_LE(d.mean, c.mean) << c.name;
        EXPECT_LE(d.largest, c.largest) << c.name;
        EXPECT_LE(d.largestFlat, 1) << c.name;
    }
}

// A device that does not take the whole file (a full disk) fails the picture with the device's reason.
TEST(GifFileTest, ADeviceThatDoesNotTakeTheFileFailsWithItsReason)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    std::string error;
    EXPECT_FALSE(WriteGifFile(picture, full, error));
    EXPECT_EQ(error, std::strerror(ENOSPC));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(WriteGifFile(QImage(), buffer, error));
    EXPECT_EQ(buffer.size(), 0);
}

// The pop-up messages shown while it watches (they live 5 ticks of 10 ms here), by their texts.
class NoticeWatch {
public:
    NoticeWatch()
    {
        CAnimateWindow::SetTickInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* notice = dynamic_cast<CAnimateWindow*>(w);
                if (notice != nullptr && notice->isVisible() && m_seen.insert(notice).second) {
                    texts.push_back(notice->GetText());
                }
            }
        });
        m_timer.start(2);
    }
    ~NoticeWatch() { CAnimateWindow::SetTickInterval(1000); }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
    std::set<const QWidget*> m_seen;
};

// The flash of a snapshot is the program's flash window, by its window class name.
CSplashScreenEx* ShownFlash()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "SplashScreenExClass" && w->isVisible()) {
            return dynamic_cast<CSplashScreenEx*>(w);
        }
    }
    return nullptr;
}

bool FlashGone()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "SplashScreenExClass") {
            return false;
        }
    }
    return true;
}

// The flash's size on the screen for a picture: its pixels as the screen's pixels.
QSize ShownSize(const QSize& picture)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QSize(qCeil(picture.width() / ratio), qCeil(picture.height() / ratio));
}

void SaveShot(const QImage& shot, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(ZEM_EVENTMONITOR_SHOT_DIR);
    std::filesystem::create_directories(folder);
    shot.save(QString::fromStdString(
        (folder / (name + "_dpr" + std::to_string(int(shot.devicePixelRatio())) + ".png")).string()));
}

TEST_F(OutputAreaTest, WithoutAPictureNoSnapshotIsTakenAndNothingIsAsked)
{
    ASSERT_TRUE(uitest::WaitFor(&FlashGone)) << "an earlier flash";
    int asked = 0;
    CLayoutOutputArea::SetMessageBoxHook([&](const std::string&, const std::string&, int) { return ++asked; });
    uitest::CFileDialogAnswer dialogs;
    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    EXPECT_FALSE(m_area.CaptureDisplayImage(image, source, time));
    EXPECT_FALSE(m_area.SaveDisplaySnapshot("A"));
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs());
    EXPECT_FALSE(CLayoutOutputArea::ReportRiskSituation(987654)) << "an unknown device";
    EXPECT_FALSE(m_area.RequestAutoBroadcast(987654, 1));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_TRUE(FlashGone()) << "no flash without a picture";
    CLayoutOutputArea::SetMessageBoxHook(nullptr);
}

// A picture in the first channel: the snapshot is saved under the frame's date in the capture folder, named
// after the frame time, the cleaned camera name and the suffix, with the flash window showing the picture in the
// middle of the work area. "Save as" opens the save dialog with the five formats, BMP first and the default for a
// name typed without an extension; a TIFF file reads back as the picture; an extension without an encoder is told
// with text 218 as a pop-up message over the area.
TEST_F(OutputAreaTest, SnapshotsOfTheFirstChannelAreSavedUnderItsFrameTimeScreenshotOfTheFlash)
{
    ASSERT_TRUE(uitest::WaitFor(&FlashGone)) << "an earlier flash";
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
    std::vector<QRect> flat;
    ASSERT_NO_FATAL_FAILURE(ShowInFirstChannel(GradientsAndFlatColours(320, 240, flat), 320, 240));

    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    ASSERT_TRUE(m_area.CaptureDisplayImage(image, source, time));
    EXPECT_EQ(time, "20240506070809");
    EXPECT_EQ(source, "Cam:1");
    // The flash window shows the picture in the middle of the work area and goes by itself.
    CSplashScreenEx* flash = ShownFlash();
    ASSERT_NE(flash, nullptr);
    const QImage captured = QImage::fromData(image.data(), static_cast<int>(image.size()), "BMP");
    EXPECT_EQ(flash->Picture(), captured.convertToFormat(QImage::Format_RGB32));
    // Pixel for pixel on the monitor, at any scaling.
    const QRect work = m_area.screen()->availableGeometry();
    const QSize shown = ShownSize(QSize(320, 240));
    EXPECT_EQ(flash->geometry(), QRect(QPoint(work.left() + (work.width() - shown.width()) / 2,
                                              work.top() + (work.height() - shown.height()) / 2),
                                       shown));
    const QImage flashShot = flash->grab().toImage();
    EXPECT_EQ(flashShot.size(), QSize(320, 240));
    EXPECT_EQ(flashShot.convertToFormat(QImage::Format_RGB32), captured.convertToFormat(QImage::Format_RGB32));
    SaveShot(flashShot, "snapshot_flash");
    EXPECT_TRUE(uitest::WaitFor(&FlashGone)) << "the flash goes";
    ASSERT_TRUE(m_area.SaveDisplaySnapshot("Gate/../A"));
    const std::string saved = capture.Path() + "/20240506/Gate..A/20240506070809_Cam1_Gate..A.jpeg";
    EXPECT_TRUE(std::filesystem::exists(saved)) << saved;
    EXPECT_EQ(QImageReader(QString::fromStdString(saved)).format().toStdString(), "jpeg");
    EXPECT_NE(ShownFlash(), nullptr) << "each snapshot flashes";

    // Save as: a name typed without an extension is a BMP file; the dialog is drawn over the flash.
    uitest::CFileDialogAnswer answer;
    answer.Queue(QString::fromStdString(capture.Path() + "/chosen"));
    EXPECT_TRUE(m_area.SaveDisplaySnapshotAs());
    ASSERT_EQ(answer.Count(), 1);
    const uitest::FileDialogSeen& seen = answer.Seen()[0];
    EXPECT_EQ(seen.objectName, "SaveSnapshotDialog");
    EXPECT_EQ(seen.filters, QStringList({"BITMAP Files (*.bmp)", "TIFF Files (*.tiff)", "PNG Files (*.png)",
                                         "JPEG Files (*.jpeg)", "GIF Files (*.gif)"}));
    EXPECT_EQ(seen.defaultSuffix, "bmp");
    EXPECT_EQ(seen.offeredName, "20240506070809_Cam1.bmp");
    EXPECT_GT(uitest::DarkShare(seen.shot), 0.7) << "the client's dark look";
    SaveShot(seen.shot, "snapshot_save_dialog");
    QImageReader bmp(QString::fromStdString(capture.Path() + "/chosen.bmp"));
    EXPECT_EQ(bmp.format().toStdString(), "bmp");
    EXPECT_EQ(bmp.read(), captured);
    // TIFF, the second format, needs Qt's image-formats plugins (scripts/setup.sh installs them).
    answer.Queue(QString::fromStdString(capture.Path() + "/chosen"), 1);
    EXPECT_TRUE(m_area.SaveDisplaySnapshotAs()) << "no TIFF writer: is qt6-image-formats-plugins installed?";
    QImageReader tiff(QString::fromStdString(capture.Path() + "/chosen.tiff"));
    EXPECT_EQ(tiff.format().toStdString(), "tiff");
    EXPECT_EQ(tiff.read().convertToFormat(QImage::Format_RGB32), captured.convertToFormat(QImage::Format_RGB32));
    answer.Queue(QString::fromStdString(capture.Path() + "/chosen.jpe"));
    answer.Queue(QString());
    NoticeWatch notices;
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs());
    EXPECT_EQ(notices.texts, std::vector<std::string>{LangText(218)}) << "a pop-up message over the area";
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs()) << "cancelled";
    EXPECT_EQ(answer.Count(), 4);
    EXPECT_EQ(notices.texts.size(), 1u);
    EXPECT_TRUE(told.empty()) << "no message box";

    CLayoutOutputArea::SetMessageBoxHook(nullptr);
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath.clear();
        v.AppSettings.VideoCaptureEventFolderCreation = false;
    });
}

// The snapshot's folder is made beside the user-interface thread, as the file is written: a capture folder on a
// mount that is slow to answer does not hold the wall up.
TEST_F(OutputAreaTest, TheSnapshotFolderIsMadeBesideTheUserInterfaceThread)
{
    ASSERT_TRUE(uitest::WaitFor(&FlashGone)) << "an earlier flash";
    zemtest::TempDir capture;
    const std::string base = capture.Path() + "/slow-mount";
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath = base;
        v.AppSettings.VideoCaptureEventFolderCreation = false;
    });
    std::vector<QRect> flat;
    ASSERT_NO_FATAL_FAILURE(ShowInFirstChannel(GradientsAndFlatColours(320, 240, flat), 320, 240));
    g_testThread = pthread_self();
    g_slowFolders = 0;
    g_slowFoldersOnTestThread = 0;
    g_slowFolderMark = "/slow-mount";
    uitest::CHeartbeat heartbeat;
    const bool saved = m_area.SaveDisplaySnapshot("A");
    uitest::Flush();
    const qint64 stall = heartbeat.LongestStallMs();
    g_slowFolderMark = nullptr;
    EXPECT_TRUE(saved);
    EXPECT_GT(g_slowFolders.load(), 0) << "the folder was made";
    EXPECT_EQ(g_slowFoldersOnTestThread.load(), 0);
    EXPECT_LT(stall, uitest::kStallBoundMs);
    EXPECT_TRUE(std::filesystem::exists(base + "/20240506/20240506070809_Cam1_A.jpeg"));
    EXPECT_TRUE(uitest::WaitFor(&FlashGone));
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.VideoCapturePath.clear(); });
}

// A picture larger than the work area flashes whole, centred all the same: it reaches past the work area on
// every side.
TEST_F(OutputAreaTest, APictureLargerThanTheWorkAreaFlashesWholeAndCentred)
{
    ASSERT_TRUE(uitest::WaitFor(&FlashGone)) << "an earlier flash";
    const QRect work = m_area.screen()->availableGeometry();
    const qreal ratio = m_area.screen()->devicePixelRatio();
    const int width = int((work.width() + 200) * ratio + 15) / 16 * 16;
    const int height = int((work.height() + 100) * ratio + 15) / 16 * 16;
    std::vector<uint8_t> picture(size_t(width) * height, 90);
    picture.resize(size_t(width) * height * 3 / 2, 128);
    ASSERT_NO_FATAL_FAILURE(ShowInFirstChannel(picture, width, height));
    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    ASSERT_TRUE(m_area.CaptureDisplayImage(image, source, time));
    CSplashScreenEx* flash = ShownFlash();
    ASSERT_NE(flash, nullptr);
    const QSize shown = ShownSize(QSize(width, height));
    EXPECT_EQ(flash->geometry(), QRect(QPoint(work.left() + (work.width() - shown.width()) / 2,
                                              work.top() + (work.height() - shown.height()) / 2),
                                       shown));
    EXPECT_LT(flash->geometry().left(), work.left());
    EXPECT_LT(flash->geometry().top(), work.top());
    EXPECT_TRUE(uitest::WaitFor(&FlashGone));
}

// "Save snapshot as" a GIF file: the camera-like picture of the first channel reads back as the cell's picture
// within a small difference, its flat colours all but exact. A file that cannot be written (a missing folder) is
// told with text 218, as for the other formats.
TEST_F(OutputAreaTest, SnapshotsSavedAsGifReadBackAsTheCellsPicture)
{
    std::vector<std::string> told;
    CLayoutOutputArea::SetMessageBoxHook([&](const std::string&, const std::string& text, int) {
        told.push_back(text);
        return 1;
    });
    std::vector<QRect> flat;
    const std::vector<uint8_t> picture = GradientsAndFlatColours(320, 240, flat);
    ASSERT_NO_FATAL_FAILURE(ShowInFirstChannel(picture, 320, 240));
    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    ASSERT_TRUE(m_area.CaptureDisplayImage(image, source, time));
    const QImage cell = QImage::fromData(image.data(), static_cast<int>(image.size()), "BMP");
    ASSERT_EQ(cell.size(), QSize(320, 240));
    std::set<QRgb> colours;
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            colours.insert(cell.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 1000u) << "a picture of more colours than a GIF file holds";

    // The GIF format chosen in the save dialog (the fifth) gives the typed name its extension.
    zemtest::TempDir dir;
    uitest::CFileDialogAnswer answer;
    answer.Queue(QString::fromStdString(dir.Path() + "/chosen"), 4);
    ASSERT_TRUE(m_area.SaveDisplaySnapshotAs());
    QImageReader reader(QString::fromStdString(dir.Path() + "/chosen.gif"));
    EXPECT_EQ(reader.format().toStdString(), "gif");
    const ColourDistance d = Distance(cell, reader.read(), flat);
    EXPECT_LE(d.mean, 2.0);
    EXPECT_GE(d.within16, 0.999) << "all but the rare colours (the caption's edges)";
    EXPECT_LE(d.largest, 32);
    EXPECT_LE(d.largestFlat, 1);
    EXPECT_TRUE(told.empty());

    answer.Queue(QString::fromStdString(dir.Path() + "/missing/a.gif"));
    NoticeWatch notices;
    EXPECT_FALSE(m_area.SaveDisplaySnapshotAs());
    EXPECT_EQ(answer.Count(), 2);
    EXPECT_EQ(notices.texts, std::vector<std::string>{LangText(218)});
    EXPECT_TRUE(told.empty());
    CLayoutOutputArea::SetMessageBoxHook(nullptr);
}

// The mean luma (BT.601) of a rectangle of an RGB picture.
double MeanLuma(const QImage& image, const QRect& area)
{
    double total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            total += 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    }
    return total / (double(area.width()) * area.height());
}

// A Motion JPEG camera's 4:2:2 pictures, which the decoder converts for the display, shown in a cell far smaller
// than the picture through the player's display (the output area): the channel keeps the picture itself, as for
// every decoded picture. A snapshot of the cell is the whole picture at its own size with all its detail, and a
// change of brightness shows in the cell at once, without another picture.
TEST_F(OutputAreaTest, ConvertedCameraPicturesKeepTheirDetailForSnapshotsAndPictureSettings)
{
    ZEM_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    ASSERT_TRUE(uitest::WaitFor(&FlashGone)) << "an earlier flash";
    ASSERT_TRUE(m_area.SetFixedLayout(4, 4, ""));

    // Detail no cell of the wall can show: squares of 4 pixels, dark and light, over a 1280 x 720 picture.
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    std::string squares(size_t(kWidth) * kHeight, '\0');
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            squares[size_t(y) * kWidth + x] = char((x / 4 + y / 4) % 2 != 0 ? 200 : 50);
        }
    }
    zemtest::TempDir dir;
    const std::string raw = dir.Path() + "/squares.gray";
    const std::string stream = dir.Path() + "/squares.mjpeg";
    std::ofstream(raw, std::ios::binary) << squares;
    ASSERT_EQ(zemtest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "gray",
                                   "-s", "1280x720", "-i", raw, "-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "2",
                                   "-f", "mjpeg", stream},
                                  nullptr, 120),
              0);
    const std::string jpeg = zemtest::ReadFile(stream);
    ASSERT_FALSE(jpeg.empty());

    // The camera's frame as the device layer delivers it, decoded as the player decodes it.
    auto frame = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    uint8_t* bytes = frame->AllocBuffer(jpeg.size());
    std::memcpy(bytes, jpeg.data(), jpeg.size());
    frame->video.codec = VDL_CODEC_MJPEG;
    frame->video.data = bytes;
    frame->video.size = int32_t(jpeg.size());
    frame->video.frameType = 1;
    frame->video.frameRate = 25;
    frame->video.width = kWidth;
    frame->video.height = kHeight;
    CopyVdlText(frame->key, "Cam:1");
    CopyVdlText(frame->name, "Cam:1");
    CVideoDecoder decoder;
    StreamDataPtr picture;
    ASSERT_TRUE(decoder.Decode("Cam:1", frame.get(), picture));
    ASSERT_TRUE(picture);
    const std::vector<uint8_t> decoded = PackPicture(*picture);
    ASSERT_EQ(decoded.size(), size_t(kWidth) * kHeight * 3 / 2);

    int channel = -1;
    ASSERT_TRUE(m_area.AllocateCell(&channel, "Cam:1", "Cam:1", false));
    FrameCaption caption;
    caption.timeText = "2024-05-06 07:08:09";
    caption.width = picture->video.width;
    caption.height = picture->video.height;
    caption.frameRate = 25;
    caption.codec = "MJPEG";
    ASSERT_EQ(m_area.DrawFrame(channel, false, *picture, "Cam:1", caption, 0, 0), 1);
    picture.reset();  // the player frees the record once the wall took the picture
    CLayoutList& layout = m_area.GetDisplay().Layout();
    int cellIndex = -1;
    ASSERT_TRUE(layout.GetChannelInfo(channel, nullptr, &cellIndex, nullptr));
    ASSERT_NE(layout.GetCell(cellIndex), nullptr);
    const RECT cell = layout.GetCell(cellIndex)->rect;
    ASSERT_LE(cell.Width() * 4, kWidth) << "a cell far smaller than the picture";

    // The snapshot: the picture's own size, every pixel's luma the decoded picture's (BT.601, limited range),
    // below the caption.
    std::vector<uint8_t> image;
    std::string source;
    std::string time;
    ASSERT_TRUE(m_area.CaptureDisplayImage(image, source, time));
    const QImage shot = QImage::fromData(image.data(), int(image.size()), "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(kWidth, kHeight)) << "the picture's size, not the cell's";
    size_t close = 0;
    size_t counted = 0;
    for (int y = 80; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb p = shot.pixel(x, y);
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            const double expected = std::clamp(1.164383 * (decoded[size_t(y) * kWidth + x] - 16), 0.0, 255.0);
            close += std::abs(luma - expected) <= 6 ? 1 : 0;
            ++counted;
        }
    }
    EXPECT_GE(double(close) / double(counted), 0.99) << "the decoded picture's detail";
    EXPECT_TRUE(uitest::WaitFor(&FlashGone)) << "the flash goes";

    // Brighter at once: the next render of the cell shows it, with no picture drawn since.
    auto* adapter = dynamic_cast<CQtDisplayAdapter*>(layout.GetAdapter().get());
    ASSERT_NE(adapter, nullptr);
    const QRect middle(cell.left + cell.Width() / 4, cell.top + cell.Height() * 3 / 8, cell.Width() / 2,
                       cell.Height() / 4);
    double before = 0;
    ASSERT_TRUE(uitest::WaitFor([&] {
        const QImage shown = adapter->GrabFrame();
        before = shown.isNull() ? 0 : MeanLuma(shown, middle);
        return before > 60;
    })) << "the picture in its cell";
    adapter->SetBrightnessContrast(layout.Channel(channel)->adapterChannel, 5, 0);
    double after = 0;
    EXPECT_TRUE(uitest::WaitFor([&] {
        after = MeanLuma(adapter->GrabFrame(), middle);
        return after > before + 30;
    })) << "luma " << before << " then " << after;
    SaveShot(adapter->GrabFrame().copy(QRect(cell.left, cell.top, cell.Width(), cell.Height())), "converted_brighter");
}

}  // namespace
