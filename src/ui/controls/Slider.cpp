#include "ui/controls/Slider.h"

#include "ui/controls/DrawHelpers.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

uint64_t SteadyMilliseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

CThumb::CThumb(CSlider* slider) : CIButton(slider), m_slider(slider)
{
    setFocusPolicy(Qt::NoFocus);
    SetDrawFocus(false);
}

void CThumb::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_slider->OnLButtonDown(mapToParent(event->position().toPoint()));
    }
    CIButton::mousePressEvent(event);
    event->accept();  // the slider has had it: it must not reach it again as the thumb's parent
}

void CThumb::mouseMoveEvent(QMouseEvent* event)
{
    if (m_slider->IsDragging() && (event->buttons() & Qt::LeftButton) == 0) {
        m_slider->EndLostDrag();
    }
    m_slider->OnMouseMove(mapToParent(event->position().toPoint()));
    CIButton::mouseMoveEvent(event);
    event->accept();
}

void CThumb::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_slider->OnLButtonUp(mapToParent(event->position().toPoint()));
    }
    CIButton::mouseReleaseEvent(event);
    event->accept();
}

// ---------------------------------------------------------------------------------------------------------------

CSlider::CSlider(QWidget* parent) : QWidget(parent), m_tick(SteadyMilliseconds)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSlider::~CSlider() = default;

void CSlider::MakeThumb()
{
    m_thumb = std::make_unique<CThumb>(this);
    m_thumb->Create(this, kThumbId);
}

bool CSlider::Create(ColorRef background, int startCapId, int endCapId, int trackId, int thumbId, QWidget* parent,
                     int controlId)
{
    setParent(parent);
    setGeometry(0, 0, 10, 10);
    m_notificationId = controlId;
    m_background = background;
    m_startCap.LoadFromResource(startCapId);
    m_endCap.LoadFromResource(endCapId);
    m_track.LoadFromResource(trackId);
    MakeThumb();
    m_thumb->SetBitmap(thumbId, 7);
    m_thumb->SizeToImage();
    m_thumb->SetHandCursor();
    UpdateToolTip();
    show();
    return true;
}

bool CSlider::CreateFromFiles(ColorRef background, const QString& startCap, const QString& endCap,
                              const QString& track, const QString& thumb, QWidget* parent)
{
    setParent(parent);
    setGeometry(0, 0, 10, 10);
    m_notificationId = 1;
    m_background = background;
    m_startCap.LoadFromFile(startCap);
    m_endCap.LoadFromFile(endCap);
    m_track.LoadFromFile(track);
    MakeThumb();
    m_thumb->SetControlId(1);
    m_thumb->LoadStateImages(thumb, 7);
    m_thumb->SizeToImage();
    m_thumb->SetHandCursor();
    UpdateToolTip();
    show();
    return true;
}

int CSlider::Span() const
{
    // A range without width would divide by zero: it maps as one step.
    return std::max(1, m_maximum - m_minimum);
}

int CSlider::ValueToPixel(int value) const
{
    const int tw = m_thumb ? m_thumb->width() : 0;
    return (width() - tw) * (value - m_minimum) / Span() + tw / 2;
}

double CSlider::PixelsPerStep() const
{
    const int tw = m_thumb ? m_thumb->width() : 0;
    return static_cast<double>(width() - tw) / (Span() + 1);
}

int CSlider::PixelToValue(int x) const
{
    const int tw = m_thumb ? m_thumb->width() : 0;
    const double step = PixelsPerStep();
    if (step <= 0) {
        return m_minimum;
    }
    const double bins = std::trunc((x - tw / 2) / step);
    const double value = m_minimum + bins;
    return static_cast<int>(std::clamp<double>(value, m_minimum, std::max(m_minimum, m_maximum)));
}

void CSlider::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_position = minimum + (maximum - minimum) / 2;
    UpdateThumb();
}

void CSlider::SetPosition(int value)
{
    if (m_dragging || value == m_position || value < m_minimum || value > m_maximum) {
        return;
    }
    m_position = value;
    UpdateThumb();
    UpdateToolTip();
    update();
}

void CSlider::UpdateThumb()
{
    if (!m_thumb) {
        return;
    }
    const int x = ValueToPixel(m_position) - m_thumb->width() / 2;
    const int y = (height() - m_thumb->height()) / 2;
    m_thumb->move(x, y);
    update();
}

