// The image map: markers (images per status, anchor, animation), the view model (zoom, clamp, keys,
// wheel), the marker layer (hits, clicks, drags, spots) and the picture loaded off the interface thread.
#include "ui/views/ImageMapControl.h"
#include "ui/views/ImageMapMarker.h"

#include "GoldenImage.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

MapMarkerImagePtr SolidMarkerImage(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return MapMarkerImage::FromImage(image);
}

// An animated GIF of solid frames, one colour (of at most four) and delay (hundredths of a second) each: the
// smallest writer that shows frames and delays to a reader. Every pixel code follows a clear code, so the
// codes keep their first width of 3 bits.
bool WriteSolidGif(const QString& path, QSize size, const std::vector<std::pair<QColor, int>>& frames)
{
    std::string out = "GIF89a";
    const auto put16 = [&out](int value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    put16(size.width());
    put16(size.height());
    out += static_cast<char>(0x91);  // a global table of 4 colours
    out += '\0';
    out += '\0';
    for (int i = 0; i < 4; ++i) {
        const QColor colour = i < static_cast<int>(frames.size()) ? frames[i].first : QColor(Qt::black);
        out += static_cast<char>(colour.red());
        out += static_cast<char>(colour.green());
        out += static_cast<char>(colour.blue());
    }
    constexpr int kClear = 4, kEnd = 5;
    for (size_t index = 0; index < frames.size() && index < 4; ++index) {
        out += "\x21\xF9\x04";
        out += '\0';
        put16(frames[index].second);
        out += '\0';
        out += '\0';
        out += '\x2C';
        put16(0);
        put16(0);
        put16(size.width());
        put16(size.height());
        out += '\0';
        out += '\x02';  // the smallest code size
        std::string codes;
        uint32_t bits = 0;
        int count = 0;
        const auto code = [&](int value) {
            bits |= static_cast<uint32_t>(value) << count;
            count += 3;
            while (count >= 8) {
                codes += static_cast<char>(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        };
        for (int pixel = 0; pixel < size.width() * size.height(); ++pixel) {
            code(kClear);
            code(static_cast<int>(index));
        }
        code(kEnd);
        if (count > 0) {
            codes += static_cast<char>(bits & 0xFF);
        }
        for (size_t at = 0; at < codes.size(); at += 255) {
            const std::string block = codes.substr(at, 255);
            out += static_cast<char>(block.size());
            out += block;
        }
        out += '\0';
    }
    out += '\x3B';
    std::ofstream file(path.toStdString(), std::ios::binary);
    file << out;
    return static_cast<bool>(file);
}

// A picture with a grid, so that a view shows where it is.
QImage MakeMapPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x2B, 0x3A, 0x2B));
    QPainter painter(&image);
    painter.setPen(QColor(0x4E, 0x6A, 0x4E));
    for (int x = 0; x < w; x += 50) {
        painter.drawLine(x, 0, x, h);
    }
    for (int y = 0; y < h; y += 50) {
        painter.drawLine(0, y, w, y);
    }
    painter.fillRect(QRect(w / 4, h / 3, w / 3, h / 5), QColor(0x55, 0x55, 0x66));
    return image;
}

// A control of 500 x 250 in a shown parent, with the events it raised.
struct MapFixture {
    QWidget parent;
    CImageMapControl map;
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> events;

    explicit MapFixture(QSize picture = QSize(2000, 1000), QSize client = QSize(500, 250))
    {
        parent.resize(client);
        map.SetHighestZoomLevel(4);
        map.Create(&parent, 0, 0, client.width(), client.height(), 5001);
        if (!picture.isEmpty()) {
            map.SetMapImage(MakeMapPicture(picture.width(), picture.height()));
        }
        map.SetEventCallback([this](uint32_t code, int64_t a, int64_t b, int64_t) { events.emplace_back(code, a, b); },
                             7);
        parent.show();
        uitest::Flush();
    }
    int Count(uint32_t code) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [code](const auto& e) { return std::get<0>(e) == code; }));
    }
};

}  // namespace

