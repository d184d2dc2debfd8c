#pragma once
// Checks of the overlay pass that both adapters must pass: shapes, masks, bitmaps, icons, text and the
// level gauge, read back pixel by pixel.

#include "DisplayTestSupport.h"

#include <QTemporaryDir>

#include <functional>

namespace displaytest {

// One tick of overlays over a black frame.
inline QImage RenderOverlay(CQtDisplayAdapter& adapter, const std::function<void()>& draw, uint32_t background = 0xFF000000)
{
    adapter.Clear(background);
    adapter.BeginVideo();
    adapter.EndVideo();
    if (adapter.BeginDraw()) {
        adapter.DrawVideoLayer();
        draw();
        adapter.EndDraw();
    }
    adapter.Present(RECT{});
    return adapter.GrabFrame();
}

inline bool Lit(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return qRed(p) > 128 || qGreen(p) > 128 || qBlue(p) > 128;
}

// The bounding box of the pixels brighter than black inside `area`.
inline QRect LitBox(const QImage& image, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Lit(image, x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Arrowheads are strokes one pixel wide on every other column (row), four longer each step.
inline void CheckArrowheads(CQtDisplayAdapter& adapter)
{
    const QImage frame = RenderOverlay(adapter, [&] {
        adapter.DrawHorizontalArrowhead(100, 50, 9, true, 0xFFFFFFFF);
        adapter.DrawHorizontalArrowhead(150, 50, 9, false, 0xFFFFFFFF);
        adapter.DrawVerticalArrowhead(200, 50, 9, true, 0xFFFFFFFF);
    });
    struct Stroke {
        int at;
        int half;
    };
    for (const Stroke& s : {Stroke{99, 0}, Stroke{97, 2}, Stroke{95, 4}}) {
        EXPECT_TRUE(Lit(frame, s.at, 50 - s.half) && Lit(frame, s.at, 50 + s.half)) << "column " << s.at;
        EXPECT_FALSE(Lit(frame, s.at, 50 + s.half + 1)) << "column " << s.at;
        EXPECT_FALSE(Lit(frame, s.at - 1, 50)) << "gap left of column " << s.at;
    }
    EXPECT_FALSE(Lit(frame, 93, 50));
    EXPECT_FALSE(Lit(frame, 100, 50)) << "the tip itself stays clear";
    for (int column : {151, 153, 155}) {
        EXPECT_TRUE(Lit(frame, column, 50)) << "pointing left, column " << column;
    }
    for (int row : {49, 47, 45}) {
        EXPECT_TRUE(Lit(frame, 200, row)) << "pointing down, row " << row;
    }
    EXPECT_TRUE(Lit(frame, 204, 45));
    EXPECT_FALSE(Lit(frame, 205, 45));
}

// The mask covers the cell outside the queued polygons and leaves the picture inside them; the raster adapter draws
// no masks.
inline void CheckMask(CQtDisplayAdapter& adapter, int tolerance)
{
    const bool masks = adapter.GetKind() == 1;
    D3D::CHANNEL* channel = adapter.CreateChannel(30);
    const RECT cell{0, 0, 320, 240};
    adapter.ResetChannelOutput(channel, cell);
    Yv12 picture = Quadrants(640, 480);
    ASSERT_TRUE(adapter.Draw(channel, false, picture.data.data(), 640, 480, 0));
    const POINT square[] = {{80, 60}, {240, 60}, {240, 180}, {80, 180}};
    const POINT triangle[] = {{260, 200}, {310, 200}, {285, 230}};
    const uint32_t mask = 0xFF204060;
    auto render = [&](bool queue) {
        adapter.Clear(0xFF000000);
        adapter.BeginVideo();
        adapter.DrawVideo(channel, cell);
        adapter.EndVideo();
        adapter.BeginDraw();
        if (queue) {
            adapter.SetMaskPolygon(channel, 0, 4, square);
            adapter.SetMaskPolygon(channel, 1, 3, triangle);
        }
        adapter.ApplyMaskPolygon(channel, cell, 0xFFFFFF00, mask, 2);
        adapter.EndDraw();
        adapter.Present(cell);
        return adapter.GrabFrame();
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the mask made by the first
        const QImage frame = render(true);
        SaveShot(frame, "mask-kind" + std::to_string(adapter.GetKind()));
        EXPECT_TRUE(PixelNear(frame, 120, 90, QuadrantColour(0), tolerance)) << "inside, untouched";
        EXPECT_TRUE(PixelNear(frame, 200, 150, QuadrantColour(3), tolerance)) << "inside, untouched";
        EXPECT_TRUE(PixelNear(frame, 285, 210, QuadrantColour(3), tolerance)) << "inside the triangle";
        for (const QPoint& p : {QPoint(20, 20), QPoint(300, 30), QPoint(40, 220), QPoint(250, 235)}) {
            EXPECT_EQ(PixelNear(frame, p.x(), p.y(), mask, 1), masks) << "outside at " << p.x() << "," << p.y();
        }
        EXPECT_EQ(PixelNear(frame, 160, 60, 0xFFFFFF00, 1), masks) << "outline";
    }
    // Without polygons queued again nothing is masked.
    const QImage open = render(false);
    EXPECT_TRUE(PixelNear(open, 20, 20, QuadrantColour(0), tolerance));
}

// Stroke widths by width code: code + 1 on the anti-aliased kind, the code itself on the other.
inline void CheckLineWidths(CQtDisplayAdapter& adapter)
{
    const bool antialiased = adapter.IsAntialiasedOverlay();
    for (int code = 1; code <= 3; ++code) {
        const QImage frame = RenderOverlay(adapter, [&] {
            adapter.DrawLine(POINT{10, 40}, POINT{300, 40}, 0xFF00FF00, code);
            adapter.DrawPolyline(3, std::array<POINT, 3>{POINT{10, 100}, POINT{150, 100}, POINT{300, 100}}.data(),
                                 0xFF00FF00, code);
        });
        int line = 0;
        int polyline = 0;
        for (int y = 20; y < 60; ++y) {
            line += qGreen(frame.pixel(150, y)) > 128;
            polyline += qGreen(frame.pixel(100, y + 60)) > 128;
        }
        const int expected = antialiased ? code + 1 : code;
        EXPECT_EQ(line, expected) << "width code " << code;
        EXPECT_EQ(polyline, expected) << "width code " << code;
    }
}

inline void CheckShapes(CQtDisplayAdapter& adapter)
{
    std::vector<POINT> many(101, POINT{5, 5});
    many[100] = POINT{300, 5};
    const POINT triangle[] = {{200, 150}, {280, 150}, {240, 210}};
    const POINT two[] = {{10, 200}, {100, 230}};
    D3D::CHANNEL* channel = adapter.CreateChannel(31);
    const QImage frame = RenderOverlay(adapter, [&] {
        adapter.FillRectangle(RECT{10, 10, 60, 60}, 0x80FF0000);
        adapter.FillRoundedRectangle(RECT{80, 10, 180, 60}, 12, 0xFF0000FF);
        adapter.DrawRectangle(RECT{200, 10, 300, 60}, 0xFFFFFFFF, adapter.IsAntialiasedOverlay() ? 1 : 2);
        adapter.DrawEllipse(PackPoint(60, 150), 50, 0xFF00FF00, false, true);
        adapter.DrawPolygon(channel, 3, 3, triangle, 0xFFFFFFFF, 0xFFFF00FF, 2);
        adapter.DrawPolygon(channel, 4, 2, two, 0xFFFFFFFF, 0xFFFFFFFF, 2);
        adapter.DrawPolyline(101, many.data(), 0xFFFFFFFF, 2);
        adapter.DrawBezier(POINT{10, 280}, POINT{150, 230}, POINT{300, 280}, 0xFFFFFFFF, 1);
    });
    SaveShot(frame, "shapes-kind" + std::to_string(adapter.GetKind()));
    // The raster adapter: square corners, circles of the radius given, polygons as their outline's open strip.
    const bool accelerated = adapter.GetKind() == 1;
    EXPECT_TRUE(PixelNear(frame, 35, 35, qRgb(128, 0, 0), 2)) << "half-transparent fill over black";
    EXPECT_TRUE(PixelNear(frame, 130, 35, qRgb(0, 0, 255), 0));
    EXPECT_EQ(Lit(frame, 81, 11), !accelerated) << "the rounded corner is left out";
    EXPECT_TRUE(Lit(frame, 200, 35)) << "rectangle outline";
    EXPECT_FALSE(Lit(frame, 250, 35)) << "rectangle inside";
    EXPECT_TRUE(PixelNear(frame, 60, 150, qRgb(0, 255, 0), 0));
    EXPECT_TRUE(Lit(frame, 60 + 40, 150)) << "radius 50 draws 43";
    EXPECT_EQ(Lit(frame, 60 + 46, 150), !accelerated);
    EXPECT_EQ(PixelNear(frame, 240, 170, qRgb(255, 0, 255), 0), accelerated) << "polygon fill";
    EXPECT_TRUE(Lit(frame, 240, 150)) << "polygon outline";
    EXPECT_EQ(Lit(frame, 220, 180), accelerated) << "the edge back to the first point";
    EXPECT_FALSE(Lit(frame, 50, 215)) << "a polygon of two points draws nothing";
    EXPECT_FALSE(Lit(frame, 150, 5)) << "a polyline of 101 points draws nothing";
    EXPECT_TRUE(LitBox(frame, QRect(140, 240, 20, 30)).isValid()) << "the curve passes the middle";
}

inline void CheckBitmaps(CQtDisplayAdapter& adapter)
{
    // Rows of BGRA bytes: red, green / blue, white.
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    const BGRA_BITMAP right{2, 2, pixels, sizeof pixels};
    const BGRA_BITMAP wrong{2, 2, pixels, sizeof pixels - 4};
    const QImage frame = RenderOverlay(adapter, [&] {
        adapter.DrawBGRAImage(RECT{0, 0, 40, 40}, 2, 2, pixels, 1.0f);
        adapter.DrawBGRA(RECT{1, 1, 2, 2}, RECT{50, 0, 90, 40}, 2, 2, pixels, 0.5f);
        adapter.DrawBitmap(right, RECT{0, 0, 1, 1}, RECT{100, 0, 140, 40});
        adapter.DrawBitmap(wrong, RECT{0, 0, 2, 2}, RECT{150, 0, 190, 40});
        adapter.DrawBGRA(RECT{0, 0, 2, 2}, RECT{200, 0, 240, 40}, -2, 2, pixels, 1.0f);
    });
    if (adapter.GetKind() != 1) {
        // The raster adapter draws no BGRA pictures or bitmaps.
        EXPECT_FALSE(LitBox(frame, QRect(0, 0, 240, 40)).isValid());
        return;
    }
    EXPECT_TRUE(PixelNear(frame, 2, 2, qRgb(255, 0, 0), 2));
    EXPECT_TRUE(PixelNear(frame, 37, 2, qRgb(0, 255, 0), 2));
    EXPECT_TRUE(PixelNear(frame, 2, 37, qRgb(0, 0, 255), 2));
    EXPECT_TRUE(PixelNear(frame, 70, 20, qRgb(128, 128, 128), 3)) << "white at half opacity";
    EXPECT_TRUE(PixelNear(frame, 120, 20, qRgb(255, 0, 0), 8)) << "the bitmap's source rectangle";
    EXPECT_FALSE(Lit(frame, 170, 20)) << "a bitmap whose size does not match is not drawn";
    EXPECT_FALSE(Lit(frame, 220, 20)) << "a negative width is refused";
}

// Icons are drawn at their own size, aligned by the text flags.
inline void CheckIcons(CQtDisplayAdapter& adapter)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("icon.png");
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(picture.save(path));
    D3D::ICON* icon = adapter.CreateIcon(path.toUtf8().constData());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(adapter.GetIconSize(icon), (SIZE{20, 10}));
    EXPECT_EQ(adapter.GetIconSize(nullptr), (SIZE{0, 0}));
    EXPECT_EQ(adapter.CreateIcon(folder.filePath("missing.png").toUtf8().constData()), nullptr);
    const QImage frame = RenderOverlay(adapter, [&] {
        EXPECT_TRUE(adapter.DrawIcon(icon, RECT{200, 0, 300, 40}, kTextCenter, 1.0f));
        EXPECT_TRUE(adapter.DrawIcon(icon, RECT{200, 50, 300, 90}, kTextRight | kTextBottom, 1.0f));
        EXPECT_FALSE(adapter.DrawIcon(nullptr, RECT{0, 0, 10, 10}, 0, 1.0f));
    });
    EXPECT_FALSE(Lit(frame, 239, 5));
    EXPECT_TRUE(Lit(frame, 240, 5));
    EXPECT_TRUE(Lit(frame, 259, 5));
    EXPECT_FALSE(Lit(frame, 260, 5));
    EXPECT_EQ(LitBox(frame, QRect(200, 45, 110, 50)), QRect(281, 81, 20, 10));
    adapter.DestroyIcon(icon);
}

// Images fill their cell in the video pass; a cell never placed is 320 x 240 in the middle.
inline void CheckImages(CQtDisplayAdapter& adapter)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("plan.png");
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(picture.save(path));
    D3D::IMAGE* image = nullptr;
    EXPECT_FALSE(adapter.CreateImage("", &image));
    EXPECT_FALSE(adapter.CreateImage(folder.filePath("missing.png").toUtf8().constData(), &image));
    EXPECT_EQ(image, nullptr);
    ASSERT_TRUE(adapter.CreateImage(path.toUtf8().constData(), &image));
    D3D::CELL* cell = adapter.GetCell(2);
    auto render = [&] {
        adapter.Clear(0xFF000000);
        adapter.BeginVideo();
        EXPECT_TRUE(adapter.DrawImage(cell, image, RECT{}));
        EXPECT_FALSE(adapter.DrawImage(cell, nullptr, RECT{}));
        adapter.EndVideo();
        adapter.Present(RECT{});
        return adapter.GrabFrame();
    };
    const QImage centred = render();  // the frame is 640 x 360
    EXPECT_EQ(LitBox(centred, centred.rect()), QRect(160, 60, 320, 240));
    adapter.SetCellRect(cell, RECT{10, 20, 110, 70});
    const QImage placed = render();
    EXPECT_EQ(LitBox(placed, placed.rect()), QRect(10, 20, 100, 50));
    EXPECT_TRUE(PixelNear(placed, 60, 45, qRgb(0, 0, 255), 1));
    adapter.DestroyImage(image);
}

// A gauge record: rectangle 400,100-500,700 of a 1920x1080 picture, level 45, thresholds 20/40/60/80,
// scale from 10.0 m down to 0.0 m.
inline std::array<int, 17> GaugeRecord()
{
    return {1, 400, 100, 500, 700, 0, 0, 45, 20, 40, 60, 80, 100, 0, 1920, 1080, 0};
}

inline void CheckGaugeLabels(CQtDisplayAdapter& adapter)
{
    const std::array<int, 17> gauge = GaugeRecord();
    for (int width : {299, 300, 640}) {
        const QImage frame =
            RenderOverlay(adapter, [&] { adapter.DrawLevelGauge(gauge.data(), RECT{0, 0, width, 360}, false); });
        SaveShot(frame, "gauge-" + std::to_string(width) + "-kind" + std::to_string(adapter.GetKind()));
        // G.left is 62 for width 299, 63 for 300; the labels stand 9 to 38 pixels left of it.
        const int left = width * 400 / 1920;
        const bool labels = LitBox(frame, QRect(left - 38, 0, 28, 360)).isValid();
        EXPECT_EQ(labels, width >= 300 && adapter.GetKind() == 1) << "width " << width;
        // The level line at 45 %.
        const int bottom = 700 * 360 / 1080;
        const int level = bottom - 2 - (bottom - 100 * 360 / 1080) * 45 / 100;
        EXPECT_TRUE(LitBox(frame, QRect(left + 2, level - 3, 10, 6)).isValid()) << "level line, width " << width;
    }
}

// Text ---------------------------------------------------------------------------------------------------

inline void CheckFontTable(CQtDisplayAdapter& adapter)
{
    adapter.SetFont(20, "Arial", 3, 0xFFFFFF, 0, 0);
    EXPECT_EQ(adapter.GetFontSize(20), 5);
    adapter.SetFont(20, "Arial", 200, 0xFFFFFF, 0, 0);
    EXPECT_EQ(adapter.GetFontSize(20), 100);
    adapter.CreateFonts("Arial", 15);
    EXPECT_EQ(adapter.GetFontSize(1), 15);
    if (adapter.GetKind() == 1) {
        EXPECT_EQ(adapter.GetFontSize(5), 15);
        EXPECT_EQ(adapter.GetFontSize(1033), 96);
        EXPECT_EQ(adapter.GetFontSize(1016), 32);
    } else {
        // The raster adapter's own table, without sized fonts.
        EXPECT_EQ(adapter.GetFontSize(5), 14);
        EXPECT_EQ(adapter.GetFontSize(8), 14);
        EXPECT_EQ(adapter.GetFontSize(12), 10);
        EXPECT_EQ(adapter.GetFontSize(1033), 0);
    }
    EXPECT_EQ(adapter.GetFontSize(12345), 0);
    for (auto [type, weight] : {std::pair{1, 600}, {2, 700}, {3, 900}, {0, 400}, {7, 400}}) {
        EXPECT_EQ(adapter.GetFontWeight(type), weight);
    }
}

inline RECT Measure(CQtDisplayAdapter& adapter, int key, const char* text)
{
    RECT rect{10, 10, 300, 100};
    adapter.DrawText(key, &rect, text, kTextCalcRect, false, false);
    return rect;
}

inline void CheckMeasuring(CQtDisplayAdapter& adapter)
{
    adapter.CreateFonts("Arial", 15);
    // Fonts of 20 and 60 points, or the raster adapter's of 10 and 32.
    const int smallKey = adapter.GetKind() == 1 ? 1010 : 12;
    const int largeKey = adapter.GetKind() == 1 ? 1030 : 11;
    const RECT small = Measure(adapter, smallKey, "AB");
    const RECT large = Measure(adapter, largeKey, "AB");
    EXPECT_GT(small.left, 0);
    EXPECT_EQ(small.top, 0);
    EXPECT_EQ(small.right, 0);
    EXPECT_GT(large.left, 2 * small.left) << "each font is measured with its own size";
    EXPECT_GT(large.bottom, 2 * small.bottom);
    const RECT twoLines = Measure(adapter, smallKey, "AB\nAB");
    EXPECT_EQ(twoLines.bottom, small.bottom) << "the height of one line";
    EXPECT_EQ(twoLines.left, small.left);
    EXPECT_EQ(Measure(adapter, smallKey, "AB ").left > small.left, true) << "trailing blanks count";
}

inline void CheckTextFlags(CQtDisplayAdapter& adapter)
{
    adapter.CreateFonts("Arial", 15);
    adapter.SetOsdFont("Arial", 24, 0xFFFFFF, 0xFF0000, 0);
    const QRect box(100, 100, 300, 100);
    const RECT rect{100, 100, 400, 200};
    struct Case {
        uint32_t flags;
        int xWhere;  // -1 left, 0 centre, 1 right
        int yWhere;
    };
    for (const Case& c : {Case{0x25, 0, 0}, Case{0x0A, 1, 1}, Case{0x20, -1, -1}, Case{0x23, 0, -1}}) {
        const QImage frame = RenderOverlay(adapter, [&] {
            RECT r = rect;
            adapter.DrawText(1, &r, "Gate 04", c.flags, false, false);
        });
        const QRect text = LitBox(frame, box);
        ASSERT_TRUE(text.isValid()) << "flags " << c.flags;
        const int dx = c.xWhere < 0 ? text.left() - box.left() : c.xWhere > 0 ? box.right() - text.right()
                                                                             : std::abs(text.center().x() - box.center().x());
        const int dy = c.yWhere < 0 ? text.top() - box.top() : c.yWhere > 0 ? box.bottom() - text.bottom()
                                                                           : std::abs(text.center().y() - box.center().y());
        EXPECT_LE(dx, 4) << "flags " << c.flags;
        EXPECT_LE(dy, 8) << "flags " << c.flags;
    }
    // The outline is the back colour around the text.
    const QImage outlined = RenderOverlay(adapter, [&] {
        RECT r = rect;
        adapter.DrawText(1, &r, "Gate 04", 0x25, true, false);
    });
    int red = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = outlined.pixel(x, y);
            red += qRed(p) > 200 && qGreen(p) < 60;
        }
    }
    EXPECT_GT(red, 50);
}

