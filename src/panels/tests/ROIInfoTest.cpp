// The region-of-interest information panels against a store with one device with regions and one without,
// and a live player that records what it is asked.

#include "QtTestEnvironment.h"
#include "WallRegions.h"

#include "data/DataStore.h"
#include "core/Lock.h"
#include "display/qt/wall/D3Display.h"
#include "display/qt/wall/DisplayChannel.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "panels/LiveVideoPanel.h"
#include "panels/DlgVideoPopups.h"
#include "core/DateTime.h"
#include "panels/PBVideoPanel.h"
#include "panels/ROIInfoPanel.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQel.h"
#include "core/CameraSiteInfo.h"
#include "eventmonitor/clientarea/DeviceRuleOverlays.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelROIPoints.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ListCtrlEx.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace devinfotest {
_EVENT_KEY KeyOf(int32_t device);
}

namespace roiinfotest {

struct RecordingLivePlayer : ILivePanelPlayer {
    bool Open(IPlayerDisplay*, IDataStore*) override
    {
        ++opens;
        return true;
    }
    void Close() override { ++closes; }
    bool ConnectDevice(const SyncDeviceKey& key, int channel) override
    {
        connected.emplace_back(key.second, channel);
        return accept;
    }
    bool ConnectCamera(const SyncDeviceKey&, int) override { return accept; }
    bool DisconnectDevice(const SyncDeviceKey& key, int channel) override
    {
        disconnected.emplace_back(key.second, channel);
        return true;
    }
    bool DisconnectCamera(const SyncDeviceKey&, int) override { return true; }
    void PushVAR(const std::shared_ptr<CVAR>&) override {}

    bool accept = true;
    int opens = 0;
    int closes = 0;
    std::vector<std::pair<int32_t, int>> connected;
    std::vector<std::pair<int32_t, int>> disconnected;
};

std::unique_ptr<ILivePanelPlayer> MakeRecordingPlayer()
{
    return std::make_unique<RecordingLivePlayer>();
}

// Device 41 (camera 11 "Gate") has regions in a 1920 x 1080 picture: 501 (number 1, the top-left quarter, rule
// with classes 1 and 3), 502 (number 2, the bottom-right quarter, rule with class 2), 503 (number 3, a strip on
// the right, no rule) and 504 (whole picture). Device 42 (camera 12) has no polygon region; its class group
// lists 4 and 5. Camera 41 ("Yard") has no analytics device: its number is that of device 41.
struct RegionStore {
    RegionStore()
    {
        RegisterTableEntities();
        for (auto [no, name] : {std::pair{11, "Gate"}, std::pair{12, "Lobby"}, std::pair{41, "Yard"}}) {
            CTBLCamera camera;
            camera.SetNo(no);
            camera.SetNameColumn(name);
            EXPECT_TRUE(store.AddEntity(camera));
        }
        CTBLQel server;
        server.SetQelID(31);
        EXPECT_TRUE(store.AddEntity(server));
        for (auto [id, camera] : {std::pair{41, 11}, std::pair{42, 12}}) {
            CTBLQelDevice device;
            device.SetQelDeviceID(id);
            device.SetDeviceID(camera);
            device.SetQelID(31);
            EXPECT_TRUE(store.AddEntity(device));
        }
        CTBLQelClassGroup group;
        group.SetQelClassGroupID(1);
        group.SetQelDeviceID(42);
        group.SetClassList("4,5");
        EXPECT_TRUE(store.AddEntity(group));
        for (auto [id, classes] : {std::pair{601, "1,3"}, std::pair{602, "2"}}) {
            CTBLQelIntelligentEvent rule;
            rule.SetQelIntelligentEventID(id);
            rule.SetClassList(classes);
            EXPECT_TRUE(store.AddEntity(rule));
        }
        struct Region {
            int id, number, type, rule;
            std::vector<std::pair<int, int>> points;
        };
        const Region regions[] = {
            {501, 1, 1, 601, {{0, 0}, {960, 0}, {960, 540}, {0, 540}}},
            {502, 2, 1, 602, {{960, 540}, {1920, 540}, {1920, 1080}, {960, 1080}}},
            {503, 3, 1, 0, {{1800, 0}, {1920, 0}, {1920, 500}, {1800, 500}}},
            {504, 4, 2, 0, {{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}}},
        };
        int pointKey = 1;
        for (const Region& r : regions) {
            CTBLQelROI roi;
            roi.SetQelROIID(r.id);
            roi.SetQelDeviceID(41);
            roi.SetEnable(1);
            roi.SetROINumber(r.number);
            roi.SetType(r.type);
            roi.SetBaseWidth(1920);
            roi.SetBaseHeight(1080);
            roi.SetQelIntelligentEventID(r.rule);
            EXPECT_TRUE(store.AddEntity(roi));
            int order = 0;
            for (auto [x, y] : r.points) {
                CTBLQelROIPoints point;
                point.SetQelROIPointID(pointKey++);
                point.SetQelROIID(r.id);
                point.SetROIPointX(x);
                point.SetROIPointY(y);
                point.SetPointOrder(order++);
                EXPECT_TRUE(store.AddEntity(point));
            }
        }
    }
    CDataStore store;
};

// An event key of the device (DevInfoTest.cpp, the same test binary).
_EVENT_KEY RegionKeyOf(int32_t device)
{
    return devinfotest::KeyOf(device);
}

struct RegionFixture {
    explicit RegionFixture(int32_t device, bool accept = true)
    {
        auto fake = std::make_unique<RecordingLivePlayer>();
        fake->accept = accept;
        player = fake.get();
        panel = std::make_unique<CLiveROIInfoPanel>(std::move(fake), &installation.store);
        host.resize(1400, 660);
        panel->SetEventKey(RegionKeyOf(device));
        created = panel->Create(&host, 58112);
        panel->setGeometry(0, 0, 1400, 660);
        host.show();  // a hidden panel gets its size (and lays out) only when shown
    }

