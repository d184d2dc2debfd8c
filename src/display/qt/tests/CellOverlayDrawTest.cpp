// The cell overlays through the adapter: device metadata and its ageing, analytics boxes and their time gate,
// thermal grids and summaries, line crossings with counts and numbers, areas; and a screenshot of one tile.
#include "WallTestSupport.h"

#include "core/DateTime.h"

#include <gtest/gtest.h>

namespace {

using walltest::Call;
using walltest::CRecordingAdapter;
using walltest::Frame;

class CToolList : public walltest::CRecordingToolList {
public:
    CRecordingAdapter& Recorder() { return *CRecordingToolList::Recorder(); }
};

constexpr int kChannel = 7;

// A 1x1 tile of w x h showing channel 7 with a w x h picture taken at `when`.
struct Tile {
    QWidget window;
    CToolList list;
    SystemTime when;

    Tile(int w, int h)
    {
        window.resize(w, h);
        EXPECT_EQ(list.Open(&window, ""), 1);
        EXPECT_EQ(list.SelectLayout("#Fixed#_1x1", 0), 1);
        EXPECT_EQ(list.AssignChannel(kChannel, 0, "CameraName=Gate"), 1);
        list.SetChannelName(kChannel, "Gate");
        when = ParseLocalDateTime("2024-05-06 07:08:09", 1);
        ShowPictureAt(0);
        list.Recorder().ClearCalls();
    }
    // A new picture `seconds` after the first.
    void ShowPictureAt(int seconds)
    {
        const displaytest::Yv12 bars = displaytest::ColourBars(window.width(), window.height());
        DisplayFrameInfo frame = Frame(window.width(), window.height());
        frame.captureTime = AddSecondsToSystemTime(when, seconds);
        EXPECT_EQ(list.DrawFrame(kChannel, false, bars.data.data(), "Gate", frame, "", 0), 1);
    }
    std::vector<Call> Calls(const std::string& op) { return list.Recorder().CallsOf(op); }
    void Clear() { list.Recorder().ClearCalls(); }
    CDisplayChannel& Channel() { return *list.Channel(kChannel); }
    // A device metadata record of one item held with the first picture's time.
    void Hold(int kind, const std::string& type, std::shared_ptr<CVDLMetaItemDetail> detail)
    {
        CVDLMetaItem item;
        item.SetType(type);
        item.SetDetail(std::move(detail));
        CVDLMeta meta;
        meta.SetMetaItems({item});
        CScopedLock section(Channel().section);
        Channel().metadata[kind] = meta;
        Channel().metadataTimes[kind] = SystemTimeToTime(when);
    }
};

CVDLMetaDataPoints Points(std::initializer_list<std::pair<int, int>> list)
{
    CVDLMetaDataPoints points;
    for (const auto& [x, y] : list) {
        CVDLMetaDataPoint p;
        p.SetX(x);
        p.SetY(y);
        points.push_back(p);
    }
    return points;
}

std::shared_ptr<CVDLMetaObject> ObjectDetail(const std::string& type, int baseWidth, CVDLMetaDataPoints points)
{
    auto object = std::make_shared<CVDLMetaObject>();
    object->SetObjectType(type);
    object->SetBaseWidth(baseWidth);
    object->SetBaseHeight(1080);
    object->SetDrawColor(0x0000FF);  // red as 0x00BBGGRR
    object->SetPoints(points);
    return object;
}

std::shared_ptr<CVDLMetaThermal> ThermalDetail(int columns, int rows, int baseWidth, int baseHeight,
                                               CVDLMetaDataPoints corners, std::vector<CVDLMetaThermalObject> objects)
{
    auto thermal = std::make_shared<CVDLMetaThermal>();
    thermal->SetBaseWidth(baseWidth);
    thermal->SetBaseHeight(baseHeight);
    CVDLMetaDataRegion region;
    region.SetType("Rect");
    region.SetPoints(corners);
    region.SetUnitWidth(columns);
    region.SetUnitHeight(rows);
    thermal->SetRegion(region);
    thermal->SetObjects(objects);
    return thermal;
}

CVDLMetaThermalObject TemperatureObject(const std::string& temperatures, int columns, int rows)
{
    CVDLMetaThermalObject object;
    object.SetUseData("Temperature");
    object.SetTemperature(temperatures);
    object.ParseTemperature();
    object.BuildImage(columns, rows);
    return object;
}

TEST(CellOverlays, DeviceMetadataAgesOutAfter3And10Seconds)
{
    Tile t(640, 360);
    t.Hold(kVDLMetaTypeObject, "object", ObjectDetail("rect", 1920, Points({{100, 100}, {500, 500}})));
    t.Hold(kVDLMetaTypeThermal, "thermal",
           ThermalDetail(2, 1, 100, 100, Points({{0, 0}, {50, 50}}), {TemperatureObject("20,30", 2, 1)}));
    struct Step {
        int seconds;
        bool object;
        bool thermal;
    };
    for (const Step& s : {Step{2, true, true}, Step{3, false, true}, Step{9, false, true}, Step{10, false, false}}) {
        t.ShowPictureAt(s.seconds);
        t.list.ExpireDeviceMetadata(kChannel);
        CScopedLock section(t.Channel().section);
        EXPECT_EQ(t.Channel().metadata.count(kVDLMetaTypeObject) == 1, s.object) << s.seconds;
        EXPECT_EQ(t.Channel().metadata.count(kVDLMetaTypeThermal) == 1, s.thermal) << s.seconds;
    }
}

// Metadata a device sent before the channel's first picture has no time of its own: the first picture ages it out.
TEST(CellOverlays, DeviceMetadataStoredBeforeTheFirstPictureAgesOutWithIt)
{
    Tile t(640, 360);
    {
        CScopedLock section(t.Channel().section);
        t.Channel().captureTime = SystemTime();
    }
    ASSERT_EQ(t.list.SetDeviceMetaText(
                  kChannel,
                  "<Meta><Version>1.0</Version><MetaItems><MetaItem><Type>textin</Type></MetaItem></MetaItems></Meta>"),
              1);
    t.list.ExpireDeviceMetadata(kChannel);
    EXPECT_EQ(t.list.HasDeviceMetadata(kChannel), 1) << "no picture yet: nothing to age it by";
    t.ShowPictureAt(0);
    t.list.ExpireDeviceMetadata(kChannel);
    EXPECT_EQ(t.list.HasDeviceMetadata(kChannel), 0);
    EXPECT_EQ(t.list.SetDeviceMetaText(100, "<Meta/>"), 0);
}

// A record's time: its own from the year 1900, else the picture's, else none, and a record without a time is never
// drawn.
TEST(CellOverlays, AnAnalyticsRecordWithoutATimeTakesThePicturesOrNone)
{
    Tile t(640, 360);
    QelMetaObject object;
    object.box = RECT{960, 540, 1440, 810};
    auto timed = std::make_shared<CQelMeta>();
    timed->time = t.when;
    timed->items = {object};
    auto early = std::make_shared<CQelMeta>(*timed);
    early->time.wYear = 1899;  // a year, but not a time of this record
    auto untimed = std::make_shared<CQelMeta>(*timed);
    untimed->time = SystemTime();
    ASSERT_EQ(t.list.SetAnalyticsRecord1(kChannel, timed), 1);
    t.ShowPictureAt(1);
    ASSERT_EQ(t.list.SetAnalyticsRecord1(kChannel, early), 1);  // takes the picture's time
    t.Clear();
    t.list.DrawAnalyticsBoxes(kChannel);
    EXPECT_EQ(t.Calls("DrawRectangle").size(), 1u);
    {
        CScopedLock section(t.Channel().section);
        t.Channel().captureTime = SystemTime();
    }
    ASSERT_EQ(t.list.SetAnalyticsRecord1(kChannel, timed), 1);
    ASSERT_EQ(t.list.SetAnalyticsRecord1(kChannel, untimed), 1);  // neither has a time: none, not the last one's
    t.ShowPictureAt(0);
    t.Clear();
    t.list.DrawAnalyticsBoxes(kChannel);
    EXPECT_TRUE(t.Calls("DrawRectangle").empty());
}

TEST(CellOverlays, ObjectsMapIntoThePictureAndStayInTheCell)
{
    Tile t(960, 540);  // half of 1920 x 1080
    const RECT cell{0, 0, 960, 540};
    // A rectangle with its label above the box.
    auto rect = ObjectDetail("RECT", 1920, Points({{200, 200}, {600, 400}}));
    rect->SetKind("Person");
    rect->SetDescription("walking");
    t.list.DrawObjectItem(t.list.Recorder(), *rect, cell, cell);
    auto paths = t.Calls("DrawPolyline");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].points, (std::vector<POINT>{{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}}));
    EXPECT_EQ(paths[0].colour, 0xFFFF0000u);
    auto texts = t.Calls("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Person(walking)");
    EXPECT_EQ(texts[0].rect, (RECT{100, 84, 960, 100}));
    EXPECT_EQ(texts[0].key, 2);  // a band of 860 px
    // Touching the picture's top: the label goes below.
    t.Clear();
    auto top = ObjectDetail("rect", 1920, Points({{0, 0}, {200, 100}}));
    top->SetKind("Car");
    t.list.DrawObjectItem(t.list.Recorder(), *top, cell, cell);
    EXPECT_EQ(t.Calls("DrawText").at(0).rect, (RECT{0, 50, 960, 66}));
    // A base above 999999: the point of half its value is in the middle.
    t.Clear();
    t.list.DrawObjectItem(t.list.Recorder(),
                          *ObjectDetail("rect", 192000000, Points({{96000000, 540}, {120000000, 700}})), cell, cell);
    EXPECT_EQ(t.Calls("DrawPolyline").at(0).points[0].x, 480);
    // A polygon with one point outside the cell draws nothing; inside it draws its points.
    t.Clear();
    t.list.DrawObjectItem(t.list.Recorder(), *ObjectDetail("polygon", 1920, Points({{10, 10}, {500, 10}, {2000, 500}})),
                          cell, cell);
    EXPECT_TRUE(t.Calls("DrawPolyline").empty());
    t.list.DrawObjectItem(t.list.Recorder(), *ObjectDetail("polygon", 1920, Points({{10, 10}, {500, 10}, {500, 500}})),
                          cell, cell);
    EXPECT_EQ(t.Calls("DrawPolyline").size(), 1u);
}

