// The pop-up live video dialog on the recorder fixture's live side (GStreamer test cameras): the event's camera
// and the camera at the same map position show moving pictures; analytics records reach the wall only without
// a fixed layout.

#include "AppTestSupport.h"
#include "recorder/tests/RecorderFixtureTime.h"
#include "DemoInstallation.h"
#include "GoldenImage.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"

#include "app/DlgVideoPopups.h"
#include "app/LiveWallDisplay.h"
#include "display/qt/wall/D3Display.h"
#include "core/DateTime.h"
#include "data/DataStore.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace apptest;

namespace popuptest {

void Seed(CDataStore& store, int livePort)
{
    RegisterTableEntities();
    CTBLXUN recorder;
    recorder.SetNo(1);
    recorder.SetNameColumn("Recorder");
    recorder.SetAddr("127.0.0.1");
    recorder.SetStreamingType("RTSP");
    recorder.SetServicePort(livePort);
    ASSERT_TRUE(store.AddEntity(recorder));
    for (int key : {1, 2, 3}) {
        CTBLCamera camera;
        camera.SetNo(key);
        camera.SetNameColumn("Camera " + std::to_string(key));
        camera.SetXunNo(1);
        camera.SetXunChannel(key);
        // Cameras 1 and 2 stand at the same place; camera 3 elsewhere.
        camera.SetGisLatitude(key < 3 ? "37.5" : "35.1");
        camera.SetGisLongitude("127.0");
        ASSERT_TRUE(store.AddEntity(camera));
    }
    CTBLQelDevice device;
    device.SetQelDeviceID(41);
    device.SetQelID(1);
    device.SetDeviceID(1);
    ASSERT_TRUE(store.AddEntity(device));
}

_EVENT_KEY EventKey(int32_t storeID)
{
    const SystemTime now = GetLocalSystemTime();
    _EVENT_KEY key(storeID, 41, now, 0);
    key.m_stCreated = now;
    return key;
}

// How many of a grid of points of the picture are not dark.
int BrightPoints(const QImage& image)
{
    int bright = 0;
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            bright += qGray(image.pixel(x, y)) > 40 ? 1 : 0;
        }
    }
    return bright;
}

}  // namespace popuptest

using namespace popuptest;

TEST(VideoPopupTest, SiteModeShowsTheEventCameraAndItsNeighbourLive)
{
    LiveCameras cameras;
    std::string error;
    if (!cameras.Start(3, &error)) {
        GTEST_SKIP() << "the GStreamer cameras do not run here: " << error;
    }
    CDataStore store;
    Seed(store, cameras.Port());
    CDlgLiveVideo dialog(&store);
    dialog.SetTitle("Live");
    dialog.SetEventKey(EventKey(store.GetStoreID()));
    dialog.SetMode(CDlgLiveVideo::kModeSite);
    EXPECT_EQ(dialog.CollectCameras(), (std::vector<int32_t>{1, 2}));
    QImage first;
    QImage second;
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Live - Camera 1");
        EXPECT_EQ(dialog.View().GetCameras(), (std::vector<int32_t>{1, 2}));
        CLiveWallDisplay& display = dialog.View().Display();
        EXPECT_TRUE(uitest::WaitFor([&] { return display.GetShownCount(0) > 5 && display.GetShownCount(1) > 5; },
                                    30000))
            << display.GetShownCount(0) << " " << display.GetShownCount(1);
        first = dialog.View().grab().toImage();
        SaveShot(dialog, "popup_live");
        QTest::qWait(1500);
        second = dialog.View().grab().toImage();
        dialog.OnCancel();
    });
    ASSERT_FALSE(first.isNull());
    // Moving pictures: the wall changed between the two looks, and it is not black.
    EXPECT_GT(uitest::DifferingShare(first, second), 0.001);
    EXPECT_GT(BrightPoints(first), 100);
}