    std::vector<int64_t> Classes() const
    {
        std::vector<int64_t> ids;
        for (int row = 0; row < panel->ClassList()->GetItemCount(); ++row) {
            ids.push_back(panel->ClassList()->GetRowData(row));
        }
        return ids;
    }

    // A point of the 1920 x 1080 picture on the screen.
    QPoint ScreenPoint(int x, int y) const
    {
        CLayoutOutputArea* wall = panel->Wall();
        return wall->mapToGlobal(QPoint(x * wall->width() / 1920, y * wall->height() / 1080));
    }

    RegionStore installation;
    RecordingLivePlayer* player = nullptr;
    QWidget host;
    std::unique_ptr<CLiveROIInfoPanel> panel;
    bool created = false;
};

}  // namespace roiinfotest

using namespace roiinfotest;

TEST(ROIInfoPanelTest, ADeviceWithRegionsListsThemAndPlaysItsCamera)
{
    RegionFixture fixture(41);
    ASSERT_TRUE(fixture.created);
    CROIInfoPanel& panel = *fixture.panel;
    ASSERT_TRUE(panel.HasROIList());
    CListCtrlEx& regions = *panel.ROIList();
    ASSERT_EQ(regions.GetItemCount(), 3);  // not the whole-picture region
    EXPECT_EQ(regions.GetItemText(0, 1), "501");
    EXPECT_EQ(regions.GetItemText(2, 1), "503");
    EXPECT_EQ(regions.GetSelectedItems(), (std::vector<int>{0}));
    EXPECT_EQ(fixture.Classes(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(fixture.player->connected, (std::vector<std::pair<int32_t, int>>{{41, 0}}));
    // The 800-pixel video column.
    EXPECT_EQ(panel.Wall()->geometry(), QRect(30, 45, 800, 660 - 75));
    EXPECT_EQ(regions.geometry().top(), 45);
    EXPECT_EQ(panel.ClassList()->geometry().top(), 320);
}

TEST(ROIInfoPanelTest, ChoosingARegionListsItsClassesAndARegionWithoutRuleKeepsThePrevious)
{
    RegionFixture fixture(41);
    ASSERT_TRUE(fixture.created);
    CROIInfoPanel& panel = *fixture.panel;
    EXPECT_TRUE(panel.SelectROI(1, true));
    EXPECT_EQ(fixture.Classes(), (std::vector<int64_t>{2}));
    // The chosen region (number 2) stands out on the video; the others are drawn too, grey edges over a dark veil.
    ROIAppearance chosen;
    ROIAppearance other;
    ASSERT_TRUE(panel.Wall()->GetDisplay().Layout().GetROIAppearance(0, 1, &chosen));
    ASSERT_TRUE(panel.Wall()->GetDisplay().Layout().GetROIAppearance(0, 0, &other));
    EXPECT_EQ(chosen.lineColour, CROIInfoPanel::kChosenLine);
    EXPECT_EQ(chosen.fillColour, CROIInfoPanel::kChosenFill);
    EXPECT_EQ(other.lineColour, CROIInfoPanel::kOtherLine);
    EXPECT_EQ(other.fillColour, 0u);
    for (const ROIAppearance& look : {chosen, other}) {
        EXPECT_EQ(look.width, 2);
        EXPECT_EQ(look.lineAlpha, 255);
        EXPECT_EQ(look.fillAlpha, 120);
        EXPECT_EQ(look.drawMode, 1) << "every region filled";
    }
    EXPECT_EQ(RegionSlots(*panel.Wall(), 0, 4), (std::vector<size_t>{5, 5, 5, 0}));
    EXPECT_EQ(panel.ROIList()->GetSelectedItems(), (std::vector<int>{1}));
    EXPECT_FALSE(panel.SelectROI(2, true));
    EXPECT_EQ(fixture.Classes(), (std::vector<int64_t>{2}));
    EXPECT_EQ(panel.ROIList()->GetSelectedItems(), (std::vector<int>{1}));
    // Choosing a row in the list does the same.
    panel.ROIList()->SelectRow(0);
    EXPECT_EQ(fixture.Classes(), (std::vector<int64_t>{1, 3}));
}

TEST(ROIInfoPanelTest, AClickOnTheVideoChoosesTheRegionUnderIt)
{
    RegionFixture fixture(41);
    ASSERT_TRUE(fixture.created);
    CROIInfoPanel& panel = *fixture.panel;
    const std::pair<QPoint, int> table[] = {
        {fixture.ScreenPoint(100, 100), 0},
        {fixture.ScreenPoint(1500, 900), 1},
        {fixture.ScreenPoint(1850, 100), 2},
        {fixture.ScreenPoint(1500, 100), -1},  // inside no region (the whole picture does not count)
    };
    for (const auto& [point, row] : table) {
        EXPECT_EQ(panel.FindROIAtPoint(point), row) << point.x() << "," << point.y();
    }
    panel.OnVideoClicked(fixture.ScreenPoint(1500, 900));
    EXPECT_EQ(panel.ROIList()->GetSelectedItems(), (std::vector<int>{1}));
    panel.OnVideoClicked(fixture.ScreenPoint(1500, 100));  // outside every region: nothing changes
    EXPECT_EQ(panel.ROIList()->GetSelectedItems(), (std::vector<int>{1}));
    EXPECT_EQ(fixture.Classes(), (std::vector<int64_t>{2}));
}

TEST(ROIInfoPanelTest, ADeviceWithoutRegionsShowsItsClassGroupInTheWholeColumn)
{
    RegionFixture fixture(42);
    ASSERT_TRUE(fixture.created);
    CROIInfoPanel& panel = *fixture.panel;
    EXPECT_FALSE(panel.HasROIList());
    EXPECT_EQ(panel.ROIList(), nullptr);
    EXPECT_EQ(fixture.Classes(), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(panel.ClassList()->geometry().top(), 45);
    EXPECT_EQ(panel.FindROIAtPoint(fixture.ScreenPoint(100, 100)), -1);
    EXPECT_TRUE(panel.SelectROI(0, true));
}

TEST(ROIInfoPanelTest, AnInvalidKeyOrARefusedConnectionFailsCreation)
{
    RegionFixture unknown(99);
    EXPECT_FALSE(unknown.created);
    RegionFixture refused(41, false);
    EXPECT_FALSE(refused.created);
    EXPECT_EQ(refused.player->closes, 1);
    RegionStore installation;
    QWidget host;
    _EVENT_KEY halfKey = RegionKeyOf(41);
    halfKey.m_stCreated = SystemTime{};  // without its second time
    for (const _EVENT_KEY& key : {_EVENT_KEY(), halfKey}) {
        CLiveROIInfoPanel panel(std::make_unique<RecordingLivePlayer>(), &installation.store);
        panel.SetEventKey(key);
        EXPECT_FALSE(panel.Create(&host, 1));
    }
}

TEST(ROIInfoPanelTest, DestructionDisconnectsAndClosesThePlayer)
{
    RegionFixture fixture(41);
    ASSERT_TRUE(fixture.created);
    RecordingLivePlayer* player = fixture.player;
    EXPECT_TRUE(fixture.panel->IsPlaying());
    EXPECT_TRUE(fixture.panel->StopVideo());
    EXPECT_EQ(player->disconnected, (std::vector<std::pair<int32_t, int>>{{41, 0}}));
    EXPECT_EQ(player->closes, 1);
    EXPECT_FALSE(fixture.panel->StopVideo());  // once only
}

// The live panel draws the regions of the device it connects, and takes them away and back on request.
TEST(LiveVideoPanelTest, TheDevicesRegionsAreDrawnOverItsCellUnlessHidden)
{
    RegionStore installation;
    QWidget host;
    host.resize(900, 600);
    CLiveVideoPanel panel(MakeRecordingPlayer(), &installation.store);
    ASSERT_TRUE(panel.Create(&host, 40001));
    ASSERT_TRUE(panel.ConnectDevice(RegionKeyOf(41)));
    CLayoutOutputArea& wall = *panel.Area();
    // Regions 1-3 closed (four corners and the first again); the whole-picture region is not drawn.
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{5, 5, 5, 0}));
    panel.SetShowAnalyticsInfo(false, true, 0);
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{0, 0, 0, 0}));
    panel.SetShowAnalyticsInfo(true, true, 0);
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{5, 5, 5, 0}));
    // Hidden before the next connection: its cell gets none.
    panel.SetShowAnalyticsInfo(false);
    ASSERT_TRUE(panel.ConnectDevice(RegionKeyOf(41)));
    EXPECT_EQ(RegionSlots(wall, 1, 4), (std::vector<size_t>{0, 0, 0, 0}));
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{5, 5, 5, 0}));
    // A plain camera's cell holds the camera's number where a device's cell holds the device's: switching the
    // regions on for camera 41 draws none of device 41's.
    ASSERT_TRUE(panel.ConnectCamera(0, 41));
    panel.SetShowAnalyticsInfo(true, true, 2);
    EXPECT_EQ(RegionSlots(wall, 2, 4), (std::vector<size_t>{0, 0, 0, 0}));
    panel.DisconnectAll();
}

