// The render pass: captions, status texts, frames and alerts, overlays, and a golden picture of a wall.
#include "WallTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using walltest::Call;
using walltest::Frame;
using walltest::OpenRecordingWall;

struct Scene {
    walltest::RecordingWall wall;
    uint64_t tick = 0;
    CLayoutList& list() { return *wall.layout; }
};

std::unique_ptr<Scene> MakeScene(int w = 960, int h = 540)
{
    auto scene = std::make_unique<Scene>();
    scene->wall = OpenRecordingWall(w, h);
    walltest::BuildScene(scene->list(), &scene->tick);
    return scene;
}

QImage RenderScene(Scene& scene)
{
    scene.list().Render();
    return scene.wall.adapter().GrabFrame();
}

std::vector<std::string> TextsOf(const std::vector<Call>& calls)
{
    std::vector<std::string> texts;
    for (const Call& c : calls) {
        texts.push_back(c.text);
    }
    return texts;
}

TEST(Render, CaptionsStatesAndFramesOfAScene)
{
    auto scene = MakeScene();
    const QImage frame = RenderScene(*scene);
    const auto layouts = scene->wall.adapter().CallsOf("DrawTextLayout");
    const std::vector<std::string> texts = TextsOf(layouts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "04CH Gate\r\n1920x1080@ 30fps"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Connecting"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Video Loss"), texts.end());
    // A stopped channel shows no picture line; one with video loss still shows its picture's line.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "06CH Lobby"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "08CH Yard\r\n1920x1080@ 30fps"), texts.end());
    // Video: Gate and Dock only (Lobby is stopped, Yard has lost its video).
    std::vector<int> videos;
    for (const Call& c : scene->wall.adapter().CallsOf("DrawVideo")) {
        videos.push_back(c.key);
    }
    EXPECT_EQ(videos, (std::vector<int>{3, 9}));
    // Yard's cell shows the background, not the bars.
    EXPECT_TRUE(displaytest::PixelNear(frame, 30, 500, qRgb(0x20, 0x20, 0x20), 0));
    EXPECT_TRUE(displaytest::PixelNear(frame, 30, 60, displaytest::Bt601(displaytest::Bars()[0]), 3));
    EXPECT_TRUE(displaytest::PixelNear(frame, 930, 500, displaytest::Bt601(displaytest::Bars()[7]), 3));
    displaytest::SaveShot(frame, "wall-scene");
    EXPECT_TRUE(displaytest::MatchesGolden(frame, "wall-raster"));
}

TEST(Render, AlertsBlinkEveryHalfSecondAndExpire)
{
    auto scene = MakeScene();
    auto frameColour = [&](uint64_t tick) {
        scene->tick = tick;
        scene->wall.adapter().ClearCalls();
        scene->list().Render();
        // Dock's cell is cell 3; its frame is drawn last of the frames (the alert list).
        for (const Call& c : scene->wall.adapter().CallsOf("DrawRectangle")) {
            if (c.rect == RECT{480, 270, 959, 539}) {
                return c.colour;
            }
        }
        return 0u;
    };
    EXPECT_EQ(frameColour(0), 0xFFFF0000u);
    EXPECT_EQ(frameColour(500), 0xFFFBFBFBu);
    EXPECT_EQ(frameColour(1000), 0xFFFF0000u);
    // An alert whose end has passed is cleared by the next pass.
    scene->list().SetAlert(9, 1000);
    EXPECT_EQ(frameColour(0), 0xFFFBFBFBu);
    EXPECT_EQ(scene->list().GetAlert(9), 0);
    // On a stopped channel an alert does not blink.
    scene->list().SetAlert(5, 0);
    EXPECT_EQ(scene->list().GetAlertFrameState(5, 0), 0);
    EXPECT_EQ(scene->list().GetAlertFrameState(3, 3), 3);
    scene->list().SetAlert(3, 0);
    EXPECT_EQ(scene->list().GetAlertFrameState(3, 2), 5);
    EXPECT_EQ(scene->list().GetAlertFrameState(3, 4), 4);
}

