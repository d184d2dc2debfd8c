// The layout output area: fixed grids, taking and giving back cells, and the new-event highlight on a set clock.

#include "EventTestSupport.h"

#include "core/DateTime.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"

#include "QtTestEnvironment.h"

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

}  // namespace
