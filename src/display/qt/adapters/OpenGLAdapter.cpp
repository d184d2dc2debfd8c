#include "display/qt/adapters/OpenGLAdapter.h"

#include "core/Log.h"
#include "display/qt/adapters/Yv12Picture.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QOpenGLShaderProgram>
#include <QOpenGLTextureBlitter>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QThread>
#include <QVector2D>

#include <mutex>

namespace {

// Positions are client pixels (y down); texture coordinates put the picture's first row at 0.
const char* const kVertexShader = R"(
attribute highp vec2 position;
attribute highp vec2 texCoord;
uniform highp vec2 viewSize;
varying highp vec2 vTexCoord;
void main()
{
    vTexCoord = texCoord;
    gl_Position = vec4(position.x / viewSize.x * 2.0 - 1.0, 1.0 - position.y / viewSize.y * 2.0, 0.0, 1.0);
}
)";

// Each plane is read as four bilinear taps spread over one output pixel, so that scaling down averages
// the picture instead of skipping rows. Luma is sharpened (edge enhancement) and adjusted (brightness and
// contrast on 8-bit values) before the BT.601 limited-range conversion.
const char* const kFragmentShader = R"(
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
uniform highp vec2 stepX;
uniform highp vec2 stepY;
uniform highp float gain;
uniform highp float offset;
uniform highp float adjust;
uniform highp float sharpen;
varying highp vec2 vTexCoord;
highp float area(sampler2D plane, highp vec2 at)
{
    highp vec2 a = stepX * 0.25;
    highp vec2 b = stepY * 0.25;
    return 0.25 * (texture2D(plane, at - a - b).r + texture2D(plane, at + a - b).r +
                   texture2D(plane, at - a + b).r + texture2D(plane, at + a + b).r);
}
void main()
{
    highp float y = area(texY, vTexCoord);
    if (sharpen > 0.0) {
        highp float around = area(texY, vTexCoord + stepX) + area(texY, vTexCoord - stepX) +
                             area(texY, vTexCoord + stepY) + area(texY, vTexCoord - stepY);
        y = clamp(y + sharpen * (y - 0.25 * around), 0.0, 1.0);
    }
    highp float y8 = y * 255.0;
    if (adjust > 0.5) {
        y8 = clamp(floor(y8 * gain + offset + 0.001), 0.0, 255.0);
    }
    highp float u = area(texU, vTexCoord) * 255.0 - 128.0;
    highp float v = area(texV, vTexCoord) * 255.0 - 128.0;
    highp float c = 1.164383 * (y8 - 16.0);
    highp vec3 rgb = vec3(c + 1.596027 * v, c - 0.391762 * u - 0.812968 * v, c + 2.017232 * u);
    gl_FragColor = vec4(clamp(rgb / 255.0, 0.0, 1.0), 1.0);
}
)";

// Renderers that draw on the CPU: the raster adapter is faster there.
bool IsSoftwareRenderer(const QByteArray& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader", "swrast"}) {
        if (renderer.contains(name)) {
            return true;
        }
    }
    return false;
}

bool BuildProgram(QOpenGLShaderProgram& program, bool core)
{
    QByteArray vertex;
    QByteArray fragment;
    if (core) {
        vertex = "#version 150\n#define attribute in\n#define varying out\n";
        fragment = "#version 150\n#define varying in\n#define texture2D texture\nout vec4 fragColor;\n"
                   "#define gl_FragColor fragColor\n";
    }
    vertex += kVertexShader;
    fragment += kFragmentShader;
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::BuildProgram"), 1, "ERROR - Shader compilation failed: %s\r\n",
                      program.log().toUtf8().constData());
        return false;
    }
    program.bindAttributeLocation("position", 0);
    program.bindAttributeLocation("texCoord", 1);
    if (!program.link()) {
        WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::BuildProgram"), 1, "ERROR - Shader link failed: %s\r\n",
                      program.log().toUtf8().constData());
        return false;
    }
    return true;
}

bool IsCore(const QOpenGLContext& context)
{
    return !context.isOpenGLES() && context.format().profile() == QSurfaceFormat::CoreProfile;
}

