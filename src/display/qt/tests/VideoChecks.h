#pragma once
// Checks of the video path that both adapters must pass: the raster adapter's tests run them offscreen,
// the OpenGL adapter's under Xvfb. `tolerance` is the largest difference per colour channel allowed
// against the BT.601 reference in flat areas.

#include "DisplayTestSupport.h"

#include <atomic>
#include <functional>
#include <thread>

namespace displaytest {

// One tick with one channel in `cell`; the frame as presented.
inline QImage RenderChannel(CQtDisplayAdapter& adapter, D3D::CHANNEL* channel, const RECT& cell)
{
    adapter.Clear(0xFF000000);
    adapter.BeginVideo();
    adapter.DrawVideo(channel, cell);
    adapter.EndVideo();
    adapter.Present(cell);
    return adapter.GrabFrame();
}

// Colour bars scaled to half size: every bar its BT.601 colour, red and blue not exchanged.
inline void CheckColourBars(CQtDisplayAdapter& adapter, int tolerance)
{
    D3D::CHANNEL* channel = adapter.CreateChannel(0);
    const RECT cell{0, 0, 640, 360};
    adapter.ResetChannelOutput(channel, cell);
    Yv12 bars = ColourBars(1280, 720);
    ASSERT_TRUE(adapter.Draw(channel, false, bars.data.data(), 1280, 720, 0));
    const QImage frame = RenderChannel(adapter, channel, cell);
    SaveShot(frame, "bars-kind" + std::to_string(adapter.GetKind()));
    ASSERT_FALSE(frame.isNull());
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(PixelNear(frame, 640 * i / 8 + 40, 180, Bt601(Bars()[i]), tolerance)) << "bar " << i;
    }
}

// Quadrant pictures turned by 0, 90, 180, 270 (and 45, which shows unturned): which source quadrant each
// quadrant of the cell shows (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
inline void CheckRotations(CQtDisplayAdapter& adapter, int tolerance)
{
    struct Case {
        int degrees;
        int reported;
        int shows[4];
    };
    const Case cases[] = {{0, 0, {0, 1, 2, 3}},
                          {90, 90, {2, 0, 3, 1}},
                          {180, 180, {3, 2, 1, 0}},
                          {270, 270, {1, 3, 0, 2}},
                          {45, 0, {0, 1, 2, 3}}};
    D3D::CHANNEL* channel = adapter.CreateChannel(3);
    const RECT cell{0, 0, 400, 400};
    adapter.ResetChannelOutput(channel, cell);
    Yv12 picture = Quadrants(640, 480);
    for (const Case& c : cases) {
        ASSERT_TRUE(adapter.Draw(channel, false, picture.data.data(), 640, 480, c.degrees));
        EXPECT_EQ(adapter.GetRotation(channel), c.reported);
        EXPECT_EQ(adapter.GetVideoSize(channel), (SIZE{640, 480}));
        const QImage frame = RenderChannel(adapter, channel, cell);
        SaveShot(frame, "rotation-" + std::to_string(c.degrees) + "-kind" + std::to_string(adapter.GetKind()));
        const QPoint centres[] = {{100, 100}, {300, 100}, {100, 300}, {300, 300}};
        for (int q = 0; q < 4; ++q) {
            EXPECT_TRUE(PixelNear(frame, centres[q].x(), centres[q].y(), QuadrantColour(c.shows[q]), tolerance))
                << "rotation " << c.degrees << " quadrant " << q;
        }
    }
}

