#include "display/qt/adapters/QtDisplayAdapter.h"

#include "core/Log.h"
#include "display/qt/GuiCallQueue.h"
#include "display/qt/adapters/ImageFile.h"
#include "display/qt/adapters/LevelGauge.h"
#include "display/qt/adapters/Yv12Picture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Larger pictures or bitmaps are refused rather than allocated.
constexpr int kMaxPictureSide = 16384;

QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QRectF ToQRectF(const RECT& r)
{
    return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QColor Argb(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

QPen StrokePen(uint32_t argb, double width)
{
    QPen pen(Argb(argb));
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Strokes of an odd whole width are moved half a pixel so that they cover whole pixels.
class CStrokeAlign {
public:
    CStrokeAlign(QPainter& painter, double width) : m_painter(painter)
    {
        const double rounded = std::round(width);
        m_moved = std::abs(width - rounded) < 1e-6 && static_cast<long>(rounded) % 2 == 1;
        if (m_moved) {
            m_painter.translate(0.5, 0.5);
        }
    }
    ~CStrokeAlign()
    {
        if (m_moved) {
            m_painter.translate(-0.5, -0.5);
        }
    }
    CStrokeAlign(const CStrokeAlign&) = delete;
    CStrokeAlign& operator=(const CStrokeAlign&) = delete;

private:
    QPainter& m_painter;
    bool m_moved = false;
};

int TextAlignment(uint32_t flags)
{
    int align = (flags & kTextCenter) ? Qt::AlignHCenter : (flags & kTextRight) ? Qt::AlignRight : Qt::AlignLeft;
    align |= (flags & kTextVCenter) ? Qt::AlignVCenter : (flags & kTextBottom) ? Qt::AlignBottom : Qt::AlignTop;
    return align;
}

constexpr QPoint kOutlineShifts[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// Texts break their lines at "\r\n" or "\n".
QString DisplayString(const char* text)
{
    QString string = QString::fromUtf8(text ? text : "");
    string.remove(QLatin1Char('\r'));
    return string;
}

// A 24-bit bottom-up BMP file image of the picture.
std::vector<uint8_t> EncodeBmp24(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const uint32_t rowBytes = ((static_cast<uint32_t>(w) * 24 + 31) / 32) * 4;
    const uint32_t imageSize = rowBytes * static_cast<uint32_t>(h);
    const uint32_t total = 14 + 40 + imageSize;
    std::vector<uint8_t> out(total, 0);
    auto put16 = [&out](size_t at, uint16_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, total);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - y));
        uint8_t* dst = out.data() + 54 + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
        }
    }
    return out;
}

// Text drawn like the captions of a snapshot: four copies shifted by a pixel in the outline colour, then
// the text.
void DrawOutlined(QPainter& painter, const QRect& rect, int align, const QString& text, const QColor& colour,
                  const QColor& outline)
{
    painter.setPen(outline);
    for (const QPoint& shift : kOutlineShifts) {
        painter.drawText(rect.translated(shift), align, text);
    }
    painter.setPen(colour);
    painter.drawText(rect, align, text);
}

}  // namespace

CQtDisplayAdapter::CQtDisplayAdapter(int kind, int initialEnhanceMode) : m_kind(kind), m_enhanceMode(initialEnhanceMode)
{
    for (int i = 0; i < D3D::kMaxChannels; ++i) {
        m_channels[i] = std::make_unique<D3D::CHANNEL>(i);
        m_channels[i]->enhanceMode = initialEnhanceMode;
    }
}

CQtDisplayAdapter::~CQtDisplayAdapter() = default;

bool CQtDisplayAdapter::CreateD3(DisplayWindow windowHandle, uint32_t, const char* folder, int adapterIndex)
{
    if (m_created) {
        return false;
    }
    auto* window = static_cast<QWidget*>(windowHandle);
    if (!window) {
        WriteLogLevel(ZEM_LOG_SITE("CQtDisplayAdapter::CreateD3"), 1, "ERROR - No window to show frames in.\r\n");
        return false;
    }
    {
        std::lock_guard guard(m_stateLock);
        m_folder = folder ? folder : "";
        m_adapterIndex = adapterIndex;
        m_client = RECT{0, 0, window->width(), window->height()};
        m_window = window;
    }
    const QScreen* screen = window->screen();
    m_fonts.SetDpiScale(screen ? screen->logicalDotsPerInchY() / 96.0 : 1.0);
    if (!CreateDevice()) {
        return false;
    }
    // Frames finished on a render thread are repainted through this thread's call queue.
    CGuiCallQueue::OfApplication();
    QWidget* view = CreateView(window);
    if (!view) {
        ReleaseDevice();
        return false;
    }
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setGeometry(window->rect());
    view->show();
    {
        std::lock_guard guard(m_stateLock);
        m_view = view;
    }
    m_created = true;
    return true;
}

