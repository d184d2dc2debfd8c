// The raster adapter's overlays and text, read back pixel by pixel.

#include "OverlayChecks.h"
#include "VideoChecks.h"
#include "display/qt/adapters/RasterAdapter.h"

using namespace displaytest;

namespace {

class RasterOverlay : public ::testing::Test {
protected:
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    CQtDisplayAdapter& adapter = *wall.adapter;
};

TEST_F(RasterOverlay, Arrowheads) { CheckArrowheads(adapter); }
TEST_F(RasterOverlay, MaskCoversTheCellOutsideThePolygons) { CheckMask(adapter, 2); }
TEST_F(RasterOverlay, LineWidthCodes) { CheckLineWidths(adapter); }
TEST_F(RasterOverlay, Shapes) { CheckShapes(adapter); }
TEST_F(RasterOverlay, Bitmaps) { CheckBitmaps(adapter); }
TEST_F(RasterOverlay, Icons) { CheckIcons(adapter); }
TEST_F(RasterOverlay, ImagesFillTheirCells) { CheckImages(adapter); }
TEST_F(RasterOverlay, ReducedGaugeHasNoLabels) { CheckGaugeLabels(adapter); }
TEST_F(RasterOverlay, FontTable) { CheckFontTable(adapter); }
TEST_F(RasterOverlay, Measuring) { CheckMeasuring(adapter); }
TEST_F(RasterOverlay, TextFlags) { CheckTextFlags(adapter); }
TEST_F(RasterOverlay, TextFallbacks) { CheckTextFallbacks(adapter); }
TEST_F(RasterOverlay, TextLayout) { CheckTextLayout(adapter); }

TEST_F(RasterOverlay, NothingIsDrawnOutsideTheOverlayPass)
{
    adapter.Clear(0xFF000000);
    adapter.FillRectangle(RECT{0, 0, 100, 100}, 0xFFFFFFFF);
    adapter.Present(RECT{});
    EXPECT_FALSE(Lit(adapter.GrabFrame(), 50, 50));
}

}  // namespace

namespace {

TEST(RasterGolden, Scene)
{
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    const QImage scene = RenderScene(*wall.adapter);
    SaveShot(scene, "scene-raster");
    EXPECT_TRUE(MatchesGolden(scene, "scene-raster"));
}

TEST(RasterGolden, Gauges)
{
    Wall wall = MakeWall<CRasterAdapter>(640, 360);
    const QImage gauges = RenderGauges(*wall.adapter);
    SaveShot(gauges, "gauges-raster");
    EXPECT_TRUE(MatchesGolden(gauges, "gauges-raster"));
}

}  // namespace
