// The raster adapter's video path: colours, plane order, rotation, zoom, picture adjustment.

#include "VideoChecks.h"
#include "WallTestSupport.h"
#include "display/qt/adapters/RasterAdapter.h"

#include <QEvent>
#include <QTemporaryDir>

#include <thread>

using namespace displaytest;

namespace {

TEST(RasterVideo, ColourBarsShowBt601ColoursWithVBeforeU)
{
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    CheckColourBars(*wall.adapter, 2);
    EXPECT_EQ(wall.adapter->GetKind(), 0);
    EXPECT_FALSE(wall.adapter->IsAntialiasedOverlay());
}

TEST(RasterVideo, Rotations)
{
    Wall wall = MakeWall<CRasterAdapter>(400, 400);
    CheckRotations(*wall.adapter, 2);
}

TEST(RasterVideo, ZoomWithNavigator)
{
    Wall wall = MakeWall<CRasterAdapter>(800, 450);
    CheckZoomWithNavigator(*wall.adapter, 2);
}

TEST(RasterVideo, BrightnessAndContrastChangeLumaAtOnce)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240);
    CheckBrightnessContrast(*wall.adapter, 2);
}

TEST(RasterVideo, PicturesHeldByReference)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240);
    CheckSharedPicture(*wall.adapter);
}

TEST(RasterVideo, ChannelLife)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240);
    CheckChannelLife(*wall.adapter, 2);
}

TEST(RasterVideo, RepaintsBetweenTwoPicturesShowTheLastOne)
{
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    CheckPictureBetweenPictures(*wall.adapter, 2);
}

// Clear fills what the cells of the tick leave uncovered, whatever an earlier frame left there: the cells'
// pictures, images drawn over them, overlays.
TEST(RasterVideo, ClearFillsWhatNoCellCovers)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240);
    D3D::CHANNEL* channel = wall.adapter->CreateChannel(0);
    const RECT whole{0, 0, 320, 240};
    const RECT corner{0, 0, 160, 120};
    Yv12 white(320, 240);
    white.Fill(0, 0, 320, 240, kWhite);
    wall.adapter->ResetChannelOutput(channel, whole);
    ASSERT_TRUE(wall.adapter->Draw(channel, false, white.data.data(), 320, 240, 0));
    // Every frame the adapter composes into holds the whole white picture.
    for (int tick = 0; tick < 4; ++tick) {
        RenderChannel(*wall.adapter, channel, whole);
    }
    struct Case {
        const char* name;
        bool overlay;
    };
    for (const Case& c : {Case{"video only", false}, Case{"with overlays", true}}) {
        for (int tick = 0; tick < 3; ++tick) {
            wall.adapter->Clear(0xFF204060);
            wall.adapter->BeginVideo();
            ASSERT_TRUE(wall.adapter->DrawVideo(channel, corner));
            wall.adapter->EndVideo();
            if (c.overlay && wall.adapter->BeginDraw()) {
                wall.adapter->FillRectangle(RECT{300, 220, 310, 230}, 0x80FF0000);
                wall.adapter->EndDraw();
            }
            wall.adapter->Present(whole);
            const QImage frame = wall.adapter->GrabFrame();
            EXPECT_TRUE(PixelNear(frame, 80, 60, Bt601(kWhite), 2)) << c.name << ", the cell";
            for (const QPoint& p : {QPoint(200, 60), QPoint(80, 180), QPoint(319, 239), QPoint(160, 0)}) {
                EXPECT_TRUE(PixelNear(frame, p.x(), p.y(), qRgb(0x20, 0x40, 0x60), 0))
                    << c.name << ", tick " << tick << ", outside the cell";
            }
            if (c.overlay) {
                // Half-transparent red over the cleared colour, not over what the frame held before.
                EXPECT_TRUE(PixelNear(frame, 305, 225, qRgb(0x8F, 0x20, 0x30), 2)) << c.name;
            }
        }
    }
    // A half-transparent image drawn into the frame lies over the cleared colour too.
    QTemporaryDir folder;
    QImage translucent(40, 40, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 0, 255, 128));
    const QString path = folder.filePath("clear.png");
    ASSERT_TRUE(translucent.save(path));
    D3D::IMAGE* image = nullptr;
    ASSERT_TRUE(wall.adapter->CreateImage(path.toUtf8().constData(), &image));
    D3D::CELL* cell = wall.adapter->GetCell(1);
    wall.adapter->SetCellRect(cell, RECT{200, 150, 240, 190});
    wall.adapter->Clear(0xFF204060);
    wall.adapter->BeginVideo();
    wall.adapter->DrawVideo(channel, corner);
    ASSERT_TRUE(wall.adapter->DrawImage(cell, image, RECT{200, 150, 240, 190}));
    wall.adapter->EndVideo();
    wall.adapter->Present(whole);
    EXPECT_TRUE(PixelNear(wall.adapter->GrabFrame(), 220, 170, qRgb(0x10, 0x20, 0xB0), 3)) << "under the image";
    wall.adapter->DestroyImage(image);
}

TEST(RasterVideo, EnhanceModePicksTheSharperFilter)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 80);
    CheckEnhanceMode(*wall.adapter, 6);
}

TEST(RasterVideo, PlayersDrawWhileTheRenderThreadComposes)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240);
    CheckConcurrentDraws(*wall.adapter, [](std::function<void()> render) { std::thread(render).join(); });
}

TEST(RasterVideo, TheWindowShowsThePresentedFrame)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240, true);
    D3D::CHANNEL* channel = wall.adapter->CreateChannel(0);
    Yv12 picture = Quadrants(640, 480);
    wall.adapter->ResetChannelOutput(channel, RECT{0, 0, 320, 240});
    wall.adapter->Draw(channel, false, picture.data.data(), 640, 480, 0);
    const QImage frame = RenderChannel(*wall.adapter, channel, RECT{0, 0, 320, 240});
    QCoreApplication::processEvents();
    const QImage shown = wall.window->grab().toImage();
    SaveShot(shown, "raster-window");
    EXPECT_LT(Compare(shown, frame, 8).overThreshold, 0.001);
}

// A frame finished on a render thread reaches the screen: the shown view repaints on the user-interface
// thread without anything else asking it to.
TEST(RasterVideo, AFramePresentedOnARenderThreadRepaintsTheShownView)
{
    Wall wall = MakeWall<CRasterAdapter>(320, 240, true);
    QCoreApplication::processEvents();
    class CPaintCount : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                ++count;
            }
            return false;
        }
        int count = 0;
    } paints;
    const QList<QWidget*> views = wall.window->findChildren<QWidget*>();
    ASSERT_FALSE(views.isEmpty());
    for (QWidget* view : views) {
        view->installEventFilter(&paints);
    }
    D3D::CHANNEL* channel = wall.adapter->CreateChannel(0);
    Yv12 picture = Quadrants(640, 480);
    wall.adapter->ResetChannelOutput(channel, RECT{0, 0, 320, 240});
    wall.adapter->Draw(channel, false, picture.data.data(), 640, 480, 0);
    std::thread([&] { RenderChannel(*wall.adapter, channel, RECT{0, 0, 320, 240}); }).join();
    EXPECT_TRUE(walltest::WaitFor([&] { return paints.count > 0; }, 5000));
}

}  // namespace
