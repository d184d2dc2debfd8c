// The analytics overlay of a player: which objects are drawn, their labels, colours and the count overlays.

#include "LiveTestSupport.h"

#include "analytics/QelClassesManager.h"
#include "player/SyncPlayerLive.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelDevice.h"

#include <gtest/gtest.h>

using namespace playertest;

namespace {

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
        CTBLQelDevice device;
        device.SetQelDeviceID(2);
        device.SetDeviceID(11);
        EXPECT_TRUE(installation.store.AddEntity(device));
        CTBLQelClassGroup group;
        group.SetQelClassGroupID(1);
        group.SetQelDeviceID(2);
        group.SetClassList("1");
        EXPECT_TRUE(installation.store.AddEntity(group));
        player.SetDisplay(&wall);
        player.SetDataStore(&installation.store);
    }
    bool Draw(const std::shared_ptr<CVAR>& record)
    {
        CVARRecord wrapped(*record, 0);
        return player.Output(&wrapped, 0, 0);
    }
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
    counts->SetCrowds({crowd});
    ASSERT_TRUE(overlay.Draw(counts));
    const auto meta = overlay.wall.Get(0).counts.back();
    ASSERT_EQ(meta->counts.count(3), 1u);
    EXPECT_EQ(meta->counts.at(3).count, 17);
    EXPECT_EQ(meta->counts.at(3).level, 2);

    auto lines = Var(1, 2, 0, 80);
    lines->SetLineCounts(1, VARClassLineCounts{{1, VARLineCount{4, 2}}});
    ASSERT_TRUE(overlay.Draw(lines));
    EXPECT_EQ(overlay.wall.Get(0).lineCounts.at(1), 6);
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
