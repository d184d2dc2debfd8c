// The pop-up video dialogs with their panels, against players of the test's: what the live dialog connects in each
// mode and where its records go, the playback dialog's bar and its closing, the caption bar on top with the panel
// filling the rest, the map interlock, and a dialog whose event has no device ending at once.

#include "PanelScreenshot.h"
#include "QtTestEnvironment.h"
#include "WallRegions.h"

#include "analytics/records/VAR.h"
#include "app/ClientMessages.h"
#include "core/DateTime.h"
#include "core/WindowMessageHub.h"
#include "data/DataStore.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "local/GlobalLocalInfo.h"
#include "panels/DlgVideoPopups.h"
#include "panels/PBBottom.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelROIPoints.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <functional>
#include <utility>
#include <vector>

namespace videopopuptest {

struct LivePlayer : ILivePanelPlayer {
    bool Open(IPlayerDisplay*, IDataStore*) override { return true; }
    void Close() override {}
    bool ConnectDevice(const SyncDeviceKey& key, int channel) override
    {
        devices.emplace_back(key.second, channel);
        return true;
    }
    bool ConnectCamera(const SyncDeviceKey& key, int channel) override
    {
        cameras.emplace_back(key.second, channel);
        return true;
    }
    bool DisconnectDevice(const SyncDeviceKey&, int) override
    {
        ++disconnects;
        return true;
    }
    bool DisconnectCamera(const SyncDeviceKey&, int) override
    {
        ++disconnects;
        return true;
    }
    void PushVAR(const std::shared_ptr<CVAR>&) override { ++records; }

    std::vector<std::pair<int32_t, int>> devices;  // (analytics device, channel)
    std::vector<std::pair<int32_t, int>> cameras;  // (camera, channel)
    int disconnects = 0;
    std::atomic<int> records{0};
};

struct PBPlayer : IPBPanelPlayer {
    bool Open(IPlayerDisplay*, IDataStore*) override { return open = true; }
    void Close() override
    {
        open = false;
        ++closes;
    }
    bool IsOpen() const override { return open; }
    bool ConnectDevice(const SyncDeviceKey& key, int) override
    {
        connected.push_back(key.second);
        return true;
    }
    bool DisconnectDevice(const SyncDeviceKey&, int) override
    {
        ++disconnects;
        return true;
    }
    void SetRequest(const PB_PLAY_PARM& value, bool) override { request = value; }
    bool Play(const SystemTime&, int, int, bool) override
    {
        ++plays;
        state = 1;
        return true;
    }
    bool Preview(const SystemTime&) override { return true; }
    void StepOrPause(int, const SystemTime&) override {}
    void ClearBuffers() override {}
    void SetPlayState(int value) override { state = value; }
    int GetPlayState() const override { return state; }
    void SetDirection(int) override {}
    int GetDirection() const override { return 1; }
    void SetSpeed(int) override {}
    void SetFrameCallback(FrameTimeFn, void*) override {}

