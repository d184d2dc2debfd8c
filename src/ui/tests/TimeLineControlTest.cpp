// The time line: hour buttons, ruler, slider values handed on by the drag thread.
#include "ui/controls/ImageButton.h"
#include "ui/controls/Slider.h"
#include "ui/views/TimeLineControl.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Collects what the control publishes; "MSG_VALUECHANGED" arrives on the drag thread. With `hold` set, the
// first value-changed call blocks until released, so values pile up in the queue meanwhile.
struct TimeLineListener {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> values;
    std::vector<int> hours;
    std::vector<uint32_t> graphValues;
    bool hold = false;
    bool holding = false;

    static void OnMessage(const PublishedMessage& message)
    {
        auto* self = static_cast<TimeLineListener*>(message.context);
        std::unique_lock<std::mutex> guard(self->lock);
        if (message.topic == CTimeLineControl::kTopicValueChanged) {
            self->values.emplace_back(static_cast<int>(message.first), static_cast<int>(message.second));
            self->holding = self->hold;
            self->changed.notify_all();
            self->changed.wait(guard, [self] { return !self->hold; });
            self->holding = false;
        } else if (message.topic == CTimeLineControl::kTopicHourClicked) {
            self->hours.push_back(static_cast<int>(message.first));
        } else if (message.topic == CTimeLineControl::kTopicDrawGraph) {
            const auto* graph = reinterpret_cast<const TimeLineDrawGraph*>(message.first);
            self->graphValues.push_back(graph->value);
            // The owner's graph: a green bar over the left quarter of the track.
            graph->painter->fillRect(QRect(0, 0, graph->sliderClient.width() / 4, 3), QColor(0x3C, 0xB4, 0x3C));
        }
    }

    bool WaitValues(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return values.size() >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }
};