QString CSlider::FormatValueText() const
{
    return QString::number(m_position);
}

void CSlider::UpdateToolTip()
{
    if (!m_toolTipEnabled || !m_thumb) {
        return;
    }
    const QString text = FormatValueText();
    setToolTip(text);
    m_thumb->SetToolTip(text.toStdString());  // the thumb shows it at once when the mouse comes
    if (m_dragging && QToolTip::isVisible()) {
        QToolTip::showText(QCursor::pos(), text, this);  // the shown tip follows the value
    }
}

void CSlider::Post(int message, int position)
{
    const int id = m_notificationId;
    QMetaObject::invokeMethod(
        this,
        [this, message, position, id] {
            if (message == UM_SLIDER_PRESSED) {
                emit sliderPressed(position, id);
            } else if (message == UM_SLIDER_CHANGING) {
                emit sliderChanging(position, id);
            } else {
                emit sliderReleased(position, id);
            }
        },
        Qt::QueuedConnection);
}

void CSlider::TrackPosition(int x, bool pressed, bool released)
{
    const int value = PixelToValue(x);
    if (value != m_position) {
        m_position = value;
        UpdateThumb();
        UpdateToolTip();
        Post(pressed ? UM_SLIDER_PRESSED : UM_SLIDER_CHANGING, value);
    }
    if (released) {
        Post(UM_SLIDER_RELEASED, m_position);
    }
}

void CSlider::OnLButtonDown(const QPoint& point)
{
    m_dragging = true;
    m_pressGuard = true;
    TrackPosition(point.x(), true, false);
    m_pressGuard = false;
    update();
}

void CSlider::OnMouseMove(const QPoint& point)
{
    if (!m_dragging || m_pressGuard) {
        return;
    }
    const uint64_t now = m_tick();
    if (m_moveThrottle != 0 && now - m_lastMoveTick <= static_cast<uint64_t>(m_moveThrottle)) {
        return;
    }
    TrackPosition(point.x(), false, false);
    update();
    m_lastMoveTick = now;
}

void CSlider::OnLButtonUp(const QPoint& point)
{
    if (m_dragging) {
        m_dragging = false;
        TrackPosition(point.x(), false, true);
    }
}

void CSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    }
    QWidget::mousePressEvent(event);
}

void CSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton) == 0) {
        EndLostDrag();
    }
    OnMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void CSlider::EndLostDrag()
{
    // The release went elsewhere: the drag ends where the thumb is, as a release there would end it.
    if (m_dragging) {
        m_dragging = false;
        Post(UM_SLIDER_RELEASED, m_position);
    }
}

bool CSlider::event(QEvent* event)
{
    // A modal window opened under the pressed button takes its release; so does hiding the bar.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::Hide) {
        EndLostDrag();
    }
    return QWidget::event(event);
}

void CSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    }
    QWidget::mouseReleaseEvent(event);
}

void CSlider::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_toolTipEnabled && m_thumb) {
        QToolTip::showText(QCursor::pos(), FormatValueText(), this);  // at once, not after the usual delay
    }
}

void CSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_thumb) {
        UpdateThumb();
        UpdateToolTip();
        m_thumb->update();
    }
}

void CSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PatFillRect(painter, m_background, rect());
    const int w = width();
    const int p = ValueToPixel(m_position);
    const int y = (height() - m_track.Height()) / 2;
    if (!m_track.IsEmpty()) {
        ui_util::CBitmapDC empty;
        ui_util::CBitmapDC filled;
        empty.CreateFromPiece(m_track, 0, 1, m_track.Height());
        filled.CreateFromPiece(m_track, 1, 1, m_track.Height());
        filled.Stretch(painter, QRect(0, y, std::max(0, p), m_track.Height()));
        empty.Stretch(painter, QRect(p, y, std::max(0, w - p), m_track.Height()));
    }
    if (!m_startCap.IsEmpty()) {
        m_startCap.StripImage(p <= 0 ? 0 : 1, 2).Draw(painter, 0, y);
    }
    if (!m_endCap.IsEmpty()) {
        m_endCap.StripImage(0, 2).Draw(painter, w - m_endCap.Width() / 2, y);
    }
    if (m_paintCallback) {
        m_paintCallback(painter, rect(), m_position, p);
    }
}
