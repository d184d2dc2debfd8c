// The OpenGL adapter under Xvfb and Mesa: the video checks the raster adapter passes, and the frame
// reaching the window through the widget's own context.

#include "TestServices.h"
#include "VideoChecks.h"
#include "display/qt/adapters/DisplayAdapter.h"
#include "display/qt/adapters/OpenGLAdapter.h"
#include "display/qt/adapters/RasterAdapter.h"
#include "gl/XvfbApp.h"

#include <QScreen>
#include <QThread>

using namespace displaytest;

namespace {

// The render thread of a video wall is not the window's thread.
void OnOtherThread(std::function<void()> render)
{
    std::thread(std::move(render)).join();
}

TEST(OpenGLVideo, ColourBarsShowBt601ColoursWithVBeforeU)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(640, 360, true);
    CheckColourBars(*wall.adapter, 1);
    EXPECT_EQ(wall.adapter->GetKind(), 1);
    EXPECT_TRUE(wall.adapter->IsAntialiasedOverlay());
    EXPECT_EQ(wall.adapter->GetDeviceState(), 0);
}

TEST(OpenGLVideo, Rotations)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(400, 400);
    CheckRotations(*wall.adapter, 1);
}

TEST(OpenGLVideo, ZoomWithNavigator)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(800, 450);
    CheckZoomWithNavigator(*wall.adapter, 1);
}

TEST(OpenGLVideo, BrightnessAndContrastChangeLumaAtOnce)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 240);
    CheckBrightnessContrast(*wall.adapter, 1);
}

TEST(OpenGLVideo, PicturesHeldByReference)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 240);
    CheckSharedPicture(*wall.adapter);
}

TEST(OpenGLVideo, ChannelLife)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 240);
    CheckChannelLife(*wall.adapter, 1);
}

TEST(OpenGLVideo, RepaintsBetweenTwoPicturesShowTheLastOne)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(640, 360);
    CheckPictureBetweenPictures(*wall.adapter, 1);
}

TEST(OpenGLVideo, EnhanceModeSixSharpens)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 80);
    CheckEnhanceMode(*wall.adapter, 2);
}

TEST(OpenGLVideo, PlayersDrawWhileTheRenderThreadComposes)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 240);
    CheckConcurrentDraws(*wall.adapter, OnOtherThread);
}

// A frame rendered on another thread reaches the screen through the window's widget.
TEST(OpenGLVideo, TheWindowShowsTheFrameOfTheRenderThread)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 240, true);
    wall.window->move(0, 0);
    D3D::CHANNEL* channel = wall.adapter->CreateChannel(0);
    Yv12 picture = Quadrants(640, 480);
    wall.adapter->ResetChannelOutput(channel, RECT{0, 0, 320, 240});
    wall.adapter->Draw(channel, false, picture.data.data(), 640, 480, 0);
    QImage frame;
    OnOtherThread([&] { frame = RenderChannel(*wall.adapter, channel, RECT{0, 0, 320, 240}); });
    ASSERT_FALSE(frame.isNull());
    // Let the window map and paint.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    const QPoint origin = wall.window->mapToGlobal(QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    SaveShot(screen, "gl-screen");
    const QImage shown = screen.copy(origin.x(), origin.y(), 320, 240);
    EXPECT_LT(Compare(shown, frame, 8).overThreshold, 0.001);
    EXPECT_TRUE(PixelNear(shown, 80, 60, QuadrantColour(0), 2));
    EXPECT_TRUE(PixelNear(shown, 240, 180, QuadrantColour(3), 2));
}

TEST(OpenGLVideo, ResetAfterALostDeviceRendersAgain)
{
    ZEM_REQUIRE_XVFB();
    Wall wall = MakeWall<COpenGLAdapter>(320, 240);
    D3D::CHANNEL* channel = wall.adapter->CreateChannel(0);
    Yv12 picture = Quadrants(640, 480);
    wall.adapter->ResetChannelOutput(channel, RECT{0, 0, 320, 240});
    wall.adapter->Draw(channel, false, picture.data.data(), 640, 480, 0);
    RenderChannel(*wall.adapter, channel, RECT{0, 0, 320, 240});
    wall.adapter->Reset(kDisplayDeviceLost, wall.window.get(), 0xFF000000);
    EXPECT_EQ(wall.adapter->GetDeviceState(), 0);
    const QImage frame = RenderChannel(*wall.adapter, channel, RECT{0, 0, 320, 240});
    EXPECT_TRUE(PixelNear(frame, 80, 60, QuadrantColour(0), 1));
}

// Mesa's llvmpipe draws on the CPU: the choice falls to the raster adapter, as it does where no context
// starts at all.
TEST(OpenGLVideo, SoftwareOpenGLChoosesTheRasterAdapter)
{
    ZEM_REQUIRE_XVFB();
    QWidget window;
    window.resize(320, 240);
    EXPECT_FALSE(COpenGLAdapter::IsSupported());
    const auto adapter = CreateDisplayAdapter(&window, 0xFF000000, "", false);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetKind(), 0);
}

}  // namespace
