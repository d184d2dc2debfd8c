#pragma once
// Choosing the display adapter of a window.

#include "display/Direct3D.h"

#include <memory>

// The OpenGL adapter when OpenGL runs in hardware here and `forceRaster` is false, else the raster
// adapter, created on the window. When the OpenGL adapter fails to create, the raster adapter is tried
// once more. Null when neither could be created. Called on the window's thread.
std::shared_ptr<IDirect3D> CreateDisplayAdapter(DisplayWindow window, uint32_t background, const char* folder,
                                                bool forceRaster);