TEST(CellOverlays, AnalyticsBoxesOnlyWithin2SecondsOfThePicture)
{
    Tile t(640, 360);
    auto record = std::make_shared<CQelMeta>();
    record->time = t.when;
    QelMetaObject object;
    object.box = RECT{960, 540, 1440, 810};
    object.colour = 0x00FF00;
    object.text = "Person(c:87, t:12)";
    object.colourIds = {1, 2};
    object.colourValues = {0xFF0000, 0x0000FF};
    record->items = {object};
    ASSERT_EQ(t.list.SetAnalyticsRecord1(kChannel, record), 1);
    struct Step {
        int seconds;
        bool drawn;
    };
    for (const Step& s : {Step{1, true}, Step{-1, true}, Step{2, false}, Step{-2, false}}) {
        t.ShowPictureAt(s.seconds);
        t.Clear();
        t.list.DrawAnalyticsBoxes(kChannel);
        EXPECT_EQ(t.Calls("DrawRectangle").size(), s.drawn ? 1u : 0u) << s.seconds;
    }
    t.ShowPictureAt(1);
    t.Clear();
    t.list.DrawAnalyticsBoxes(kChannel);
    const Call box = t.Calls("DrawRectangle").at(0);
    EXPECT_EQ(box.rect, (RECT{2 + 637 * 960 / 1920, 2 + 357 * 540 / 1080, 2 + 637 * 1440 / 1920, 2 + 357 * 810 / 1080}));
    EXPECT_EQ(box.colour, 0xFF00FF00u);
    // Two colour marks at alpha 0x80, upper and lower.
    const auto marks = t.Calls("FillRectangle");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].colour, 0x80FF0000u);
    EXPECT_EQ(marks[1].colour, 0x800000FFu);
    EXPECT_LT(marks[0].rect.bottom, marks[1].rect.top);
    EXPECT_EQ(t.Calls("DrawText").at(0).text, "Person(c:87, t:12)");
    // Overlay mode 1 draws only highlighted objects.
    {
        CScopedLock section(t.Channel().section);
        t.Channel().labelMode = 1;
    }
    t.Clear();
    t.list.DrawAnalyticsBoxes(kChannel);
    EXPECT_TRUE(t.Calls("DrawRectangle").empty());
}