TEST(Render, CaptionsFromTheOptionWord)
{
    auto wall = OpenRecordingWall(320, 240);
    CLayoutList& list = *wall.layout;
    list.AssignChannel(3, 0, "CameraName=Gate");
    list.SetChannelName(3, "Gate");
    const displaytest::Yv12 picture = displaytest::Quadrants(64, 48);
    DisplayFrameInfo frame = Frame(1920, 1080, 30);
    frame.width = 64;
    frame.height = 48;
    list.DrawFrame(3, false, picture.data.data(), "Gate", frame, "", 0);
    CDisplayChannel& channel = *list.Channel(3);
    struct Case {
        uint32_t options;
        const char* caption;
    };
    const Case cases[] = {
        {0x1 | 0x2 | 0x40 | 0x100, "04CH Gate\r\n64x48@ 30fps"},
        {0x1 | 0x2, "04CH Gate"},
        {0x2 | 0x100, "Gate\r\n30fps"},
        {0x40, "64x48"},
        {0x400, "H264"},
        {0x1 | 0x400, "04CH \r\nH264"},
        {0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.BuildOsdText(channel, c.options, 3), c.caption) << std::hex << c.options;
        EXPECT_STREQ(channel.osdText, c.caption);
    }
    // A long caption is cut at 255 bytes, never inside a character.
    list.SetChannelName(3, std::string(248, 'x') + "\xEA\xB0\x80\xEA\xB0\x80");
    const std::string cut = list.BuildOsdText(channel, 0x1 | 0x2, 3);
    EXPECT_EQ(cut, "04CH " + std::string(248, 'x'));
    list.SetChannelName(3, std::string(251, 'x') + "\xEA\xB0\x80\xEA\xB0\x80");
    EXPECT_EQ(list.BuildOsdText(channel, 0x2, 3), std::string(251, 'x') + "\xEA\xB0\x80");
    // Stopped: no picture lines.
    list.StopChannelVideo(3);
    list.SetChannelName(3, "Gate");
    EXPECT_EQ(list.BuildOsdText(channel, 0x2 | 0x40 | 0x100, 3), "Gate");
}

TEST(Render, EmptyCellsShowOnlyTheirFrameAndTinyCellsNoTexts)
{
    auto wall = OpenRecordingWall(12, 200);
    CLayoutList& list = *wall.layout;
    ASSERT_EQ(list.SelectLayout("#Fixed#_2x2", 0), 1);
    list.AssignChannel(0, 0, "CameraName=A");
    list.SetChannelName(0, "A");
    list.StopChannelVideo(0);
    list.Render();
    // Cells of 6 pixels: the first cell's text rectangle ends left of 0, so it gets no text at all.
    EXPECT_TRUE(wall.adapter().CallsOf("DrawTextLayout").empty());
    EXPECT_EQ(wall.adapter().CallsOf("DrawRectangle").size(), 4u);
    EXPECT_TRUE(wall.adapter().CallsOf("DrawVideo").empty());
}

TEST(Render, RegionsOfInterestWithTheirLabels)
{
    auto scene = MakeScene(960, 720);
    CLayoutList& list = scene->list();
    scene->wall.adapter().ClearCalls();
    list.Render();
    // Gate's region in its 480x360 cell, from 1920x1080: (200,167)-(350,300).
    const auto lines = scene->wall.adapter().CallsOf("DrawPolyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.front(), (POINT{200, 167}));
    EXPECT_EQ(lines[0].points[2], (POINT{350, 300}));
    EXPECT_EQ(lines[0].colour, 0xFFFF0000u);
    // No analytics record: the value label shows level 0, "--" counts, in a large box near the region.
    const auto boxes = scene->wall.adapter().CallsOf("FillRoundedRectangle");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rect.Width(), 120);
    EXPECT_EQ(boxes[0].rect.Height(), 100);
    EXPECT_EQ(boxes[0].colour, 0x807FFF00u);
    const std::vector<std::string> texts = TextsOf(scene->wall.adapter().CallsOf("DrawText"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Normal", "12.5 m2  --  --"}));

    // Record B with the region's item: its level colours the box, its values fill the line.
    auto record = std::make_shared<CQelMeta>();
    {
        CScopedLock section(list.Channel(3)->section);
        record->time = list.Channel(3)->captureTime;  // the record belongs to the picture shown
    }
    QelMetaCount item;
    item.level = 3;
    item.count = 7;
    item.value = 2.25f;
    item.points = {{960, 540}};
    record->counts[1] = item;
    ASSERT_EQ(list.SetAnalyticsRecord3(3, record), 1);
    EXPECT_EQ(list.HasAnalyticsRecord(3, CLayoutList::kCountRecord), 1);
    scene->wall.adapter().ClearCalls();
    list.Render();
    EXPECT_EQ(scene->wall.adapter().CallsOf("FillRoundedRectangle")[0].colour, 0x80FF9900u);
    EXPECT_EQ(TextsOf(scene->wall.adapter().CallsOf("DrawText")),
              (std::vector<std::string>{"Warning", "12.5 m2  7  2.2"}));
    const auto dots = scene->wall.adapter().CallsOf("DrawEllipse");
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].colour, 0xFFFF9900u);

    // A cell lower than 320 pixels uses the small boxes and draws no value line.
    auto small = MakeScene(960, 600);
    ASSERT_EQ(small->list().SelectLayout("#Fixed#_3x3", 0), 1);  // cells of 200 pixels
    small->wall.adapter().ClearCalls();
    small->list().Render();
    const auto smallBoxes = small->wall.adapter().CallsOf("FillRoundedRectangle");
    ASSERT_EQ(smallBoxes.size(), 1u);
    EXPECT_EQ(smallBoxes[0].rect.Width(), 60);
    EXPECT_EQ(smallBoxes[0].rect.Height(), 26);
    EXPECT_EQ(TextsOf(small->wall.adapter().CallsOf("DrawText")), (std::vector<std::string>{"Normal"}));
}

