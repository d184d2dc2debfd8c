#include "core/CameraSiteInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

CameraSiteEntry SiteCamera(int32_t key, const std::string& name, const std::string& site, const std::string& place)
{
    // user1 is unrelated, user2 holds the site, user3 the place within it.
    return CameraSiteEntry{key, name, {"x", site, place}};
}

std::vector<CameraSiteEntry> SiteCameras()
{
    return {SiteCamera(1, "Gate", "North", "2"),  SiteCamera(2, "Yard", " North ", "1"),
            SiteCamera(3, "Dock", "South", ""),   SiteCamera(4, "Lobby", "", "1"),
            SiteCamera(5, "Roof", "North", "2x"), SiteCamera(6, "Pier", "South", "-3")};
}

}  // namespace

TEST(CameraSiteInfo, GroupsCamerasBySiteInPlaceThenKeyOrder)
{
    CCameraSiteInfo info;
    EXPECT_FALSE(info.IsBuilt());
    info.Build(SiteCameras(), 1, 2);
    EXPECT_TRUE(info.IsBuilt());

    EXPECT_EQ(info.GetSiteCameraIds(1), (std::vector<int32_t>{2, 1, 5}));
    EXPECT_EQ(info.GetSiteCameraIds(5), (std::vector<int32_t>{2, 1, 5}));
    EXPECT_EQ(info.GetSiteCameraIds(3), (std::vector<int32_t>{6, 3}));
    EXPECT_TRUE(info.GetSiteCameraIds(4).empty());   // empty site field
    EXPECT_TRUE(info.GetSiteCameraIds(99).empty());  // unknown camera

    EXPECT_EQ(info.GetCameraSite(2), "North");
    EXPECT_EQ(info.GetSiteName(4), "");
    EXPECT_EQ(info.GetCameraName(3), "Dock");
    EXPECT_EQ(info.GetCameraName(99), "");
    EXPECT_EQ(info.GetSiteCamera("North"), 2);
    EXPECT_EQ(info.GetSiteCamera(" South"), 6);
    EXPECT_EQ(info.GetSiteCamera("West"), 0);
}

TEST(CameraSiteInfo, IndexesOutsideTheFieldsMeanNone)
{
    CCameraSiteInfo info;
    info.Build(SiteCameras(), -1, 2);
    EXPECT_TRUE(info.GetSiteCameraIds(1).empty());
    EXPECT_EQ(info.GetCameraName(1), "Gate");

    // No order field: key order within the site.
    info.Build(SiteCameras(), 1, -1);
    EXPECT_EQ(info.GetSiteCameraIds(1), (std::vector<int32_t>{1, 2, 5}));
    info.Build(SiteCameras(), 7, 2);
    EXPECT_EQ(info.GetCameraSite(1), "");

    info.Clear();
    EXPECT_FALSE(info.IsBuilt());
    EXPECT_EQ(info.GetCameraName(1), "");
}

TEST(CameraSiteInfo, ReadersAndRebuildsOnSeveralThreads)
{
    CCameraSiteInfo info;
    info.Build(SiteCameras(), 1, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&info, t] {
            for (int i = 0; i < 500; ++i) {
                if (t == 0) {
                    info.Build(SiteCameras(), 1, i % 2 == 0 ? 2 : -1);
                } else {
                    const std::vector<int32_t> ids = info.GetSiteCameraIds(1);
                    EXPECT_EQ(ids.size(), 3u);
                    EXPECT_EQ(info.GetCameraSite(5), "North");
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
