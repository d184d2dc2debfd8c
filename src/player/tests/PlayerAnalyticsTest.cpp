// The analytics overlay of a player: which objects are drawn, their labels, colours and the count overlays.

#include "LiveTestSupport.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "player/SyncPlayerLive.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelROIPoints.h"

#include <gtest/gtest.h>

#include <set>

using namespace playertest;

namespace {

// A playback player; the classes its search selects are a set the test fills.
class PlaybackOverlayPlayer : public CSyncPlayer {
public:
    PlaybackOverlayPlayer() : CSyncPlayer(kPlayback, 1) {}
    bool ConnectDevice(const SyncDeviceKey&, int) override { return false; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return false; }
    bool PushStream(VDL_STREAM_DATA*) override { return false; }
    bool IsClassSelected(int32_t classId) override { return selected.count(classId) > 0; }

    std::set<int32_t> selected;
};

// An analytics device 2 of camera 11 whose class group lists class 1.
struct OverlayPlayer {
    OverlayPlayer()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            CQelClassesManager::GetInstance().Init(std::string(ZEM_ANALYTICS_TEST_DATA) + "/Setting",
                                                   std::string(ZEM_ANALYTICS_TEST_DATA) + "/Language", "English");
        });
        installation.AddRecorder(1, 1);
        installation.AddCamera(11, 1, 5);
        installation.AddQelDevice(2, 11);
        CTBLQelClassGroup group;
        group.SetQelClassGroupID(1);
        group.SetQelDeviceID(2);
        group.SetClassList("1");
        EXPECT_TRUE(installation.store.AddEntity(group));
        player.SetDisplay(&wall);
        player.SetDataStore(&installation.store);
        playback.SetDisplay(&wall);
        playback.SetDataStore(&installation.store);
    }
    bool Draw(const std::shared_ptr<CVAR>& record, CSyncPlayer* through = nullptr)
    {
        CVARRecord wrapped(*record, 0);
        return (through ? through : &player)->Output(&wrapped, 0, 0);
    }
    // A rule of the classes in `classList`.
    void AddRule(int32_t id, const std::string& classList)
    {
        CTBLQelIntelligentEvent rule;
        rule.SetQelIntelligentEventID(id);
        rule.SetClassList(classList);
        EXPECT_TRUE(installation.store.AddEntity(rule));
    }
    // A polygon region of the device with its rule, in a `baseWidth` x `baseHeight` picture.
    void AddRegion(int32_t id, int32_t device, int32_t number, int32_t rule, int32_t baseWidth, int32_t baseHeight,
                   const std::vector<RegionPoint>& points)
    {
        CTBLQelROI region;
        region.SetQelROIID(id);
        region.SetQelDeviceID(device);
        region.SetROINumber(number);
        region.SetType(CTBLQelROI::kTypePolygon);
        region.SetEnable(1);
        region.SetQelIntelligentEventID(rule);
        region.SetBaseWidth(baseWidth);
        region.SetBaseHeight(baseHeight);
        EXPECT_TRUE(installation.store.AddEntity(region));
        for (size_t i = 0; i < points.size(); ++i) {
            CTBLQelROIPoints point;
            point.SetQelROIPointID(id * 100 + static_cast<int32_t>(i));
            point.SetQelROIID(id);
            point.SetPointOrder(static_cast<int32_t>(i));
            point.SetROIPointX(points[i].x);
            point.SetROIPointY(points[i].y);
            EXPECT_TRUE(installation.store.AddEntity(point));
        }
    }
    // The items of channel 0's last object overlay.
    std::vector<QelMetaObject> Items() { return wall.Get(0).objects.back()->items; }
    static VARObject Object(int32_t classId, float score, int32_t track)
    {
        VARObject object;
        object.m_vecClasses.push_back(VARClassScore{classId, score});
        object.m_rcBox = RECT{10, 20, 110, 220};
        object.m_nTrackID = track;
        return object;
    }

    Installation installation;
    CountingDisplay wall;
    CSyncPlayerLive player{1};
    PlaybackOverlayPlayer playback;
};

}  // namespace