    bool open = false;
    int closes = 0;
    int disconnects = 0;
    int plays = 0;
    int state = 3;
    std::vector<int32_t> connected;
    PB_PLAY_PARM request;
};

// Cameras 1 "Gate" and 2 "Yard" stand at the same map position, camera 3 "Far" elsewhere; the gate lists camera 3
// as its casting net. Device 41 analyses the gate and has one region; device 43 analyses the far camera.
struct PopupInstallation {
    PopupInstallation()
    {
        RegisterTableEntities();
        const std::tuple<int, const char*, const char*> cameras[] = {{1, "Gate", "37.5"}, {2, "Yard", "37.5"},
                                                                    {3, "Far", "35.1"}};
        for (auto [no, name, latitude] : cameras) {
            CTBLCamera camera;
            camera.SetNo(no);
            camera.SetNameColumn(name);
            camera.SetGisLatitude(latitude);
            camera.SetGisLongitude("127.0");
            camera.SetGisCastingNet(no == 1 ? "3" : "");
            EXPECT_TRUE(store.AddEntity(camera));
        }
        for (auto [id, camera] : {std::pair{41, 1}, std::pair{43, 3}}) {
            CTBLQelDevice device;
            device.SetQelDeviceID(id);
            device.SetDeviceID(camera);
            EXPECT_TRUE(store.AddEntity(device));
        }
        CTBLQelROI roi;
        roi.SetQelROIID(501);
        roi.SetQelDeviceID(41);
        roi.SetEnable(1);
        roi.SetROINumber(1);
        roi.SetType(1);
        roi.SetBaseWidth(1920);
        roi.SetBaseHeight(1080);
        EXPECT_TRUE(store.AddEntity(roi));
        int order = 0;
        for (auto [x, y] : {std::pair{0, 0}, std::pair{960, 0}, std::pair{960, 540}, std::pair{0, 540}}) {
            CTBLQelROIPoints point;
            point.SetQelROIPointID(order + 1);
            point.SetQelROIID(501);
            point.SetROIPointX(x);
            point.SetROIPointY(y);
            point.SetPointOrder(order++);
            EXPECT_TRUE(store.AddEntity(point));
        }
    }
    _EVENT_KEY Key(int32_t device) const
    {
        const SystemTime now = GetLocalSystemTime();
        _EVENT_KEY key(store.GetStoreID(), device, now, 0);
        key.m_stCreated = now;
        return key;
    }
    CDataStore store;
};

// Receives the hub messages it registers for, in order of arrival, with their arguments.
class HubRecorder : public QObject {
public:
    explicit HubRecorder(std::vector<uint32_t> messages)
    {
        for (uint32_t message : messages) {
            CWMManagerEx::GetInstance()->Register(this, message);
        }
    }
    ~HubRecorder() override { CWMManagerEx::GetInstance()->Unregister(this); }
    struct Seen {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Seen> seen;

protected:
    bool event(QEvent* event) override
    {
        if (CHubEvent* hub = CHubEvent::From(event)) {
            seen.push_back({hub->Message(), hub->WParam(), hub->LParam()});
            return true;
        }
        return QObject::event(event);
    }
};

// Runs the dialog modally; the action runs inside the modal run once the dialog shows, and ends it when it did
// not. The dialog's result.
int RunModal(QDialog& dialog, const std::function<void()>& action)
{
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        if (!uitest::WaitFor([&] { return dialog.isVisible(); })) {
            ADD_FAILURE() << "the dialog did not come up";
            dialog.reject();
            return;
        }
        action();
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    return dialog.exec();
}

std::shared_ptr<CVAR> Record()
{
    auto record = std::make_shared<CVAR>();
    record->m_nQelDeviceID = 41;
    return record;
}

}  // namespace videopopuptest

using namespace videopopuptest;

// Mode 0 shows the event's device; mode 1 the event's camera through its device (with its region) and the camera
// at the same place; mode 2 the event's camera and its listed camera. An invalid key connects nothing.
TEST(VideoPopupTest, EachModeConnectsItsCamerasInThePanel)
{
    PopupInstallation installation;
    struct Case {
        int mode;
        bool validKey;
        std::vector<std::pair<int32_t, int>> devices;
        std::vector<std::pair<int32_t, int>> cameras;
    };
    const Case cases[] = {
        {CDlgLiveVideo::kModeDevice, true, {{41, 0}}, {}},
        {CDlgLiveVideo::kModeSite, true, {{41, 0}}, {{2, 1}}},
        {CDlgLiveVideo::kModeCastingNet, true, {{41, 0}, {43, 1}}, {}},
        {CDlgLiveVideo::kModeSite, false, {}, {}},
        {CDlgLiveVideo::kModeCastingNet, false, {}, {}},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<LivePlayer>();
        LivePlayer* player = owned.get();
        CDlgLiveVideo dialog(&installation.store, nullptr, std::move(owned));
        _EVENT_KEY key = installation.Key(41);
        if (!c.validKey) {
            key.m_nNumber = -1;
        }
        dialog.SetEventKey(key);
        dialog.SetMode(c.mode);
        dialog.SetTitle("Live");
        dialog.SetLayoutName("#Fixed#_5x3-1+6");
        size_t regionPoints = 0;
        RunModal(dialog, [&] {
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Live - Gate") << c.mode;
            regionPoints = RegionSlots(*dialog.Panel().Area(), 0, 1)[0];
            dialog.OnCancel();
        });
        EXPECT_EQ(player->devices, c.devices) << c.mode << " " << c.validKey;
        EXPECT_EQ(player->cameras, c.cameras) << c.mode << " " << c.validKey;
        EXPECT_EQ(regionPoints, c.devices.empty() ? 0u : 5u) << "the event device's region over its cell";
    }
}

// With a fixed layout the records are dropped; without one they reach the panel's player, and only while the
// dialog is open.
TEST(VideoPopupTest, RecordsReachThePanelOnlyWithoutAFixedLayoutAndWhileOpen)
{
    PopupInstallation installation;
    for (const std::string layout : {"#Fixed#_5x3-1+6", ""}) {
        auto owned = std::make_unique<LivePlayer>();
        LivePlayer* player = owned.get();
        CDlgLiveVideo dialog(&installation.store, nullptr, std::move(owned));
        dialog.SetEventKey(installation.Key(41));
        dialog.SetLayoutName(layout);
        dialog.OnAnalyticsReceived(Record());
        EXPECT_EQ(player->records, 0) << "not before the panel is there";
        RunModal(dialog, [&] {
            // From another thread, as the analytics side hands them over.
            std::thread([&] { dialog.OnAnalyticsReceived(Record()); }).join();
            dialog.OnCancel();
        });
        EXPECT_EQ(player->records, layout.empty() ? 1 : 0) << layout;
    }
}

// Embedded, the panel shows no caption and of its tool buttons only the digital zoom; the caption bar stays on top
// and the panel fills the rest at every size. Screenshots at the device pixel ratio the run has.
TEST(VideoPopupTest, TheLivePanelFillsTheDialogUnderTheCaptionBarWithItsZoomButton)
{
    PopupInstallation installation;
    CDlgLiveVideo dialog(&installation.store, nullptr, std::make_unique<LivePlayer>());
    dialog.SetEventKey(installation.Key(41));
    dialog.SetMode(CDlgLiveVideo::kModeSite);
    dialog.SetTitle(LangText(240));
    dialog.SetLayoutName("#Fixed#_5x3-1+6");
    RunModal(dialog, [&] {
        CLiveVideoPanel& panel = dialog.Panel();
        EXPECT_EQ(panel.property("controlId").toInt(), CDlgLiveVideo::kPanelId);
        for (int id : {CLiveVideoPanel::kBroadcast, CLiveVideoPanel::kPopupCell, CLiveVideoPanel::kPopupSite,
                       CLiveVideoPanel::kPopupDevice}) {
            EXPECT_FALSE(panel.Button(id)->isVisible()) << id;
        }
        EXPECT_TRUE(panel.Button(CLiveVideoPanel::kOverlay)->isVisible());
        EXPECT_EQ(panel.Area()->GetDisplay().Layout().GetCellCount(), 7) << "the large cell and six beside it";
        for (const QSize size : {QSize(900, 600), QSize(1400, 900)}) {
            dialog.showNormal();
            dialog.resize(size);
            uitest::Flush();
            const QRect bar = dialog.TitleBar().geometry();
            EXPECT_EQ(bar.top(), 3);
            EXPECT_EQ(panel.geometry(), QRect(3, bar.bottom() + 1, dialog.width() - 6, dialog.height() - 6 - bar.height()));
            EXPECT_EQ(panel.Area()->y(), 5) << "no caption above the video";
        }
        dialog.resize(1280, 800);
        uitest::Flush();
        SavePanelShot(dialog, "popup_live_dialog");
        dialog.OnCancel();
    });
}

// The panel's wall in the pop-up takes the wall's shortcuts: G selects the next cell, Return shows the selected cell
// alone and brings the layout back; Ctrl+Return (full screen) is left to the owner.
TEST(VideoPopupTest, ThePanelsWallTakesTheWallShortcuts)
{
    PopupInstallation installation;
    CDlgLiveVideo dialog(&installation.store, nullptr, std::make_unique<LivePlayer>());
    dialog.SetEventKey(installation.Key(41));
    dialog.SetMode(CDlgLiveVideo::kModeSite);
    dialog.SetLayoutName("#Fixed#_5x3-1+6");
    RunModal(dialog, [&] {
        CD3Display& wall = dialog.Panel().Area()->GetDisplay();
        const std::string grid = wall.Layout().GetCurrentLayout().name;
        EXPECT_EQ(grid, "#Fixed#_5x3-1+6");
        QTest::keyClick(&wall, Qt::Key_G);
        EXPECT_EQ(wall.Layout().GetSelectedPosition(), 1);
        QTest::keyClick(&wall, Qt::Key_Return);
        EXPECT_EQ(wall.Layout().GetCurrentLayout().name, kSingleCellLayout);
        EXPECT_EQ(wall.Layout().GetCellCount(), 1);
        QTest::keyClick(&wall, Qt::Key_Return);
        EXPECT_EQ(wall.Layout().GetCurrentLayout().name, grid);
        QTest::keyClick(&wall, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(wall.Layout().GetCurrentLayout().name, grid);
        dialog.OnCancel();
    });
}

// With the map interlock, a cell chosen on the wall asks the map program to show its camera.
TEST(VideoPopupTest, AChosenCellAsksTheMapForItsCameraOnlyWithTheInterlock)
{
    PopupInstallation installation;
    for (bool interlock : {false, true}) {
        CGlobalLocalInfo::GetInstance().Update([interlock](LocalInfoValues& v) { v.AppSettings.GISInterlock = interlock; });
        HubRecorder hub({UM_GIS_SELECT_CAMERA});
        CDlgLiveVideo dialog(&installation.store, nullptr, std::make_unique<LivePlayer>());
        dialog.SetEventKey(installation.Key(41));
        dialog.SetMode(CDlgLiveVideo::kModeSite);
        RunModal(dialog, [&] {
            const std::string source = "QelDeviceID=41&Type=CAMERA&DBIndex=0&CameraID=1";
            dialog.Panel().Publish("MSG_DISP_FOCUSED_CELL_CHANGED", reinterpret_cast<uintptr_t>(&source), 0);
            uitest::Flush();
            dialog.OnCancel();
        });
        uitest::Flush();
        ASSERT_EQ(hub.seen.size(), interlock ? 1u : 0u);
        if (interlock) {
            EXPECT_EQ(hub.seen[0].wParam, 1u);
            EXPECT_EQ(hub.seen[0].lParam, 1);
        }
    }
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.GISInterlock = false; });
}