TEST(CellOverlays, ThermalGridsEventsAndSummary)
{
    Tile t(100, 100);
    const RECT cell{0, 0, 100, 100};
    t.list.SetOptions(t.list.GetOptions() | 0x1000);
    // 3 columns over 10 base units: 4, 3 and 3 units (40, 30, 30 px).
    CVDLMetaThermalObject events;
    events.SetUseData("temperature");  // not "Temperature": the event kind
    events.SetEventData("1,1,1");
    events.SetTempMax(-3);
    auto item = ThermalDetail(3, 1, 10, 10, Points({{0, 0}, {10, 10}}), {events});
    t.list.DrawThermalItem(t.list.Recorder(), *item, cell, cell, 1, POINT{-1, -1}, false);
    const auto outlines = t.Calls("DrawPolyline");
    ASSERT_EQ(outlines.size(), 4u);
    std::vector<int> widths;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(outlines[i].colour, 0xFFFF0000u);
        widths.push_back(outlines[i].points[1].x - outlines[i].points[0].x);
    }
    EXPECT_EQ(widths, (std::vector<int>{40, 30, 30}));
    EXPECT_EQ(outlines[3].colour, 0xFF008000u);
    // The maximum is not above 0: no summary.
    EXPECT_TRUE(t.Calls("DrawText").empty());

    // Temperatures: the picture at 0.5 over the rectangle in mode 1, markers, and the summary.
    t.Clear();
    auto warm = ThermalDetail(2, 2, 10, 10, Points({{0, 0}, {10, 10}}), {TemperatureObject("10,20,30,40", 2, 2)});
    t.list.DrawThermalItem(t.list.Recorder(), *warm, cell, cell, 1, POINT{90, 90}, false);
    const auto pictures = t.Calls("DrawBGRAImage");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].colour, 50u);
    std::vector<std::string> texts;
    for (const Call& c : t.Calls("DrawText")) {
        texts.push_back(c.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"[40.0 C]", "+", "+", "MAX=40.0 C, MIN=10.0 C, AVG=25.0 C"}));
    // The hover marker near the right edge sits left of the point.
    EXPECT_EQ(t.Calls("DrawText").at(0).rect, (RECT{30, 70, 90, 90}));
    // Mode 0 leaves temperatures out of the picture and the summary.
    t.Clear();
    t.list.DrawThermalItem(t.list.Recorder(), *warm, cell, cell, 0, POINT{90, 90}, false);
    EXPECT_TRUE(t.list.Recorder().Calls().empty());
    // A measured rectangle wholly left of the cell draws nothing at all.
    auto outside = ThermalDetail(2, 2, 10, 10, Points({{-20, 0}, {-10, 10}}), {TemperatureObject("10,20,30,40", 2, 2)});
    t.list.DrawThermalItem(t.list.Recorder(), *outside, cell, cell, 1, POINT{}, false);
    EXPECT_TRUE(t.list.Recorder().Calls().empty());
    // Indexes beyond the temperatures read nothing.
    CVDLMetaThermalObject broken = TemperatureObject("10,20", 2, 2);
    broken.SetMaxIndex(99);
    auto damaged = ThermalDetail(2, 2, 10, 10, Points({{0, 0}, {10, 10}}), {broken});
    t.list.DrawThermalItem(t.list.Recorder(), *damaged, cell, cell, 1, POINT{90, 90}, false);
    EXPECT_EQ(t.Calls("DrawText").size(), 2u);  // one "+" (the minimum) and the summary
}