inline void CheckTextFallbacks(CQtDisplayAdapter& adapter)
{
    adapter.CreateFonts("Arial", 15);
    adapter.SetOsdFont("Arial", 20, 0x00FF00, 0x000000, 0);
    const QRect box(0, 0, 300, 60);
    auto drawn = [&](const std::function<void(RECT*)>& draw) {
        const QImage frame = RenderOverlay(adapter, [&] {
            RECT r{0, 0, 300, 60};
            draw(&r);
        });
        // The brightest pixel: the middle of a stroke.
        QRgb brightest = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb p = frame.pixel(x, y);
                if (qRed(p) + qGreen(p) + qBlue(p) > qRed(brightest) + qGreen(brightest) + qBlue(brightest)) {
                    brightest = p;
                }
            }
        }
        return brightest & 0xFFFFFF;
    };
    // A fixed font with no colours of its own takes the OSD font's.
    const QRgb fixed = drawn([&](RECT* r) { adapter.DrawText(1016, r, "HHHH", 0, false, false); });
    EXPECT_GT(qGreen(fixed), 200);
    EXPECT_LT(qRed(fixed), 60);
    // Explicit colours.
    const QRgb explicitColour =
        drawn([&](RECT* r) { adapter.DrawText2(1016, r, "HHHH", 0, 0xFF0000FF, 0xFF000000, false, false); });
    EXPECT_GT(qBlue(explicitColour), 200);
    EXPECT_LT(qGreen(explicitColour), 60);
    // A channel without a font of its own draws nothing; with one it draws.
    adapter.ReleaseChannelFonts();
    EXPECT_EQ(drawn([&](RECT* r) { adapter.DrawChannelText(7, r, "HHHH", 0, false, false); }), 0u);
    EXPECT_TRUE(adapter.SetChannelFont(7, "Arial", 20, 0xFFFF00, 0, 2));
    const QRgb channel = drawn([&](RECT* r) { adapter.DrawChannelText(7, r, "HHHH", 0, false, true); });
    EXPECT_GT(qRed(channel), 200);
    EXPECT_GT(qGreen(channel), 200);
    EXPECT_FALSE(adapter.SetChannelFont(8, "Arial", 0, 0xFFFF00, 0, 2));
}