// The child widget that shows the OpenGL adapter's frames.
class CGLView : public QOpenGLWidget {
public:
    CGLView(QWidget* parent, COpenGLAdapter& adapter) : QOpenGLWidget(parent), m_adapter(adapter) {}
    ~CGLView() override
    {
        makeCurrent();
        m_blitter.destroy();
        doneCurrent();
    }

protected:
    void initializeGL() override { m_blitter.create(); }
    void paintGL() override
    {
        QOpenGLFunctions* f = context()->functions();
        const GLuint texture = m_adapter.TakeShownTexture();
        if (!texture || !m_blitter.isCreated()) {
            f->glClearColor(0, 0, 0, 1);
            f->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        f->glDisable(GL_BLEND);
        m_blitter.bind();
        m_blitter.blit(texture, QMatrix4x4(), QOpenGLTextureBlitter::OriginBottomLeft);
        m_blitter.release();
        // The render thread may draw into this frame once the window shows a newer one.
        f->glFinish();
    }

private:
    COpenGLAdapter& m_adapter;
    QOpenGLTextureBlitter m_blitter;
};

}  // namespace

COpenGLAdapter::COpenGLAdapter() : CQtDisplayAdapter(1, 2) {}

COpenGLAdapter::~COpenGLAdapter()
{
    Destroy();
}

bool COpenGLAdapter::IsSupported()
{
    static std::mutex lock;
    static int supported = -1;
    std::lock_guard guard(lock);
    if (supported >= 0) {
        return supported == 1;
    }
    supported = 0;
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share) {
        WriteLog(ZEM_LOG_SITE("COpenGLAdapter::IsSupported"), "INFO - No shared OpenGL context: OpenGL is not used.\r\n");
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(share->format());
    surface.create();
    QOpenGLContext context;
    context.setShareContext(share);
    context.setFormat(share->format());
    if (!context.create() || !context.makeCurrent(&surface)) {
        WriteLog(ZEM_LOG_SITE("COpenGLAdapter::IsSupported"), "INFO - No OpenGL context could be made current.\r\n");
        return false;
    }
    QOpenGLFunctions* f = context.functions();
    const QByteArray renderer(reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)));
    const QByteArray vendor(reinterpret_cast<const char*>(f->glGetString(GL_VENDOR)));
    const QByteArray version(reinterpret_cast<const char*>(f->glGetString(GL_VERSION)));
    WriteLog(ZEM_LOG_SITE("COpenGLAdapter::IsSupported"),
             "Display Adapter Infomation\n\t- Renderer : %s\n\t- Vendor : %s\n\t- Version : %s\n", renderer.constData(),
             vendor.constData(), version.constData());
    context.doneCurrent();
    if (IsSoftwareRenderer(renderer)) {
        WriteLog(ZEM_LOG_SITE("COpenGLAdapter::IsSupported"), "Specified Adapter is a software renderer (%s).\n",
                 renderer.constData());
        return false;
    }
    supported = 1;
    return true;
}

bool COpenGLAdapter::CreateDevice()
{
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share) {
        WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::CreateDevice"), 1,
                      "ERROR - OpenGL contexts are not shared (Qt::AA_ShareOpenGLContexts).\r\n");
        return false;
    }
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(share->format());
    surface->create();
    if (!surface->isValid()) {
        WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::CreateDevice"), 1, "ERROR - No offscreen surface for OpenGL.\r\n");
        return false;
    }
    // The shaders are built once here, so that a machine that cannot run them falls back at once.
    QOpenGLContext probe;
    probe.setShareContext(share);
    probe.setFormat(share->format());
    if (!probe.create() || !probe.makeCurrent(surface.get())) {
        WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::CreateDevice"), 1, "ERROR - Creating OpenGL context failed..\r\n");
        return false;
    }
    bool built;
    {
        QOpenGLShaderProgram program;
        built = BuildProgram(program, IsCore(probe));
    }
    probe.doneCurrent();
    if (!built) {
        return false;
    }
    m_surface = std::move(surface);
    m_lost = false;
    return true;
}