TEST(CellOverlays, LineCrossingsWithCountsAndNumbers)
{
    Tile t(1920, 1080);
    const RECT cell{0, 0, 1920, 1080};
    CRecordingAdapter& d3 = t.list.Recorder();
    LineCrossAppearance look;
    t.list.DrawLineCrossing(d3, kChannel, cell, 2, POINT{400, 500}, POINT{1400, 500}, 3, look, 1234567, 12, false, 0);
    const auto lines = t.Calls("DrawLine");
    ASSERT_EQ(lines.size(), 7u);  // the line and two arrows of three strokes
    EXPECT_EQ(lines[0].colour, 0xFF00FF00u);
    EXPECT_EQ(lines[1].colour, 0xFF009696u);
    EXPECT_EQ(lines[4].colour, 0xFFFF0000u);
    const auto labels = t.Calls("FillRoundedRectangle");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].colour, 0xDADADCE0u);
    const auto counts = t.Calls("DrawText2");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].text, "1234567");
    EXPECT_EQ(counts[0].key, 1001 + 18 / 2);
    EXPECT_EQ(counts[1].key, 1001 + 36 / 2);
    EXPECT_EQ(counts[1].colour, 0xFF202020u);
    const auto texts = t.Calls("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "3");
    EXPECT_EQ(texts[0].key, 8);
    EXPECT_EQ(t.Calls("DrawEllipse").size(), 1u);
    // Equal ends: no arrows, no labels.
    t.Clear();
    t.list.DrawLineCrossing(d3, kChannel, cell, 0, POINT{5, 5}, POINT{5, 5}, 3, look, 1, 1, false, 0);
    EXPECT_TRUE(d3.Calls().empty());
    // A device line-cross item outside the cell is not drawn.
    CVDLMetaLineCross item;
    item.SetBaseWidth(1920);
    item.SetBaseHeight(1080);
    item.SetPoints(Points({{100, 100}, {3000, 100}}));
    t.list.DrawLineCrossItem(d3, item, cell, cell);
    EXPECT_TRUE(d3.Calls().empty());
}

