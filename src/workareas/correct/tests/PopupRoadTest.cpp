// The pop-up video dialogs on the operator's road, built as the program builds it: the program's monitor parts
// installed (apps/zem), the detail monitor with the input area its factory makes, whose playback panel plays an
// event from the recorder fixture and opens the pop-up playback dialog from its bar; and the event monitor the
// program's factory makes, whose cell menu opens the pop-up live video dialog over the recorder's live side.
// Both run on the program's own configuration store and the engine's players.

#include "LiveTestSupport.h"
#include "MonitorParts.h"
#include "PanelScreenshot.h"
#include "QtTestEnvironment.h"
#include "WallRegions.h"
#include "tables/tests/TablesTestSupport.h"
#include "TestServices.h"
#include "recorder/tests/RecorderFixtureTime.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/records/VAR.h"
#include "app/CenterMonitorController.h"
#include "app/ClientMessages.h"
#include "app/DlgEventPausedDeviceList.h"
#include "app/DetailMonitor.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "display/qt/wall/D3Display.h"
#include "display/qt/wall/DisplayChannel.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/window/EventMonitor.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "panels/DlgVideoPopups.h"
#include "panels/PBBottom.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelROIPoints.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"
#include "workareas/correct/CorrectiveMeasureAreas.h"
#include "EventTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace popuproad {

// The program's configuration store, over a database of the test's own as the global load leaves it, with the
// program's lookups on it. The live road: recorder 1 serving live RTSP, camera 11 "Gate" on it with analytics device
// 41 of the installation's analytics server 1 and one alarm region of rule 7 over the picture's top-left quarter.
// The playback road: recorder 2 playing back over HTTP, camera 10 "Dock" on it with analytics device 100. Rule 7
// is "Intrusion".
class ProgramStore {
public:
    ProgramStore()
    {
        RegisterTableEntities();
        if (!m_db.Open()) {
            ADD_FAILURE() << m_db.Error();
            return;
        }
        // Whatever the process cached before is read again from this database.
        Store().Clear();
        Store().SetDataService(&m_db.Service());
        Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "Analytics"}, {"Type", "1"}});
        Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "7"}, {"Name", "Intrusion"}, {"ClassList", "1"}});
    }
    ~ProgramStore()
    {
        Store().SetDataService(nullptr);
        Store().Clear();
    }
    void SeedLive(int livePort)
    {
        Insert("TBL_Xun", {{"no", "1"}, {"name", "Live recorder"}, {"addr", "127.0.0.1"}, {"streaming_type", "RTSP"},
                           {"service_port", std::to_string(livePort)}});
        AddCamera("11", "Gate", "1", "41");
        Insert("TBL_QelROI", {{"QelROIID", "501"}, {"QelDeviceID", "41"}, {"Enable", "1"}, {"IsAlarm", "1"},
                              {"Priority", "1"}, {"ROINumber", "1"}, {"Type", "1"}, {"BaseWidth", "640"},
                              {"BaseHeight", "360"}, {"QelIntelligentEventID", "7"}});
        int order = 0;
        for (auto [x, y] : {std::pair{0, 0}, std::pair{320, 0}, std::pair{320, 180}, std::pair{0, 180}}) {
            Insert("TBL_QelROIPoints", {{"QelROIPointID", std::to_string(order + 1)}, {"QelROIID", "501"},
                                        {"ROIPointX", std::to_string(x)}, {"ROIPointY", std::to_string(y)},
                                        {"PointOrder", std::to_string(order)}});
            ++order;
        }
        Loaded();
        Reachable(1);
    }
    // More cameras on the live recorder: camera 10 + n on its channel n, analytics device 40 + n with the alarm
    // region 500 + n of rule 7, for n from 2 to `last`.
    void SeedMoreLiveCameras(int last)
    {
        for (int n = 2; n <= last; ++n) {
            const std::string camera = std::to_string(10 + n);
            const std::string device = std::to_string(40 + n);
            Insert("TBL_Camera", {{"no", camera}, {"name", "Camera " + camera}, {"xun_no", "1"},
                                  {"xun_channel", std::to_string(n)}});
            Insert("TBL_QelDevice", {{"QelDeviceID", device}, {"QelID", "1"}, {"DeviceID", camera}});
            Insert("TBL_QelROI", {{"QelROIID", std::to_string(500 + n)}, {"QelDeviceID", device}, {"Enable", "1"},
                                  {"IsAlarm", "1"}, {"Priority", "1"}, {"ROINumber", "1"}, {"Type", "1"},
                                  {"BaseWidth", "640"}, {"BaseHeight", "360"}, {"QelIntelligentEventID", "7"}});
        }
        Loaded();
        Reachable(1);
    }
    void SeedPlayback(int playbackPort, const std::string& password)
    {
        Insert("TBL_Xun", {{"no", "2"}, {"name", "Playback recorder"}, {"addr", "127.0.0.1"},
                           {"streaming_type", "HTTP"}, {"web_port", std::to_string(playbackPort)}});
        AddCamera("10", "Dock", "2", "100");
        Loaded();
        Reachable(2);
        // The login is this computer's, not a column.
        if (auto recorder = std::dynamic_pointer_cast<CTBLXUN>(Store().GetEntity("TBL_Xun", 2))) {
            recorder->SetLoginID("popup");
            recorder->SetLoginPassword(password);
        }
    }
    static CClientDataStore& Store() { return CDBStore::GetInstance().GetClientDataStore(); }
    static _EVENT_KEY Key(int32_t device, const SystemTime& detected)
    {
        _EVENT_KEY key(Store().GetStoreID(), device, detected, 0);
        key.m_stCreated = detected;
        return key;
    }