// A crowd area where the site is managed by main areas (management type 1) names its main area by the camera's
// user field that the system setting chooses; without that setting, by the camera's name as the site records have
// it.
TEST(LiveVideoPanelTest, ACrowdAreaWithoutAUserFieldSettingNamesItsMainAreaAfterTheCamera)
{
    RegionStore installation;
    CTBLQelROI roi;
    roi.SetQelROIID(505);
    roi.SetQelDeviceID(42);
    roi.SetEnable(1);
    roi.SetROINumber(1);
    roi.SetType(CTBLQelROI::kTypeCrowdDensity);
    roi.SetBaseWidth(1920);
    roi.SetBaseHeight(1080);
    ASSERT_TRUE(installation.store.AddEntity(roi));
    int pointKey = 100;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{960, 0}, std::pair{960, 540}}) {
        CTBLQelROIPoints point;
        point.SetQelROIPointID(pointKey);
        point.SetQelROIID(505);
        point.SetROIPointX(x);
        point.SetROIPointY(y);
        point.SetPointOrder(pointKey++ - 100);
        ASSERT_TRUE(installation.store.AddEntity(point));
    }
    CTBLQelCrowdDensity density;
    density.SetQelCrowdDensityID(1);
    density.SetQelROIID(505);
    density.SetArea(100);
    ASSERT_TRUE(installation.store.AddEntity(density));
    CCameraSiteInfo& sites = CGlobalDBInfo::GetInstance().GetCameraSiteInfo();
    sites.Build({CameraSiteEntry{12, "Lobby entrance", {}}}, -1, -1);

    QWidget host;
    host.resize(900, 600);
    CLiveVideoPanel panel(MakeRecordingPlayer(), &installation.store);
    ASSERT_TRUE(panel.Create(&host, 40001));
    ASSERT_TRUE(panel.ConnectDevice(RegionKeyOf(42)));
    const auto device = std::dynamic_pointer_cast<CTBLQelDevice>(installation.store.GetEntity("TBL_QelDevice", 42));
    ASSERT_TRUE(device);
    SetDeviceRuleOverlays(panel.Area()->GetDisplay(), 0, *device, 1);
    CDisplayChannel* channel = panel.Area()->GetDisplay().Layout().Channel(0);
    ASSERT_NE(channel, nullptr);
    {
        CScopedLock section(channel->section);
        EXPECT_EQ(channel->rois[0].appearance.style.labelKind, 2);
        EXPECT_EQ(channel->rois[0].appearance.style.text4, "Lobby entrance");
    }
    panel.DisconnectAll();
    sites.Clear();
}