// A zoomed channel: the region fills the cell, the whole picture fills the navigator. The picture is held by
// reference, so each new region is made from it at once.
inline void CheckZoomWithNavigator(CQtDisplayAdapter& adapter, int tolerance)
{
    D3D::CHANNEL* channel = adapter.CreateChannel(4);
    const RECT cell{100, 50, 740, 410};
    const RECT navigator{576, 316, 736, 406};  // quarter size, bottom right, 4 pixels in
    adapter.ResetChannelOutput(channel, cell);
    const SharedPicture picture = Held(Quadrants(1280, 720));
    struct Case {
        int rotation;
        RECT source;
        int fills;  // the source quadrant the cell shows
    };
    const Case cases[] = {{0, {0, 0, 640, 360}, 0}, {0, {640, 360, 1280, 720}, 3}, {180, {0, 0, 640, 360}, 3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(adapter.DrawShared(channel, picture, c.rotation));
        adapter.Clear(0xFF000000);
        adapter.BeginVideo();
        EXPECT_TRUE(adapter.DrawZoomedVideo(channel, c.source, navigator, cell));
        adapter.EndVideo();
        adapter.Present(cell);
        const QImage frame = adapter.GrabFrame();
        SaveShot(frame, "zoom-" + std::to_string(c.rotation) + "-kind" + std::to_string(adapter.GetKind()));
        for (const QPoint& p : {QPoint(150, 100), QPoint(400, 200), QPoint(700, 250), QPoint(300, 400)}) {
            EXPECT_TRUE(PixelNear(frame, p.x(), p.y(), QuadrantColour(c.fills), tolerance)) << "zoomed cell";
        }
        // The navigator shows the whole picture, turned like the cell.
        const int first = c.rotation == 180 ? 3 : 0;
        EXPECT_TRUE(PixelNear(frame, 596, 336, QuadrantColour(first), tolerance)) << "navigator top-left";
        EXPECT_TRUE(PixelNear(frame, 716, 386, QuadrantColour(3 - first), tolerance)) << "navigator bottom-right";
        EXPECT_TRUE(PixelNear(frame, 50, 30, qRgb(0, 0, 0), 0)) << "outside the cell";
    }
    // A plain draw of the channel ends the zoom: the whole picture, still turned by 180.
    const QImage plain = RenderChannel(adapter, channel, cell);
    EXPECT_TRUE(PixelNear(plain, 150, 100, QuadrantColour(3), tolerance));
    EXPECT_TRUE(PixelNear(plain, 716, 386, QuadrantColour(0), tolerance));
}

// Brightness and contrast change luma only, at once, without another picture (one held by reference).
inline void CheckBrightnessContrast(CQtDisplayAdapter& adapter, int tolerance)
{
    struct Case {
        int brightness;
        int contrast;
        uint8_t luma;  // what Y 131 becomes
    };
    const Case cases[] = {{0, -10, 127}, {0, 10, 159}, {5, 0, 191}, {-3, -5, 111}, {0, 0, 131}, {20, 10, 255}};
    D3D::CHANNEL* channel = adapter.CreateChannel(5);
    const RECT cell{0, 0, 320, 240};
    adapter.ResetChannelOutput(channel, cell);
    Yv12 picture(640, 480);
    picture.Fill(0, 0, 640, 480, {131, 100, 160});
    ASSERT_TRUE(adapter.DrawShared(channel, Held(picture), 0));
    for (const Case& c : cases) {
        adapter.SetBrightnessContrast(channel, c.brightness, c.contrast);
        const QImage frame = RenderChannel(adapter, channel, cell);
        EXPECT_TRUE(PixelNear(frame, 160, 120, Bt601({c.luma, 100, 160}), tolerance))
            << "brightness " << c.brightness << " contrast " << c.contrast;
    }
    adapter.SetBrightnessContrast(channel, 0, 0);
}

// A picture held by reference with rows further apart than its width and gaps between its planes (as decoders
// hand out their frames) shows exactly as the packed picture handed to Draw does, also with the luma adjusted.
// The channel keeps the reference instead of a copy until the picture is dropped.
inline void CheckSharedPicture(CQtDisplayAdapter& adapter)
{
    struct Padded : YV12_PICTURE {
        std::vector<uint8_t> bytes;
    };
    const int w = 640;
    const int h = 480;
    const int pad = 64;
    Yv12 packed = Quadrants(w, h);
    // A diagonal band, so that rows read with a wrong pitch show as a skew.
    for (int y = 0; y < h; ++y) {
        packed.Y()[static_cast<size_t>(y) * w + y] = 235;
    }
    auto padded = std::make_shared<Padded>();
    const int pitches[3] = {w + pad, w / 2 + pad, w / 2 + pad};
    const int rows[3] = {h, h / 2, h / 2};
    padded->bytes.assign(static_cast<size_t>(pitches[0]) * h + 2 * static_cast<size_t>(pitches[1]) * (h / 2) + 3 * pad,
                         0xEE);
    const uint8_t* sources[3] = {packed.Y(), packed.V(), packed.U()};
    const uint8_t* planes[3] = {};
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        const int width = i == 0 ? w : w / 2;
        planes[i] = padded->bytes.data() + offset;
        for (int row = 0; row < rows[i]; ++row) {
            std::copy_n(sources[i] + static_cast<size_t>(row) * width, width,
                        padded->bytes.data() + offset + static_cast<size_t>(row) * pitches[i]);
        }
        offset += static_cast<size_t>(pitches[i]) * rows[i] + pad;
    }
    padded->y = planes[0];
    padded->v = planes[1];
    padded->u = planes[2];
    padded->pitchY = pitches[0];
    padded->pitchV = pitches[1];
    padded->pitchU = pitches[2];
    padded->width = w;
    padded->height = h;
    const SharedPicture picture = padded;

    const RECT cell{0, 0, 320, 240};
    D3D::CHANNEL* copy = adapter.CreateChannel(20);
    D3D::CHANNEL* shared = adapter.CreateChannel(21);
    adapter.ResetChannelOutput(copy, cell);
    adapter.ResetChannelOutput(shared, cell);
    ASSERT_TRUE(adapter.DrawShared(shared, picture, 0));
    EXPECT_EQ(picture.use_count(), 3) << "held by the channel, not copied";
    for (const int brightness : {0, 5}) {
        adapter.SetBrightnessContrast(copy, brightness, 3);
        adapter.SetBrightnessContrast(shared, brightness, 3);
        ASSERT_TRUE(adapter.Draw(copy, false, packed.data.data(), w, h, 0));
        const QImage expected = RenderChannel(adapter, copy, cell);
        const QImage shown = RenderChannel(adapter, shared, cell);
        EXPECT_EQ(Compare(shown, expected, 0).overThreshold, 0.0) << "brightness " << brightness;
    }
    adapter.SetBrightnessContrast(copy, 0, 0);
    adapter.SetBrightnessContrast(shared, 0, 0);
    // Bad geometry is refused; the channel keeps its picture.
    auto narrow = std::make_shared<Padded>();
    static_cast<YV12_PICTURE&>(*narrow) = *padded;
    narrow->pitchV = w / 2 - 2;
    EXPECT_FALSE(adapter.DrawShared(shared, narrow, 0));
    EXPECT_FALSE(adapter.DrawShared(shared, nullptr, 0));
    EXPECT_TRUE(adapter.HasVideo(shared));
    adapter.DestroyChannel(shared);
    adapter.DestroyChannel(copy);
    EXPECT_EQ(picture.use_count(), 2);
}