TEST(PlayerAnalytics, LabelsCarryConfidenceAndTrack)
{
    OverlayPlayer overlay;
    const std::string person = CQelClassesManager::GetInstance().GetClassName(1);
    ASSERT_FALSE(person.empty());
    struct Case {
        bool confidence;
        bool track;
        int32_t trackId;
        std::string label;
    } cases[] = {
        {true, true, 12, person + "(c:87, t:12)"},
        {true, true, 0, person + "(c:87)"},
        {false, true, 12, person + "(t:12)"},
        {false, false, 12, person},
    };
    for (const Case& c : cases) {
        overlay.player.SetShowConfidence(c.confidence);
        overlay.player.SetShowTrackID(c.track);
        auto record = Var(1, 2, 0, 0);
        record->SetObjects({OverlayPlayer::Object(1, 0.874f, c.trackId), OverlayPlayer::Object(2, 0.99f, 3)}, false);
        ASSERT_TRUE(overlay.Draw(record));
        const auto meta = overlay.wall.Get(0).objects.back();
        // Class 2 is named by no rule, class group or line of the device: not drawn.
        ASSERT_EQ(meta->items.size(), 1u) << c.label;
        EXPECT_EQ(meta->items[0].text, c.label);
        EXPECT_EQ(meta->items[0].confidence, 87);
        EXPECT_EQ(meta->items[0].highlight, 0);
        EXPECT_EQ(meta->items[0].colour, CQelClassesManager::GetInstance().GetDefaultColor(false));
        EXPECT_EQ(meta->items[0].box.right, 110);
    }
}

TEST(PlayerAnalytics, EmptyRecordClearsAndCountsGoToTheCountOverlay)
{
    OverlayPlayer overlay;
    ASSERT_TRUE(overlay.Draw(Var(1, 2, 0, 0)));
    EXPECT_TRUE(overlay.wall.Get(0).objects.back()->items.empty());

    auto counts = Var(1, 2, 0, 40);
    VARCrowdDensity crowd;
    crowd.m_nRegion = 3;
    crowd.m_nStage = 2;
    crowd.m_nCount = 17;
    crowd.m_vecBoxes = {RECT{10, 20, 30, 60}, RECT{100, 100, 101, 103}};
    counts->SetCrowds({crowd});
    ASSERT_TRUE(overlay.Draw(counts));
    const auto meta = overlay.wall.Get(0).counts.back();
    ASSERT_EQ(meta->counts.count(3), 1u);
    EXPECT_EQ(meta->counts.at(3).count, 17);
    EXPECT_EQ(meta->counts.at(3).level, 2);
    // Each counted object as the centre of its box.
    ASSERT_EQ(meta->counts.at(3).points.size(), 2u);
    EXPECT_EQ(meta->counts.at(3).points[0].x, 20);
    EXPECT_EQ(meta->counts.at(3).points[0].y, 40);
    EXPECT_EQ(meta->counts.at(3).points[1].x, 100);
    EXPECT_EQ(meta->counts.at(3).points[1].y, 101);

    auto lines = Var(1, 2, 0, 80);
    lines->SetLineCounts(1, VARClassLineCounts{{1, VARLineCount{4, 2}}});
    ASSERT_TRUE(overlay.Draw(lines));
    EXPECT_EQ(overlay.wall.Get(0).lineCounts.at(1), (std::pair<int32_t, int32_t>{4, 6}));
}