QWidget* COpenGLAdapter::CreateView(QWidget* window)
{
    return new CGLView(window, *this);
}

void COpenGLAdapter::ReleaseDevice()
{
    ReleaseGL();
    m_surface.reset();
    m_lost = false;
}

bool COpenGLAdapter::MakeCurrent()
{
    if (!IsCreated() || m_lost || !m_surface) {
        return false;
    }
    QThread* here = QThread::currentThread();
    if (m_context) {
        if (QOpenGLContext::currentContext() == m_context.get()) {
            return true;
        }
        QThread* owner = m_context->thread();
        if (owner && owner != here) {
            WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::MakeCurrent"), 1,
                          "ERROR - The render context is in use on another thread.\r\n");
            return false;
        }
        if (!owner) {
            m_context->moveToThread(here);
        }
    } else {
        auto context = std::make_unique<QOpenGLContext>();
        context->setShareContext(QOpenGLContext::globalShareContext());
        context->setFormat(m_surface->format());
        if (!context->create()) {
            WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::MakeCurrent"), 1, "ERROR - Creating OpenGL context failed..\r\n");
            m_lost = true;
            return false;
        }
        m_context = std::move(context);
    }
    if (!m_context->makeCurrent(m_surface.get())) {
        WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::MakeCurrent"), 1, "ERROR - makeCurrent failed: the device is lost.\r\n");
        m_lost = true;
        return false;
    }
    if (!m_program && !InitResources()) {
        m_lost = true;
        return false;
    }
    return true;
}

void COpenGLAdapter::DoneCurrent()
{
    if (m_context && QOpenGLContext::currentContext() == m_context.get()) {
        m_context->doneCurrent();
        m_context->moveToThread(nullptr);
    }
}

bool COpenGLAdapter::InitResources()
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!BuildProgram(*program, IsCore(*m_context))) {
        return false;
    }
    m_program = std::move(program);
    // One-channel textures: GL_R8 where the context has it (a plain copy on upload), else luminance.
    m_redTextures = m_context->format().majorVersion() >= 3 || m_context->hasExtension("GL_ARB_texture_rg");
    m_rowLength = !m_context->isOpenGLES() || m_context->format().majorVersion() >= 3 ||
                  m_context->hasExtension("GL_EXT_unpack_subimage");
    m_vao = std::make_unique<QOpenGLVertexArrayObject>();
    m_vao->create();
    m_context->functions()->glGenBuffers(1, &m_vertexBuffer);
    m_paintDevice = std::make_unique<QOpenGLPaintDevice>();
    return true;
}

void COpenGLAdapter::ReleaseGL()
{
    m_overlay.reset();
    m_painter = nullptr;
    m_mailbox.Clear();
    if (m_context) {
        QThread* owner = m_context->thread();
        QThread* here = QThread::currentThread();
        if (!owner) {
            m_context->moveToThread(here);
            owner = here;
        }
        if (owner == here && m_surface && m_context->makeCurrent(m_surface.get())) {
            QOpenGLFunctions* f = m_context->functions();
            for (auto& channel : m_channels) {
                std::lock_guard guard(channel->lock);
                Planes& planes = m_planes[channel->index];
                if (planes.textures[0]) {
                    f->glDeleteTextures(3, planes.textures);
                }
            }
            if (m_vertexBuffer) {
                f->glDeleteBuffers(1, &m_vertexBuffer);
            }
            for (auto& target : m_targets) {
                target.reset();
            }
            m_paintDevice.reset();
            m_program.reset();
            m_vao.reset();
            m_context->doneCurrent();
        } else {
            WriteLogLevel(ZEM_LOG_SITE("COpenGLAdapter::ReleaseGL"), 1,
                          "ERROR - The render context is in use on another thread; its objects are dropped.\r\n");
        }
    }
    for (auto& target : m_targets) {
        target.reset();
    }
    m_paintDevice.reset();
    m_program.reset();
    m_vao.reset();
    m_vertexBuffer = 0;
    m_context.reset();
    for (auto& channel : m_channels) {
        std::lock_guard guard(channel->lock);
        m_planes[channel->index] = Planes{};
    }
}

