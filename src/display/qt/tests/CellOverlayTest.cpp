// Overlay storage per channel and the geometry of regions, lines and areas.
#include "WallTestSupport.h"

#include <gtest/gtest.h>

namespace {

using walltest::OpenRecordingWall;

TEST(CellOverlay, RemovingOneRegionLeavesTheOthersInTheMask)
{
    auto wall = OpenRecordingWall(320, 240);
    CLayoutList& list = *wall.layout;
    const POINT square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int slot : {3, 31, 40, 63}) {
        ASSERT_EQ(list.SetROI(0, slot, 5, square, SIZE{1920, 1080}, nullptr), 1);
    }
    CDisplayChannel& channel = *list.Channel(0);
    list.SetROI(0, 40, 0, nullptr, SIZE{}, nullptr);
    EXPECT_EQ(channel.roiMask, (1ULL << 3) | (1ULL << 31) | (1ULL << 63));
    EXPECT_EQ(channel.lastRoi, 3);  // the lowest used slot
    list.SetROI(0, 31, 0, nullptr, SIZE{}, nullptr);
    EXPECT_EQ(channel.roiMask, (1ULL << 3) | (1ULL << 63));
    list.SetROI(0, 3, -1, nullptr, SIZE{}, nullptr);
    list.SetROI(0, 63, 0, nullptr, SIZE{}, nullptr);
    EXPECT_EQ(channel.roiMask, 0u);
    EXPECT_EQ(channel.lastRoi, -1);
    EXPECT_EQ(channel.overlayWidth, 0);
    EXPECT_EQ(list.SetROI(0, 64, 5, square, SIZE{1920, 1080}, nullptr), 0);
    EXPECT_EQ(list.SetROI(100, 0, 5, square, SIZE{1920, 1080}, nullptr), 0);
    // A slot reset takes the defaults again.
    ROIAppearance look;
    ASSERT_EQ(list.GetROIAppearance(0, 40, &look), 1);
    EXPECT_EQ(look.width, 2);
    EXPECT_EQ(look.lineColour, 0x00FF00u);
    EXPECT_EQ(look.seventh, 2);
}

