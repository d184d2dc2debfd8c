#include "display/qt/adapters/RasterAdapter.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

// The child widget that shows the raster adapter's frames.
class CRasterView : public QWidget {
public:
    CRasterView(QWidget* parent, CRasterAdapter& adapter) : QWidget(parent), m_adapter(adapter)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QImage* frame = m_adapter.TakeShownFrame();
        if (!frame || frame->isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        if (frame->size() == size()) {
            painter.drawImage(0, 0, *frame);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), *frame);
        }
    }

private:
    CRasterAdapter& m_adapter;
};

}  // namespace

CRasterAdapter::CRasterAdapter() : CQtDisplayAdapter(0, 6) {}

CRasterAdapter::~CRasterAdapter()
{
    Destroy();
}

QWidget* CRasterAdapter::CreateView(QWidget* window)
{
    return new CRasterView(window, *this);
}

void CRasterAdapter::ReleaseDevice()
{
    m_overlay.reset();
    m_painter = nullptr;
    m_mailbox.Clear();
    for (QImage& frame : m_frames) {
        frame = QImage();
    }
    m_clearColour.reset();
    m_covered = QRegion();
    for (auto& channel : m_channels) {
        std::lock_guard guard(channel->lock);
        Output& output = m_outputs[channel->index];
        output.image = QImage();
        output.madeFrom = 0;
    }
}

bool CRasterAdapter::ProcessPicture(D3D::CHANNEL& channel)
{
    if (!channel.hasVideo || channel.output.IsEmpty()) {
        return false;
    }
    Output& output = m_outputs[channel.index];
    if (output.madeFrom == channel.generation) {
        return true;
    }
    if (!channel.picture) {
        // A picture read in place is gone: until the next one the cell shows what it showed, fitted to the
        // cell. Zoom, picture settings and rotation take effect with the next picture.
        const QSize size(channel.output.Width(), channel.output.Height());
        if (channel.still.isNull()) {
            return false;
        }
        output.image = channel.still.size() == size
                           ? channel.still
                           : channel.still.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        output.madeFrom = channel.generation;
        return true;
    }
    return Convert(channel, ShownPlanes(channel), output);
}

bool CRasterAdapter::ProcessInPlace(D3D::CHANNEL& channel, const YV12_PICTURE& planes)
{
    Output& output = m_outputs[channel.index];
    if (!Convert(channel, ShownPlanes(channel, planes), output)) {
        return false;
    }
    // Shared with the output, not copied: the next picture is made into the output once the still lets go.
    channel.still = output.image;
    return true;
}

bool CRasterAdapter::Convert(D3D::CHANNEL& channel, const YV12_PICTURE& planes, Output& output)
{
    const int w = channel.output.Width();
    const int h = channel.output.Height();
    if (output.image.width() != w || output.image.height() != h || output.image.format() != QImage::Format_RGB32) {
        output.image = QImage(w, h, QImage::Format_RGB32);
    }
    const bool sharp = channel.enhanceMode == 6;
    const RECT whole{0, 0, channel.width, channel.height};
    bool done;
    if (channel.zoom) {
        const RECT source =
            ZoomSourceForRotation(channel.zoomSource, channel.width, channel.height, RotationCode(channel.rotation));
        done = output.scaler.Scale(planes, source, output.image, RECT{0, 0, w, h}, channel.rotation, sharp);
        const RECT& n = channel.navigator;
        const RECT navigator{n.left - channel.output.left, n.top - channel.output.top, n.right - channel.output.left,
                             n.bottom - channel.output.top};
        if (done && !navigator.IsEmpty()) {
            output.navigatorScaler.Scale(planes, whole, output.image, navigator, channel.rotation, sharp);
        }
    } else {
        done = output.scaler.Scale(planes, whole, output.image, RECT{0, 0, w, h}, channel.rotation, sharp);
    }
    output.madeFrom = done ? channel.generation : 0;
    return done;
}

QImage& CRasterAdapter::Frame()
{
    const RECT client = ClientRect();
    QImage& frame = m_frames[m_mailbox.Back()];
    const int w = std::max(client.Width(), 1);
    const int h = std::max(client.Height(), 1);
    if (frame.width() != w || frame.height() != h) {
        frame = QImage(w, h, QImage::Format_RGB32);
        frame.fill(Qt::black);
        m_covered = QRegion();
    }
    return frame;
}

void CRasterAdapter::Clear(uint32_t argb)
{
    if (IsCreated()) {
        Frame();
        m_clearColour = QColor::fromRgba(argb);
        m_covered = QRegion();
    }
}

