// The OpenGL adapter's overlays and text under Xvfb, read back pixel by pixel.

#include "OverlayChecks.h"
#include "TestServices.h"
#include "display/qt/OpenGLAdapter.h"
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
TEST_F(OpenGLOverlay, GaugeLabelsFromWidth300) { CheckGaugeLabels(adapter()); }
TEST_F(OpenGLOverlay, Measuring) { CheckMeasuring(adapter()); }
TEST_F(OpenGLOverlay, TextFlags) { CheckTextFlags(adapter()); }
TEST_F(OpenGLOverlay, TextFallbacks) { CheckTextFallbacks(adapter()); }
TEST_F(OpenGLOverlay, TextLayout) { CheckTextLayout(adapter()); }

}  // namespace