namespace roiinfotest {

// A playback player that accepts everything and plays nothing.
struct QuietPBPlayer : IPBPanelPlayer {
    bool Open(IPlayerDisplay*, IDataStore*) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool ConnectDevice(const SyncDeviceKey&, int) override { return true; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return true; }
    void SetRequest(const PB_PLAY_PARM&, bool) override {}
    bool Play(const SystemTime&, int, int, bool) override { return true; }
    bool Preview(const SystemTime&) override { return true; }
    void StepOrPause(int, const SystemTime&) override {}
    void ClearBuffers() override {}
    void SetPlayState(int) override {}
    int GetPlayState() const override { return 3; }
    void SetDirection(int) override {}
    int GetDirection() const override { return 1; }
    void SetSpeed(int) override {}
    void SetFrameCallback(FrameTimeFn, void*) override {}
};

int ViewFilterOf(CLayoutOutputArea& wall, int channel, int slot)
{
    ROIAppearance look;
    wall.GetDisplay().Layout().GetROIAppearance(channel, slot, &look);
    return look.viewFilter;
}

}  // namespace roiinfotest

// The panels' list headers have the dark bar of the client's dialogs, with light titles.
TEST(ROIInfoPanelTest, ListHeadersAreDarkWithLightTitles)
{
    RegionFixture fixture(41);
    ASSERT_TRUE(fixture.created);
    for (CListCtrlEx* list : {fixture.panel->ClassList(), fixture.panel->ROIList()}) {
        ASSERT_NE(list, nullptr);
        CHeaderCtrlEx* header = list->GetHeaderCtrl();
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->IsDarkLook());
        const QImage bar = header->grab().toImage();
        ASSERT_FALSE(bar.isNull());
        const QColor corner = bar.pixelColor(1, 1);  // beside the centred title
        EXPECT_LT(corner.lightness(), 80);
        int light = 0;
        for (int x = 0; x < bar.width(); ++x) {
            light += bar.pixelColor(x, bar.height() / 2).lightness() > 180 ? 1 : 0;
        }
        EXPECT_GT(light, 0) << "a title in light letters";
    }
}

