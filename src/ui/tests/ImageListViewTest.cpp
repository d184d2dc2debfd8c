// The owner-drawn grid: layout, scrolling, focus and the mouse topics.
#include "ui/views/ImageListView.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace listviewtest {

struct Topics {
    std::vector<std::string> seen;
    std::vector<uintptr_t> first;
    std::vector<uintptr_t> second;
    static void OnMessage(const PublishedMessage& message)
    {
        auto* self = static_cast<Topics*>(message.context);
        if (message.topic == "CELL_DRAW" || message.topic == "CELL_MOUSEMOVE") {
            return;
        }
        self->seen.push_back(message.topic);
        self->first.push_back(message.first);
        self->second.push_back(message.second);
    }
};

std::vector<int32_t> Keys(int count)
{
    std::vector<int32_t> keys;
    for (int i = 1; i <= count; ++i) {
        keys.push_back(i);
    }
    return keys;
}

}  // namespace listviewtest

TEST(ImageListViewTest, LayoutCentresTheGridAndScrollsByRows)
{
    CImageListView view;
    view.resize(500, 300);
    view.SetCellSize(100, 80);
    view.SetCells(listviewtest::Keys(25));
    EXPECT_EQ(view.GetColumns(), 4);
    EXPECT_EQ(view.GetRows(), 3);
    EXPECT_EQ(view.GetCellRect(view.rect(), 0), QRect(30, 15, 100, 80));
    EXPECT_EQ(view.GetCellRect(view.rect(), 5), QRect(30 + 110, 15 + 90, 100, 80));
    EXPECT_EQ(view.GetCellRect(view.rect(), 25), QRect());
    EXPECT_EQ(view.GetScrollRange(), 4);
    EXPECT_EQ(view.ScrollBar()->maximum(), 4);
    EXPECT_EQ(view.ScrollBar()->pageStep(), 1);

    view.show();
    QWheelEvent up(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &up);
    EXPECT_EQ(view.GetFirstRow(), 0);
    QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.GetFirstRow(), 1);
    view.SetFirstRow(99);
    EXPECT_EQ(view.GetFirstRow(), 4);
    view.SetFirstRow(-3);
    EXPECT_EQ(view.GetFirstRow(), 0);
    EXPECT_EQ(view.HitTest(QPoint(35, 20)).key, 1);
    EXPECT_EQ(view.HitTest(QPoint(10, 10)).hit, 0);

    // The scroll bar's codes: a line, a page of the three rows shown, the thumb, the bottom and the top.
    const struct {
        QAbstractSlider::SliderAction action;
        int thumb;
        int first;
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 0, 1}, {QAbstractSlider::SliderPageStepAdd, 0, 4},
        {QAbstractSlider::SliderSingleStepSub, 0, 3}, {QAbstractSlider::SliderPageStepSub, 0, 0},
        {QAbstractSlider::SliderMove, 2, 2},          {QAbstractSlider::SliderToMaximum, 0, 4},
        {QAbstractSlider::SliderToMinimum, 0, 0},
    };
    for (const auto& step : steps) {
        if (step.action == QAbstractSlider::SliderMove) {
            view.ScrollBar()->setSliderPosition(step.thumb);
        } else {
            view.ScrollBar()->triggerAction(step.action);
        }
        EXPECT_EQ(view.GetFirstRow(), step.first) << step.action;
        EXPECT_EQ(view.ScrollBar()->value(), step.first) << step.action;
    }
}

TEST(ImageListViewTest, FocusBelowTheVisibleRowsScrollsJustEnough)
{
    CImageListView view;
    view.resize(500, 300);
    view.SetCellSize(100, 80);
    view.EnableFocus(true);
    view.SetCells(listviewtest::Keys(25));
    listviewtest::Topics topics;
    view.Subscribe(&listviewtest::Topics::OnMessage, &topics, 0);
    view.SetFocusedItem(3);
    view.SetFocusedItem(18);  // position 17, row 4: one row below the three shown
    EXPECT_EQ(view.GetFirstRow(), 2);
    ASSERT_EQ(topics.seen.size(), 2U);
    EXPECT_EQ(topics.seen[1], "FOCUSED_ITEM_CHANGED");
    EXPECT_EQ(topics.first[1], 3U);
    EXPECT_EQ(topics.second[1], 18U);
    view.show();
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.GetFocusedKey(), 19);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.GetFocusedKey(), 15);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.GetFocusedKey(), 15);
}

TEST(ImageListViewTest, LeavingThePressedCellReleasesItOnce)
{
    CImageListView view;
    view.resize(500, 300);
    view.SetCellSize(100, 80);
    view.SetCells(listviewtest::Keys(6));
    listviewtest::Topics topics;
    view.Subscribe(&listviewtest::Topics::OnMessage, &topics, 0);
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 20), QPointF(view.mapToGlobal(QPoint(150, 20))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
    ASSERT_GE(topics.seen.size(), 2U);
    EXPECT_EQ(topics.seen[0], "CELL_LBUTTON_DOWN");
    EXPECT_EQ(topics.seen[1], "CELL_LBUTTON_UP");
    EXPECT_EQ(topics.first[1], 1U);  // the pressed key, when the pointer left it
    // No second release for the first press; the double click names the cell under the pointer.
    const auto dbl = std::find(topics.seen.begin(), topics.seen.end(), "CELL_LBUTTON_DBLCLICK");
    ASSERT_NE(dbl, topics.seen.end());
    EXPECT_EQ(topics.first[dbl - topics.seen.begin()], 2U);
    for (size_t i = 2; i < topics.seen.size(); ++i) {
        EXPECT_EQ(topics.first[i], 2U) << topics.seen[i];
    }
}