private:
    void AddCamera(const std::string& no, const char* name, const std::string& recorder, const std::string& device)
    {
        Insert("TBL_Camera", {{"no", no}, {"name", name}, {"xun_no", recorder}, {"xun_channel", "1"}});
        Insert("TBL_QelDevice", {{"QelDeviceID", device}, {"QelID", "1"}, {"DeviceID", no}});
    }
    void Insert(const std::string& table, std::initializer_list<std::pair<const char*, std::string>> values)
    {
        EXPECT_TRUE(m_db.Insert(table, values)) << table;
    }
    // A recorder on this computer is reached at the address the client reaches its configuration at: here the
    // loopback too (the test's configuration is a file).
    static void Reachable(int32_t recorder)
    {
        auto row = std::dynamic_pointer_cast<CTBLXUN>(Store().GetEntity("TBL_Xun", recorder));
        ASSERT_TRUE(row);
        row->SetSubstituteAddress("127.0.0.1");
    }
    // The program's lookups read the store, as after the start-up's load.
    static void Loaded() { EXPECT_TRUE(CGlobalDBInfo::GetInstance().Load(&Store())); }

    tablestest::TablesDatabase m_db{tablestest::Backend::SQLite, std::nullopt};
};

// An alarm event of the analytics device 40 + n (camera 10 + n, its region 500 + n of rule 7) raised now, as the
// live analytics side sends it to every window.
void RaiseAlarm(int n)
{
    const int32_t device = 40 + n;
    const int32_t camera = 10 + n;
    const int32_t region = 500 + n;
    const std::string cameraName = n == 1 ? "Gate" : "Camera " + std::to_string(camera);
    const SystemTime now = GetLocalSystemTime();
    auto record = std::make_shared<CVAR>();
    record->SetTime(FormatText("%04d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                               now.wSecond, now.wMilliseconds));
    record->SetChannel(0);
    record->SetCameraName(cameraName);
    record->m_nQelDeviceID = device;
    record->m_nQelID = 1;
    record->m_nCameraID = camera;
    VAREventMessage message(VARMessage(ProgramStore::Key(device, now), record), 7, 0, 1, region, 0);
    CWMManagerEx::GetInstance()->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
}

// Whether an event of the device waits in the thumbnail strip.
bool WaitsInStrip(CEventMonitorClientArea& area, int32_t device)
{
    for (const EventPtr& event : area.Engine().Strip().GetEvents()) {
        if (event->m_key.m_nQelDeviceID == device) {
            return true;
        }
    }
    return false;
}

// The display channel whose cell shows the device's event, -1 when none does.
int ChannelOf(CEventMonitorClientArea& area, int32_t device)
{
    for (const auto& [channel, event] : area.Engine().GetChannelEvents()) {
        if (event->m_key.m_nQelDeviceID == device) {
            return channel;
        }
    }
    return -1;
}

// The operator's double click on the cell of the device's event (the wall shows that cell alone, or the grid again,
// and hands the event to the detail monitor once its call has returned).
void DoubleClickCellOf(CEventMonitorClientArea& area, int32_t device)
{
    const int channel = ChannelOf(area, device);
    ASSERT_GE(channel, 0) << device;
    CD3Display& wall = area.OutputArea().GetDisplay();
    const QPoint centre = area.GetChannelCellRect(channel).center();
    QTest::mouseClick(&wall, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(&wall, Qt::LeftButton, Qt::NoModifier, centre);
    uitest::Flush();
}

// The event monitor the program's factory makes (the program's monitor parts installed), created; none when it
// cannot be.
CEventMonitor* OpenProgramEventMonitor(CCenterMonitorController::EventMonitorParts& parts)
{
    InstallMonitorParts();
    parts = CCenterMonitorController::GetEventMonitorFactory()();
    auto* monitor = dynamic_cast<CEventMonitor*>(parts.window.get());
    return monitor != nullptr && monitor->Create() ? monitor : nullptr;
}

// The recorder's live RTSP side with the test pattern on channel 1.
class LiveSide {
public:
    // The recorder's channels served, "1" by default.
    bool Start(std::string& error, std::vector<std::string> channels = {"1"})
    {
        static zemtest::TempDir media;
        static const std::string stream = playertest::TestStream(media.Path());
        if (stream.empty()) {
            error = "ffmpeg could not make the test stream";
            return false;
        }
        m_port = zemtest::FreeTcpPort();
        std::vector<std::string> command = {"/usr/bin/python3", ZEM_RECORDER_LIVE_SERVER, std::to_string(m_port), stream};
        command.insert(command.end(), channels.begin(), channels.end());
        if (!m_process.Start(command) ||
            !zemtest::WaitForTcpPort(m_port, 20000)) {
            error = "the GStreamer test camera did not start";
            return false;
        }
        return true;
    }
    int Port() const { return m_port; }

private:
    zemtest::ChildProcess m_process;
    int m_port = 0;
};

// The live road: the recorder's live side started and the program's store seeded with its camera; false where
// the camera does not run.
bool StartLiveRoad(LiveSide& live, ProgramStore& program, std::string& error)
{
    if (!live.Start(error)) {
        return false;
    }
    program.SeedLive(live.Port());
    return true;
}

// Runs the action inside the modal run of the dialog of the type that the trigger opens (looked for every 50 ms
// from the trigger on); the dialog is ended when the action left it open. False when none came up.
template <class Dialog>
bool InModalRun(const std::function<void()>& trigger, const std::function<void(Dialog&)>& action)
{
    bool found = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        Dialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = dynamic_cast<Dialog*>(widget); candidate != nullptr && candidate->isVisible()) {
                dialog = candidate;
            }
        }
        if (dialog == nullptr) {
            return;
        }
        poll.stop();
        found = true;
        action(*dialog);
        if (dialog->isVisible()) {
            dialog->OnCancel();
        }
    });
    poll.start();
    trigger();
    // A button's command comes a moment after its click.
    uitest::WaitFor([&] { return found; }, 20000);
    poll.stop();
    return found;
}