// A dialog whose analytics device is unknown ends at once, cancelled: the monitors hear it ended.
TEST(VideoPopupTest, ADialogWithoutItsDeviceEndsAtOnce)
{
    PopupInstallation installation;
    HubRecorder hub({UM_DIALOG_OPENED, UM_DIALOG_CLOSED});
    CDlgLiveVideo live(&installation.store, nullptr, std::make_unique<LivePlayer>());
    live.SetEventKey(installation.Key(99));
    EXPECT_EQ(live.exec(), QDialog::Rejected);
    PB_PLAY_PARM request = CPBVideoPanel::InitPlaybackRequest(installation.Key(99), 10, 10, META_SEARCH_PARM());
    CDlgPBVideo playback(&installation.store, nullptr, std::make_unique<PBPlayer>());
    playback.SetPlayRequest(request);
    EXPECT_EQ(playback.exec(), QDialog::Rejected);
    std::vector<uint32_t> seen;
    for (const auto& message : hub.seen) {
        seen.push_back(message.message);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{UM_DIALOG_OPENED, UM_DIALOG_CLOSED, UM_DIALOG_OPENED, UM_DIALOG_CLOSED}));
}

// The playback dialog opens its request in the panel with the bar (its report and pop-up buttons hidden) and,
// however it is closed, ends the playback and closes the player before the dialog ends.
TEST(VideoPopupTest, ThePlaybackDialogPlaysItsRequestWithTheBarAndClosesThePlaybackFirst)
{
    PopupInstallation installation;
    META_SEARCH_PARM search;
    search.m_listClassIDs = {1, 3};
    const PB_PLAY_PARM request = CPBVideoPanel::InitPlaybackRequest(installation.Key(41), 10, 20, search);
    const std::vector<std::pair<const char*, std::function<void(CDlgPBVideo&)>>> closings = {
        {"caption bar", [](CDlgPBVideo& d) { d.OnCancel(); }},
        {"Alt+F4", [](CDlgPBVideo& d) { QTest::keyClick(&d, Qt::Key_F4, Qt::AltModifier); }},
        {"configuration reload",
         [](CDlgPBVideo&) { CWMManagerEx::GetInstance()->SendToAll(UM_RELOAD_CONFIGURATION, 0, 0); }},
    };
    for (const auto& [how, close] : closings) {
        auto owned = std::make_unique<PBPlayer>();
        PBPlayer* player = owned.get();
        CDlgPBVideo dialog(&installation.store, nullptr, std::move(owned));
        dialog.SetPlayRequest(request);
        bool closedBeforeEnd = false;
        QObject::connect(&dialog, &QDialog::finished, [&] { closedBeforeEnd = !player->open && player->disconnects == 1; });
        RunModal(dialog, [&] {
            CPBVideoPanel& panel = dialog.Panel();
            EXPECT_EQ(dialog.windowTitle().toStdString(), LangText(CDlgPBVideo::kCaptionText) + " - Gate");
            EXPECT_EQ(player->connected, (std::vector<int32_t>{41}));
            EXPECT_EQ(player->request.search.m_listClassIDs, search.m_listClassIDs) << "the stored analytics to draw";
            EXPECT_TRUE(SystemTimeEqual(panel.GetCurrentRequest().start, request.start));
            EXPECT_EQ(player->plays, 1) << "from the start of the span";
            CPBBottom& bar = panel.Bottom();
            EXPECT_TRUE(bar.isVisible());
            for (int id : {CPBBottom::kCapture, CPBBottom::kDigitalZoom, CPBBottom::kDownload}) {
                EXPECT_TRUE(bar.Button(id)->isVisible()) << id;
            }
            for (int id : {CPBBottom::kReport, CPBBottom::kViewPopup}) {
                EXPECT_FALSE(bar.Button(id)->isVisible()) << id;
            }
            // The bar's play/pause button pauses the panel.
            QTest::mouseClick(bar.Button(CPBBottom::kPlayPause), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            EXPECT_TRUE(uitest::WaitFor([&] { return panel.GetPlayState() == CPBVideoPanel::kStatePaused; }));
            close(dialog);
            uitest::WaitFor([&] { return !dialog.isVisible(); });
        });
        EXPECT_TRUE(closedBeforeEnd) << how;
        EXPECT_EQ(player->closes, 1) << how;
    }
}