void CQtDisplayAdapter::Destroy()
{
    if (!m_created) {
        return;
    }
    ReleaseDevice();
    QWidget* view = nullptr;
    {
        std::lock_guard guard(m_stateLock);
        view = m_view.data();
        m_view = nullptr;
        m_window = nullptr;
    }
    delete view;
    for (auto& channel : m_channels) {
        DestroyChannel(channel.get());
    }
    m_created = false;
}

void CQtDisplayAdapter::Resize(DisplayWindow, const RECT& client, uint32_t)
{
    if (client.IsEmpty()) {
        return;
    }
    QWidget* view = nullptr;
    {
        std::lock_guard guard(m_stateLock);
        m_client = client;
        view = m_view.data();
    }
    if (view) {
        view->setGeometry(ToQRect(client));
    }
}

RECT CQtDisplayAdapter::ClientRect() const
{
    std::lock_guard guard(m_stateLock);
    return m_client;
}

QWidget* CQtDisplayAdapter::View() const
{
    std::lock_guard guard(m_stateLock);
    return m_view.data();
}

void CQtDisplayAdapter::RequestRepaint()
{
    QPointer<QWidget> view;
    {
        std::lock_guard guard(m_stateLock);
        view = m_view;
    }
    if (view) {
        CGuiCallQueue::ApplicationCaller().Post([view] {
            if (view) {
                view->update();
            }
        });
    }
}

// Fonts ------------------------------------------------------------------------------------------------

void CQtDisplayAdapter::CreateFonts(const char* face, int size)
{
    m_fonts.CreateFonts(face, size, m_kind != 1);
}

void CQtDisplayAdapter::ReleaseFonts()
{
    m_fonts.ReleaseFonts();
}

bool CQtDisplayAdapter::SetChannelFont(int channel, const char* face, int size, uint32_t textRgb, uint32_t backRgb,
                                       int weightType)
{
    return m_fonts.SetChannelFont(channel, face, size, textRgb, backRgb, weightType, m_kind == 1);
}

void CQtDisplayAdapter::ReleaseChannelFonts()
{
    m_fonts.ReleaseChannelFonts();
}

void CQtDisplayAdapter::SetFont(int key, const char* face, int size, uint32_t textRgb, uint32_t backRgb,
                                int weightType)
{
    m_fonts.SetFont(key, face, size, textRgb, backRgb, weightType, m_kind == 1);
}

void CQtDisplayAdapter::SetOsdFont(const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType)
{
    SetFont(1, face, size, textRgb, backRgb, weightType);
}

void CQtDisplayAdapter::SetMemoFont(const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType)
{
    SetFont(7, face, size, textRgb, backRgb, weightType);
}

void CQtDisplayAdapter::SetCaptionFont(const char* face, int size, int weightType)
{
    m_fonts.SetCaptionFont(face, size, weightType);
}

void CQtDisplayAdapter::CreateTextFont(int key, const char* face, int size, int weightType, bool italic)
{
    m_fonts.SetFontFace(key, face, size, weightType, italic);
}

int CQtDisplayAdapter::GetFontSize(int key)
{
    return m_fonts.GetFontSize(key);
}

// Pictures ---------------------------------------------------------------------------------------------