// A click on a button of the bars, as the operator gives it.
void Click(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// The pictures saved under the folder, waited for until there are `count`.
QStringList SavedPictures(const QString& folder, int count)
{
    QStringList saved;
    uitest::WaitFor([&] {
        saved.clear();
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            saved << files.next();
        }
        return saved.size() >= count;
    });
    saved.sort();
    return saved;
}

int64_t SecondsInto(CPBVideoPanel& panel)
{
    return SystemTimeDiffMs(panel.Bottom().GetCurrentTime(), RecorderFixtureTime(0)) / 1000;
}

}  // namespace popuproad

using namespace popuproad;

// The bar's pop-up button of the detail monitor's playback pauses it and plays the same span in the pop-up, whose
// panel has the bar: its pause holds the picture, a seek shows the chosen second, its capture saves the picture
// under the event's rule. The opener stays paused after the pop-up closed.
TEST(PopupRoadTest, TheDetailMonitorsPlaybackOpensThePopupWhosePauseSeekAndCaptureAct)
{
    ZEM_REQUIRE_RECORDER(recorder);
    ProgramStore program;
    program.SeedPlayback(recorder.http.port, recorder.password);
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.MonitorRectInfo.DetailMonitor = MonitorRect{0, 0, 1600, 1000, false};
        v.AppSettings.VideoCapturePath = shots.path().toStdString();
        v.AppSettings.VideoCaptureEventFolderCreation = true;
        v.AppSettings.PlaySecondsBeforeEventOccurrence = 5;
        v.AppSettings.PlaySecondsAfterEventOccurrence = 600;
    });
    InstallMonitorParts();
    CDetailMonitor detail;
    ASSERT_TRUE(detail.Create());
    auto* input = dynamic_cast<CInputCorrectiveMeasureArea*>(detail.Area(0));
    ASSERT_NE(input, nullptr) << "the program's input area";
    ASSERT_TRUE(input->ShowEvent(ProgramStore::Key(100, RecorderFixtureTime(65)), 7, 1, 0, 0));
    CPBVideoPanel& opener = input->PlaybackPanel();
    ASSERT_TRUE(uitest::WaitFor([&] { return opener.Area()->GetDrawnFrames(0) > 5; }, 30000));

    bool sameSpan = false;
    bool openerPaused = false;
    const bool opened = InModalRun<CDlgPBVideo>(
        [&] { Click(opener.Bottom().Button(CPBBottom::kViewPopup)); },
        [&](CDlgPBVideo& popup) {
            CPBVideoPanel& panel = popup.Panel();
            const PB_PLAY_PARM& played = panel.GetCurrentRequest();
            sameSpan = played.key == opener.GetCurrentRequest().key &&
                       SystemTimeEqual(played.start, opener.GetCurrentRequest().start) &&
                       played.search.m_listClassIDs == opener.GetCurrentRequest().search.m_listClassIDs;
            openerPaused = opener.GetPlayState() == CPBVideoPanel::kStatePaused;
            EXPECT_EQ(popup.windowTitle().toStdString(), LangText(CDlgPBVideo::kCaptionText) + " - Dock");
            ASSERT_TRUE(uitest::WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > 5; }, 30000))
                << "the pop-up plays the recording";
            SavePanelShot(popup, "popup_playback_dialog");
            CPBBottom& bar = panel.Bottom();

            // Pause: the picture holds.
            Click(bar.Button(CPBBottom::kPlayPause));
            EXPECT_TRUE(uitest::WaitFor([&] { return panel.GetPlayState() == CPBVideoPanel::kStatePaused; }));
            QTest::qWait(500);
            const uint64_t held = panel.Area()->GetDrawnFrames(0);
            QTest::qWait(800);
            EXPECT_LE(panel.Area()->GetDrawnFrames(0), held + 1) << "paused, the picture holds";

            // Seek: playing again, the slider pressed and released at a second of the span plays from there.
            Click(bar.Button(CPBBottom::kPlayPause));
            EXPECT_TRUE(uitest::WaitFor([&] { return panel.GetPlayState() == CPBVideoPanel::kStatePlaying; }));
            const int target = 300;
            bar.QueueSliderNotification(target, CPBBottom::kPressed);
            bar.QueueSliderNotification(target, CPBBottom::kReleased);
            const int64_t start = SystemTimeDiffMs(played.start, RecorderFixtureTime(0)) / 1000;
            EXPECT_TRUE(uitest::WaitFor(
                [&] {
                    const int64_t at = SecondsInto(panel) - start;
                    return !panel.IsDragging() && at >= target && at < target + 5;
                },
                20000))
                << "at " << SecondsInto(panel) - start;

            // Capture: into the capture folder, under the day and the event's rule.
            Click(bar.Button(CPBBottom::kCapture));
            const QStringList saved = SavedPictures(shots.path(), 1);
            ASSERT_EQ(saved.size(), 1);
            EXPECT_EQ(QFileInfo(saved[0]).dir().dirName().toStdString(), "Intrusion");
            EXPECT_FALSE(QImage(saved[0]).isNull());
            QFile::remove(saved[0]);  // the next capture may take the same name
            popup.OnCancel();
        });
    ASSERT_TRUE(opened) << "the bar's pop-up button opens the pop-up playback dialog";
    EXPECT_TRUE(sameSpan) << "the pop-up plays the opener's span with its stored-analytics search";
    EXPECT_TRUE(openerPaused);
    uitest::Flush();
    EXPECT_EQ(opener.GetPlayState(), CPBVideoPanel::kStatePaused) << "not resumed when the pop-up closes";
    // The detail monitor's own capture, playing again, files its picture under the event's rule too, not under
    // its camera.
    const uint64_t drawn = opener.Area()->GetDrawnFrames(0);
    Click(opener.Bottom().Button(CPBBottom::kPlayPause));
    ASSERT_TRUE(uitest::WaitFor([&] { return opener.Area()->GetDrawnFrames(0) > drawn + 5; }, 30000));
    Click(opener.Bottom().Button(CPBBottom::kCapture));
    const QStringList own = SavedPictures(shots.path(), 1);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(QFileInfo(own[0]).dir().dirName().toStdString(), "Intrusion") << own[0].toStdString();
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath.clear();
        v.AppSettings.VideoCaptureEventFolderCreation = false;
    });
}