void CRasterAdapter::FinishClear()
{
    if (!m_clearColour) {
        return;
    }
    QImage& frame = Frame();
    const QRgb colour = m_clearColour->rgb();
    m_clearColour.reset();
    const QRegion rest = QRegion(frame.rect()).subtracted(m_covered);
    m_covered = QRegion();
    for (const QRect& r : rest) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::fill_n(reinterpret_cast<QRgb*>(frame.scanLine(y)) + r.left(), r.width(), colour);
        }
    }
}

void CRasterAdapter::BeginVideo()
{
    if (IsCreated()) {
        Frame();
    }
}

void CRasterAdapter::CopyToFrame(const QImage& picture, const RECT& cell)
{
    QImage& frame = Frame();
    const int x0 = std::max(cell.left, 0);
    const int y0 = std::max(cell.top, 0);
    const int x1 = std::min({cell.right, frame.width(), cell.left + picture.width()});
    const int y1 = std::min({cell.bottom, frame.height(), cell.top + picture.height()});
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    for (int y = y0; y < y1; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(picture.constScanLine(y - cell.top)) + (x0 - cell.left);
        std::memcpy(reinterpret_cast<uint32_t*>(frame.scanLine(y)) + x0, src, static_cast<size_t>(x1 - x0) * 4);
    }
    if (m_clearColour) {
        m_covered += QRect(x0, y0, x1 - x0, y1 - y0);
    }
}

bool CRasterAdapter::DrawVideo(D3D::CHANNEL* channel, const RECT& cell)
{
    if (!channel || cell.IsEmpty() || !IsCreated()) {
        return false;
    }
    std::lock_guard guard(channel->lock);
    if (channel->zoom || channel->output.Width() != cell.Width() || channel->output.Height() != cell.Height()) {
        channel->zoom = false;
        ++channel->generation;
    }
    channel->output = cell;
    if (!ProcessPicture(*channel)) {
        return false;
    }
    CopyToFrame(m_outputs[channel->index].image, cell);
    return true;
}

bool CRasterAdapter::DrawZoomedVideo(D3D::CHANNEL* channel, const RECT& source, const RECT& navigator,
                                     const RECT& cell)
{
    if (!channel || cell.IsEmpty() || !IsCreated()) {
        return false;
    }
    std::lock_guard guard(channel->lock);
    if (!channel->zoom || channel->zoomSource != source || channel->navigator != navigator || channel->output != cell) {
        channel->zoom = true;
        channel->zoomSource = source;
        channel->navigator = navigator;
        channel->output = cell;
        ++channel->generation;
    }
    if (!ProcessPicture(*channel)) {
        return false;
    }
    CopyToFrame(m_outputs[channel->index].image, cell);
    return true;
}

bool CRasterAdapter::DrawImage(D3D::CELL* cell, D3D::IMAGE* image, const RECT&)
{
    if (!cell || !image || !IsCreated()) {
        return false;
    }
    const RECT r = CellRect(*cell);
    FinishClear();  // an image may let what lies under it show through
    std::optional<QPainter> own;
    QPainter* painter = m_painter;
    if (!painter) {
        painter = &own.emplace(&Frame());
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(r.left, r.top, r.Width(), r.Height()), image->picture);
    painter->restore();
    return true;
}

bool CRasterAdapter::BeginDraw()
{
    if (!IsCreated()) {
        return false;
    }
    FinishClear();
    m_overlay.emplace(&Frame());
    m_overlay->setRenderHint(QPainter::Antialiasing, false);
    m_overlay->setRenderHint(QPainter::TextAntialiasing, true);
    m_painter = &*m_overlay;
    return true;
}

int32_t CRasterAdapter::EndDraw()
{
    m_painter = nullptr;
    m_overlay.reset();
    return 0;
}

int32_t CRasterAdapter::Present(const RECT&)
{
    if (!IsCreated()) {
        return 0;
    }
    EndDraw();
    Frame();
    FinishClear();
    m_mailbox.Publish();
    RequestRepaint();
    return 0;
}

const QImage* CRasterAdapter::TakeShownFrame()
{
    const int shown = m_mailbox.TakeShown();
    return shown >= 0 ? &m_frames[shown] : nullptr;
}

QImage CRasterAdapter::GrabFrame()
{
    const int last = m_mailbox.Last();
    return last >= 0 ? m_frames[last].copy() : QImage();
}