TEST(Render, AreaLabelsShowDashesWithoutARecordItem)
{
    auto scene = MakeScene(1280, 1080);
    CLayoutList& list = scene->list();
    ROIAppearance look;
    list.GetROIAppearance(3, 0, &look);
    look.style.labelKind = 2;
    look.style.name = "Parking";
    look.style.thirdBoxText = "third";
    const POINT region[] = {{800, 500}, {1400, 500}, {1400, 900}, {800, 900}, {800, 500}};
    list.SetROI(3, 0, 5, region, SIZE{1920, 1080}, &look);
    scene->wall.adapter().ClearCalls();
    list.Render();
    const auto texts = scene->wall.adapter().CallsOf("DrawText");
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "--");
    EXPECT_EQ(texts[0].flags, 42u);
    EXPECT_EQ(texts[1].text, "Parking");
    EXPECT_EQ(texts[1].key, 1004 + 640 * 30 / 1280);
    const auto areas = scene->wall.adapter().CallsOf("DrawText2");
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].text, "12.5 \xE3\x8E\xA1");
    EXPECT_EQ(areas[0].key, 1012);
    EXPECT_EQ(texts.back().text, "third");
}

TEST(Render, TheRenderPassReportsEachChannelAndTheEnd)
{
    auto scene = MakeScene();
    walltest::Notifications seen;
    scene->list().SetNotifyCallback(&walltest::Notifications::Record, &seen);
    scene->list().Render();
    std::lock_guard guard(seen.lock);
    ASSERT_EQ(seen.codes.size(), 5u);
    EXPECT_EQ(std::count(seen.codes.begin(), seen.codes.end(), kAfterChannelRender), 4);
    EXPECT_EQ(seen.codes.back(), kAfterRender);
}

TEST(Render, ZoomedCellsShowTheirZoomAndTheNavigator)
{
    auto scene = MakeScene();
    CLayoutList& list = scene->list();
    CCell& cell = *list.GetCell(0);
    {
        std::lock_guard guard(list.ViewLock());
        cell.zoom = RECT{960, 540, 1920, 1080};
        cell.SetNavigatorFromZoom(true);
        cell.zoomed = 1;
    }
    scene->wall.adapter().ClearCalls();
    list.Render();
    const auto zoomed = scene->wall.adapter().CallsOf("DrawZoomedVideo");
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_EQ(zoomed[0].points[0], (POINT{960, 540}));
    EXPECT_EQ(zoomed[0].points[2], (POINT{cell.navigator.left, cell.navigator.top}));
    // A zoomed cell draws no overlays.
    EXPECT_TRUE(scene->wall.adapter().CallsOf("DrawPolyline").empty());
    list.SetZoomMode(0);
    EXPECT_EQ(cell.zoomed, 0);
}

}  // namespace