// An event of the live camera takes a cell of the program's event monitor; the cell menu's pop-up live video
// opens the dialog with the live panel (its digital-zoom button), the event's region over the camera's cell of the
// site layout, and the camera live in it.
TEST(PopupRoadTest, AnEventCellsMenuOpensTheLivePopupWithThePanelAndTheRegion)
{
    LiveSide live;
    ProgramStore program;
    if (std::string error; !StartLiveRoad(live, program, error)) {
        GTEST_SKIP() << "the GStreamer camera does not run here: " << error;
    }
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.EventMonitorDef.Caption = "Event Monitor";
        v.MonitorRectInfo.EventMonitor = MonitorRect{0, 0, 1280, 768, false};
        v.AppSettings.LastLayoutIndex = 0;
    });
    CCenterMonitorController::EventMonitorParts parts;
    CEventMonitor* monitor = OpenProgramEventMonitor(parts);
    ASSERT_NE(monitor, nullptr) << "the program's event monitor";
    CEventMonitorClientArea& area = monitor->ClientArea();

    const SystemTime now = GetLocalSystemTime();
    auto record = std::make_shared<CVAR>();
    record->SetTime(FormatText("%04d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                               now.wSecond, now.wMilliseconds));
    record->SetChannel(0);
    record->SetCameraName("Gate");
    record->m_nQelDeviceID = 41;
    record->m_nQelID = 1;
    record->m_nCameraID = 11;
    VAREventMessage message(VARMessage(ProgramStore::Key(41, now), record), 7, 0, 1, 501, 0);
    CWMManagerEx::GetInstance()->SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&message), 0);
    ASSERT_TRUE(uitest::WaitFor([&] { return area.Engine().GetCellEventData(0) != nullptr; }, 10000));

    area.SetMenuChooser([](QMenu&) { return 9; });
    const bool opened = InModalRun<CDlgLiveVideo>([&] { area.DisplayRDown(0); }, [&](CDlgLiveVideo& popup) {
        CLiveVideoPanel& panel = popup.Panel();
        EXPECT_EQ(popup.windowTitle().toStdString(), LangText(240) + " - Gate");
        EXPECT_TRUE(panel.Button(CLiveVideoPanel::kOverlay)->isVisible()) << "the panel's digital zoom";
        EXPECT_FALSE(panel.Button(CLiveVideoPanel::kPopupSite)->isVisible());
        EXPECT_EQ(panel.Area()->GetDisplay().Layout().GetCellCount(), 7) << "the site layout";
        ASSERT_EQ(panel.Cells().size(), 1u);
        EXPECT_EQ(panel.Cells().begin()->second.key.m_nQelDeviceID, 41);
        EXPECT_EQ(RegionSlots(*panel.Area(), 0, 1)[0], 5u) << "the event's region over the camera";
        EXPECT_TRUE(uitest::WaitFor([&] { return panel.Area()->GetDrawnFrames(0) > 5; }, 30000))
            << "the camera live in the pop-up";
        QTest::qWait(300);
        SavePanelShot(popup, "popup_live_dialog_from_the_event_monitor");
        popup.OnCancel();
    });
    EXPECT_TRUE(opened) << "the cell menu opens the pop-up live video dialog";
}

