// Which adapter a window gets where OpenGL cannot start.

#include "DisplayTestSupport.h"
#include "display/qt/adapters/DisplayAdapter.h"
#include "display/qt/adapters/OpenGLAdapter.h"

using namespace displaytest;

namespace {

TEST(AdapterChoice, WithoutOpenGLTheRasterAdapterIsCreated)
{
    QWidget window;
    window.resize(320, 240);
    EXPECT_FALSE(COpenGLAdapter::IsSupported());
    COpenGLAdapter gl;
    EXPECT_FALSE(gl.CreateD3(&window, 0xFF000000, "", -1)) << "the offscreen platform has no OpenGL";
    for (bool forceRaster : {false, true}) {
        const auto adapter = CreateDisplayAdapter(&window, 0xFF000000, "", forceRaster);
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->GetKind(), 0);
        EXPECT_TRUE(adapter->IsCreated());
        EXPECT_EQ(adapter->GetEnhanceMode(), 6);
    }
    EXPECT_EQ(CreateDisplayAdapter(nullptr, 0xFF000000, "", true), nullptr);
}

}  // namespace
