// The usage graph: bar widths, the warning colour from 70 % CPU and 80 % memory, samples from the sampler.
#include "ui/views/SystemUsageGraph.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QImage>

namespace usagegraphtest {

// Whether the colour is nearer the warning red than the normal green.
bool IsWarning(const QColor& colour)
{
    return colour.red() > colour.green();
}

}  // namespace usagegraphtest

TEST(SystemUsageGraphTest, BarsAndWarnings)
{
    CSystemUsageGraph graph;
    graph.resize(200, 66);
    const int m = graph.TrackMiddleWidth();
    struct Case {
        int cpu;
        float used;
        float total;
        int network;
        int widths[3];
        bool warnings[2];
    };
    const Case cases[] = {
        {69, 7.99F, 10.0F, 500000, {69 * m / 100, 79 * m / 100, static_cast<int>((static_cast<uint64_t>(m) * 500000 >> 10) / 1000)}, {false, false}},
        {70, 8.0F, 10.0F, 1024000, {70 * m / 100, 80 * m / 100, m}, {true, true}},
        {0, 1.0F, 0.0F, 0, {0, 0, 0}, {false, false}},
        {100, 16.0F, 16.0F, 2048000, {m, m, 2 * m}, {true, true}},
    };
    for (const Case& c : cases) {
        UsageSample sample;
        sample.cpuPercent = c.cpu;
        sample.usedMemoryGB = c.used;
        sample.totalMemoryGB = c.total;
        sample.networkKbps = c.network;
        const CSystemUsageGraph::Bars bars = graph.ComputeBars(sample);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bars.width[i], c.widths[i]) << c.cpu << " row " << i;
        }
        EXPECT_EQ(bars.warning[0], c.warnings[0]) << c.cpu;
        EXPECT_EQ(bars.warning[1], c.warnings[1]) << c.cpu;
        EXPECT_FALSE(bars.warning[2]);
    }
}

// The CPU bar is drawn in the warning colour from 70 on.
TEST(SystemUsageGraphTest, CpuBarTurnsToWarningAt70)
{
    CSystemUsageGraph graph;
    graph.resize(200, 66);
    const CSystemUsageGraph::Bitmaps bitmaps = graph.LoadBitmaps();
    const int rowMiddle = (graph.RowHeight() - bitmaps.track.Height()) / 2 + 3 + 5;
    const QPoint probe(51 + bitmaps.trackLeft.Width() + 5, rowMiddle);
    for (const auto& [cpu, warning] : {std::pair{69, false}, std::pair{70, true}}) {
        UsageSample sample;
        sample.cpuPercent = cpu;
        graph.SetUsage(sample);
        const QImage shot = graph.grab().toImage();
        const QColor colour = shot.pixelColor(probe * shot.devicePixelRatio());
        EXPECT_EQ(usagegraphtest::IsWarning(colour), warning) << cpu << " " << colour.name().toStdString();
    }
}

TEST(SystemUsageGraphTest, SamplesArriveFromTheSampler)
{
    QWidget window;
    CSystemUsageGraph graph;
    ASSERT_TRUE(graph.Create(&window, QRect(0, 0, 200, 66)));
    EXPECT_TRUE(uitest::WaitFor([&] { return graph.GetUsage().totalMemoryGB > 0; }, 10000));
    graph.Close();
}

// The graph is drawn from its six bitmaps: the 200 x 66 background gives rows 20 high from y 3, the tracks run
// from x 51 to 149; beyond the background the window shows what lies under it. A bitmap that does not load draws
// nothing and the layout goes on with its size of 0.
TEST(SystemUsageGraphTest, DrawnFromItsBitmapsWithinTheBackground)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(200, 0, 200));
    parent.setPalette(palette);
    parent.resize(300, 120);
    CSystemUsageGraph graph(&parent);
    graph.setGeometry(0, 0, 260, 100);
    const CSystemUsageGraph::Bitmaps bitmaps = graph.LoadBitmaps();
    ASSERT_EQ(bitmaps.background.Size(), QSize(200, 66));
    EXPECT_EQ(graph.RowHeight(), 20);
    EXPECT_EQ(51 + bitmaps.trackLeft.Width() + graph.TrackMiddleWidth() + bitmaps.trackRight.Width(), 200 - 51);
    UsageSample sample;
    sample.cpuPercent = 100;
    graph.SetUsage(sample);
    parent.show();
    uitest::Flush();
    const QImage shot = parent.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(QPoint(230, 90) * ratio), QColor(200, 0, 200)) << "not painted beyond the background";
    EXPECT_NE(shot.pixelColor(QPoint(100, 30) * ratio), QColor(200, 0, 200));
    EXPECT_TRUE(usagegraphtest::IsWarning(shot.pixelColor(QPoint(100, 13) * ratio)));

    graph.warningBarBitmapId = 1;  // no such resource
    EXPECT_TRUE(graph.LoadBitmaps().warningBar.IsEmpty());
    graph.update();
    uitest::Flush();
    const QImage without = parent.grab().toImage();
    EXPECT_FALSE(usagegraphtest::IsWarning(without.pixelColor(QPoint(100, 13) * ratio))) << "no fill drawn";
}