// The operator hands the event of the first camera to the detail monitor (a double click on its cell), then the
// event of the second camera: the detail monitor shows the second and lets the first go. The first camera's next
// event comes while every cell is taken: it waits in the strip, and takes a cell as soon as the grid has one; it does
// not wait unseen, in neither, until its first event ends.
TEST(HandOverRoadTest, ACameraWhoseHandedEventTheDetailMonitorLetGoTakesACellForItsNextEvent)
{
    LiveSide live;
    ProgramStore program;
    std::string error;
    if (!live.Start(error, {"1", "2", "3", "4", "5", "6"})) {
        GTEST_SKIP() << "the GStreamer camera does not run here: " << error;
    }
    program.SeedLive(live.Port());
    program.SeedMoreLiveCameras(6);
    eventtest::ReadyStorage ready;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.EventMonitorDef.Caption = "Event Monitor";
        v.MonitorRectInfo.SetFilePath("");
        v.MonitorRectInfo.EventMonitor = MonitorRect{0, 0, 1280, 768, false};
        v.MonitorRectInfo.DetailMonitor = MonitorRect{0, 0, 1600, 1000, false};
        v.AppSettings.LastLayoutIndex = 0;  // 2 x 2
    });
    CCenterMonitorController::EventMonitorParts parts;
    CEventMonitor* monitor = OpenProgramEventMonitor(parts);
    ASSERT_NE(monitor, nullptr) << "the program's event monitor";
    CEventMonitorClientArea& area = monitor->ClientArea();
    CDetailMonitor detail;
    ASSERT_TRUE(detail.Create());
    auto* input = dynamic_cast<CInputCorrectiveMeasureArea*>(detail.Area(0));
    ASSERT_NE(input, nullptr) << "the program's input area";

    RaiseAlarm(1);
    ASSERT_TRUE(uitest::WaitFor([&] { return ChannelOf(area, 41) >= 0; }, 10000)) << "the first camera's event";
    // The two hand-overs, each a double click on the event's cell: the first shows its (now empty) cell alone,
    // where the second camera's event comes; the second brings the grid back.
    DoubleClickCellOf(area, 41);
    ASSERT_EQ(input->GetCurrentKey().m_nQelDeviceID, 41) << "the detail monitor shows the first event";
    EXPECT_EQ(ChannelOf(area, 41), -1) << "its cell was handed to the detail monitor";
    RaiseAlarm(2);
    ASSERT_TRUE(uitest::WaitFor([&] { return ChannelOf(area, 42) >= 0; }, 10000)) << "the second camera's event";
    DoubleClickCellOf(area, 42);
    ASSERT_EQ(input->GetCurrentKey().m_nQelDeviceID, 42) << "the second event replaced the first there";

    // Four other cameras take the four cells; then the first camera's next event.
    for (int n = 3; n <= 6; ++n) {
        RaiseAlarm(n);
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return area.Engine().GetChannelEvents().size() == 4; }, 10000));
    QTest::qWait(1100);  // a second after its first
    RaiseAlarm(1);
    EXPECT_TRUE(uitest::WaitFor([&] { return WaitsInStrip(area, 41); }, 10000)) << "it waits where it is seen";
    // The grid grows: the waiting events take the new cells, the first camera's among them.
    area.Engine().CalcLayoutCells(1);
    EXPECT_TRUE(uitest::WaitFor([&] { return ChannelOf(area, 41) >= 0; }, 10000))
        << "the camera's next event takes a cell";
}