TEST(ImageMapMarkerTest, ImagePositionByAnchorMode)
{
    CImageMapMarker marker(1, SolidMarkerImage(32, 40, Qt::red));
    marker.SetViewPoint(QPoint(100, 100));
    EXPECT_EQ(marker.GetImagePosition(), QPoint(84, 60));
    EXPECT_EQ(marker.GetMarkerRect(), QRect(84, 60, 32, 40));
    EXPECT_TRUE(marker.GetMarkerRect().contains(QPoint(115, 99)));
    EXPECT_FALSE(marker.GetMarkerRect().contains(QPoint(116, 99)));
    marker.SetAnchorMode(CImageMapMarker::kAnchorCentre);
    EXPECT_EQ(marker.GetImagePosition(), QPoint(84, 80));
    marker.SetAnchorMode(5);
    EXPECT_EQ(marker.GetImagePosition(), QPoint(84, 100));
    // While dragged the drag point is the anchor.
    marker.SetDragPoint(QPoint(10, 10));
    marker.SetIsDragging(true);
    EXPECT_EQ(marker.GetImagePosition(), QPoint(-6, 10));
}

TEST(ImageMapMarkerTest, StatusPicksItsImageOrTheNormalOne)
{
    const MapMarkerImagePtr normal = SolidMarkerImage(8, 8, Qt::green);
    const MapMarkerImagePtr alarm = SolidMarkerImage(8, 8, Qt::red);
    const MapMarkerImagePtr disabled = SolidMarkerImage(8, 8, Qt::gray);
    CImageMapMarker marker(1, normal);
    marker.SetDisableImage(disabled);
    const struct {
        int status;
        MapMarkerImagePtr expected;
    } cases[] = {{0, normal}, {1, normal}, {2, normal}, {3, disabled}, {7, normal}};
    for (const auto& c : cases) {
        marker.SetStatus(c.status);
        EXPECT_EQ(marker.GetShownImage(), c.expected) << c.status;
    }
    marker.SetAlarmImage(alarm);
    marker.SetStatus(1);
    EXPECT_EQ(marker.GetShownImage(), alarm);
}

TEST(ImageMapMarkerTest, ChangesAreNotifiedOnlyWhenTheValueDiffers)
{
    CImageMapMarker marker(1, SolidMarkerImage(8, 8, Qt::green));
    std::vector<std::string> notices;
    marker.AddListener("test", [](INotifyPropertyChanged*, const std::string& name, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
    }, &notices);
    marker.SetPositionX(0);
    marker.SetPositionX(12);
    marker.SetPositionX(12);
    marker.SetStatus(1);
    marker.SetStatus(1);
    marker.SetVisibleOnView(true);
    EXPECT_EQ(notices, (std::vector<std::string>{"PositionX", "Status", "VisibleOnView"}));
}

TEST(ImageMapMarkerTest, FramesFollowTheirDelays)
{
    auto image = std::make_shared<MapMarkerImage>();
    for (const QColor& c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage frame(4, 4, QImage::Format_RGB32);
        frame.fill(c);
        image->frames.push_back(frame);
    }
    image->delays = {10, 20, 30};
    CImageMapMarker marker(1, image);
    int64_t now = 1000;
    marker.SetClock([&now] { return now; });
    EXPECT_TRUE(marker.IsAnimated());
    const auto shown = [&marker] { return marker.GetCurrentImage(true).pixelColor(0, 0); };
    // (time, colour shown)
    const std::vector<std::pair<int64_t, QColor>> steps = {
        {1000, Qt::red}, {1099, Qt::red}, {1100, Qt::green}, {1299, Qt::green}, {1300, Qt::blue}, {1599, Qt::blue},
        {1600, Qt::red}};
    for (const auto& [time, colour] : steps) {
        now = time;
        EXPECT_EQ(shown(), colour) << time;
    }
}

TEST(ImageMapMarkerTest, GifFramesAndDelaysLoad)
{
    QTemporaryDir dir;
    const QString gif = dir.filePath("anim.gif");
    ASSERT_TRUE(WriteSolidGif(gif, QSize(6, 6), {{Qt::red, 10}, {Qt::green, 20}, {Qt::blue, 30}}));
    const MapMarkerImagePtr image = MapMarkerImage::Load(gif);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->FrameCount(), 3);
    EXPECT_EQ(image->delays, (std::vector<int>{10, 20, 30}));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(image->frames[i].size(), QSize(6, 6)) << i;
        EXPECT_EQ(image->frames[i].pixelColor(5, 5).rgb(), colours[i].rgb()) << i;
    }
    EXPECT_EQ(MapMarkerImage::Load(dir.filePath("missing.gif")), nullptr);
}

TEST(ImageMapViewTest, ViewSizePerLevel)
{
    MapFixture f;
    const struct {
        int level;
        QSize view;
    } cases[] = {{4, {2000, 1000}}, {0, {500, 250}}, {2, {1250, 625}}, {1, {875, 438}}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.map.GetViewSize(c.level), c.view) << c.level;
    }
}