TEST(CellOverlays, AreasNeedACellOf90Pixels)
{
    Tile small(200, 89);
    RegionOverlay area;
    area.rect = RECT{100, 100, 500, 500};
    ASSERT_EQ(small.list.SetArea(kChannel, 0, area), 1);
    small.list.DrawRegionOverlay(kChannel, 0, false);
    EXPECT_TRUE(small.Calls("DrawLevelGauge").empty());
    Tile tall(200, 90);
    ASSERT_EQ(tall.list.SetArea(kChannel, 0, area), 1);
    tall.list.DrawRegionOverlay(kChannel, 0, true);
    const auto gauges = tall.Calls("DrawLevelGauge");
    ASSERT_EQ(gauges.size(), 1u);
    EXPECT_EQ(gauges[0].rect, (RECT{0, 0, 200, 90}));
    EXPECT_EQ(gauges[0].width, 1);
}

// A w x h BGRA picture (premultiplied): a blue-to-red ramp, transparent in its left quarter.
std::vector<uint8_t> RampPicture(int w, int h)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            const bool clear = x < w / 4;
            const int red = 255 * x / std::max(1, w - 1);
            p[0] = clear ? 0 : static_cast<uint8_t>(255 - red);
            p[1] = 0;
            p[2] = clear ? 0 : static_cast<uint8_t>(red);
            p[3] = clear ? 0 : 255;
        }
    }
    return pixels;
}