// A channel's cached caption follows the text, the rectangle and the font.
inline void CheckTextLayout(CQtDisplayAdapter& adapter)
{
    adapter.CreateFonts("Arial", 15);
    adapter.SetOsdFont("Arial", 14, 0xFFFFFF, 0, 0);
    D3D::CHANNEL* channel = adapter.CreateChannel(40);
    const QRect box(0, 0, 400, 80);
    auto width = [&](const char* text, uint32_t flags) {
        const QImage frame = RenderOverlay(adapter, [&] {
            RECT r{0, 0, 400, 80};
            adapter.DrawTextLayout(channel, 1, &r, text, flags, false, 0);
        });
        return LitBox(frame, box);
    };
    const QRect first = width("01CH Gate", 0);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(width("01CH Gate", 0), first);
    EXPECT_GT(width("01CH Gate North", 0).width(), first.width());
    adapter.SetOsdFont("Arial", 28, 0xFFFFFF, 0, 0);
    EXPECT_GT(width("01CH Gate", 0).width(), first.width() * 3 / 2) << "a new font makes the layout again";
    const QRect right = width("01CH Gate", kTextRight | kTextBottom);
    EXPECT_GE(right.right(), 395);
    EXPECT_GE(right.bottom(), 70);
}

}  // namespace displaytest