// A picture reaches the wall turned as its record says (a negative rotation as none), and as a picture in memory
// unless it is in the texture format, also when it is held in its decoder's surface.
TEST(PlayerOutput, ThePictureCaptionCarriesTheRotationAndOnlyATextureIsDrawnAsOne)
{
    OverlayPlayer overlay;
    std::atomic<uint32_t> hold{1};
    struct Row {
        int16_t rotation;
        uint32_t format;
        std::atomic<uint32_t>* hold;
        int32_t shownRotation;
        bool texture;
    };
    for (const Row& row : {Row{90, VD_FMT_YV12, nullptr, 90, false}, Row{270, VD_FMT_YV12, &hold, 270, false},
                           Row{0, VD_FMT_D3D11_TEXTURE, nullptr, 0, true}, Row{-90, VD_FMT_YV12, nullptr, 0, false}}) {
        CStreamData picture(VDL_KIND_VIDEO);
        picture.video.codec = row.format;
        picture.video.width = 16;
        picture.video.height = 16;
        picture.video.rotation = row.rotation;
        picture.video.hold = row.hold;
        ASSERT_TRUE(overlay.player.Output(&picture, 0, 0)) << row.rotation;
        picture.video.hold = nullptr;  // the test's own flag: nothing to give back
        EXPECT_EQ(overlay.wall.Get(0).lastRotation, row.shownRotation) << row.rotation;
        EXPECT_EQ(overlay.wall.Get(0).lastTexture, row.texture) << row.rotation;
    }
}

TEST(PlayerAnalytics, UnknownDeviceAndOverlayWindowDrawNothing)
{
    OverlayPlayer overlay;
    auto stranger = Var(1, 9, 0, 0);
    stranger->SetObjects({OverlayPlayer::Object(1, 0.5f, 1)}, false);
    EXPECT_FALSE(overlay.Draw(stranger));

    OverlayWindow window;
    window.active = true;
    window.start = At(0, 0);
    window.end = At(3, 0);
    overlay.player.SetOverlayWindow(window);
    auto late = Var(1, 2, 3, 0);
    late->SetObjects({OverlayPlayer::Object(1, 0.5f, 1)}, false);
    EXPECT_FALSE(overlay.Draw(late));  // at the window's end: outside
    auto inside = Var(1, 2, 2, 999);
    inside->SetObjects({OverlayPlayer::Object(1, 0.5f, 1)}, false);
    EXPECT_TRUE(overlay.Draw(inside));
    EXPECT_TRUE(overlay.wall.Get(0).objects.size() == 1u);
}

TEST(PlayerAnalytics, PushVARReachesEveryChannelOfTheSourceWithAnalyticsShown)
{
    CountingDisplay wall;
    wall.hiddenAnalyticsChannel = 2;
    CSyncPlayerLive player(3);
    player.SetDisplay(&wall);
    player.SetDoSync(true);
    for (int channel = 0; channel < 3; ++channel) {
        player.GetSyncThread(channel)->Prepare(&player, channel, nullptr, nullptr);
        player.GetSyncThread(channel)->Attach(SyncDeviceKey{1, 2});
    }
    EXPECT_TRUE(player.PushVAR(Var(1, 2, 0, 0)));
    EXPECT_EQ(player.GetSyncThread(0)->GetAnalyticsStore().Count(), 1u);
    EXPECT_EQ(player.GetSyncThread(1)->GetAnalyticsStore().Count(), 1u);
    EXPECT_EQ(player.GetSyncThread(2)->GetAnalyticsStore().Count(), 0u);  // analytics not shown there
    EXPECT_TRUE(player.PushVAR(Var(7, 7, 0, 0)));                          // no channel shows it: still true
    for (int channel = 0; channel < 3; ++channel) {
        player.GetSyncThread(channel)->Clear();
    }
}