TEST(ImageMapViewTest, CentreClamping)
{
    MapFixture f;
    const QSize view(500, 250);
    EXPECT_EQ(f.map.ClampCenter(QPoint(100, 100), view), QPoint(250, 125));
    EXPECT_EQ(f.map.ClampCenter(QPoint(1900, 990), view), QPoint(1750, 875));
    EXPECT_EQ(f.map.ClampCenter(QPoint(1000, 500), view), QPoint(1000, 500));
    f.map.CenterOn(QPoint(0, 0));
    EXPECT_EQ(f.map.GetViewCenter(), QPoint(250, 125));
    EXPECT_EQ(f.Count(CImageMapControl::kEventCenterChanged), 1);
}

TEST(ImageMapViewTest, SmallPictureIsAlwaysShownWhole)
{
    MapFixture f(QSize(400, 300), QSize(500, 400));
    f.map.SetZoomLevel(4);
    f.events.clear();
    f.map.SetZoomLevel(0);
    EXPECT_EQ(f.map.GetZoomLevel(), 4);
    EXPECT_EQ(f.Count(CImageMapControl::kEventZoomChanged), 0);
}

TEST(ImageMapViewTest, KeysWheelAndViewLock)
{
    MapFixture f;
    f.map.setFocus();
    ASSERT_EQ(f.map.GetZoomLevel(), 0);
    QTest::keyClick(&f.map, Qt::Key_PageUp);
    EXPECT_EQ(f.map.GetZoomLevel(), 0);
    EXPECT_EQ(f.Count(CImageMapControl::kEventZoomChanged), 0);
    QTest::keyClick(&f.map, Qt::Key_PageDown);
    EXPECT_EQ(f.map.GetZoomLevel(), 1);
    EXPECT_EQ(f.events.back(), std::make_tuple(CImageMapControl::kEventZoomChanged, int64_t{0}, int64_t{1}));

    // Arrows and the numeric pad scroll 5 x (level + 1) picture pixels.
    f.map.CenterOn(QPoint(1000, 500));
    QTest::keyClick(&f.map, Qt::Key_Right);
    EXPECT_EQ(f.map.GetViewCenter(), QPoint(1010, 500));
    QTest::keyClick(&f.map, Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(f.map.GetViewCenter(), QPoint(1000, 490));

    // The wheel moves one level whatever the delta; locked, it does nothing while keys still work.
    QWheelEvent out(QPointF(10, 10), f.map.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.map, &out);
    EXPECT_EQ(f.map.GetZoomLevel(), 2);
    f.map.SetViewLocked(true);
    QApplication::sendEvent(&f.map, &out);
    EXPECT_EQ(f.map.GetZoomLevel(), 2);
    QTest::keyClick(&f.map, Qt::Key_PageUp);
    EXPECT_EQ(f.map.GetZoomLevel(), 1);
}

TEST(ImageMapViewTest, ConversionsBetweenMapAndWindow)
{
    MapFixture f;
    f.map.SetZoomLevel(4);   // the whole 2000 x 1000 picture over 500 x 250: 4 picture pixels a window pixel
    const QPoint origin = f.map.GetViewOrigin();
    EXPECT_EQ(origin, QPoint(0, 0));
    EXPECT_EQ(f.map.ClientToMap(QPoint(100, 50)), QPoint(400, 200));
    EXPECT_EQ(f.map.MapToClient(QPoint(400, 200), origin, f.map.GetViewSize(4)), QPoint(100, 50));
}

TEST(ImageMapLayerTest, HitsClicksAndDrags)
{
    MapFixture f;
    f.map.CenterOn(QPoint(250, 125));   // level 0, view origin (0, 0): map pixels are window pixels
    auto still = std::make_shared<CImageMapMarker>(3, SolidMarkerImage(20, 20, Qt::red));
    still->SetPositionX(100);
    still->SetPositionY(100);
    auto mover = std::make_shared<CImageMapMarker>(7, SolidMarkerImage(20, 20, Qt::blue));
    mover->SetPositionX(110);
    mover->SetPositionY(100);
    mover->SetMovable(true);
    mover->SetStatus(5);   // not drawn, yet visible and hit
    f.map.AddMarker(still);
    f.map.AddMarker(mover);
    f.map.SetMarkersMovable(true);
    f.map.repaint();
    EXPECT_TRUE(mover->IsVisibleOnView());
    EXPECT_EQ(mover->GetViewPoint(), QPoint(110, 100));
    // The overlap picks the lower id, whatever the status.
    EXPECT_EQ(f.map.HitTest(QPoint(105, 90)).id, 3);
    EXPECT_EQ(f.map.HitTest(QPoint(118, 90)).id, 7);
    EXPECT_EQ(f.map.HitTest(QPoint(300, 200)).kind, CImageMapControl::kHitMap);
    EXPECT_EQ(f.map.HitTest(QPoint(600, 10)).kind, CImageMapControl::kHitNone);

    // A marker that may not move: a click on it raises 10000, pressed on it and released on the map nothing.
    QTest::mouseClick(&f.map, Qt::LeftButton, Qt::NoModifier, QPoint(95, 90));
    EXPECT_EQ(f.Count(CImageMapControl::kEventMarkerClicked), 1);
    QTest::mousePress(&f.map, Qt::LeftButton, Qt::NoModifier, QPoint(95, 90));
    QTest::mouseRelease(&f.map, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_EQ(f.Count(CImageMapControl::kEventMarkerClicked), 1);
    EXPECT_EQ(still->GetPositionX(), 100);

    // A movable marker dragged by (30, -10) moves as much and raises 10001 once.
    std::vector<std::string> notices;
    mover->AddListener("test", [](INotifyPropertyChanged*, const std::string& name, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
    }, &notices);
    f.events.clear();
    QTest::mousePress(&f.map, Qt::LeftButton, Qt::NoModifier, QPoint(118, 90));
    EXPECT_TRUE(mover->IsDragging());
    QTest::mouseMove(&f.map, QPoint(133, 85));
    QTest::mouseMove(&f.map, QPoint(148, 80));
    QTest::mouseRelease(&f.map, Qt::LeftButton, Qt::NoModifier, QPoint(148, 80));
    EXPECT_EQ(mover->GetPositionX(), 140);
    EXPECT_EQ(mover->GetPositionY(), 90);
    EXPECT_FALSE(mover->IsDragging());
    EXPECT_EQ(f.Count(CImageMapControl::kEventMarkerDragged), 1);
    EXPECT_EQ(f.Count(CImageMapControl::kEventMarkerClicked), 0);
    for (const char* name : {"ViewPoint", "PositionX", "PositionY", "IsDragging"}) {
        EXPECT_NE(std::find(notices.begin(), notices.end(), name), notices.end()) << name;
    }
    // Pressed and released without moving: still a drag (10001), not a click.
    QTest::mouseClick(&f.map, Qt::LeftButton, Qt::NoModifier, QPoint(140, 85));
    EXPECT_EQ(f.Count(CImageMapControl::kEventMarkerDragged), 2);
    EXPECT_EQ(mover->GetPositionX(), 140);
}

TEST(ImageMapLayerTest, OnlyVisibleUndraggedAnimationsAreListed)
{
    MapFixture f;
    f.map.CenterOn(QPoint(250, 125));
    auto animation = std::make_shared<MapMarkerImage>();
    for (const QColor& c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage frame(8, 8, QImage::Format_RGB32);
        frame.fill(c);
        animation->frames.push_back(frame);
    }
    animation->delays = {10, 20, 30};
    auto animated = std::make_shared<CImageMapMarker>(1, animation);
    animated->SetPositionX(50);
    animated->SetPositionY(50);
    auto still = std::make_shared<CImageMapMarker>(2, SolidMarkerImage(8, 8, Qt::red));
    still->SetPositionX(60);
    still->SetPositionY(60);
    f.map.AddMarker(animated);
    f.map.AddMarker(still);
    f.map.repaint();
    EXPECT_EQ(f.map.GetAnimatedMarkers(), std::list<int>{1});
    animated->SetIsDragging(true);
    EXPECT_TRUE(f.map.GetAnimatedMarkers().empty());
    animated->SetIsDragging(false);
    EXPECT_EQ(f.map.GetAnimatedMarkers(), std::list<int>{1});
    // The worker asks for repaints that advance the frames.
    const QColor first = animated->GetCurrentImage(false).pixelColor(0, 0);
    EXPECT_TRUE(uitest::WaitFor([&] { return animated->GetCurrentImage(false).pixelColor(0, 0) != first; }));
    f.map.RemoveMarker(1);
    EXPECT_TRUE(f.map.GetAnimatedMarkers().empty());
}

TEST(ImageMapLayerTest, SpotNumbers)
{
    const struct {
        const char* key;
        int number;
    } cases[] = {{"12|door", 12}, {"||7|x", 7}, {"door|12", 0}, {"", 0}, {"42abc", 42}};
    for (const auto& c : cases) {
        EXPECT_EQ(CImageMapControl::SpotNumber(c.key), c.number) << c.key;
    }
}

TEST(ImageMapLayerTest, RefusedSpotsAreNotDrawn)
{
    class CFilteringMap : public CImageMapControl {
    public:
        bool AcceptSpot(int number) const override { return number != 12; }
    };
    QWidget parent;
    parent.resize(200, 100);
    CFilteringMap map;
    map.Create(&parent, 0, 0, 200, 100, 1);
    map.SetMapImage(MakeMapPicture(200, 100));
    map.SetSpot("12|door", {8, 0xFFFF0000, 0xFFFF0000, 40, 50});
    map.SetSpot("3|gate", {8, 0xFF00FF00, 0xFF00FF00, 120, 50});
    parent.show();
    uitest::Flush();
    const QImage shot = map.grab().toImage();
    EXPECT_NE(shot.pixelColor(40, 50), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(120, 50), QColor(0, 255, 0));
}

TEST(ImageMapViewTest, PictureLoadsOffTheInterfaceThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plan.png");
    ASSERT_TRUE(MakeMapPicture(6000, 4000).save(path));
    MapFixture f{QSize()};
    EXPECT_FALSE(f.map.IsImageLoaded());
    bool done = false;
    bool ok = false;
    uitest::CHeartbeat heartbeat;
    uitest::WaitFor([] { return false; }, 50);
    f.map.LoadMapImage(path, [&](bool loaded) {
        done = true;
        ok = loaded;
    });
    EXPECT_TRUE(f.map.IsLoading());
    ASSERT_TRUE(uitest::WaitFor([&] { return done; }, 20000));
    uitest::WaitFor([] { return false; }, 100);   // the first paint of the new picture
    EXPECT_TRUE(ok);
    EXPECT_FALSE(f.map.IsLoading());
    EXPECT_EQ(f.map.GetImageSize(), QSize(6000, 4000));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);

    // A file that does not decode leaves no picture and says so.
    std::ofstream(dir.filePath("broken.png").toStdString()) << "not a picture";
    done = false;
    CImageMapControl other;
    other.Create(&f.parent, 0, 0, 100, 100, 2);
    other.LoadMapImage(dir.filePath("broken.png"), [&](bool loaded) {
        done = true;
        ok = loaded;
    });
    ASSERT_TRUE(uitest::WaitFor([&] { return done; }));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(other.IsImageLoaded());
}

TEST(ScreenshotImageMapTest, MarkersViewConeAndSpots)
{
    QWidget window;
    window.resize(520, 300);
    CImageMapControl map;
    map.SetHighestZoomLevel(4);
    map.Create(&window, 10, 10, 500, 250, 1);
    map.SetMapImage(MakeMapPicture(2000, 1000));
    map.SetZoomLevel(2);
    map.CenterOn(QPoint(700, 400));
    QImage pin(18, 24, QImage::Format_ARGB32);
    pin.fill(Qt::transparent);
    {
        QPainter painter(&pin);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x15, 0x85, 0xB5));
        painter.setPen(QPen(Qt::white, 1.5));
        QPainterPath path;
        path.moveTo(9, 23);
        path.arcTo(QRectF(1, 1, 16, 16), 210, -240);
        path.closeSubpath();
        painter.drawPath(path);
    }
    QImage alarm = pin;
    {
        QPainter painter(&alarm);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(alarm.rect(), QColor(0xE0, 0x30, 0x30));
    }
    auto camera = std::make_shared<CImageMapMarker>(1, MapMarkerImage::FromImage(pin));
    camera->SetPositionX(620);
    camera->SetPositionY(380);
    camera->SetViewCone(-60, 120, 70, 0xF0C030, true);
    camera->SetName("Lobby");
    auto door = std::make_shared<CImageMapMarker>(2, MapMarkerImage::FromImage(pin));
    door->SetAlarmImage(MapMarkerImage::FromImage(alarm));
    door->SetStatus(1);
    door->SetPositionX(900);
    door->SetPositionY(500);
    map.AddMarker(camera);
    map.AddMarker(door);
    map.SetSpot("4|gate", {6, 0xFFFFC000, 0xFFFF6000, 300, 60});

    CImageMapControl empty;
    empty.Create(&window, 10, 262, 500, 30, 2);
    window.setStyleSheet("background: #262626;");
    window.show();
    uitest::Flush();
    uitest::CompareWithGolden(window, "imagemap", QString(ZEM_UI_TEST_DIR) + "/golden");
}
