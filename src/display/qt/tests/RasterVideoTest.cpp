// The raster adapter's video path: colours, plane order, rotation, zoom, picture adjustment.

#include "DisplayTestSupport.h"
#include "display/qt/RasterAdapter.h"

using namespace displaytest;

namespace {

// Renders one tick with channel 0 in `cell` and returns the frame.
QImage RenderOne(CQtDisplayAdapter& adapter, D3D::CHANNEL* channel, const RECT& cell)
{
    adapter.Clear(0xFF000000);
    adapter.BeginVideo();
    adapter.DrawVideo(channel, cell);
    adapter.EndVideo();
    adapter.Present(cell);
    return adapter.GrabFrame();
}

TEST(RasterVideo, ColourBarsShowBt601ColoursWithVBeforeU)
{
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    D3D::CHANNEL* channel = wall.adapter->CreateChannel(0);
    const RECT cell{0, 0, 640, 360};
    wall.adapter->ResetChannelOutput(channel, cell);
    Yv12 bars = ColourBars(1280, 720);
    ASSERT_TRUE(wall.adapter->Draw(channel, false, bars.data.data(), 1280, 720, 0));
    const QImage frame = RenderOne(*wall.adapter, channel, cell);
    SaveShot(frame, "raster-bars");
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(PixelNear(frame, 640 * i / 8 + 40, 180, Bt601(Bars()[i]), 2)) << "bar " << i;
    }
}

}  // namespace