TEST(CellOverlays, PictureOverlayAtThreeQuartersOverThePicture)
{
    Tile t(640, 360);
    EXPECT_EQ(t.list.SetPictureOverlay(kChannel, 4, 2, RampPicture(4, 2)), 1);
    t.list.Render();
    EXPECT_TRUE(t.Calls("DrawBGRAImage").empty());  // switched off
    EXPECT_EQ(t.list.SetPictureOverlayOn(kChannel, 1), 1);
    t.list.Render();
    auto drawn = t.Calls("DrawBGRAImage");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect, (RECT{0, 0, 640, 360}));
    EXPECT_EQ(drawn[0].colour, 75u);  // opacity x 100
    EXPECT_EQ(drawn[0].width, 4);
    EXPECT_EQ(drawn[0].key, 2);
    // A size that does not match its pixels is refused and the held picture stays.
    std::vector<uint8_t> short_(31);
    EXPECT_EQ(t.list.SetPictureOverlay(kChannel, 4, 2, short_), 0);
    EXPECT_EQ(t.list.SetPictureOverlay(kChannel, 0, 2, RampPicture(4, 2)), 0);
    EXPECT_EQ(t.list.SetPictureOverlay(kChannel, 70000, 70000, RampPicture(4, 2)), 0);
    EXPECT_EQ(t.list.SetPictureOverlay(100, 4, 2, RampPicture(4, 2)), 0);
    t.Clear();
    t.list.Render();
    EXPECT_EQ(t.Calls("DrawBGRAImage").size(), 1u);
    // Empty pixels drop it.
    EXPECT_EQ(t.list.SetPictureOverlay(kChannel, 0, 0, {}), 1);
    t.Clear();
    t.list.Render();
    EXPECT_TRUE(t.Calls("DrawBGRAImage").empty());
}

TEST(CellOverlays, TextFontChannelFlagAndTranslatedStatus)
{
    Tile t(640, 360);
    t.list.SetTextFont(2, 1, 22);
    EXPECT_EQ(t.list.GetOsdFontSize(), 22);
    EXPECT_EQ(t.list.Recorder().GetFontSize(1), 22);
    t.list.SetTextFont(0, 0, 500);
    EXPECT_EQ(t.list.Recorder().GetFontSize(1), 100);  // the adapter's largest
    // Bit 2 of the flag word, the other bits kept.
    {
        CScopedLock section(t.Channel().section);
        t.Channel().flags = 1;
    }
    EXPECT_EQ(t.list.SetChannelFlag4(kChannel, 1), 1);
    EXPECT_EQ(t.list.GetChannelFlags(kChannel), 5);
    EXPECT_EQ(t.list.SetChannelFlag4(kChannel, 0), 1);
    EXPECT_EQ(t.list.GetChannelFlags(kChannel), 1);
    EXPECT_EQ(t.list.SetChannelFlag4(-1, 1), 0);
    // The status texts go through the text map, matched exactly.
    t.list.SetTextMap({{"Connecting", "Verbindung wird aufgebaut"}, {"connect failed", "x"}});
    EXPECT_EQ(t.list.TranslateText("Connecting"), "Verbindung wird aufgebaut");
    EXPECT_EQ(t.list.TranslateText("Connect Failed"), "Connect Failed");
    t.list.StopChannelVideo(kChannel);
    t.list.Render();
    std::vector<std::string> texts;
    for (const Call& c : t.Calls("DrawTextLayout")) {
        texts.push_back(c.text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Verbindung wird aufgebaut"), texts.end())
        << ::testing::PrintToString(texts);
}

// A tile with its tool bar, a picture overlay (which the raster adapter does not draw) and a line crossing's counts,
// rendered by the render pass.
TEST(CellOverlays, ScreenshotOfAToolBarAndAPictureOverlay)
{
    Tile t(640, 360);
    ASSERT_EQ(t.list.SetCellToolBar(kChannel, 44, 100,
                                    {CellToolButton{1, "Rec"}, CellToolButton{2, "PTZ"}, CellToolButton{3, "Zoom"}}),
              1);
    ASSERT_EQ(t.list.SetPictureOverlay(kChannel, 64, 36, RampPicture(64, 36)), 1);
    ASSERT_EQ(t.list.SetPictureOverlayOn(kChannel, 1), 1);
    LineCrossAppearance look;
    look.groupMode = 3;
    look.forwardCount = 1234;
    look.backwardCount = 56;
    ASSERT_EQ(t.list.SetLinePoints(kChannel, 0, POINT{200, 700}, POINT{1300, 600}, SIZE{1920, 1080}), 1);
    ASSERT_EQ(t.list.SetLineAppearance(kChannel, 0, look), 1);
    // The middle button as the pointer rests on it.
    {
        CScopedLock section(t.Channel().section);
        t.Channel().toolBar.hover = 1;
    }
    t.list.Render();
    const QImage frame = t.list.Recorder().GrabFrame();
    displaytest::SaveShot(frame, "cell-toolbar");
    EXPECT_TRUE(displaytest::MatchesGolden(frame, "cell-toolbar", 0.01, 2.0));
    const auto buttons = t.Calls("FillRoundedRectangle");
    std::vector<RECT> faces;
    for (const Call& c : buttons) {
        if (c.colour != 0xDADADCE0u) {
            faces.push_back(c.rect);
        }
    }
    EXPECT_EQ(faces, (std::vector<RECT>{RECT{588, 332, 632, 352}, RECT{588, 309, 632, 329}, RECT{588, 286, 632, 306}}));
    std::vector<std::string> captions;
    for (const Call& c : t.Calls("DrawText2")) {
        captions.push_back(c.text);
        if (c.text == "1234") {
            EXPECT_EQ(c.colour, 0xFF202020u);  // dark digits on the light label
        }
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"1234", "56", "Rec", "PTZ", "Zoom"}));
}