// Recorded video shows the device's regions only when asked, and every one of them whatever the PTZ preset the
// region is analysed at (the live panel shows it at that preset only).
TEST(PlaybackPanelTest, TheDevicesRegionsAreDrawnOnRequestWithoutPresets)
{
    RegionStore installation;
    auto region = std::dynamic_pointer_cast<CTBLQelROI>(installation.store.GetEntity("TBL_QelROI", 501));
    ASSERT_TRUE(region);
    region->SetAnalysisAtPTZPreset(3);
    const _EVENT_KEY key = RegionKeyOf(41);
    const PB_PLAY_PARM request = CPBVideoPanel::InitPlaybackRequest(key, 10, 10, META_SEARCH_PARM());

    QWidget host;
    host.resize(900, 600);
    CPBVideoPanel panel(std::make_unique<QuietPBPlayer>(), &installation.store);
    ASSERT_TRUE(panel.Create(&host, 40002));
    CLayoutOutputArea& wall = *panel.Area();
    ASSERT_TRUE(panel.OpenPlayback(request, false));
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{0, 0, 0, 0})) << "hidden until asked";
    panel.SetShowAnalyticsInfo(true, true);
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{5, 5, 5, 0}));
    EXPECT_EQ(ViewFilterOf(wall, 0, 0), 0);
    panel.SetShowAnalyticsInfo(false, true);
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{0, 0, 0, 0}));
    // Shown before the next opening: drawn with it, and gone with the playback.
    panel.SetShowAnalyticsInfo(true);
    ASSERT_TRUE(panel.OpenPlayback(request, false));
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{5, 5, 5, 0}));
    ASSERT_TRUE(panel.ClosePlayback());
    EXPECT_EQ(RegionSlots(wall, 0, 4), (std::vector<size_t>{0, 0, 0, 0}));

    CLiveVideoPanel live(MakeRecordingPlayer(), &installation.store);
    ASSERT_TRUE(live.Create(&host, 40001));
    ASSERT_TRUE(live.ConnectDevice(key));
    EXPECT_EQ(ViewFilterOf(*live.Area(), 0, 0), 3);
    live.DisconnectAll();
}

