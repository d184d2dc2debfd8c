#pragma once
// The OpenGL display adapter (kind 1). Pictures go to the GPU as three planes; colour conversion,
// brightness and contrast, edge enhancement, rotation and zoom with its navigator are done by a fragment
// shader as each cell is drawn. Overlays are painted with QPainter on the same frame. The render thread
// composes each frame off-screen, in a context of its own that shares its textures with the window's
// QOpenGLWidget; the widget shows the newest frame on the window's thread.
//
// The application must set Qt::AA_ShareOpenGLContexts before it makes its QApplication: without it
// CreateD3 fails (and the raster adapter takes over).

#include "display/qt/adapters/FrameMailbox.h"
#include "display/qt/adapters/QtDisplayAdapter.h"

#include <QPainter>
#include <qopengl.h>

#include <optional>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

class COpenGLAdapter : public CQtDisplayAdapter {
public:
    COpenGLAdapter();
    ~COpenGLAdapter() override;

    // True when OpenGL runs in hardware here: a shared context starts and its renderer is not a software
    // rasteriser. Tested once, on the window's thread.
    static bool IsSupported();

    void Reset(int32_t code, DisplayWindow window, uint32_t background) override;
    int32_t GetDeviceState() override;
    void Clear(uint32_t argb) override;
    void BeginVideo() override;
    void EndVideo() override {}
    bool BeginDraw() override;
    int32_t EndDraw() override;
    int32_t Present(const RECT& client) override;
    bool DrawZoomedVideo(D3D::CHANNEL* channel, const RECT& source, const RECT& navigator, const RECT& cell) override;
    bool DrawImage(D3D::CELL* cell, D3D::IMAGE* image, const RECT& rect) override;
    bool DrawVideo(D3D::CHANNEL* channel, const RECT& cell) override;
    QImage GrabFrame() override;

    // Window thread: the texture of the frame to show, or 0.
    GLuint TakeShownTexture();

protected:
    bool CreateDevice() override;
    void ReleaseDevice() override;
    QWidget* CreateView(QWidget* window) override;
    bool ProcessPicture(D3D::CHANNEL& channel) override;

private:
    // A channel's planes on the GPU.
    struct Planes {
        GLuint textures[3] = {0, 0, 0};  // Y, U, V
        int width = 0;
        int height = 0;
        uint64_t uploadedFrom = 0;
    };
    // Makes the render context current on the calling thread (creating it and its resources the first
    // time). False when OpenGL failed: the device is then lost until Reset.
    bool MakeCurrent();
    // Ends a frame on the render thread: the context is released so that any thread may render next.
    void DoneCurrent();
    bool InitResources();
    // Frees every GL object; the context is current or has no thread.
    void ReleaseGL();
    QOpenGLFramebufferObject* Target();
    bool Upload(D3D::CHANNEL& channel, Planes& planes);
    // Draws `source` (unrotated picture pixels) of the channel's picture into `destination`, rotated.
    void DrawPlanes(const D3D::CHANNEL& channel, const Planes& planes, const RECT& destination, const RECT& source,
                    const RECT* clip);

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vao;
    GLuint m_vertexBuffer = 0;
    bool m_redTextures = false;
    bool m_rowLength = false;  // GL_UNPACK_ROW_LENGTH is there: pictures with gaps between rows upload at once
    std::array<std::unique_ptr<QOpenGLFramebufferObject>, 3> m_targets;
    std::unique_ptr<QOpenGLPaintDevice> m_paintDevice;
    std::optional<QPainter> m_overlay;
    std::array<Planes, D3D::kMaxChannels> m_planes;
    CFrameMailbox m_mailbox;
    std::atomic<bool> m_lost{false};
};
