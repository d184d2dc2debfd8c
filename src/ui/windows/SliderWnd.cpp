#include "ui/windows/SliderWnd.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Memory surface ---------------------------------------------------------------------------------------------------

CMemoryDC::CMemoryDC(QPainter& target, const QRect& rect) : m_target(target), m_rect(rect)
{
    QPaintDevice* device = target.device();
    if (m_rect.isEmpty() && device != nullptr) {
        m_rect = QRect(0, 0, device->width(), device->height());
    }
    // A printer is drawn on directly.
    if (device != nullptr && device->devType() == QInternal::Printer) {
        return;
    }
    m_buffer = std::make_unique<ui_util::CMemDC>(PainterRatio(target), m_rect.width(), m_rect.height());
    m_buffer->Painter().translate(-m_rect.topLeft());
}

CMemoryDC::~CMemoryDC() = default;

QPainter& CMemoryDC::Painter()
{
    return m_buffer ? m_buffer->Painter() : m_target;
}

void CMemoryDC::CopyToTarget()
{
    if (!m_buffer) {
        return;
    }
    m_target.save();
    m_target.translate(m_rect.topLeft());
    m_buffer->CopyToPaint(m_target, QRect(QPoint(0, 0), m_rect.size()));
    m_target.restore();
}

// Slider -------------------------------------------------------------------------------------------------------------

CSliderWnd::CSliderWnd() = default;

CSliderWnd::~CSliderWnd() = default;

bool CSliderWnd::Create(QWidget* parent, const QRect& rect, int id)
{
    if (parent == nullptr) {
        return false;
    }
    m_id = id;
    setParent(parent);
    setProperty("controlId", id);
    setGeometry(rect);
    InitLayout();
    show();
    return true;
}

void CSliderWnd::InitLayout()
{
    int a = height();
    a = std::max(a, m_images[kTrack].GetHeight());
    a = std::max(a, m_images[kThumb].GetHeight());
    if (a != height()) {
        resize(width(), a);
    }
    if (m_images[kTrack].GetHeight() < a) {
        m_trackTop = (a - m_images[kTrack].GetHeight()) >> 1;
    }
    const int tw = m_images[kThumb].GetWidth();
    const int th = m_images[kThumb].GetHeight();
    m_thumb = QRect(0, th < a ? (a - th) / 2 : 0, tw, th);
    m_halfThumb = tw / 2;
    UpdateThumb(m_position);
}

void CSliderWnd::SetRange(uint32_t minimum, uint32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    UpdateThumb(m_position);
}

void CSliderWnd::UpdateThumb(uint32_t position)
{
    if (m_dragging) {
        return;
    }
    const int w = std::max(0, width() - m_thumb.width());
    // A maximum of 0 has no span to map: the thumb stays at the start.
    uint32_t x = m_maximum == 0 ? 0 : static_cast<uint32_t>(uint64_t(w) * position / m_maximum);
    if (x < static_cast<uint32_t>(m_halfThumb)) {
        x = 0;
    }
    x = std::min(x, static_cast<uint32_t>(w));
    const QRect old = m_thumb;
    m_thumb.moveLeft(static_cast<int>(x));
    update(old.united(m_thumb).adjusted(-1, -1, 1, 1));
}

uint32_t CSliderWnd::PosFromPoint(const QPoint& point) const
{
    const int span = width() - m_thumb.width();
    if (span <= 0) {
        return m_minimum;
    }
    const float x = static_cast<float>(std::max(point.x(), m_halfThumb) - m_halfThumb);
    const float p = static_cast<float>(m_maximum) * x / static_cast<float>(span) + 0.5f;
    uint32_t position = static_cast<uint32_t>(std::max(0.0f, p));
    position = std::max(position, m_minimum);
    return std::min(position, m_maximum);
}

void CSliderWnd::SetPos(uint32_t position)
{
    position = std::clamp(position, m_minimum, std::max(m_minimum, m_maximum));
    if (position == m_position) {
        return;
    }
    m_position = position;
    UpdateThumb(position);
    Notify();
}

void CSliderWnd::Notify()
{
    if (m_notify) {
        m_notify(m_id, 1);
    }
}

void CSliderWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint p = event->position().toPoint();
    if (m_thumb.contains(p)) {
        m_dragging = true;
        return;
    }
    SetPos(PosFromPoint(p));
}

void CSliderWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    const QPoint p = event->position().toPoint();
    const QRect old = m_thumb;
    const int left = std::min(std::max(p.x(), m_thumb.width() / 2), m_halfThumb + width() - m_thumb.width()) - m_halfThumb;
    m_thumb.moveLeft(left);
    SetPos(PosFromPoint(p));
    update(old.united(m_thumb).adjusted(-1, -1, 1, 1));
}

void CSliderWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        return;
    }
    m_dragging = false;
    SetPos(PosFromPoint(event->position().toPoint()));
}

void CSliderWnd::resizeEvent(QResizeEvent*)
{
    UpdateThumb(m_position);
}

void CSliderWnd::DrawTrack(QPainter& painter)
{
    const int h = m_images[kTrack].GetHeight();
    const CGdiPlusBitmapResource& leftCap = m_thumb.left() > 0 ? m_images[kFilledLeftCap] : m_images[kLeftCap];
    leftCap.Draw(painter, QPoint(0, m_trackTop));
    const int filledFrom = m_images[kLeftCap].GetWidth();
    if (m_thumb.left() > filledFrom) {
        m_images[kFilledTrack].DrawGray(painter, QRect(filledFrom, m_trackTop, m_thumb.left() - filledFrom, h));
    }
    const int r = width() - m_images[kRightCap].GetWidth();
    const int emptyFrom = m_thumb.left() + m_thumb.width();
    if (r > emptyFrom) {
        m_images[kTrack].DrawGray(painter, QRect(emptyFrom, m_trackTop, r - emptyFrom, h));
    }
    m_images[kRightCap].Draw(painter, QPoint(r, m_trackTop));
}

void CSliderWnd::DrawThumb(QPainter& painter)
{
    m_images[kThumb].Draw(painter, m_thumb.topLeft());
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.setPen(isEnabled() ? QColor(Qt::white) : ColorFromRef(kDisabledText));
    painter.drawText(m_thumb, Qt::AlignCenter | Qt::TextSingleLine, ThumbText());
}

void CSliderWnd::paintEvent(QPaintEvent*)
{
    // The parent's own pixels show through: the slider draws no background of its own.
    QPainter painter(this);
    CMemoryDC memory(painter, rect());
    DrawTrack(memory.Painter());
    DrawThumb(memory.Painter());
    memory.CopyToTarget();
}