namespace {

// A packed picture copied from a caller that keeps its buffer.
class CPackedCopy final : public YV12_PICTURE {
public:
    CPackedCopy(const uint8_t* source, int sourceWidth, int sourceHeight)
    {
        YV12_PICTURE from(source, sourceWidth, sourceHeight);
        // An odd last row or column has no chroma of its own: it is left out.
        width = from.width = sourceWidth & ~1;
        height = from.height = sourceHeight & ~1;
        m_bytes.resize(static_cast<size_t>(width) * height * 3 / 2);
        from.CopyPacked(m_bytes.data());
        static_cast<YV12_PICTURE&>(*this) = YV12_PICTURE(m_bytes.data(), width, height);
    }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace

bool CQtDisplayAdapter::Draw(D3D::CHANNEL* channel, bool isGpu, const void* picture, int width, int height,
                             int rotation)
{
    if (!channel || !picture || isGpu) {
        return false;
    }
    if (width < 2 || height < 2 || width > kMaxPictureSide || height > kMaxPictureSide) {
        WriteLogLevel(ZEM_LOG_SITE("CQtDisplayAdapter::Draw"), 1, "CH-%d: picture of %dx%d refused..\r\n",
                      channel->index + 1, width, height);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(picture);
    std::lock_guard guard(channel->lock);
    // The caller keeps its buffer. A channel in a cell is made from it in place where the adapter can: a copy
    // of every picture costs more memory traffic than the conversion itself. Otherwise the channel keeps a
    // copy, for its cell to come or for an adapter that reads pictures later.
    if (!channel->output.IsEmpty()) {
        YV12_PICTURE planes(bytes, width, height);
        // An odd last row or column has no chroma of its own: it is left out.
        planes.width = width & ~1;
        planes.height = height & ~1;
        TakePicture(*channel, nullptr, planes.width, planes.height, rotation);
        if (ProcessInPlace(*channel, planes)) {
            return true;
        }
    }
    auto copy = std::make_shared<CPackedCopy>(bytes, width, height);
    TakePicture(*channel, copy, copy->width, copy->height, rotation);
    return channel->output.IsEmpty() || ProcessPicture(*channel);
}

bool CQtDisplayAdapter::DrawShared(D3D::CHANNEL* channel, const SharedPicture& picture, int rotation)
{
    if (!channel || !picture || !picture->y || !picture->v || !picture->u) {
        return false;
    }
    const int width = picture->width;
    const int height = picture->height;
    if (width < 2 || height < 2 || width > kMaxPictureSide || height > kMaxPictureSide ||
        picture->pitchY < width || picture->pitchV < width / 2 || picture->pitchU < width / 2) {
        WriteLogLevel(ZEM_LOG_SITE("CQtDisplayAdapter::Draw"), 1, "CH-%d: picture of %dx%d refused..\r\n",
                      channel->index + 1, width, height);
        return false;
    }
    std::lock_guard guard(channel->lock);
    // An odd last row or column has no chroma of its own: it is left out.
    TakePicture(*channel, picture, width & ~1, height & ~1, rotation);
    // A channel not placed in a cell keeps the picture until it is.
    return channel->output.IsEmpty() || ProcessPicture(*channel);
}

void CQtDisplayAdapter::TakePicture(D3D::CHANNEL& channel, SharedPicture picture, int width, int height, int rotation)
{
    channel.picture = std::move(picture);
    channel.still = QImage();
    channel.width = width;
    channel.height = height;
    channel.rotation = RotationCode(rotation) * 90;
    channel.enhanceMode = m_enhanceMode;
    channel.hasVideo = true;
    ++channel.generation;
}

bool CQtDisplayAdapter::BltVideo(D3D::CHANNEL* channel)
{
    if (!channel) {
        return false;
    }
    std::lock_guard guard(channel->lock);
    if (!channel->hasVideo) {
        return false;
    }
    ++channel->generation;
    return ProcessPicture(*channel);
}

bool CQtDisplayAdapter::SwitchVideoIn(D3D::CHANNEL* a, D3D::CHANNEL* b)
{
    if (!a || !b) {
        return false;
    }
    if (a == b) {
        return true;
    }
    std::scoped_lock guard(a->lock, b->lock);
    std::swap(a->picture, b->picture);
    std::swap(a->still, b->still);
    std::swap(a->width, b->width);
    std::swap(a->height, b->height);
    std::swap(a->brightness, b->brightness);
    std::swap(a->contrast, b->contrast);
    std::swap(a->rotation, b->rotation);
    std::swap(a->enhanceMode, b->enhanceMode);
    std::swap(a->hasVideo, b->hasVideo);
    for (D3D::CHANNEL* c : {b, a}) {
        c->adjustedFrom = ~0ULL;
        c->enhanceMode = m_enhanceMode;
        ++c->generation;
        if (c->hasVideo) {
            ProcessPicture(*c);
        }
    }
    return true;
}

YV12_PICTURE CQtDisplayAdapter::ShownPlanes(D3D::CHANNEL& channel)
{
    return ShownPlanes(channel, *channel.picture);
}

YV12_PICTURE CQtDisplayAdapter::ShownPlanes(D3D::CHANNEL& channel, const YV12_PICTURE& picture)
{
    YV12_PICTURE planes = picture;
    planes.width = channel.width;
    planes.height = channel.height;
    if (channel.brightness == 0 && channel.contrast == 0) {
        return planes;
    }
    const size_t lumaSize = static_cast<size_t>(channel.width) * channel.height;
    if (channel.adjustedFrom != channel.generation || channel.adjustedLuma.size() != lumaSize) {
        channel.adjustedLuma.resize(lumaSize);
        for (int row = 0; row < channel.height; ++row) {
            AdjustLuma(picture.y + static_cast<size_t>(row) * picture.pitchY,
                       channel.adjustedLuma.data() + static_cast<size_t>(row) * channel.width,
                       static_cast<size_t>(channel.width), channel.brightness, channel.contrast);
        }
        channel.adjustedFrom = channel.generation;
    }
    planes.y = channel.adjustedLuma.data();
    planes.pitchY = channel.width;
    return planes;
}

D3D::CHANNEL* CQtDisplayAdapter::CreateChannel(int channel)
{
    if (channel < 0 || channel >= D3D::kMaxChannels) {
        return nullptr;
    }
    return m_channels[channel].get();
}

void CQtDisplayAdapter::DestroyChannel(D3D::CHANNEL* channel)
{
    if (!channel) {
        return;
    }
    std::lock_guard guard(channel->lock);
    channel->hasVideo = false;
    channel->picture.reset();
    channel->still = QImage();
    std::vector<uint8_t>().swap(channel->adjustedLuma);
    channel->adjustedFrom = ~0ULL;
    ++channel->generation;
}

void CQtDisplayAdapter::SetBrightnessContrast(D3D::CHANNEL* channel, int brightness, int contrast)
{
    if (!channel) {
        return;
    }
    std::lock_guard guard(channel->lock);
    if (channel->brightness == brightness && channel->contrast == contrast) {
        return;
    }
    channel->brightness = brightness;
    channel->contrast = contrast;
    ++channel->generation;
    if (channel->hasVideo) {
        ProcessPicture(*channel);
    }
}

bool CQtDisplayAdapter::HasVideo(D3D::CHANNEL* channel)
{
    if (!channel) {
        return false;
    }
    std::lock_guard guard(channel->lock);
    return channel->hasVideo;
}

void CQtDisplayAdapter::ReleaseObject(void** object)
{
    // The adapters hand out no device objects: there is nothing to release but the caller's pointer.
    if (object) {
        *object = nullptr;
    }
}

int CQtDisplayAdapter::GetRotation(D3D::CHANNEL* channel)
{
    if (!channel) {
        return 0;
    }
    std::lock_guard guard(channel->lock);
    return channel->rotation;
}

SIZE CQtDisplayAdapter::GetVideoSize(D3D::CHANNEL* channel)
{
    if (!channel) {
        return SIZE{};
    }
    std::lock_guard guard(channel->lock);
    return SIZE{channel->width, channel->height};
}

void CQtDisplayAdapter::ResetChannelOutput(D3D::CHANNEL* channel, const RECT& rect)
{
    if (!channel) {
        return;
    }
    std::lock_guard guard(channel->lock);
    channel->maskDirty = true;
    if (rect.IsEmpty()) {
        return;
    }
    channel->output = rect;
    ++channel->generation;
    if (channel->hasVideo) {
        ProcessPicture(*channel);
    }
}

// Cells, images and icons ------------------------------------------------------------------------------

D3D::CELL* CQtDisplayAdapter::GetCell(int index)
{
    if (index < 0 || index >= D3D::kMaxCells) {
        return nullptr;
    }
    return &m_cells[index];
}

void CQtDisplayAdapter::SetCellRect(D3D::CELL* cell, const RECT& rect)
{
    if (!cell) {
        return;
    }
    std::lock_guard guard(m_stateLock);
    cell->rect = rect;
    cell->placed = true;
}

RECT CQtDisplayAdapter::CellRect(const D3D::CELL& cell) const
{
    std::lock_guard guard(m_stateLock);
    if (cell.placed) {
        return cell.rect;
    }
    const int cx = m_client.Width() / 2;
    const int cy = m_client.Height() / 2;
    return RECT{cx - 160, cy - 120, cx + 160, cy + 120};
}

bool CQtDisplayAdapter::CreateImage(const char* path, D3D::IMAGE** image)
{
    if (!image || !path || !*path || !m_created) {
        return false;
    }
    auto record = std::make_unique<D3D::IMAGE>();
    std::string error;
    if (!LoadImageFile(path, 0, &record->picture, &error)) {
        WriteLog(ZEM_LOG_SITE("CQtDisplayAdapter::CreateImage"), "LoadImage[%s] failed..\r\n", path);
        return false;
    }
    std::lock_guard guard(m_stateLock);
    *image = record.get();
    m_images.push_back(std::move(record));
    return true;
}

void CQtDisplayAdapter::DestroyImage(D3D::IMAGE* image)
{
    std::lock_guard guard(m_stateLock);
    std::erase_if(m_images, [image](const auto& held) { return held.get() == image; });
}

D3D::ICON* CQtDisplayAdapter::CreateIcon(const char* path)
{
    if (!path) {
        return nullptr;
    }
    auto icon = std::make_unique<D3D::ICON>();
    std::string error;
    if (!LoadImageFile(path, 0, &icon->picture, &error)) {
        WriteLogLevel(ZEM_LOG_SITE("CQtDisplayAdapter::CreateIcon"), 1, "ERROR - CreateD2DBitmap(%s) fialed..\r\n",
                      path);
        return nullptr;
    }
    std::lock_guard guard(m_stateLock);
    D3D::ICON* handle = icon.get();
    m_icons.push_back(std::move(icon));
    return handle;
}

void CQtDisplayAdapter::DestroyIcon(D3D::ICON* icon)
{
    std::lock_guard guard(m_stateLock);
    std::erase_if(m_icons, [icon](const auto& held) { return held.get() == icon; });
}

SIZE CQtDisplayAdapter::GetIconSize(D3D::ICON* icon)
{
    if (!icon) {
        return SIZE{};
    }
    return SIZE{icon->picture.width(), icon->picture.height()};
}

// Snapshot ---------------------------------------------------------------------------------------------

bool CQtDisplayAdapter::Snapshot(D3D::CHANNEL* channel, int width, int height, int captionHeight, const char* text1,
                                 const char* text2, std::vector<uint8_t>* bmp)
{
    if (!channel || !bmp || !m_created) {
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        WriteLog(ZEM_LOG_SITE("CQtDisplayAdapter::Snapshot"), "CH-%d: snapshot of %dx%d refused..\r\n",
                 channel->index + 1, width, height);
        return false;
    }
    QImage image;
    {
        std::lock_guard guard(channel->lock);
        if (!channel->hasVideo) {
            WriteLog(ZEM_LOG_SITE("CQtDisplayAdapter::Snapshot"), "GetSnapShotTexture for CH-%d failed..\r\n",
                     channel->index + 1);
            return false;
        }
        // The picture as it is shown: turned by the channel's rotation, at its turned size (into the unturned size a
        // quarter-turned picture would be stretched).
        const bool quarter = channel->rotation == 90 || channel->rotation == 270;
        const QSize size(quarter ? height : width, quarter ? width : height);
        if (!channel->picture) {
            // A picture read in place left only what the channel showed of it.
            image = channel->still.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        } else {
            image = QImage(size, QImage::Format_RGB32);
            const YV12_PICTURE planes = ShownPlanes(*channel);
            CYv12Scaler scaler;
            if (!scaler.Scale(planes, RECT{0, 0, channel->width, channel->height}, image,
                              RECT{0, 0, image.width(), image.height()}, channel->rotation, false)) {
                return false;
            }
        }
        if (image.isNull()) {
            return false;
        }
    }
    const QString first = DisplayString(text1);
    const QString second = DisplayString(text2);
    if (!first.isEmpty() || !second.isEmpty()) {
        int pixels = captionHeight;
        if (captionHeight < 0) {
            pixels = m_fonts.GetFontSize(1);
        } else if (image.height() < 1000) {
            pixels = captionHeight / 2;
        }
        if (pixels > 0) {
            // A caption height is the height of a line, as GDI takes it.
            QFont font = CFontTable::MakeFont("Tahoma", pixels, 400);
            const double line = QFontMetricsF(font, &image).height();
            if (line > 0) {
                font = CFontTable::MakeFont("Tahoma", pixels * pixels / line, 400);
            }
            QColor text;
            QColor back;
            m_fonts.Colours(1, &text, &back);
            QPainter painter(&image);
            painter.setFont(font);
            const int w = image.width();
            const int h = image.height();
            if (!first.isEmpty()) {
                DrawOutlined(painter, QRect(7, 7, w - 7, h - 7), Qt::AlignLeft | Qt::AlignTop, first, text, back);
            }
            if (!second.isEmpty()) {
                DrawOutlined(painter, QRect(7, h - 60, w - 7, 60), Qt::AlignLeft | Qt::AlignBottom, second, text,
                             back);
            }
        }
    }
    *bmp = EncodeBmp24(image);
    return true;
}

// Text -------------------------------------------------------------------------------------------------

void CQtDisplayAdapter::TextOut(const TextStyle& style, RECT* rect, const char* text, uint32_t flags, bool outline,
                                bool wrap)
{
    if (!rect || !text || !style.font) {
        return;
    }
    const QString string = DisplayString(text);
    if (flags & kTextCalcRect) {
        const QSizeF size = string.isEmpty() ? QSizeF() : m_fonts.Measure(*style.font, string);
        *rect = RECT{static_cast<int32_t>(std::ceil(size.width())), 0, 0, static_cast<int32_t>(std::ceil(size.height()))};
        return;
    }
    if (!m_painter || string.isEmpty()) {
        return;
    }
    int align = TextAlignment(flags);
    if (wrap && !(flags & kTextSingleLine)) {
        align |= Qt::TextWordWrap;
    }
    QPainter& painter = *m_painter;
    painter.save();
    painter.setFont(*style.font);
    const QRect box = ToQRect(*rect);
    if (outline) {
        painter.setPen(style.back);
        for (const QPoint& shift : kOutlineShifts) {
            const QRect moved = box.translated(shift);
            painter.setClipRect(moved);
            painter.drawText(moved, align, string);
        }
    }
    painter.setPen(style.text);
    painter.setClipRect(box);
    painter.drawText(box, align, string);
    painter.restore();
}

void CQtDisplayAdapter::DrawChannelText(int channel, RECT* rect, const char* text, uint32_t flags, bool outline,
                                        bool)
{
    // A draw holds its own reference to the channel's font: keeping the font lock is never needed.
    TextStyle style;
    if (m_fonts.ResolveChannel(channel, &style)) {
        TextOut(style, rect, text, flags, outline);
    }
}

void CQtDisplayAdapter::DrawText(int key, RECT* rect, const char* text, uint32_t flags, bool outline, bool)
{
    TextStyle style;
    if (m_fonts.Resolve(key, &style)) {
        TextOut(style, rect, text, flags, outline);
    }
}

void CQtDisplayAdapter::DrawText2(int key, RECT* rect, const char* text, uint32_t flags, uint32_t textArgb,
                                  uint32_t outlineArgb, bool outline, bool)
{
    TextStyle style{m_fonts.ResolveFont(key), Argb(textArgb), Argb(outlineArgb)};
    TextOut(style, rect, text, flags, outline);
}

void CQtDisplayAdapter::DrawTextLayout(D3D::CHANNEL* channel, int key, RECT* rect, const char* text, uint32_t flags,
                                       bool outline, int)
{
    if (!channel || !rect || !text) {
        return;
    }
    TextStyle style;
    if (!m_fonts.Resolve(key, &style)) {
        return;
    }
    if (flags & kTextCalcRect) {
        TextOut(style, rect, text, flags, outline);
        return;
    }
    if (!m_painter || !*text) {
        return;
    }
    // The layout of a channel's caption is made once and drawn every frame until the text, the rectangle
    // or the font changes.
    D3D::TextLayoutSlot& slot = channel->layouts[flags & 0xF];
    const uint64_t generation = m_fonts.Generation();
    if (!slot.valid || slot.text != text || slot.rect != *rect || slot.fontKey != key ||
        slot.fontGeneration != generation) {
        slot.text = text;
        slot.rect = *rect;
        slot.fontKey = key;
        slot.fontGeneration = generation;
        // A static text breaks lines only at line separators.
        slot.layout = QStaticText(DisplayString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
        slot.layout.setTextFormat(Qt::PlainText);
        QTextOption option(static_cast<Qt::Alignment>(TextAlignment(flags) & Qt::AlignHorizontal_Mask));
        option.setWrapMode(QTextOption::NoWrap);
        slot.layout.setTextOption(option);
        slot.layout.setTextWidth(rect->right - rect->left);
        slot.layout.prepare(QTransform(), *style.font);
        slot.valid = true;
    }
    const QRect box = ToQRect(*rect);
    const double textHeight = slot.layout.size().height();
    double top = box.top();
    if (flags & kTextVCenter) {
        top += (box.height() - textHeight) / 2;
    } else if (flags & kTextBottom) {
        top += box.height() - textHeight;
    }
    QPainter& painter = *m_painter;
    painter.save();
    painter.setFont(*style.font);
    painter.setClipRect(box);
    if (outline) {
        painter.setPen(style.back);
        for (const QPoint& shift : kOutlineShifts) {
            painter.drawStaticText(QPointF(box.left() + shift.x(), top + shift.y()), slot.layout);
        }
    }
    painter.setPen(style.text);
    painter.drawStaticText(QPointF(box.left(), top), slot.layout);
    painter.restore();
}

// Shapes -----------------------------------------------------------------------------------------------

double CQtDisplayAdapter::LineWidth(int widthCode) const
{
    return m_kind == 1 ? widthCode + 1 : widthCode;
}

double CQtDisplayAdapter::FrameWidth(int widthCode) const
{
    return m_kind == 1 ? (widthCode + 1) * 0.86 : widthCode;
}

void CQtDisplayAdapter::DrawLine(POINT from, POINT to, uint32_t argb, int widthCode)
{
    if (!Ready()) {
        return;
    }
    const double width = LineWidth(widthCode);
    CStrokeAlign align(*m_painter, width);
    m_painter->setPen(StrokePen(argb, width));
    m_painter->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void CQtDisplayAdapter::DrawBezier(POINT start, POINT control, POINT end, uint32_t argb, int widthCode)
{
    if (!Ready()) {
        return;
    }
    const double width = LineWidth(widthCode);
    QPainterPath path(QPointF(start.x, start.y));
    path.cubicTo(QPointF(start.x, start.y), QPointF(control.x, control.y), QPointF(end.x, end.y));
    CStrokeAlign align(*m_painter, width);
    m_painter->strokePath(path, StrokePen(argb, width));
}

void CQtDisplayAdapter::DrawPolyline(int count, const POINT* points, uint32_t argb, int widthCode)
{
    if (!Ready() || !points || count < 2 || count > 100) {
        return;
    }
    QPolygonF line;
    for (int i = 0; i < count; ++i) {
        line << QPointF(points[i].x, points[i].y);
    }
    const double width = LineWidth(widthCode);
    CStrokeAlign align(*m_painter, width);
    m_painter->setPen(StrokePen(argb, width));
    m_painter->drawPolyline(line);
}

bool CQtDisplayAdapter::SetPolygon(D3D::PolygonSlot& slot, int count, const POINT* points, bool* changed)
{
    if (!points || count < 3) {
        return false;
    }
    if (slot.valid && slot.points.size() == static_cast<size_t>(count) &&
        std::equal(slot.points.begin(), slot.points.end(), points)) {
        return true;
    }
    slot.points.assign(points, points + count);
    QPolygonF polygon;
    for (const POINT& p : slot.points) {
        polygon << QPointF(p.x, p.y);
    }
    slot.path = QPainterPath();
    slot.path.setFillRule(Qt::WindingFill);
    slot.path.addPolygon(polygon);
    slot.path.closeSubpath();
    slot.valid = true;
    if (changed) {
        *changed = true;
    }
    return true;
}

void CQtDisplayAdapter::DrawPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points,
                                    uint32_t outlineArgb, uint32_t fillArgb, int outlineWidth)
{
    if (!Ready() || !channel || slot < 0 || slot >= D3D::kPolygonSlots) {
        return;
    }
    if (m_kind != 1) {
        // The raster adapter draws the outline alone, as an open strip.
        DrawPolyline(count, points, outlineArgb, outlineWidth);
        return;
    }
    D3D::PolygonSlot& polygon = channel->polygons[slot];
    if (!SetPolygon(polygon, count, points, nullptr)) {
        return;
    }
    // The fill covers the inner half of the outline.
    if (outlineWidth > 0) {
        CStrokeAlign align(*m_painter, outlineWidth);
        m_painter->strokePath(polygon.path, StrokePen(outlineArgb, outlineWidth));
    }
    m_painter->fillPath(polygon.path, Argb(fillArgb));
}

void CQtDisplayAdapter::DrawRectangle(const RECT& rect, uint32_t argb, int widthCode)
{
    if (!Ready()) {
        return;
    }
    const double width = FrameWidth(widthCode);
    CStrokeAlign align(*m_painter, width);
    m_painter->setPen(StrokePen(argb, width));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(ToQRectF(rect));
}

void CQtDisplayAdapter::DrawHairlineRectangle(const RECT& rect, uint32_t argb)
{
    if (!Ready()) {
        return;
    }
    CStrokeAlign align(*m_painter, 1);
    m_painter->setPen(StrokePen(argb, 1));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(ToQRectF(rect));
}

void CQtDisplayAdapter::FillRectangle(const RECT& rect, uint32_t argb)
{
    // In overlay order on the raster adapter too: put behind what is already drawn, the cell bar's button faces
    // (drawn last) would let the cell's captions and boxes run through their text.
    if (Ready()) {
        m_painter->fillRect(ToQRectF(rect), Argb(argb));
    }
}

void CQtDisplayAdapter::DrawRoundedRectangle(const RECT& rect, int radius, uint32_t argb, int widthCode)
{
    if (m_kind != 1) {
        DrawRectangle(rect, argb, widthCode);  // the raster adapter's corners stay square
        return;
    }
    if (!Ready()) {
        return;
    }
    const double width = FrameWidth(widthCode);
    CStrokeAlign align(*m_painter, width);
    m_painter->setPen(StrokePen(argb, width));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRoundedRect(ToQRectF(rect), radius, radius);
}

void CQtDisplayAdapter::FillRoundedRectangle(const RECT& rect, int radius, uint32_t argb)
{
    if (m_kind != 1) {
        FillRectangle(rect, argb);
        return;
    }
    if (!Ready()) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(ToQRectF(rect), radius, radius);
    m_painter->fillPath(path, Argb(argb));
}

void CQtDisplayAdapter::DrawArrowhead(int x, int y, int size, bool forward, bool horizontal, uint32_t argb)
{
    if (!Ready() || size < 0) {
        return;
    }
    // Strokes one pixel wide on every other column (row), the shortest next to the tip, four longer each.
    const QColor colour = Argb(argb);
    for (int j = 0; j < size / 4 + 1; ++j) {
        const int along = forward ? -1 - 2 * j : 1 + 2 * j;
        const int half = ((size % 4) + 4 * j) / 2;
        const QRect stroke = horizontal ? QRect(x + along, y - half, 1, 2 * half + 1)
                                        : QRect(x - half, y + along, 2 * half + 1, 1);
        m_painter->fillRect(stroke, colour);
    }
}

void CQtDisplayAdapter::DrawHorizontalArrowhead(int x, int y, int size, bool pointsRight, uint32_t argb)
{
    DrawArrowhead(x, y, size, pointsRight, true, argb);
}

void CQtDisplayAdapter::DrawVerticalArrowhead(int x, int y, int size, bool pointsDown, uint32_t argb)
{
    DrawArrowhead(x, y, size, pointsDown, false, argb);
}

void CQtDisplayAdapter::DrawEllipse(uint64_t centre, int radius, uint32_t argb, bool outline, bool fill)
{
    if (!Ready()) {
        return;
    }
    const POINT c = UnpackPoint(centre);
    // The raster adapter takes the radius as given. Both follow the outline and fill flags: always filled, a white
    // outline around a line's white number would hide it.
    const double r = m_kind == 1 ? radius * 0.86 : radius;
    const QPointF middle(c.x, c.y);
    if (fill) {
        QPainterPath disc;
        disc.addEllipse(middle, r, r);
        m_painter->fillPath(disc, Argb(argb));
    }
    if (outline) {
        m_painter->setPen(StrokePen(argb, 1));
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawEllipse(middle, r, r);
    }
}

void CQtDisplayAdapter::SetMaskPolygon(D3D::CHANNEL* channel, int slot, int count, const POINT* points)
{
    // The raster adapter draws no masks.
    if (m_kind != 1 || !channel || slot < 0 || slot >= D3D::kPolygonSlots) {
        return;
    }
    bool changed = false;
    SetPolygon(channel->polygons[slot], count, points, &changed);
    channel->maskQueue.push_back(slot);
    if (changed) {
        channel->maskDirty = true;
    }
}

void CQtDisplayAdapter::ApplyMaskPolygon(D3D::CHANNEL* channel, const RECT& cell, uint32_t outlineArgb,
                                         uint32_t maskArgb, int outlineWidth)
{
    if (m_kind != 1 || !channel || channel->maskQueue.empty()) {
        return;
    }
    std::vector<int> taken(channel->maskQueue.begin(),
                           channel->maskQueue.begin() +
                               std::min<size_t>(channel->maskQueue.size(), D3D::kPolygonSlots));
    channel->maskQueue.clear();
    std::erase_if(taken, [channel](int slot) { return !channel->polygons[slot].valid; });
    if (!Ready()) {
        return;
    }
    // The mask is made again only when a polygon, the set of polygons or the cell changed.
    if (channel->maskDirty || channel->maskRect != cell || channel->maskSlots != taken) {
        QPainterPath group;
        group.setFillRule(Qt::WindingFill);
        for (int slot : taken) {
            group.addPath(channel->polygons[slot].path);
        }
        QPainterPath background;
        background.addRect(ToQRectF(cell));
        channel->maskPath = background.subtracted(group);
        channel->maskRect = cell;
        channel->maskSlots = taken;
        channel->maskDirty = false;
    }
    m_painter->fillPath(channel->maskPath, Argb(maskArgb));
    if (outlineWidth > 0) {
        CStrokeAlign align(*m_painter, outlineWidth);
        const QPen pen = StrokePen(outlineArgb, outlineWidth);
        for (int slot : taken) {
            m_painter->strokePath(channel->polygons[slot].path, pen);
        }
    }
}

// Bitmaps and icons ------------------------------------------------------------------------------------

void CQtDisplayAdapter::DrawBGRA(const RECT& source, const RECT& destination, int width, int height,
                                 const uint8_t* pixels, float opacity)
{
    // The raster adapter draws no BGRA pictures (nor, through this, bitmaps).
    if (m_kind != 1 || !Ready() || !pixels || width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return;
    }
    const QImage image(pixels, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    const QRectF from = ToQRectF(source).intersected(QRectF(0, 0, width, height));
    if (from.isEmpty()) {
        return;
    }
    m_painter->save();
    m_painter->setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter->drawImage(ToQRectF(destination), image, from);
    m_painter->restore();
}

void CQtDisplayAdapter::DrawBGRAImage(const RECT& destination, int width, int height, const uint8_t* pixels,
                                      float opacity)
{
    DrawBGRA(RECT{0, 0, width, height}, destination, width, height, pixels, opacity);
}

void CQtDisplayAdapter::DrawBitmap(const BGRA_BITMAP& bitmap, const RECT& source, const RECT& destination)
{
    if (m_kind != 1 || !bitmap.pixels || bitmap.width < 1 || bitmap.height < 1 || bitmap.width > kMaxPictureSide ||
        bitmap.height > kMaxPictureSide) {
        return;
    }
    const size_t expected = static_cast<size_t>(bitmap.width) * bitmap.height * 4;
    if (bitmap.size != expected) {
        WriteLogLevel(ZEM_LOG_SITE("CQtDisplayAdapter::DrawBitmap"), 1,
                      "GetBitmapBits failed.. nRet = %u, nBitmapSize=%u\r\n", static_cast<unsigned>(bitmap.size),
                      static_cast<unsigned>(expected));
        return;
    }
    DrawBGRA(source, destination, bitmap.width, bitmap.height, bitmap.pixels, 1.0f);
}

bool CQtDisplayAdapter::DrawIcon(D3D::ICON* icon, const RECT& rect, uint32_t alignFlags, float opacity)
{
    if (!icon || icon->picture.isNull()) {
        return false;
    }
    if (!Ready()) {
        return false;
    }
    const double w = icon->picture.width();
    const double h = icon->picture.height();
    double left = rect.left;
    if (alignFlags & kTextCenter) {
        left = rect.left + (rect.right - rect.left) / 2 - w * 0.5;
    } else if (alignFlags & kTextRight) {
        left = rect.right - w + 1;
    }
    double top = rect.top;
    if (alignFlags & kTextVCenter) {
        top = rect.top + (rect.bottom - rect.top) / 2 - h * 0.5;
    } else if (alignFlags & kTextBottom) {
        top = rect.bottom - h + 1;
    }
    m_painter->save();
    // The raster adapter draws icons whole, whatever the opacity.
    m_painter->setOpacity(m_kind == 1 ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f);
    m_painter->drawImage(QPointF(left, top), icon->picture);
    m_painter->restore();
    return true;
}

void CQtDisplayAdapter::DrawLevelGauge(const int* gauge, const RECT& target, bool highlight)
{
    if (Ready() && gauge) {
        PaintLevelGauge(*m_painter, gauge, target, highlight, m_kind == 0);
    }
}