// A live event shown in the program's detail monitor: the live analytics records the monitor is handed (as the
// controller hands it every record, on the analytics threads) reach the live panel's cell and draw its object.
TEST(PopupRoadTest, TheDetailMonitorsLivePanelDrawsTheLiveObjectsOfItsDevice)
{
    LiveSide live;
    ProgramStore program;
    if (std::string error; !StartLiveRoad(live, program, error)) {
        GTEST_SKIP() << "the GStreamer camera does not run here: " << error;
    }
    // The installation's class catalogue names the person the cell draws.
    const std::string demo = ZEM_DEMO_DIR;
    CQelClassesManager::GetInstance().Init(demo + "/Setting", demo + "/Language", "English");
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.MonitorRectInfo.DetailMonitor = MonitorRect{0, 0, 1600, 1000, false};
        v.AppSettings.ShowObjectsOnDetailLive = true;
    });
    InstallMonitorParts();
    CDetailMonitor detail;
    ASSERT_TRUE(detail.Create());
    auto* input = dynamic_cast<CInputCorrectiveMeasureArea*>(detail.Area(0));
    ASSERT_NE(input, nullptr) << "the program's input area";
    const SystemTime now = GetLocalSystemTime();
    ASSERT_TRUE(input->ShowEvent(ProgramStore::Key(41, now), 7, 1, 0, 0));
    CLiveVideoPanel& panel = input->LivePanel();
    ASSERT_EQ(panel.Cells().size(), 1u);
    const int channel = panel.Cells().begin()->first;
    CLayoutOutputArea& area = *panel.Area();
    ASSERT_TRUE(uitest::WaitFor([&] { return area.GetDrawnFrames(channel) > 5; }, 30000)) << "the camera live";

    // Records of device 41 of analytics server 1, a person in the alarm region over the picture's top-left
    // quarter, as they come in.
    const auto deliver = [&] {
        const SystemTime t = GetLocalSystemTime();
        auto record = std::make_shared<CVAR>();
        record->SetTime(FormatText("%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                   t.wSecond, t.wMilliseconds));
        record->SetChannel(0);
        record->SetWidth(640);
        record->SetHeight(360);
        record->m_nQelDeviceID = 41;
        record->m_nQelID = 1;
        record->m_nCameraID = 11;
        record->m_nSourceQelKey = 0;
        VARObject object;
        object.m_vecClasses.push_back(VARClassScore{1, 0.9f});
        object.m_rcBox = RECT{120, 60, 280, 170};
        object.m_vecRegions.push_back(1);
        object.m_nTrackID = 7;
        record->SetObjects({object}, true);
        std::thread([&detail, record] { detail.OnAnalyticsRecord(record); }).join();
    };
    CLayoutList& layout = area.GetDisplay().Layout();
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, deliver);
    feed.start(100);
    EXPECT_TRUE(uitest::WaitFor([&] { return layout.HasAnalyticsRecord(channel, 0) != 0; }, 20000))
        << "the device's live object reached the live panel's cell";
    feed.stop();
    QTest::qWait(300);
    SavePanelShot(panel, "detail_monitor_live_panel_objects");
}

