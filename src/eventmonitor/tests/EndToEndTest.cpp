// End to end: the analytics-server fixture streams records of an object in a region of an analytics device; the
// live adapter reads them, its rules raise the event through the window-message hub, and the event monitor's
// cell shows the device's camera live from the recorder's RTSP side, with the region and the object's box drawn.
// Needs the fixture (scripts/services.sh), ffmpeg and the GStreamer RTSP server of the tests.

#include "EventTestSupport.h"

#include "LiveTestSupport.h"
#include "QelTestSupport.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/live/LiveAnalyticsAdapter.h"
#include "core/DateTime.h"
#include "eventmonitor/clientarea/EventMonitorClientArea.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelROIPoints.h"

#include "QtTestEnvironment.h"
#include "ui/windows/WMManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// Records of one object (class 3, track 7) in region 1 at `count` moments 100 ms apart from `start` on.
std::string MetaSettings(const SystemTime& start, int count)
{
    std::string parts;
    for (int i = 0; i < count; ++i) {
        SystemTime t = AddSecondsToSystemTime(start, i / 10);
        t.wMilliseconds = static_cast<uint16_t>((i % 10) * 100);
        char time[64];
        std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond, t.wMilliseconds);
        parts += std::string(parts.empty() ? "" : ",") + "\"{\\\"T\\\":\\\"a\\\",\\\"w\\\":640,\\\"h\\\":360,\\\"C\\\":1,\\\"S\\\":\\\"" + time +
                 "_0\\\",\\\"DO\\\":[{\\\"tid\\\":7,\\\"o\\\":[3],\\\"c\\\":[0.9],\\\"oR\\\":[1],"
                 "\\\"b\\\":{\\\"l\\\":200,\\\"t\\\":100,\\\"w\\\":120,\\\"h\\\":180}}],"
                 "\\\"N\\\":[{\\\"o\\\":3,\\\"t\\\":7,\\\"e\\\":[1]}]}\"";
    }
    return std::string("{\"auth\":\"digest\",\"meta\":{\"crlf\":true,\"interval_ms\":100,\"after\":\"hold\",\"parts\":[") +
           parts + "]}}";
}

void Receive(const VARMessage& message, void* context)
{
    static_cast<CEventMonitorClientArea*>(context)->OnAnalyticsReceived(message.m_pVAR);
}