TEST(VideoPopupTest, ThePlaybackDialogPlaysTheEventsSpanFromTheRecorder)
{
    ZEM_REQUIRE_RECORDER(recorder);
    RegisterTableEntities();
    CDataStore store;
    CTBLXUN xun;
    xun.SetNo(1);
    xun.SetNameColumn("Recorder");
    xun.SetAddr("127.0.0.1");
    xun.SetWebPort(recorder.http.port);
    xun.SetStreamingType("HTTP");
    xun.SetLoginID("popup");
    xun.SetLoginPassword(recorder.password);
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

    CDlgPBVideo dialog(&store);
    PopupPlayRequest request;
    request.device = {store.GetStoreID(), 100};
    request.from = RecorderFixtureTime(60);
    request.to = RecorderFixtureTime(3600);
    request.eventTime = RecorderFixtureTime(65);
    dialog.SetPlayRequest(request);
    QImage first;
    QImage second;
    bool playerClosed = false;
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.windowTitle().endsWith(" - Dock")) << dialog.windowTitle().toStdString();
        ASSERT_NE(dialog.Player(), nullptr);
        CLiveWallDisplay& display = dialog.View().Display();
        EXPECT_TRUE(uitest::WaitFor([&] { return display.GetShownCount(0) > 5; }, 30000)) << display.GetShownCount(0);
        first = dialog.View().grab().toImage();
        SaveShot(dialog, "popup_playback");
        const uint64_t shown = display.GetShownCount(0);
        EXPECT_TRUE(uitest::WaitFor([&] { return display.GetShownCount(0) > shown + 10; }, 30000))
            << "the pictures keep coming";
        second = dialog.View().grab().toImage();
        dialog.OnCancel();
        playerClosed = dialog.Player() == nullptr;
    });
    EXPECT_TRUE(playerClosed) << "closing stops and closes the playback first";
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(BrightPoints(first), 100) << "a recorded picture, not a black wall";
    EXPECT_GT(uitest::DifferingShare(first, second), 0.001) << "the recorded pictures move";
}

// The pop-up's wall takes the shortcuts: Return toggles the single-cell view of the selected cell and back, G
// selects the next cell.
TEST(VideoPopupTest, TheWallsShortcutsToggleTheSingleCellViewAndMoveTheSelection)
{
    CDataStore store;
    Seed(store, 9);
    CDlgLiveVideo dialog(&store);
    dialog.SetEventKey(EventKey(store.GetStoreID()));
    dialog.SetMode(CDlgLiveVideo::kModeSite);
    RunModal(dialog, [&] {
        CD3Display& wall = dialog.View().Wall();
        const std::string grid = wall.Layout().GetCurrentLayout().name;
        EXPECT_NE(grid, kSingleCellLayout);
        QTest::keyClick(&wall, Qt::Key_G);
        EXPECT_EQ(wall.Layout().GetSelectedPosition(), 1);
        QTest::keyClick(&wall, Qt::Key_Return);
        EXPECT_EQ(wall.Layout().GetCurrentLayout().name, kSingleCellLayout);
        EXPECT_EQ(wall.Layout().GetCellCount(), 1);
        QTest::keyClick(&wall, Qt::Key_Return);
        EXPECT_EQ(wall.Layout().GetCurrentLayout().name, grid);
        // Ctrl+Return is another command (full screen), which the wall leaves to its owner.
        QTest::keyClick(&wall, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(wall.Layout().GetCurrentLayout().name, grid);
        dialog.OnCancel();
    });
}

TEST(VideoPopupTest, ModesWithAnInvalidKeyConnectNothingAndAMissingDeviceDoesNotOpen)
{
    CDataStore store;
    Seed(store, 9);
    CDlgLiveVideo site(&store);
    _EVENT_KEY invalid;
    invalid.m_nQelDeviceID = 41;
    site.SetEventKey(invalid);
    site.SetMode(CDlgLiveVideo::kModeCastingNet);
    EXPECT_TRUE(site.CollectCameras().empty());

    CDlgLiveVideo missing(&store);
    _EVENT_KEY none = EventKey(store.GetStoreID());
    none.m_nQelDeviceID = 99;
    missing.SetEventKey(none);
    EXPECT_FALSE(missing.OnInitDialog());
}