namespace displaytest {

// A frame as a video wall draws it: two cells of video, captions, frames, a masked channel, shapes and
// marks. Width codes follow IsAntialiasedOverlay as the wall passes them.
inline QImage RenderScene(CQtDisplayAdapter& adapter)
{
    adapter.CreateFonts("Arial", 15);
    adapter.SetOsdFont("Arial", 15, 0xFFFFFF, 0x000000, 1);
    const int code = adapter.IsAntialiasedOverlay() ? 1 : 2;
    D3D::CHANNEL* bars = adapter.CreateChannel(50);
    D3D::CHANNEL* quads = adapter.CreateChannel(51);
    const RECT left{0, 0, 320, 180};
    const RECT right{320, 0, 640, 180};
    adapter.ResetChannelOutput(bars, left);
    adapter.ResetChannelOutput(quads, right);
    Yv12 barPicture = ColourBars(1280, 720);
    Yv12 quadPicture = Quadrants(640, 360);
    adapter.Draw(bars, false, barPicture.data.data(), 1280, 720, 0);
    adapter.Draw(quads, false, quadPicture.data.data(), 640, 360, 90);
    const POINT zone[] = {{380, 30}, {560, 40}, {600, 150}, {400, 160}};
    const POINT roi[] = {{40, 200}, {140, 220}, {120, 300}, {30, 280}};
    adapter.Clear(0xFF202020);
    adapter.BeginVideo();
    adapter.DrawVideo(bars, left);
    adapter.DrawVideo(quads, right);
    adapter.EndVideo();
    if (adapter.BeginDraw()) {
        adapter.SetMaskPolygon(quads, 0, 4, zone);
        adapter.ApplyMaskPolygon(quads, right, 0xFFFFFF00, 0xC0000000, code);
        RECT caption{4, 4, 316, 30};
        adapter.DrawTextLayout(bars, 1, &caption, "01CH Gate North", 0, true, 0);
        RECT size{4, 150, 316, 176};
        adapter.DrawTextLayout(bars, 1, &size, "1920x1080@ 30fps", kTextRight | kTextBottom | kTextSingleLine, true, 0);
        RECT status{320, 180, 640, 360};
        adapter.DrawText(1016, &status, "Video Loss", kTextCenter | kTextVCenter | kTextSingleLine, false, false);
        adapter.DrawRectangle(RECT{0, 0, 319, 179}, 0xFFFF0000, code);
        adapter.DrawHairlineRectangle(RECT{320, 0, 639, 179}, 0xFF00FF00);
        adapter.DrawPolygon(bars, 0, 4, roi, 0xFF00FF00, 0x4000FF00, code);
        adapter.DrawLine(POINT{180, 220}, POINT{300, 330}, 0xFFFFFF00, code);
        adapter.DrawHorizontalArrowhead(300, 330, 9, true, 0xFFFFFF00);
        adapter.DrawVerticalArrowhead(180, 220, 9, false, 0xFFFFFF00);
        adapter.DrawEllipse(PackPoint(240, 260), 12, 0xFFFF00FF, true, true);
        adapter.FillRoundedRectangle(RECT{200, 300, 300, 340}, 6, 0x800000FF);
        RECT label{200, 300, 300, 340};
        adapter.DrawText2(1012, &label, "ROI 42%", kTextCenter | kTextVCenter, 0xFFFFFFFF, 0xFF000000, true, false);
        adapter.EndDraw();
    }
    adapter.Present(RECT{0, 0, 640, 360});
    return adapter.GrabFrame();
}

// The level gauge at two widths that differ in what they show.
inline QImage RenderGauges(CQtDisplayAdapter& adapter)
{
    std::array<int, 17> gauge = GaugeRecord();
    return RenderOverlay(adapter, [&] {
        adapter.DrawLevelGauge(gauge.data(), RECT{0, 0, 299, 360}, false);
        gauge[5] = 10;  // skewed along x
        gauge[7] = 20;  // on the first threshold: green
        adapter.DrawLevelGauge(gauge.data(), RECT{300, 0, 600, 360}, true);
    });
}

}  // namespace displaytest