// The camera of the event's device is named as given (empty: its test name); the screenshot is kept when a name
// for it is given.
void RunFixtureEvent(const std::string& cameraName, const char* shotName)
{
    const auto control = qeltest::FindQelFixture();
    if (!control) {
        GTEST_SKIP() << "ZEM_TEST_QEL not set";
    }
    if (!zemtest::FindProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    playertest::LiveRecorder recorder;  // cameras 11 and 12 on the recorder's channels 5 and 6
    ASSERT_TRUE(recorder.Start()) << "the RTSP test server did not start";
    CDataStore& store = recorder.installation.store;

    const SystemTime start = AddSecondsToSystemTime(GetLocalSystemTime(), 2);
    qeltest::FixtureSession session(*control, MetaSettings(start, 300));
    ASSERT_TRUE(session.IsOpen());
    CTBLQel server;
    server.SetQelID(1);
    server.SetNameColumn("qel");
    server.SetAuthType(3);
    server.SetAddr("127.0.0.1");
    server.SetWebPort(session.WebPort());
    ASSERT_TRUE(store.AddEntity(server));
    recorder.installation.AddQelDevice(21, 11);
    if (!cameraName.empty()) {
        std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", 11))->SetNameColumn(cameraName);
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(store.GetEntity("TBL_QelDevice", 21));
    ASSERT_TRUE(device);
    device->SetQelID(1);
    device->SetChannelNo(1);
    device->SetEnable(1);
    CTBLQelClassGroup classes;
    classes.SetQelClassGroupID(71);
    classes.SetQelDeviceID(21);
    classes.SetClassList("3");
    ASSERT_TRUE(store.AddEntity(classes));
    CTBLQelIntelligentEvent rule;
    rule.SetQelIntelligentEventID(31);
    rule.SetNameColumn("Intrusion");
    rule.SetClassList("3");
    ASSERT_TRUE(store.AddEntity(rule));
    CTBLQelROI region;
    region.SetQelROIID(41);
    region.SetQelDeviceID(21);
    region.SetEnable(1);
    region.SetROINumber(1);
    region.SetType(1);
    region.SetQelIntelligentEventID(31);
    region.SetPriority(1);
    region.SetIsAlarm(1);
    region.SetBaseWidth(640);
    region.SetBaseHeight(360);
    ASSERT_TRUE(store.AddEntity(region));
    const int corners[][2] = {{100, 50}, {540, 50}, {540, 330}, {100, 330}};
    for (int i = 0; i < 4; ++i) {
        CTBLQelROIPoints point;
        point.SetQelROIPointID(100 + i);
        point.SetQelROIID(41);
        point.SetROIPointX(corners[i][0]);
        point.SetROIPointY(corners[i][1]);
        point.SetPointOrder(i);
        ASSERT_TRUE(store.AddEntity(point));
    }

    // The class catalogue names the objects the cells draw.
    CQelClassesManager::GetInstance().Init(std::string(ZEM_ANALYTICS_TEST_DATA) + "/Setting",
                                           std::string(ZEM_ANALYTICS_TEST_DATA) + "/Language", "English");
    QWidget parent;
    parent.resize(1280, 720);
    CEventMonitorClientArea area(&store, std::make_shared<CLocalEventClock>());
    ASSERT_TRUE(area.Create(&parent));
    area.setGeometry(parent.rect());
    area.Engine().SetEventNames({{31, "Intrusion"}}, true);
    parent.show();

    // The program's configuration over the installation's rows, with the login the fixture checks.
    qeltest::ProgramConfiguration configuration(store, "qeladmin", "qel-pass");
    CLiveAnalyticsAdapter adapter;
    adapter.SetCallbacks({&area, Receive, nullptr});
    ASSERT_TRUE(adapter.Open());
    ASSERT_TRUE(adapter.Start());

    // The event takes a cell, the camera's pictures arrive, the region and the object's box are there.
    ASSERT_TRUE(uitest::WaitFor([&] { return area.Engine().GetCellEventData(0) != nullptr; }, 20000))
        << "no event reached the event monitor";
    const EventPtr event = area.Engine().GetCellEventData(0);
    EXPECT_EQ(event->m_key.m_nQelDeviceID, 21);
    EXPECT_TRUE(event->m_bAlarm);
    EXPECT_EQ(event->m_nROIID, 41);
    CLayoutOutputArea& output = area.OutputArea();
    EXPECT_TRUE(uitest::WaitFor([&] { return output.GetDrawnFrames(0) > 10; }, 20000)) << "no live picture in the cell";
    CLayoutList& layout = output.GetDisplay().Layout();
    std::vector<POINT> points;
    layout.Channel(0)->GetROIPoints(0, &points);
    EXPECT_EQ(points.size(), 5u) << "the region overlay: four corners and the closing point";
    EXPECT_TRUE(uitest::WaitFor([&] { return layout.HasAnalyticsRecord(0, 0) != 0; }, 20000))
        << "the object's record reached the cell";

    if (shotName != nullptr) {
        const uint64_t passes = output.GetDisplay().GetRenderPassCount();
        ASSERT_TRUE(uitest::WaitFor([&] { return output.GetDisplay().GetRenderPassCount() > passes + 3; }));
        const QImage shot = parent.grab().toImage();
        const std::filesystem::path folder(ZEM_EVENTMONITOR_SHOT_DIR);
        std::filesystem::create_directories(folder);
        shot.save(QString::fromStdString((folder / shotName).string()));
    }
    adapter.Stop();
    adapter.Close();
}

TEST(EventMonitorEndToEnd, FixtureEventShowsTheCameraLiveWithRegionAndBox)
{
    RunFixtureEvent(std::string(), "event_monitor_end_to_end.png");
}

// A name longer than a device key holds (10,000 characters, several bytes each once encoded) neither keeps the
// camera from its cell nor the cell from its pictures.
TEST(EventMonitorEndToEnd, ACameraWithAVeryLongNameShowsLiveAllTheSame)
{
    std::string name;
    while (name.size() < 10000) {
        name += "Camera \xea\xb0\x80 & ";
    }
    RunFixtureEvent(name, nullptr);
}

}  // namespace