// The tool bar's pause menu opens the paused list over the event monitor that opened it, whatever window has the
// focus (here the other monitor; a window system without a window manager gives none): on one screen split into
// two monitors, the screen's middle is the edge between them.
TEST(PausedListRoadTest, ThePausedListOpensOverTheEventMonitorThatOpenedIt)
{
    ProgramStore program;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.EventMonitorDef.Caption = "Event Monitor";
        v.MonitorRectInfo.EventMonitor = MonitorRect{0, 0, 1100, 768, false};
        v.AppSettings.LastLayoutIndex = 0;
    });
    CCenterMonitorController::EventMonitorParts parts;
    CEventMonitor* monitor = OpenProgramEventMonitor(parts);
    ASSERT_NE(monitor, nullptr) << "the program's event monitor";
    QWidget other;
    other.setGeometry(1120, 40, 700, 600);
    other.show();
    other.activateWindow();
    uitest::Flush();
    const QRect over = monitor->frameGeometry();

    QRect placed;
    uitest::WithShownMenu([](QMenu& menu) {
        menu.setActiveAction(menu.actions()[0]);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    const bool opened = InModalRun<CDlgEventPausedDeviceList>(
        [&] { monitor->ToolBar().Click(CEventMonitorToolBar::kPause); },
        [&](CDlgEventPausedDeviceList& list) {
            uitest::Flush();
            placed = list.frameGeometry();
        });
    ASSERT_TRUE(opened) << "the pause menu opens the paused list";
    EXPECT_NEAR(placed.center().x(), over.center().x(), 2) << placed.x() << " over " << over.x() << "-" << over.right();
    EXPECT_NEAR(placed.center().y(), over.center().y(), 2) << placed.y();
}
