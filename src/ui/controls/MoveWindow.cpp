#include "ui/controls/MoveWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

CTrackFrame::CTrackFrame()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CTrackFrame::ShowAt(const QRect& screenRect)
{
    setGeometry(screenRect);
    const QRect local(QPoint(0, 0), screenRect.size());
    setMask(QRegion(local).subtracted(QRegion(local.adjusted(kBand, kBand, -kBand, -kBand))));
    show();
    update();
}

void CTrackFrame::paintEvent(QPaintEvent*)
{
    // A halftone band that stands out on light and dark windows alike.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect(), QBrush(QColor(0xE0, 0xE0, 0xE0), Qt::Dense4Pattern));
}

CMoveWindow::CMoveWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
}

CMoveWindow::~CMoveWindow() = default;

QRect CMoveWindow::ScreenRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

bool CMoveWindow::OnTrackStart(const QPoint&, const QPoint&)
{
    return true;
}

void CMoveWindow::OnTrackMove(const QPoint&, const QPoint&)
{
}

void CMoveWindow::OnTrackEnd(const QPoint&, const QPoint&)
{
    PlaceOnScreen(this, m_target);
}

bool CMoveWindow::CanTrack(const QPoint&, const QPoint&)
{
    return true;
}

void CMoveWindow::PlaceOnScreen(QWidget* window, const QRect& screenRect)
{
    if (window == nullptr || screenRect.isEmpty()) {
        return;
    }
    if (window->isWindow() || window->parentWidget() == nullptr) {
        window->setGeometry(screenRect);
    } else {
        window->setGeometry(QRect(window->parentWidget()->mapFromGlobal(screenRect.topLeft()), screenRect.size()));
    }
}

void CMoveWindow::UpdateTrackFrame()
{
    if (m_target == m_drawn && m_frame && m_frame->isVisible()) {
        return;  // nothing moves on the screen
    }
    if (!m_frame) {
        m_frame = std::make_unique<CTrackFrame>();
    }
    m_frame->ShowAt(m_target);
    m_drawn = m_target;
}

void CMoveWindow::mousePressEvent(QMouseEvent* event)
{
    if (m_movable && event->button() == Qt::LeftButton) {
        m_tracking = true;
        m_pressPoint = event->position().toPoint();
        m_lastCursor = event->globalPosition().toPoint();
        m_target = ScreenRect();
        grabMouse();
    }
    QWidget::mousePressEvent(event);
}

void CMoveWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint client = event->position().toPoint();
    const QPoint screen = event->globalPosition().toPoint();
    if (m_tracking && CanTrack(client, screen)) {
        if (m_frameShown) {
            OnTrackMove(client, screen);
            UpdateTrackFrame();
        } else if (OnTrackStart(client, screen)) {
            UpdateTrackFrame();
            m_frameShown = true;
        }
        m_lastCursor = screen;
    }
    QWidget::mouseMoveEvent(event);
}

void CMoveWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_movable && event->button() == Qt::LeftButton && m_tracking) {
        m_tracking = false;
        releaseMouse();
        const QPoint client = event->position().toPoint();
        const QPoint screen = event->globalPosition().toPoint();
        if (m_frameShown) {
            UpdateTrackFrame();
            OnTrackEnd(client, screen);
            m_frameShown = false;
            m_frame.reset();
            m_target = QRect();
            m_drawn = QRect();
        } else {
            OnTrackEnd(client, screen);  // a click without a drag
        }
    }
    QWidget::mouseReleaseEvent(event);
}
