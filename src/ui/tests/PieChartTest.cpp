// The pie chart: geometry, legend texts, hit tests of the three styles, saving the picture.
#include "ui/views/PieChartWnd.h"

#include "Heartbeat.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pietest {

std::vector<CPieChartWnd::SliceSpec> Halves(int count = 2)
{
    std::vector<CPieChartWnd::SliceSpec> slices;
    const uint32_t colours[] = {0xFF2E86DE, 0xFFE67E22, 0xFF27AE60, 0xFF8E44AD};
    for (int i = 0; i < count; ++i) {
        CPieChartWnd::SliceSpec spec;
        spec.value = 1;
        spec.label = "Slice " + std::to_string(i);
        spec.colour1 = colours[i % 4];
        spec.colour2 = colours[i % 4];
        spec.base = colours[i % 4];
        spec.tooltip = i == 0 ? "first" : "";
        slices.push_back(spec);
    }
    return slices;
}

// The key of the selected slice after a hit test at the point; -1 for none.
int Selected(CPieChartWnd& chart, const QPoint& point)
{
    std::map<int, PieSlice> before = chart.Slices();
    for (auto& [key, slice] : before) {
        chart.Slice(key)->selected = false;
    }
    chart.HitTestSlices(point);
    for (const auto& [key, slice] : chart.Slices()) {
        if (slice.selected) {
            return key;
        }
    }
    return -1;
}

}  // namespace pietest

TEST(PieChartTest, PieRectangleAndLegendMetrics)
{
    CPieChartWnd chart;
    chart.fixedLegendRect = QRect(420, 100, 170, 90);
    chart.show();
    chart.resize(600, 200);
    EXPECT_EQ(chart.legendLeft, 400);
    EXPECT_EQ(chart.GetPieRect(QRect(), false), QRect(30, 100, 150, 150));
    chart.pieOffsetX = 7;
    EXPECT_EQ(chart.GetPieRect(QRect(), false), QRect(37, 100, 150, 150));
    chart.pieOffsetX = 0;
    chart.resize(600, 800);
    EXPECT_EQ(chart.GetPieRect(QRect(), false).right() + 1, 390);

    CPieChartWnd legend;
    legend.fixedLegendRect = QRect(300, 50, 250, 300);
    legend.resize(600, 400);
    legend.SetSlices(pietest::Halves(20 / 2 * 2));
    EXPECT_EQ(legend.legendRowHeight, 20);
    EXPECT_EQ(legend.legendRowGap, 15);
    EXPECT_EQ(legend.legendTotalHeight, 20 * 20 + 19 * 15);
    EXPECT_TRUE(legend.LegendScrollBar()->isVisibleTo(&legend));
}

TEST(PieChartTest, LegendAndSliceTexts)
{
    CPieChartWnd chart;
    struct Case {
        double value;
        float fraction;
        bool showValues;
        const char* legend;
        const char* label;
    };
    const Case cases[] = {
        {0, 0.0525F, false, "05.25%", "5.25%"},
        {0, 1.0F, false, "100.00%", "100.00%"},
        {0, 0.5F, false, "50.00%", "50.00%"},
        {1234.5, 0, true, "1234.5", "1234.5"},
        {10000000, 0, true, "1e+07", "1e+07"},
    };
    for (const Case& c : cases) {
        PieSlice slice;
        slice.value = c.value;
        slice.fraction = c.fraction;
        chart.showValues = c.showValues;
        EXPECT_EQ(chart.LegendValueText(slice), c.legend);
        EXPECT_EQ(chart.SliceLabelText(slice), c.label);
    }
}

TEST(PieChartTest, RingAndFlatHitTests)
{
    CPieChartWnd chart;
    chart.fixedPieRect = QRect(50, 100, 300, 300);
    chart.resize(600, 450);
    chart.SetSlices(pietest::Halves());
    struct Case {
        int style;
        QPoint point;
        int selected;
    };
    const Case cases[] = {
        {CPieChartWnd::kRing, {200, 330}, 0},   // the lower half of the ring
        {CPieChartWnd::kRing, {200, 170}, 1},   // the upper half
        {CPieChartWnd::kRing, {200, 270}, -1},  // the hole selects nothing
        {CPieChartWnd::kRing, {10, 10}, -1},
        {CPieChartWnd::kFlat, {200, 270}, 0},
        {CPieChartWnd::kFlat, {200, 230}, 1},
    };
    for (const Case& c : cases) {
        chart.chartStyle = c.style;
        EXPECT_EQ(pietest::Selected(chart, c.point), c.selected) << c.style << " " << c.point.x() << "," << c.point.y();
    }
    // An exploded slice moves with its middle angle (90: straight down).
    chart.chartStyle = CPieChartWnd::kFlat;
    auto exploded = pietest::Halves();
    exploded[0].explodeOffset = 20;
    chart.SetSlices(exploded);
    EXPECT_EQ(pietest::Selected(chart, QPoint(200, 410)), 0);
    chart.SetSlices(pietest::Halves());
    EXPECT_EQ(pietest::Selected(chart, QPoint(200, 410)), -1);
}