// One tile with boxes, labels, a line crossing and a thermal grid, rendered by the render pass.
TEST(CellOverlays, ScreenshotOfATile)
{
    Tile t(640, 360);
    t.list.SetOptions(t.list.GetOptions() | 0x1000);
    t.list.SetThermalMode(kChannel, 1);
    auto rect = ObjectDetail("rect", 1920, Points({{150, 600}, {550, 1000}}));
    rect->SetKind("Car");
    t.Hold(kVDLMetaTypeObject, "object", rect);
    CVDLMetaThermalObject events;
    events.SetUseData("Event");
    events.SetEventData("0,1,0,0,0,1,0,0,0,0,1,0");
    events.SetTempMax(36.5);
    events.SetTempMin(21.0);
    events.SetTempAvg(27.4);
    t.Hold(kVDLMetaTypeThermal, "thermal",
           ThermalDetail(4, 3, 1920, 1080, Points({{1200, 100}, {1800, 520}}),
                         {events, TemperatureObject("21,22,24,25,23,27,31,36.5,22,24,28,30", 4, 3)}));
    auto record = std::make_shared<CQelMeta>();
    record->time = t.when;
    QelMetaObject person;
    person.box = RECT{700, 300, 1000, 950};
    person.colour = 0x00FFFF;  // yellow
    person.text = "Person(c:87, t:12)";
    person.colourIds = {1, 0};
    person.colourValues = {0x3296FA, 0};
    record->items = {person};
    t.list.SetAnalyticsRecord1(kChannel, record);
    LineCrossAppearance look;
    look.groupMode = 3;
    look.forwardCount = 42;
    look.backwardCount = 7;
    ASSERT_EQ(t.list.SetLinePoints(kChannel, 0, POINT{200, 400}, POINT{1100, 300}, SIZE{1920, 1080}), 1);
    ASSERT_EQ(t.list.SetLineAppearance(kChannel, 0, look), 1);
    t.list.Render();
    const QImage frame = t.list.Recorder().GrabFrame();
    displaytest::SaveShot(frame, "cell-overlays");
    EXPECT_TRUE(displaytest::MatchesGolden(frame, "cell-overlays", 0.01, 2.0));
    std::vector<std::string> texts;
    for (const char* op : {"DrawText", "DrawText2"}) {
        for (const Call& c : t.Calls(op)) {
            texts.push_back(c.text);
        }
    }
    for (const char* expected : {"Car", "Person(c:87, t:12)", "42", "7", "1", "MAX=36.5 C, MIN=21.0 C, AVG=26.1 C"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected << " in " << ::testing::PrintToString(texts);
    }
}

}  // namespace