void COpenGLAdapter::Reset(int32_t code, DisplayWindow, uint32_t)
{
    if (code >= 0 || !IsCreated()) {
        return;
    }
    WriteLog(ZEM_LOG_SITE("COpenGLAdapter::Reset"), "DISPLAY CRITICAL ERROR!! Re-creation OpenGL start! (%08X)\r\n",
             static_cast<unsigned>(code));
    ReleaseGL();
    m_lost = false;
}

int32_t COpenGLAdapter::GetDeviceState()
{
    if (m_lost || (m_context && !m_context->isValid())) {
        return kDisplayDeviceLost;
    }
    return 0;
}

bool COpenGLAdapter::ProcessPicture(D3D::CHANNEL& channel)
{
    // The planes go to the GPU when the render thread draws them; a channel not yet placed in a cell has
    // nowhere to go.
    return channel.hasVideo && !channel.output.IsEmpty();
}

QOpenGLFramebufferObject* COpenGLAdapter::Target()
{
    const RECT client = ClientRect();
    const QSize size(std::max(client.Width(), 1), std::max(client.Height(), 1));
    auto& target = m_targets[m_mailbox.Back()];
    if (!target || target->size() != size) {
        // QPainter strokes translucent and complex shapes through the stencil buffer: without one the whole
        // bounding box of such a shape is filled.
        target = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    }
    target->bind();
    return target.get();
}

void COpenGLAdapter::Clear(uint32_t argb)
{
    if (!MakeCurrent()) {
        return;
    }
    Target();
    QOpenGLFunctions* f = m_context->functions();
    const QColor colour = QColor::fromRgba(argb);
    f->glDisable(GL_SCISSOR_TEST);
    f->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    f->glClear(GL_COLOR_BUFFER_BIT);
}

void COpenGLAdapter::BeginVideo()
{
    if (MakeCurrent()) {
        Target();
    }
}

bool COpenGLAdapter::Upload(D3D::CHANNEL& channel, Planes& planes)
{
    QOpenGLFunctions* f = m_context->functions();
    const int w = channel.width;
    const int h = channel.height;
    const GLenum format = m_redTextures ? GL_RED : GL_LUMINANCE;
    const GLint internal = m_redTextures ? GL_R8 : GL_LUMINANCE;
    if (!planes.textures[0]) {
        f->glGenTextures(3, planes.textures);
        planes.width = 0;
    }
    if (planes.width != w || planes.height != h) {
        for (int i = 0; i < 3; ++i) {
            f->glBindTexture(GL_TEXTURE_2D, planes.textures[i]);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            const int pw = i == 0 ? w : w / 2;
            const int ph = i == 0 ? h : h / 2;
            f->glTexImage2D(GL_TEXTURE_2D, 0, internal, pw, ph, 0, format, GL_UNSIGNED_BYTE, nullptr);
        }
        planes.width = w;
        planes.height = h;
        planes.uploadedFrom = 0;
    }
    if (planes.uploadedFrom != channel.generation) {
        // Rows lie `pitch` bytes apart: read with a row length where the context has one, else row by row.
        const YV12_PICTURE& picture = *channel.picture;
        const uint8_t* sources[3] = {picture.y, picture.u, picture.v};
        const int pitches[3] = {picture.pitchY, picture.pitchU, picture.pitchV};
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i) {
            const int pw = i == 0 ? w : w / 2;
            const int ph = i == 0 ? h : h / 2;
            f->glBindTexture(GL_TEXTURE_2D, planes.textures[i]);
            if (pitches[i] == pw || m_rowLength) {
                if (pitches[i] != pw) {
                    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, pitches[i]);
                }
                f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, format, GL_UNSIGNED_BYTE, sources[i]);
                if (pitches[i] != pw) {
                    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                }
            } else {
                for (int row = 0; row < ph; ++row) {
                    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, pw, 1, format, GL_UNSIGNED_BYTE,
                                       sources[i] + static_cast<size_t>(row) * pitches[i]);
                }
            }
        }
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        planes.uploadedFrom = channel.generation;
    }
    return true;
}

