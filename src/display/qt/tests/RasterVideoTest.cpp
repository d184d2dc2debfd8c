// The raster adapter's video path: colours, plane order, rotation, zoom, picture adjustment.

#include "VideoChecks.h"
#include "display/qt/adapters/RasterAdapter.h"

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

}  // namespace