// The bar's pop-up button pauses the panel and plays the same span in the pop-up playback dialog.
TEST(PlaybackPanelTest, ThePopupPlaysTheCurrentSpanAndLeavesThePanelPaused)
{
    RegionStore installation;
    QWidget host;
    host.resize(900, 600);
    CPBVideoPanel panel(std::make_unique<QuietPBPlayer>(), &installation.store);
    std::vector<PB_PLAY_PARM> popups;
    panel.m_runPopup = [&popups](const PB_PLAY_PARM& request) { popups.push_back(request); };
    ASSERT_TRUE(panel.Create(&host, 40002));
    panel.Bottom().Publish("VIEW_POPUP_CLICKED", 0, 0);
    EXPECT_TRUE(popups.empty()) << "nothing plays";

    const PB_PLAY_PARM request = CPBVideoPanel::InitPlaybackRequest(RegionKeyOf(41), 10, 20, META_SEARCH_PARM());
    ASSERT_TRUE(panel.OpenPlayback(request, false));
    ASSERT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePlaying);
    panel.Bottom().Publish("VIEW_POPUP_CLICKED", 0, 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].key, request.key);
    EXPECT_TRUE(SystemTimeEqual(popups[0].start, request.start));
    EXPECT_TRUE(SystemTimeEqual(popups[0].end, request.end));
    EXPECT_TRUE(SystemTimeEqual(popups[0].eventTime, request.eventTime));
    EXPECT_EQ(panel.GetPlayState(), CPBVideoPanel::kStatePaused);
}

TEST(ScreenshotPanelsTest, ROIInformation)
{
    RegionFixture fixture(41);
    ASSERT_TRUE(fixture.created);
    fixture.panel->SelectROI(1, true);
    fixture.host.show();
    QTest::qWait(150);  // the wall's render tick
    const QImage image = fixture.panel->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/roi_information_dpr%1.png").arg(image.devicePixelRatio()));
    }
}