// A picture file of `cells` solid cells side by side, each cx by cy, in one colour.
QString MakeTimeLineStrip(const QTemporaryDir& dir, const QString& name, int cells, int cx, int cy, const QColor& colour)
{
    QImage image(cells * cx, cy, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

}  // namespace

TEST(TimeLineControlTest, ValueGivesMinuteAndSecondRoundedDownToTens)
{
    const struct {
        int value, minute, second;
    } cases[] = {{1799, 29, 50}, {3599, 59, 50}, {65, 1, 0}, {0, 0, 0}, {59, 0, 50}, {600, 10, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CTimeLineControl::MinuteOf(c.value), c.minute) << c.value;
        EXPECT_EQ(CTimeLineControl::SecondOf(c.value), c.second) << c.value;
    }
}

TEST(TimeLineControlTest, CreationBuildsSliderAndHiddenHourButtons)
{
    QWidget parent;
    parent.resize(1000, 80);
    CTimeLineControl line;
    ASSERT_TRUE(line.Create(&parent));
    line.setGeometry(0, 0, 1000, 80);
    ASSERT_NE(line.Slider(), nullptr);
    EXPECT_EQ(line.Slider()->GetMinimum(), 0);
    EXPECT_EQ(line.Slider()->GetMaximum(), 3599);
    EXPECT_EQ(line.Slider()->GetPosition(), 1799);
    EXPECT_EQ(line.Slider()->GetNotificationId(), CTimeLineControl::kSliderId);
    EXPECT_EQ(line.GetSliderHeight(), 20);
    for (int h = 0; h < 24; ++h) {
        ASSERT_NE(line.HourButton(h), nullptr);
        EXPECT_EQ(line.HourButton(h)->GetControlId(), 100 + h);
        EXPECT_TRUE(line.HourButton(h)->isHidden());
    }
    EXPECT_EQ(line.HourButton(24), nullptr);
    // One radio group of their own.
    EXPECT_EQ(CGButton::GroupSize(line.HourButton(0)->GetGroup()), 24);
}

TEST(TimeLineControlTest, FiveQuickValuesGiveOneValueChangedForTheLast)
{
    CTimeLineControl line;
    ASSERT_TRUE(line.Create(nullptr));
    TimeLineListener listener;
    listener.hold = true;
    line.Subscribe(TimeLineListener::OnMessage, &listener, 0);

    line.DragThread().PushValue(10);
    ASSERT_TRUE(listener.WaitValues(1));   // the thread is now held inside the first publish
    for (int value : {100, 200, 300, 400, 1799}) {
        line.DragThread().PushValue(value);
    }
    EXPECT_EQ(line.DragThread().GetWaiting(), 5);
    listener.Release();
    ASSERT_TRUE(uitest::WaitFor([&] { return line.DragThread().GetWaiting() == 0; }, 10000));
    ASSERT_TRUE(listener.WaitValues(2));
    line.DragThread().Shutdown();
    const std::vector<std::pair<int, int>> expected = {{0, 10}, {29, 50}};
    EXPECT_EQ(listener.values, expected);
}

TEST(TimeLineControlTest, TheHundredAndFirstWaitingValueIsDropped)
{
    CTimeLineControl line;
    ASSERT_TRUE(line.Create(nullptr));
    TimeLineListener listener;
    listener.hold = true;
    line.Subscribe(TimeLineListener::OnMessage, &listener, 0);
    line.DragThread().PushValue(1);
    ASSERT_TRUE(listener.WaitValues(1));
    for (int i = 0; i < 100; ++i) {
        line.DragThread().PushValue(i);
    }
    line.DragThread().PushValue(3599);
    EXPECT_EQ(line.DragThread().GetWaiting(), 100);
    listener.Release();
    ASSERT_TRUE(listener.WaitValues(2));
    line.DragThread().Shutdown();
    // The last queued value is 99, not the dropped 3599.
    EXPECT_EQ(listener.values.back(), std::make_pair(1, 30));
}

TEST(TimeLineControlTest, SliderPressReachesTheOwnerFromTheDragThread)
{
    QWidget parent;
    parent.resize(700, 70);
    CTimeLineControl line;
    ASSERT_TRUE(line.Create(&parent));
    line.setGeometry(0, 0, 700, 70);
    TimeLineListener listener;
    line.Subscribe(TimeLineListener::OnMessage, &listener, 0);
    parent.show();
    uitest::Flush();

    CSlider* slider = line.Slider();
    slider->OnLButtonDown(QPoint(slider->width() - 2, slider->height() / 2));
    slider->OnLButtonUp(QPoint(slider->width() - 2, slider->height() / 2));
    ASSERT_TRUE(uitest::WaitFor([&] {
        std::lock_guard<std::mutex> guard(listener.lock);
        return !listener.values.empty();
    }));
    line.DragThread().Shutdown();
    EXPECT_EQ(slider->GetPosition(), 3599);
    EXPECT_EQ(listener.values.back(), std::make_pair(59, 50));
}

TEST(TimeLineControlTest, HourButtonClickPublishesTheHour)
{
    QWidget parent;
    parent.resize(1000, 80);
    CTimeLineControl line;
    ASSERT_TRUE(line.Create(&parent));
    line.setGeometry(0, 0, 1000, 80);
    TimeLineListener listener;
    line.Subscribe(TimeLineListener::OnMessage, &listener, 0);
    for (int h = 0; h < 24; ++h) {
        line.HourButton(h)->show();
    }
    parent.show();
    uitest::Flush();
    QTest::mouseClick(line.HourButton(13), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(uitest::WaitFor([&] { return !listener.hours.empty(); }));
    EXPECT_EQ(listener.hours, std::vector<int>{13});
    EXPECT_TRUE(line.HourButton(13)->GetCheck());
}

TEST(TimeLineControlTest, HeaderCellsAndHourButtonsSpreadOverTheWidth)
{
    QTemporaryDir dir;
    CTimeLineControl line;
    line.hourHeaderId = 0;
    line.hourHeaderFile = MakeTimeLineStrip(dir, "header.png", 24, 50, 30, QColor(0x40, 0x40, 0x40));
    line.buttonX = 2;
    line.buttonGap = 12;   // 36 + 12 + 2 = 50: one button per cell
    ASSERT_TRUE(line.Create(nullptr));
    line.resize(1223, 80);
    line.show();
    uitest::Flush();
    // (1223 - 24 x 50) / 23 = 1 extra pixel per cell.
    EXPECT_EQ(line.HeaderCellX(0), 0);
    EXPECT_EQ(line.HeaderCellX(1), 51);
    EXPECT_EQ(line.HeaderCellX(23), 23 * 51);
    EXPECT_EQ(line.HourButton(0)->geometry(), QRect(2, line.buttonY, 36, 12));
    EXPECT_EQ(line.HourButton(1)->x(), 2 + 51);
    EXPECT_EQ(line.HourButton(23)->x(), 2 + 23 * 51);
}

TEST(TimeLineControlTest, SliderRectanglePerLayoutMode)
{
    CTimeLineControl line;
    line.sliderLeftInset = 5;
    line.sliderRightInset = 7;
    line.sliderOffset = 3;
    ASSERT_TRUE(line.Create(nullptr));
    line.resize(600, 90);
    // Header 30 high, thumb 20 high.
    line.layoutMode = CTimeLineControl::kSliderBottom;
    EXPECT_EQ(line.GetSliderRect(), QRect(QPoint(5, 90 - 3 - 20), QPoint(600 - 7 - 1, 90 - 3 - 1)));
    line.layoutMode = CTimeLineControl::kSliderBottomNoBaseline;
    EXPECT_EQ(line.GetSliderRect(), QRect(QPoint(5, 67), QPoint(592, 86)));
    line.layoutMode = CTimeLineControl::kSliderTop;
    EXPECT_EQ(line.GetSliderRect(), QRect(QPoint(5, 3 + 30), QPoint(592, 3 + 30 + 20 - 1)));
    line.layoutMode = 9;
    EXPECT_TRUE(line.GetSliderRect().isNull());
}

TEST(TimeLineControlTest, GrowingTheHeightResizesTheSliderInPlace)
{
    QWidget parent;
    CTimeLineControl line;
    ASSERT_TRUE(line.Create(&parent));
    line.setGeometry(0, 0, 600, 70);
    parent.show();
    uitest::Flush();
    line.Slider()->move(line.GetSliderRect().topLeft());
    const QRect before = line.Slider()->geometry();
    line.resize(800, 120);
    EXPECT_EQ(line.Slider()->pos(), before.topLeft());
    EXPECT_EQ(line.Slider()->width(), 800);
}

TEST(TimeLineControlTest, RulerEndsWithTheSixtyLabelExceptInModeTwo)
{
    QTemporaryDir dir;
    const QString labels = MakeTimeLineStrip(dir, "labels.png", 13, 20, 14, QColor(255, 0, 0));
    for (int mode : {0, 1, 2}) {
        CTimeLineControl line;
        line.minuteLabelId = 0;
        line.minuteLabelFile = labels;
        line.layoutMode = mode;
        line.backgroundColour = 0x000000;
        ASSERT_TRUE(line.Create(nullptr));
        line.resize(620, 90);
        QImage shot(620, 90, QImage::Format_RGB32);
        shot.fill(Qt::black);
        QPainter painter(&shot);
        line.DrawRuler(painter);
        painter.end();
        const int top = mode == 1 ? 90 - 14 : 30;
        // The label of minute 60 sits at x = width - cell width; that of 55 at 11 / 12 of the way.
        const QColor at60 = shot.pixelColor(620 - 20 + 10, top + 5);
        const QColor at55 = shot.pixelColor(static_cast<int>((620 - 20) / 60.0 * 55) + 10, top + 5);
        EXPECT_EQ(at55, QColor(255, 0, 0)) << mode;
        EXPECT_EQ(at60 == QColor(255, 0, 0), mode != 2) << mode;
    }
}

TEST(ScreenshotTimeLineTest, HourButtonsRulerAndOwnerGraph)
{
    QWidget window;
    window.setStyleSheet("background: #262626;");
    window.resize(980, 80);
    CTimeLineControl line;
    line.drawBand = true;
    line.backgroundColour = 0x262626;
    line.bandColour = 0x303030;
    TimeLineListener listener;
    line.Subscribe(TimeLineListener::OnMessage, &listener, 0);
    ASSERT_TRUE(line.Create(&window, QRect(0, 0, 980, 80)));
    EXPECT_EQ(line.Slider()->geometry(), line.GetSliderRect());
    for (int h = 0; h < 24; ++h) {
        line.HourButton(h)->show();
    }
    line.HourButton(9)->Select();
    window.show();
    uitest::Flush();
    uitest::CompareWithGolden(window, "timeline", QString(ZEM_UI_TEST_DIR) + "/golden");
    EXPECT_FALSE(listener.graphValues.empty());
    EXPECT_EQ(listener.graphValues.back(), 1799u);
}