TEST(PieChartTest, ClickSelectsAndShowsTheSliceTip)
{
    CPieChartWnd chart;
    chart.fixedPieRect = QRect(50, 100, 300, 300);
    chart.resize(600, 450);
    chart.SetSlices(pietest::Halves());
    chart.show();
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(200, 330));
    EXPECT_TRUE(chart.Slices().at(0).selected);
    EXPECT_EQ(chart.ShownTip(), "first");
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(200, 170));
    EXPECT_FALSE(chart.Slices().at(0).selected);
    EXPECT_TRUE(chart.Slices().at(1).selected);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(chart.Slices().at(1).selected);
}

TEST(PieChartTest, ThreeDimensionalFacesAndHitTest)
{
    CPieChartWnd chart;
    chart.chartStyle = CPieChartWnd::kThreeD;
    chart.fixedPieRect = QRect(50, 50, 300, 300);
    chart.tiltAngle = 45;
    chart.depthFactor = 1;
    chart.resize(600, 450);

    // Two halves from 0: the near one is the front slice, the far one the back slice.
    chart.SetSlices(pietest::Halves());
    chart.Render(1.0);
    EXPECT_EQ(chart.frontSliceKey, 0);
    EXPECT_EQ(chart.backSliceKey, 1);

    // A quarter at the front right and the rest: the point lies on the quarter's outer wall and in the bottom
    // face of the other slice behind it; the wall is what the operator sees there.
    auto slices = pietest::Halves();
    slices[1].value = 3;
    chart.SetSlices(slices);
    chart.Render(1.0);
    EXPECT_NEAR(chart.Slices().at(0).projectedSweep, 90.0F, 0.01F);
    EXPECT_NEAR(chart.Slices().at(1).projectedSweep, 270.0F, 0.01F);
    struct Case {
        QPoint point;
        int selected;
    };
    for (const Case& c : {Case{{340, 220}, 0}, Case{{200, 120}, 1}, Case{{120, 230}, 1}, Case{{5, 5}, -1}}) {
        EXPECT_EQ(pietest::Selected(chart, c.point), c.selected) << c.point.x() << "," << c.point.y();
    }

    // One whole slice is both the front and the back slice.
    chart.SetSlices(pietest::Halves(1));
    chart.Render(1.0);
    EXPECT_EQ(chart.frontSliceKey, 0);
    EXPECT_EQ(chart.backSliceKey, 0);
    EXPECT_EQ(pietest::Selected(chart, QPoint(200, 200)), 0);

    // Tilt 0: the faces lie on the pie rectangle.
    chart.tiltAngle = 0;
    chart.SetSlices(pietest::Halves());
    EXPECT_EQ(pietest::Selected(chart, QPoint(200, 330)), 0);
}

// The format follows the file name's last suffix whatever its case; a save runs once per request.
TEST(PieChartTest, SavesThePictureOncePerRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("v1.2"));
    CPieChartWnd chart;
    chart.resize(400, 300);
    chart.SetSlices(pietest::Halves(3));
    struct Case {
        const char* name;
        bool written;
        const char* format;
    };
    for (const Case& c : {Case{"v1.2/chart.png", true, "png"}, Case{"chart.jpg", true, "jpeg"},
                          Case{"chart.PNG", true, "png"}, Case{"chart.bmp", true, "bmp"},
                          Case{"chart.gif", true, "gif"}, Case{"chart.tif", true, "tiff"},
                          Case{"chart.xyz", false, ""}, Case{"chart", false, ""}}) {
        const QString path = dir.path() + "/" + c.name;
        chart.RequestSave(path.toStdString());
        const int ended = chart.SavesEnded();
        chart.Render(1.0);
        EXPECT_FALSE(chart.savePending);
        ASSERT_TRUE(uitest::WaitFor([&] { return chart.SavesEnded() == ended + 1; })) << c.name;
        EXPECT_EQ(chart.LastSaveSucceeded(), c.written) << c.name;
        EXPECT_EQ(QFileInfo::exists(path), c.written) << c.name;
        if (c.written) {
            QImageReader reader(path);
            EXPECT_EQ(reader.format().toStdString(), c.format) << c.name;
            EXPECT_EQ(reader.size(), QSize(400, 300));
            QFile::remove(path);
            chart.Render(1.0);
            uitest::Flush();
            EXPECT_EQ(chart.SavesEnded(), ended + 1) << c.name << ": once per request";
            EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
        }
    }
}