TEST(PlayerAnalytics, EventUnderReviewShowsOnlyObjectsOfTheDevicesRulesHighlighted)
{
    OverlayPlayer overlay;
    // Region 3 of device 2 reacts to class 1: the square 50..80 x 10..40 of a 960 x 540 picture (the frames are
    // 1920 x 1080; a point on its left edge is outside); region 4 to class 3, without points. An event line reacts
    // to class 7.
    overlay.AddRule(41, "1");
    overlay.AddRule(42, "7");
    overlay.AddRule(43, "3");
    overlay.AddRegion(31, 2, 3, 41, 960, 540, {{50, 10}, {80, 10}, {80, 40}, {50, 40}});
    overlay.AddRegion(32, 2, 4, 43, 960, 540, {});
    CTBLQelLineCross line;
    line.SetQelLineCrossID(51);
    line.SetQelDeviceID(2);
    line.SetNumber(1);
    line.SetEnable(1);
    line.SetUseEvent(1);
    line.SetQelIntelligentEventID(42);
    ASSERT_TRUE(overlay.installation.store.AddEntity(line));
    // Device 4 has a region of a built-in event kind.
    CTBLQelDevice other;
    other.SetQelDeviceID(4);
    other.SetDeviceID(11);
    ASSERT_TRUE(overlay.installation.store.AddEntity(other));
    overlay.AddRegion(33, 4, 9, 100003, 960, 540, {});
    OverlayWindow window;
    window.active = true;
    window.start = At(0, 0);
    window.end = At(3, 0);
    overlay.playback.SetOverlayWindow(window);

    const RECT far{1000, 1000, 1100, 1100};
    struct Case {
        const char* what;
        int32_t classId;
        RECT box;
        std::vector<int32_t> regions;
        bool shown;
    } cases[] = {
        {"a corner in the region once the box is halved, an exact half going up", 1, {101, 40, 200, 200}, {}, true},
        {"the box a pixel to the left: on the region's left edge, outside", 1, {100, 40, 200, 200}, {}, false},
        {"the object's first region is the rule's", 1, far, {3}, true},
        {"the rule's region is not the object's first", 1, far, {4, 3}, false},
        {"in the region, of a class its rule does not name", 2, {101, 40, 200, 200}, {3}, false},
        {"named by the rule of a region without points", 3, far, {}, false},
        {"named by an event line's rule", 7, far, {}, true},
    };
    const uint32_t red = CQelClassesManager::GetInstance().GetDefaultColor(true);
    for (const Case& c : cases) {
        VARObject object = OverlayPlayer::Object(c.classId, 0.9f, 1);
        object.m_rcBox = c.box;
        for (const int32_t region : c.regions) {
            object.m_vecRegions.push_back(region);
        }
        auto record = Var(1, 2, 1, 0);
        record->SetObjects({object}, false);
        ASSERT_TRUE(overlay.Draw(record, &overlay.playback)) << c.what;
        const auto items = overlay.Items();
        ASSERT_EQ(items.size(), c.shown ? 1u : 0u) << c.what;
        if (c.shown) {
            EXPECT_EQ(items[0].highlight, 1) << c.what;
            EXPECT_EQ(items[0].colour, red) << c.what;
        }
    }

    // On device 4, a region of a built-in event kind concerns every object.
    auto record = Var(1, 4, 1, 0);
    record->SetObjects({OverlayPlayer::Object(2, 0.9f, 1)}, false);
    ASSERT_TRUE(overlay.Draw(record, &overlay.playback));
    ASSERT_EQ(overlay.Items().size(), 1u);
    EXPECT_EQ(overlay.Items()[0].highlight, 1);
}

TEST(PlayerAnalytics, PlaybackHighlightsTheClassesTheSearchSelects)
{
    OverlayPlayer overlay;
    overlay.playback.selected = {2};
    auto record = Var(1, 2, 1, 0);
    // Class 2 is named by no rule of the device: playback shows it all the same.
    record->SetObjects({OverlayPlayer::Object(1, 0.9f, 1), OverlayPlayer::Object(2, 0.9f, 2)}, false);
    ASSERT_TRUE(overlay.Draw(record, &overlay.playback));
    const auto items = overlay.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].highlight, 0);
    EXPECT_EQ(items[0].colour, CQelClassesManager::GetInstance().GetDefaultColor(false));
    EXPECT_EQ(items[1].highlight, 1);
    EXPECT_EQ(items[1].colour, CQelClassesManager::GetInstance().GetDefaultColor(true));
}
