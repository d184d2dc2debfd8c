// The OpenGL adapter's overlays and text under Xvfb, read back pixel by pixel.

#include "OverlayChecks.h"
#include "TestServices.h"
#include "display/qt/adapters/OpenGLAdapter.h"
#include "display/qt/adapters/RasterAdapter.h"
#include "gl/XvfbApp.h"

using namespace displaytest;

namespace {

class OpenGLOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEM_REQUIRE_XVFB();
        wall = MakeWall<COpenGLAdapter>(640, 360);
    }
    CQtDisplayAdapter& adapter() { return *wall.adapter; }
    Wall wall;
};

TEST_F(OpenGLOverlay, Arrowheads) { CheckArrowheads(adapter()); }
TEST_F(OpenGLOverlay, MaskCoversTheCellOutsideThePolygons) { CheckMask(adapter(), 1); }
TEST_F(OpenGLOverlay, LineWidthCodes) { CheckLineWidths(adapter()); }
TEST_F(OpenGLOverlay, Shapes) { CheckShapes(adapter()); }
TEST_F(OpenGLOverlay, Bitmaps) { CheckBitmaps(adapter()); }
TEST_F(OpenGLOverlay, Icons) { CheckIcons(adapter()); }
TEST_F(OpenGLOverlay, ImagesFillTheirCells) { CheckImages(adapter()); }
TEST_F(OpenGLOverlay, GaugeLabelsFromWidth300) { CheckGaugeLabels(adapter()); }
TEST_F(OpenGLOverlay, Measuring) { CheckMeasuring(adapter()); }
TEST_F(OpenGLOverlay, TextFlags) { CheckTextFlags(adapter()); }
TEST_F(OpenGLOverlay, TextFallbacks) { CheckTextFallbacks(adapter()); }
TEST_F(OpenGLOverlay, TextLayout) { CheckTextLayout(adapter()); }

}  // namespace

namespace {

TEST(OpenGLGolden, Scene)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(640, 360);
    const QImage scene = RenderScene(*wall.adapter);
    SaveShot(scene, "scene-gl");
    EXPECT_TRUE(MatchesGolden(scene, "scene-gl"));
}

TEST(OpenGLGolden, Gauges)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(640, 360);
    const QImage gauges = RenderGauges(*wall.adapter);
    SaveShot(gauges, "gauges-gl");
    EXPECT_TRUE(MatchesGolden(gauges, "gauges-gl"));
}

// Both adapters show the same video for the same calls (their overlays differ: fills, masks, corners, pictures and
// fonts are the accelerated adapter's alone).
TEST(OpenGLGolden, SameVideoAsTheRasterAdapter)
{
    ZEM_REQUIRE_XVFB();
    Wall gl = MakeWall<COpenGLAdapter>(640, 360);
    Wall raster = MakeWall<CRasterAdapter>(640, 360);
    const QRect video(4, 32, 312, 110);  // the bars between the captions
    const QImage a = RenderScene(*gl.adapter).copy(video);
    const QImage b = RenderScene(*raster.adapter).copy(video);
    const ImageDiff diff = Compare(a, b, 48);
    EXPECT_LT(diff.overThreshold, 0.02);
    EXPECT_LT(diff.mean, 2.0);
    std::printf("differing pixels %.3f %%, mean difference %.3f\n", diff.overThreshold * 100, diff.mean);
}

}  // namespace