// The picture is written beside the user-interface thread: a file that is slow to take it (here a pipe nobody
// reads for a while) never holds up the paint that asked for it.
TEST(PieChartTest, ThePaintDoesNotWaitForThePictureFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/chart.png";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread reader([&path] {
        std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs));
        // Lets a writer that opened the pipe go on, and drains what it writes.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            close(fd);
        }
    });
    CPieChartWnd chart;
    chart.resize(400, 300);
    chart.SetSlices(pietest::Halves(3));
    chart.show();
    uitest::Flush();
    uitest::CHeartbeat heartbeat;
    chart.RequestSave(path);
    chart.repaint();
    EXPECT_TRUE(uitest::WaitFor([&] { return chart.SavesEnded() == 1; }));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_TRUE(chart.LastSaveSucceeded());
    reader.join();
    // The picture took the pipe's place whole; a writer into the pipe itself leaves it there, and reading it
    // would wait for ever.
    ASSERT_TRUE(QFileInfo(QString::fromStdString(path)).isFile());
    EXPECT_EQ(QImageReader(QString::fromStdString(path)).size(), QSize(400, 300));
}

// The legend's scroll bar: a line moves the first row by one (snapping to the top and to the last first row),
// a page by the legend's height, the thumb to its row; at the end of the track the last rows show.
TEST(PieChartTest, LegendScrolling)
{
    CPieChartWnd chart;
    chart.fixedLegendRect = QRect(300, 50, 250, 300);
    chart.resize(600, 400);
    chart.SetSlices(pietest::Halves(20));
    QScrollBar* bar = chart.LegendScrollBar();
    // Rows 20 high with 15-pixel gaps: a pitch of 35; 8 more rows fit below the first, the last first row is 11.
    ASSERT_EQ(bar->maximum(), 20 * 20 + 19 * 15 - 300);
    const int limit = bar->maximum();
    const struct {
        const char* name;
        QAbstractSlider::SliderAction action;
        int track;  // SliderMove: the thumb's position
        int first;
        int pos;
    } steps[] = {
        {"line down", QAbstractSlider::SliderSingleStepAdd, 0, 1, 35},
        {"line down", QAbstractSlider::SliderSingleStepAdd, 0, 2, 70},
        {"line up to the top", QAbstractSlider::SliderSingleStepSub, 0, 1, 35},
        {"line up", QAbstractSlider::SliderSingleStepSub, 0, 0, 0},
        {"line up at the top", QAbstractSlider::SliderSingleStepSub, 0, 0, 0},
        {"page down", QAbstractSlider::SliderPageStepAdd, 0, 8, 300},
        {"page down to the end", QAbstractSlider::SliderPageStepAdd, 0, limit / 35, limit},
        {"page up", QAbstractSlider::SliderPageStepSub, 0, (limit - 300) / 35, limit - 300},
        {"thumb", QAbstractSlider::SliderMove, 200, 200 / 35, 200},
        {"thumb near the end", QAbstractSlider::SliderMove, limit - 10, (limit - 10) / 35, limit - 10},
        {"thumb at the end", QAbstractSlider::SliderMove, limit - 5, 11, limit - 5},
        {"line up", QAbstractSlider::SliderSingleStepSub, 0, 10, limit - 5 - 35},
        {"line down to the last first row", QAbstractSlider::SliderSingleStepAdd, 0, 11, limit},
        {"line down at the last first row", QAbstractSlider::SliderSingleStepAdd, 0, 11, limit},
    };
    for (const auto& step : steps) {
        if (step.action == QAbstractSlider::SliderMove) {
            bar->setSliderDown(true);
            bar->setSliderPosition(step.track);
            bar->setSliderDown(false);
        } else {
            bar->triggerAction(step.action);
        }
        EXPECT_EQ(chart.firstVisibleRow, step.first) << step.name;
        EXPECT_EQ(bar->value(), step.pos) << step.name;
    }
}