void COpenGLAdapter::DrawPlanes(const D3D::CHANNEL& channel, const Planes& planes, const RECT& destination,
                                const RECT& source, const RECT* clip)
{
    if (destination.IsEmpty() || source.IsEmpty() || planes.width <= 0) {
        return;
    }
    QOpenGLFunctions* f = m_context->functions();
    const QSize size = m_targets[m_mailbox.Back()]->size();
    const float x0 = static_cast<float>(source.left) / planes.width;
    const float x1 = static_cast<float>(source.right) / planes.width;
    const float y0 = static_cast<float>(source.top) / planes.height;
    const float y1 = static_cast<float>(source.bottom) / planes.height;
    // A corner of the cell (u, v in 0-1) shows this point of the source region, turned clockwise.
    auto texCoord = [&](float u, float v) {
        float lu = u;
        float lv = v;
        switch (channel.rotation) {
        case 90:
            lu = v;
            lv = 1 - u;
            break;
        case 180:
            lu = 1 - u;
            lv = 1 - v;
            break;
        case 270:
            lu = 1 - v;
            lv = u;
            break;
        default:
            break;
        }
        return QVector2D(x0 + lu * (x1 - x0), y0 + lv * (y1 - y0));
    };
    const QVector2D tl = texCoord(0, 0);
    const QVector2D tr = texCoord(1, 0);
    const QVector2D bl = texCoord(0, 1);
    const QVector2D br = texCoord(1, 1);
    const float l = destination.left;
    const float t = destination.top;
    const float r = destination.right;
    const float b = destination.bottom;
    const GLfloat vertices[] = {l, t, tl.x(), tl.y(), r, t, tr.x(), tr.y(),
                                l, b, bl.x(), bl.y(), r, b, br.x(), br.y()};

    f->glViewport(0, 0, size.width(), size.height());
    f->glDisable(GL_BLEND);
    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_STENCIL_TEST);
    f->glDisable(GL_CULL_FACE);
    if (clip) {
        f->glEnable(GL_SCISSOR_TEST);
        f->glScissor(clip->left, size.height() - clip->bottom, clip->Width(), clip->Height());
    } else {
        f->glDisable(GL_SCISSOR_TEST);
    }
    m_program->bind();
    m_program->setUniformValue("texY", 0);
    m_program->setUniformValue("texU", 1);
    m_program->setUniformValue("texV", 2);
    m_program->setUniformValue("viewSize", QVector2D(size.width(), size.height()));
    m_program->setUniformValue("stepX", (tr - tl) / destination.Width());
    m_program->setUniformValue("stepY", (bl - tl) / destination.Height());
    const bool adjust = channel.brightness != 0 || channel.contrast != 0;
    const double k = ContrastFactor(channel.contrast);
    m_program->setUniformValue("adjust", adjust ? 1.0f : 0.0f);
    m_program->setUniformValue("gain", static_cast<float>(k));
    m_program->setUniformValue("offset", static_cast<float>((12.0 * channel.brightness - 127.0) * k + 127.0));
    m_program->setUniformValue("sharpen", channel.enhanceMode == 6 ? 0.5f : 0.0f);
    for (int i = 0; i < 3; ++i) {
        f->glActiveTexture(GL_TEXTURE0 + i);
        f->glBindTexture(GL_TEXTURE_2D, planes.textures[i]);
    }
    if (m_vao->isCreated()) {
        m_vao->bind();
    }
    f->glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    f->glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                             reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Leave the state QPainter's engine expects.
    f->glDisableVertexAttribArray(0);
    f->glDisableVertexAttribArray(1);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (m_vao->isCreated()) {
        m_vao->release();
    }
    for (int i = 2; i >= 0; --i) {
        f->glActiveTexture(GL_TEXTURE0 + i);
        f->glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_program->release();
    f->glDisable(GL_SCISSOR_TEST);
}