// The even-odd test visits the closed list's edges from its last but one point: a point on a left or bottom edge is
// outside, on a right or top one inside, and a last point that does not repeat the first takes no part.
TEST(CellOverlay, ContainmentOfAClosedPointList)
{
    CDisplayRegion square;
    const POINT closed[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    square.SetPoints(5, closed, nullptr);
    const struct {
        POINT point;
        bool inside;
    } cases[] = {
        {{5, 5}, true},   {{0, 5}, false},  {{10, 5}, true}, {{5, 0}, true},
        {{5, 10}, false}, {{11, 5}, false}, {{-1, 5}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(square.ContainsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;
    }
    // Not closed: the last point (10, 10) is left out, the edges run (0, 10)-(0, 0)-(10, 0)-(0, 10).
    CDisplayRegion open;
    const POINT notClosed[] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    open.SetPoints(4, notClosed, nullptr);
    EXPECT_TRUE(open.ContainsPoint(POINT{2, 2}));
    EXPECT_FALSE(open.ContainsPoint(POINT{8, 8}));
    // Clear also empties the label texts.
    square.appearance.style.name = "Gate";
    square.Clear();
    EXPECT_TRUE(square.points.empty());
    EXPECT_TRUE(square.appearance.style.name.empty());
    EXPECT_EQ(square.appearance.width, 2);
}

TEST(CellOverlay, HitTestsFindClosedRegionsOnly)
{
    CDisplayChannel channel;
    const ROIAppearance* none = nullptr;
    const POINT triangle[] = {{0, 0}, {100, 0}, {0, 100}};
    const POINT closedTriangle[] = {{200, 0}, {300, 0}, {200, 100}, {200, 0}};
    const POINT big[] = {{0, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 0}};
    channel.rois[1].SetPoints(3, triangle, none);
    channel.rois[2].SetPoints(4, closedTriangle, none);
    channel.rois[5].SetPoints(5, big, none);
    // The open triangle is drawn but never found.
    EXPECT_EQ(channel.HitTestROI(POINT{10, 10}, -1), 5);
    EXPECT_EQ(channel.HitTestROI(POINT{210, 10}, -1), 2);
    // The search starts after the given slot and wraps.
    EXPECT_EQ(channel.HitTestROI(POINT{210, 10}, 2), 5);
    EXPECT_EQ(channel.HitTestROI(POINT{210, 10}, 5), 2);
    EXPECT_EQ(channel.HitTestROI(POINT{500, 10}, -1), -1);
    channel.rois[5].appearance.visible = 0;
    EXPECT_EQ(channel.HitTestROI(POINT{10, 10}, -1), -1);
    EXPECT_EQ(channel.FindFreeROISlot(), 0);
    std::vector<POINT> copied;
    EXPECT_EQ(channel.GetROIPoints(2, &copied), 4);
    EXPECT_EQ(copied.back(), (POINT{200, 0}));
    std::vector<POINT> many(22, POINT{1, 1});
    channel.rois[7].SetPoints(22, many.data(), none);
    EXPECT_EQ(channel.GetROIPoints(7, &copied), -1);  // more than the editor handles
}

TEST(CellOverlay, AreasAndTheirPolygons)
{
    RegionOverlay area;
    area.rect = RECT{100, 100, 300, 200};
    EXPECT_FALSE(area.ContainsPoint(POINT{150, 150}));  // not in use
    area.enabled = 1;
    EXPECT_TRUE(area.ContainsPoint(POINT{150, 150}));
    EXPECT_FALSE(area.ContainsPoint(POINT{350, 150}));
    const std::vector<POINT> plain = area.GetPolygon(RECT{0, 0, 1920, 1080});
    EXPECT_EQ(plain, (std::vector<POINT>{{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}}));
    // Into a cell half the base size.
    const std::vector<POINT> half = area.GetPolygon(RECT{10, 20, 970, 560});
    EXPECT_EQ(half[2], (POINT{160, 120}));
    // Skewed by 45 degrees along x about the centre (200, 150): x moves by y - 150.
    area.skewX = 45;
    const std::vector<POINT> skewed = area.GetPolygon(RECT{0, 0, 1920, 1080});
    EXPECT_NEAR(skewed[0].x, 50, 1);
    EXPECT_NEAR(skewed[2].x, 350, 1);

    CDisplayChannel channel;
    channel.areas[2] = RegionOverlay();
    channel.areas[2].enabled = 1;
    channel.areas[2].rect = RECT{0, 0, 500, 500};
    channel.areas[6] = channel.areas[2];
    EXPECT_EQ(channel.HitTestArea(POINT{10, 10}, -1), 2);
    EXPECT_EQ(channel.HitTestArea(POINT{10, 10}, 2), 6);
    EXPECT_EQ(channel.FindFreeAreaSlot(), 0);
}

TEST(CellOverlay, LinesAreKeptInTheirOwnSpaceAndShownInTheCell)
{
    auto wall = OpenRecordingWall(960, 540);
    CLayoutList& list = *wall.layout;
    list.AssignChannel(0, 0, "CameraName=A");
    list.SetChannelName(0, "A");
    const displaytest::Yv12 picture = displaytest::Quadrants(1920, 1080);
    ASSERT_EQ(list.DrawFrame(0, false, picture.data.data(), "A", walltest::Frame(1920, 1080), "", 0), 1);
    ASSERT_EQ(list.SetLinePoints(0, 4, POINT{960, 100}, POINT{960, 1000}, SIZE{1920, 1080}), 1);
    POINT a;
    POINT b;
    ASSERT_EQ(list.GetLineScreenPoints(0, 4, &a, &b), 1);
    EXPECT_EQ(a, (POINT{480, 50}));
    EXPECT_EQ(b, (POINT{480, 500}));
    // A vertical line: the arrows point sideways, the first to the right.
    LineArrows arrows;
    ASSERT_EQ(list.GetLineArrows(0, a, b, &arrows), 1);
    EXPECT_EQ(arrows.centre, (POINT{480, 275}));
    EXPECT_EQ(arrows.tips[0], (POINT{480 + 50, 275}));
    EXPECT_EQ(arrows.tips[1], (POINT{480 - 50, 275}));
    EXPECT_EQ(list.GetLineArrows(0, a, a, &arrows), 0);
    // Short lines keep the smallest arrows.
    ASSERT_TRUE(GetLineArrows(POINT{10, 10}, POINT{40, 10}, &arrows));
    EXPECT_EQ(arrows.tips[0], (POINT{25, 0}));  // -15 in y, kept at 0
    EXPECT_EQ(arrows.tips[1], (POINT{25, 25}));
    // B above A: the tips change places.
    LineArrows down;
    LineArrows up;
    ASSERT_TRUE(GetLineArrows(POINT{0, 0}, POINT{300, 300}, &down));
    ASSERT_TRUE(GetLineArrows(POINT{300, 300}, POINT{0, 0}, &up));
    EXPECT_EQ(down.tips[0], up.tips[1]);
    EXPECT_EQ(down.tips[0], (POINT{185, 115}));

    RECT first;
    RECT second;
    ASSERT_EQ(list.GetLineLabelRects(0, a, b, b, a, &first, &second), 1);
    // f = 960 / 24 = 40, g = 540 / 27 = 20, moved by f + 5 and g + 5 away from the other end.
    EXPECT_EQ(first, (RECT{480 + 45 - 40, 50 - 25 - 20, 480 + 45 + 40, 50 - 25 + 20}));
    EXPECT_EQ(second.top, 500 + 25 - 20);

    LineCrossAppearance look;
    look.width = 5;
    EXPECT_EQ(list.SetLineAppearance(0, 4, look), 1);
    LineCrossAppearance back;
    EXPECT_EQ(list.GetLineAppearance(0, 4, &back), 1);
    EXPECT_EQ(back, look);
    EXPECT_EQ(list.GetLineAppearance(0, 10, &back), 0);
    EXPECT_EQ(list.ClearLines(0), 1);
    EXPECT_FALSE(list.Channel(0)->GetLinePoints(4, &a, &b, nullptr));
}

TEST(CellOverlay, RectangleConversions)
{
    const RECT view{100, 100, 420, 280};  // 320 x 180
    // A quarter of a 1920x1080 picture into the view: every edge a multiple of 4, inside the view.
    EXPECT_EQ(MapRectToView(RECT{960, 540, 1920, 1080}, view, 1920, 1080, true), (RECT{260, 192, 420, 280}));
    EXPECT_EQ(MapRectToView(RECT{0, 0, 10, 10}, view, 0, 1080, true), (RECT{0, 0, 1, 1}));
    EXPECT_EQ(MapRectToPicture(RECT{260, 190, 420, 280}, view, 1920, 1080), (RECT{960, 540, 1920, 1080}));
    EXPECT_EQ(MapRectToPictureFree(RECT{101, 101, 102, 102}, view, 1920, 1080), (RECT{8, 8, 12, 12}));
    EXPECT_EQ(RoundUpTo4(0), 0);
    EXPECT_EQ(RoundUpTo4(5), 8);
    EXPECT_EQ(RoundUpTo4(-5), -4);
    EXPECT_EQ(ClampRectInto(RECT{-5, 50, 500, 300}, view), (RECT{100, 100, 420, 280}));
    EXPECT_TRUE(IsRectInside(RECT{100, 100, 420, 280}, view));
    EXPECT_FALSE(IsRectInside(RECT{99, 100, 420, 280}, view));
    EXPECT_EQ(AdjustRectShape(0, 0, 160, 10, 16, 9, true), (RECT{0, 0, 160, 92}));
    EXPECT_EQ(ToOverlaySpace(view, 1920, 1080, POINT{260, 190}), (POINT{960, 540}));
    EXPECT_EQ(FitPictureRect(RECT{0, 0, 400, 400}, 1920, 1080, true), (RECT{0, 87, 400, 312}));
    EXPECT_EQ(FitPictureRect(RECT{0, 0, 400, 400}, 1920, 1080, false), (RECT{0, 0, 400, 400}));
    EXPECT_EQ(ArgbOf(0x00332211, 0x80), 0x80112233u);
}

TEST(CellOverlay, DeviceMetadataAndAnalyticsRecords)
{
    auto wall = OpenRecordingWall(320, 240);
    CLayoutList& list = *wall.layout;
    EXPECT_EQ(list.StoreDeviceMetadata(0, "<Meta><Version>1</Version"), 0);
    EXPECT_EQ(list.StoreDeviceMetadata(0, "<!DOCTYPE x [<!ENTITY a 'b'>]><Meta/>"), 0);
    EXPECT_EQ(list.HasDeviceMetadata(0), 0);
    ASSERT_EQ(list.StoreDeviceMetadata(
                  0, "<Meta><Version>1.0</Version><MetaItems><MetaItem><Type>textin</Type></MetaItem></MetaItems></Meta>"),
              1);
    std::map<int, CVDLMeta> messages;
    list.CopyDeviceMetadata(0, &messages, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.begin()->first, 3);  // text-in
    EXPECT_EQ(list.HasDeviceMetadata(0), 1);

    EXPECT_EQ(list.HasAnalyticsRecord(0, 0), 0);
    auto empty = std::make_shared<CQelMeta>();
    list.SetAnalyticsRecord1(0, empty);
    EXPECT_EQ(list.HasAnalyticsRecord(0, 0), 0);
    empty->items.push_back(QelMetaObject());
    EXPECT_EQ(list.HasAnalyticsRecord(0, 0), 1);
    EXPECT_EQ(list.GetAnalyticsRecord(0, 0), empty);
    EXPECT_EQ(list.GetAnalyticsRecord(0, 3), nullptr);
    EXPECT_EQ(list.SetAnalyticsRecord1(100, empty), 0);
    // A picture cleared takes its records and metadata with it.
    list.ClearChannelPicture(0);
    EXPECT_EQ(list.GetAnalyticsRecord(0, 0), nullptr);
    EXPECT_EQ(list.HasDeviceMetadata(0), 0);

    list.SetEventMarkP(0, 1);
    EXPECT_EQ(list.GetEventMarks(0), (std::vector<int>{2}));
    list.SetEventMarkP(0, 0);
    EXPECT_TRUE(list.GetEventMarks(0).empty());
}

TEST(CellOverlay, AreasResetToTheirDefaults)
{
    auto wall = OpenRecordingWall(320, 240);
    CLayoutList& list = *wall.layout;
    RegionOverlay area;
    area.rect = RECT{1, 2, 3, 4};
    area.thresholds = {1, 2, 3, 4, 5};
    area.baseWidth = 640;
    area.baseHeight = 480;
    ASSERT_EQ(list.SetArea(0, 9, area), 1);
    CDisplayChannel& channel = *list.Channel(0);
    EXPECT_EQ(channel.areaMask, 1u << 9);
    EXPECT_EQ(channel.overlayWidth, 640);
    EXPECT_EQ(channel.areas[9].enabled, 1);
    EXPECT_EQ(list.SetArea(0, 10, area), 0);
    ASSERT_EQ(list.ResetAreas(0), 1);
    for (const RegionOverlay& a : channel.areas) {
        EXPECT_EQ(a.thresholds, (std::array<int, 5>{20, 40, 60, 80, 100}));
        EXPECT_EQ(a.baseWidth, 1920);
        EXPECT_EQ(a.baseHeight, 1080);
        EXPECT_EQ(a.enabled, 0);
    }
    EXPECT_EQ(channel.lastArea, -1);
}

}  // namespace
