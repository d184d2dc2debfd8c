#include "display/qt/adapters/DisplayAdapter.h"

#include "core/Log.h"
#include "display/qt/adapters/OpenGLAdapter.h"
#include "display/qt/adapters/RasterAdapter.h"

std::shared_ptr<IDirect3D> CreateDisplayAdapter(DisplayWindow window, uint32_t background, const char* folder,
                                                bool forceRaster)
{
    std::shared_ptr<IDirect3D> adapter;
    if (!forceRaster && COpenGLAdapter::IsSupported()) {
        adapter = std::make_shared<COpenGLAdapter>();
    } else {
        adapter = std::make_shared<CRasterAdapter>();
    }
    if (adapter->CreateD3(window, background, folder, -1)) {
        return adapter;
    }
    if (adapter->GetKind() == 1) {
        WriteLog(ZEM_LOG_SITE("CreateDisplayAdapter"), "INFO - OpenGL adapter failed; the raster adapter is used.\r\n");
        adapter = std::make_shared<CRasterAdapter>();
        if (adapter->CreateD3(window, background, folder, -1)) {
            return adapter;
        }
    }
    WriteLogLevel(ZEM_LOG_SITE("CreateDisplayAdapter"), 1, "ERROR - No display adapter could be created.\r\n");
    return nullptr;
}