// A picture handed to Draw from a buffer its caller keeps (and may reuse at once) stays on the wall until the
// next picture: repaints in between (an overlay change, a resize of the cell, an exchange of channels, a
// snapshot) show it, and the next picture replaces it with its settings.
inline void CheckPictureBetweenPictures(CQtDisplayAdapter& adapter, int tolerance)
{
    D3D::CHANNEL* channel = adapter.CreateChannel(30);
    const RECT small{0, 0, 320, 180};
    const RECT large{0, 0, 640, 360};
    adapter.ResetChannelOutput(channel, small);
    Yv12 buffer = Quadrants(1280, 720);
    ASSERT_TRUE(adapter.Draw(channel, false, buffer.data.data(), 1280, 720, 0));
    // The caller's buffer goes on to its next use.
    std::fill(buffer.data.begin(), buffer.data.end(), uint8_t{0});
    auto showsQuadrants = [&](const QImage& frame, const RECT& cell, const std::string& when, int within) {
        const int w = cell.right - cell.left;
        const int h = cell.bottom - cell.top;
        const QPoint centres[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
        for (int q = 0; q < 4; ++q) {
            EXPECT_TRUE(PixelNear(frame, cell.left + centres[q].x(), cell.top + centres[q].y(), QuadrantColour(q),
                                  within))
                << when << ", quadrant " << q;
        }
    };
    showsQuadrants(RenderChannel(adapter, channel, small), small, "first frame", tolerance);

    // An overlay changes: the frame is made again without a new picture.
    adapter.Clear(0xFF000000);
    adapter.BeginVideo();
    adapter.DrawVideo(channel, small);
    adapter.EndVideo();
    ASSERT_TRUE(adapter.BeginDraw());
    adapter.FillRectangle(RECT{10, 10, 30, 30}, 0xFFFFFF00);
    adapter.EndDraw();
    adapter.Present(small);
    const QImage overlaid = adapter.GrabFrame();
    showsQuadrants(overlaid, small, "overlay changed", tolerance);
    EXPECT_TRUE(PixelNear(overlaid, 20, 20, qRgb(255, 255, 0), 0));

    // The cell grows, and shrinks again.
    const QImage grown = RenderChannel(adapter, channel, large);
    SaveShot(grown, "between-pictures-kind" + std::to_string(adapter.GetKind()));
    showsQuadrants(grown, large, "cell grown", tolerance);
    showsQuadrants(RenderChannel(adapter, channel, small), small, "cell shrunk", tolerance);

    // A snapshot shows the picture as the cell shows it.
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(adapter.Snapshot(channel, 640, 360, -1, "", "", &bmp));
    const QImage snapshot = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    ASSERT_EQ(snapshot.size(), QSize(640, 360));
    // Snapshots are scaled in software whatever the adapter.
    showsQuadrants(snapshot, large, "snapshot", 2);

    // Exchanged into another channel, the picture moves with it.
    D3D::CHANNEL* other = adapter.CreateChannel(31);
    ASSERT_TRUE(adapter.SwitchVideoIn(channel, other));
    EXPECT_FALSE(adapter.HasVideo(channel));
    showsQuadrants(RenderChannel(adapter, other, large), large, "exchanged", tolerance);
    ASSERT_TRUE(adapter.SwitchVideoIn(channel, other));

    // The next picture replaces it, with the channel's picture settings, also in a zoomed cell.
    adapter.SetBrightnessContrast(channel, 0, -10);
    Yv12 green(1280, 720);
    green.Fill(0, 0, 1280, 720, kGreen);
    ASSERT_TRUE(adapter.Draw(channel, false, green.data.data(), 1280, 720, 0));
    EXPECT_TRUE(PixelNear(RenderChannel(adapter, channel, large), 320, 180, Bt601({127, kGreen.u, kGreen.v}), tolerance));
    adapter.SetBrightnessContrast(channel, 0, 0);
    const RECT navigator{480, 270, 640, 360};
    adapter.BeginVideo();
    adapter.DrawZoomedVideo(channel, RECT{640, 0, 1280, 360}, navigator, large);
    adapter.EndVideo();
    Yv12 quadrants = Quadrants(1280, 720);
    ASSERT_TRUE(adapter.Draw(channel, false, quadrants.data.data(), 1280, 720, 0));
    adapter.Clear(0xFF000000);
    adapter.BeginVideo();
    EXPECT_TRUE(adapter.DrawZoomedVideo(channel, RECT{640, 0, 1280, 360}, navigator, large));
    adapter.EndVideo();
    adapter.Present(large);
    const QImage zoomed = adapter.GrabFrame();
    EXPECT_TRUE(PixelNear(zoomed, 200, 120, QuadrantColour(1), tolerance)) << "the zoomed region fills the cell";
    EXPECT_TRUE(PixelNear(zoomed, 500, 285, QuadrantColour(0), tolerance)) << "the navigator shows the whole picture";
    EXPECT_TRUE(PixelNear(zoomed, 620, 350, QuadrantColour(3), tolerance)) << "the navigator shows the whole picture";
    adapter.DestroyChannel(channel);
}

// The life of a channel's picture: refused pictures, a picture before the channel has a cell, odd
// sizes, dropping and exchanging pictures.
inline void CheckChannelLife(CQtDisplayAdapter& adapter, int tolerance)
{
    EXPECT_EQ(adapter.CreateChannel(100), nullptr);
    EXPECT_EQ(adapter.CreateChannel(-1), nullptr);
    EXPECT_EQ(adapter.GetCell(100), nullptr);
    D3D::CHANNEL* a = adapter.CreateChannel(10);
    D3D::CHANNEL* b = adapter.CreateChannel(11);
    Yv12 red(322, 242);
    red.Fill(0, 0, 322, 242, kRed);
    EXPECT_FALSE(adapter.Draw(a, true, red.data.data(), 322, 242, 0)) << "GPU pictures are not taken";
    EXPECT_FALSE(adapter.Draw(a, false, red.data.data(), 0, 242, 0));
    EXPECT_FALSE(adapter.HasVideo(a));

    // Before the channel has a cell, the picture is taken and kept for when it has one.
    EXPECT_TRUE(adapter.Draw(a, false, red.data.data(), 322, 242, 0));
    EXPECT_TRUE(adapter.HasVideo(a));
    const RECT cell{0, 0, 200, 100};
    EXPECT_TRUE(PixelNear(RenderChannel(adapter, a, cell), 100, 50, QuadrantColour(0), tolerance));

    // An odd last row and column are left out.
    Yv12 odd(321, 241);
    odd.Fill(0, 0, 320, 240, kGreen);
    EXPECT_TRUE(adapter.Draw(a, false, odd.data.data(), 321, 241, 0));
    EXPECT_EQ(adapter.GetVideoSize(a), (SIZE{320, 240}));

    // Exchanging moves the picture with its settings; the empty side ends without video.
    adapter.SetBrightnessContrast(a, 0, -10);
    EXPECT_TRUE(adapter.Draw(a, false, odd.data.data(), 321, 241, 0));
    EXPECT_TRUE(adapter.SwitchVideoIn(a, b));
    EXPECT_FALSE(adapter.HasVideo(a));
    EXPECT_TRUE(adapter.HasVideo(b));
    EXPECT_EQ(adapter.GetVideoSize(b), (SIZE{320, 240}));
    EXPECT_TRUE(PixelNear(RenderChannel(adapter, b, cell), 100, 50, Bt601({127, kGreen.u, kGreen.v}), tolerance));
    adapter.SetBrightnessContrast(b, 0, 0);

    adapter.DestroyChannel(b);
    EXPECT_FALSE(adapter.HasVideo(b));
    EXPECT_FALSE(adapter.DrawVideo(b, cell));
    EXPECT_EQ(adapter.CreateChannel(11), b) << "the handle stays valid";
}

// Edge enhancement leaves flat areas alone and steepens edges.
inline void CheckEnhanceMode(CQtDisplayAdapter& adapter, int initialMode)
{
    EXPECT_EQ(adapter.GetEnhanceMode(), initialMode);
    D3D::CHANNEL* channel = adapter.CreateChannel(12);
    const RECT cell{0, 0, 320, 80};
    adapter.ResetChannelOutput(channel, cell);
    Yv12 step(640, 160);
    step.Fill(0, 0, 320, 160, {60, 128, 128});
    step.Fill(320, 0, 640, 160, {200, 128, 128});
    int edge[2];
    int flat[2];
    const int modes[2] = {2, 6};
    for (int i = 0; i < 2; ++i) {
        adapter.SetEnhanceMode(modes[i]);
        ASSERT_TRUE(adapter.Draw(channel, false, step.data.data(), 640, 160, 0));
        const QImage frame = RenderChannel(adapter, channel, cell);
        edge[i] = qGreen(frame.pixel(160, 40));
        flat[i] = qGreen(frame.pixel(280, 40));
    }
    EXPECT_NEAR(flat[0], flat[1], 1);
    EXPECT_GT(edge[1], edge[0]) << "the bright side of the edge overshoots when sharpened";
    adapter.SetEnhanceMode(initialMode);
}

// Players draw on their own threads while the render thread composes frames.
inline void CheckConcurrentDraws(CQtDisplayAdapter& adapter, const std::function<void(std::function<void()>)>& onRenderThread)
{
    constexpr int kPlayers = 4;
    constexpr int kFrames = 40;
    std::vector<Yv12> pictures;
    for (int i = 0; i < kPlayers; ++i) {
        pictures.push_back(Quadrants(320 + 64 * i, 240));
    }
    for (int i = 0; i < kPlayers; ++i) {
        adapter.ResetChannelOutput(adapter.CreateChannel(20 + i), RECT{0, 0, 160, 120});
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.emplace_back([&, i] {
            D3D::CHANNEL* channel = adapter.CreateChannel(20 + i);
            for (int n = 0; n < kFrames && !stop; ++n) {
                adapter.Draw(channel, false, pictures[i].data.data(), pictures[i].width, 240, (n % 4) * 90);
                adapter.SetBrightnessContrast(channel, n % 3, 0);
            }
        });
    }
    onRenderThread([&] {
        for (int tick = 0; tick < kFrames; ++tick) {
            adapter.Clear(0xFF000000);
            adapter.BeginVideo();
            for (int i = 0; i < kPlayers; ++i) {
                const int x = 160 * (i % 2);
                const int y = 120 * (i / 2);
                adapter.DrawVideo(adapter.CreateChannel(20 + i), RECT{x, y, x + 160, y + 120});
            }
            adapter.EndVideo();
            if (adapter.BeginDraw()) {
                adapter.FillRectangle(RECT{0, 0, 10, 10}, 0xFFFFFFFF);
                adapter.EndDraw();
            }
            adapter.Present(RECT{0, 0, 320, 240});
        }
    });
    for (std::thread& t : players) {
        t.join();
    }
    for (int i = 0; i < kPlayers; ++i) {
        EXPECT_TRUE(adapter.HasVideo(adapter.CreateChannel(20 + i)));
    }
}

}  // namespace displaytest