bool COpenGLAdapter::DrawVideo(D3D::CHANNEL* channel, const RECT& cell)
{
    if (!channel || cell.IsEmpty() || !MakeCurrent()) {
        return false;
    }
    Target();
    std::lock_guard guard(channel->lock);
    if (channel->zoom || channel->output.Width() != cell.Width() || channel->output.Height() != cell.Height()) {
        channel->zoom = false;
    }
    channel->output = cell;
    if (!channel->hasVideo) {
        return false;
    }
    Planes& planes = m_planes[channel->index];
    Upload(*channel, planes);
    DrawPlanes(*channel, planes, cell, RECT{0, 0, channel->width, channel->height}, nullptr);
    return true;
}

bool COpenGLAdapter::DrawZoomedVideo(D3D::CHANNEL* channel, const RECT& source, const RECT& navigator,
                                     const RECT& cell)
{
    if (!channel || cell.IsEmpty() || !MakeCurrent()) {
        return false;
    }
    Target();
    std::lock_guard guard(channel->lock);
    channel->zoom = true;
    channel->zoomSource = source;
    channel->navigator = navigator;
    channel->output = cell;
    if (!channel->hasVideo) {
        return false;
    }
    Planes& planes = m_planes[channel->index];
    Upload(*channel, planes);
    const RECT region = ZoomSourceForRotation(source, channel->width, channel->height, RotationCode(channel->rotation));
    const RECT clipped{std::max(region.left, 0), std::max(region.top, 0), std::min(region.right, channel->width),
                       std::min(region.bottom, channel->height)};
    DrawPlanes(*channel, planes, cell, clipped, nullptr);
    DrawPlanes(*channel, planes, navigator, RECT{0, 0, channel->width, channel->height}, &cell);
    return true;
}

bool COpenGLAdapter::DrawImage(D3D::CELL* cell, D3D::IMAGE* image, const RECT&)
{
    if (!cell || !image || !MakeCurrent()) {
        return false;
    }
    const RECT r = CellRect(*cell);
    std::optional<QPainter> own;
    QPainter* painter = m_painter;
    if (!painter) {
        m_paintDevice->setSize(Target()->size());
        painter = &own.emplace(m_paintDevice.get());
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(r.left, r.top, r.Width(), r.Height()), image->picture);
    painter->restore();
    return true;
}

bool COpenGLAdapter::BeginDraw()
{
    if (!MakeCurrent()) {
        return false;
    }
    const QOpenGLFramebufferObject* target = Target();
    m_paintDevice->setSize(target->size());
    m_overlay.emplace(m_paintDevice.get());
    m_overlay->setRenderHint(QPainter::Antialiasing, true);
    m_overlay->setRenderHint(QPainter::TextAntialiasing, true);
    m_painter = &*m_overlay;
    return true;
}

int32_t COpenGLAdapter::EndDraw()
{
    m_painter = nullptr;
    m_overlay.reset();
    return 0;
}

int32_t COpenGLAdapter::Present(const RECT&)
{
    if (!IsCreated()) {
        return 0;
    }
    EndDraw();
    if (!MakeCurrent()) {
        return kDisplayDeviceLost;
    }
    Target();
    // The window's context reads this frame: it must be complete first.
    m_context->functions()->glFinish();
    QOpenGLFramebufferObject::bindDefault();
    m_mailbox.Publish();
    DoneCurrent();
    RequestRepaint();
    return 0;
}

GLuint COpenGLAdapter::TakeShownTexture()
{
    const int shown = m_mailbox.TakeShown();
    return shown >= 0 && m_targets[shown] ? m_targets[shown]->texture() : 0;
}

QImage COpenGLAdapter::GrabFrame()
{
    const bool wasCurrent = m_context && QOpenGLContext::currentContext() == m_context.get();
    const int last = m_mailbox.Last();
    if (last < 0 || !m_targets[last] || !MakeCurrent()) {
        return QImage();
    }
    const QImage frame = m_targets[last]->toImage().convertToFormat(QImage::Format_RGB32);
    if (!wasCurrent) {
        DoneCurrent();
    }
    return frame;
}
