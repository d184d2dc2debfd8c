// The stand-in main window: its caption bar with the operator's name over a wall of four cells, compared with
// committed pictures at device pixel ratio 1 and 2.
#include "app/CenterMonitorController.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

TEST(ScreenshotTest, PlaceholderMainWindow)
{
    EXPECT_EQ(CCenterMonitorController::MakeCaption("Zem Client", "Operator One", "op"), "Zem Client - Operator One (op)");
    EXPECT_EQ(CCenterMonitorController::MakeCaption("Zem Client", "", "op"), "Zem Client - op");
    EXPECT_EQ(CCenterMonitorController::MakeCaption("", "op", "op"), "op");

    bool closeAsked = false;
    CPlaceholderMonitor window([&closeAsked] { closeAsked = true; });
    window.TitleBarInfo().caption = CCenterMonitorController::MakeCaption("Zem Client", "Operator One", "op");
    window.resize(640, 400);
    CD3Display& wall = window.Wall();
    ASSERT_TRUE(wall.Create(4, 30, &window, 1, nullptr));
    if (wall.TryLock(10, 100)) {
        wall.Layout().SelectLayout("#Fixed#_2x2", 0);
        wall.EndExclusive();
    }
    for (int channel = 0; channel < 4; ++channel) {
        wall.AssignChannel(channel, channel, "CameraName=Camera " + std::to_string(channel + 1));
        wall.SetChannelCaption(channel, "Camera " + std::to_string(channel + 1));
    }
    window.show();
    uitest::Flush();
    // The wall fills the window below the caption bar, inside the frame.
    const QRect bar = window.GetTitleBarRect();
    EXPECT_EQ(wall.geometry().top(), bar.bottom() + 1);
    EXPECT_EQ(wall.geometry().bottom(), window.height() - 4);
    uitest::CompareWithGolden(window, "placeholder_main", QString(ZEM_APP_TEST_DIR) + "/golden");
    window.close();
    EXPECT_TRUE(closeAsked);
    wall.Destroy();
}
