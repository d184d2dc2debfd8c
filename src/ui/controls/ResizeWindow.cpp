#include "ui/controls/ResizeWindow.h"

#include <QMouseEvent>
#include <QWindow>

namespace {

bool Holds(const QRect& r, const QPoint& p)
{
    // Left and top edges inside, right and bottom edges outside.
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}

QRect FromEdges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

}  // namespace

int HitTestSizingBand(const QRect& w, const QPoint& p, int band)
{
    const int l = w.left();
    const int t = w.top();
    const int r = w.left() + w.width();
    const int b = w.top() + w.height();
    if (!Holds(w, p) || Holds(FromEdges(l + band, t + band, r - band, b - band), p)) {
        return HTNOWHERE;
    }
    const struct {
        QRect area;
        int code;
    } zones[] = {
        {FromEdges(l, t, l + band, t + band), HTTOPLEFT},
        {FromEdges(l + band, t, r - band, t + band), HTTOP},
        {FromEdges(r - band, t, r, t + band), HTTOPRIGHT},
        {FromEdges(r - band, t + band, r, b - band), HTRIGHT},
        {FromEdges(r - band, b - band, r, b), HTBOTTOMRIGHT},
        {FromEdges(l + band, b - band, r - band, b), HTBOTTOM},
        {FromEdges(l, b - band, l + band, b), HTBOTTOMLEFT},
        {FromEdges(l, t + band, l + band, b - band), HTLEFT},
    };
    for (const auto& zone : zones) {
        if (Holds(zone.area, p)) {
            return zone.code;
        }
    }
    return HTNOWHERE;
}

Qt::Edges EdgesOfSizingCode(int code)
{
    switch (code) {
    case HTLEFT:
        return Qt::LeftEdge;
    case HTRIGHT:
        return Qt::RightEdge;
    case HTTOP:
        return Qt::TopEdge;
    case HTBOTTOM:
        return Qt::BottomEdge;
    case HTTOPLEFT:
        return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT:
        return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape CursorOfSizingCode(int code)
{
    switch (code) {
    case HTLEFT:
    case HTRIGHT:
        return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM:
        return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect ResizedRect(const QRect& rect, int code, const QPoint& point)
{
    int l = rect.left();
    int t = rect.top();
    int r = rect.left() + rect.width();
    int b = rect.top() + rect.height();
    const Qt::Edges edges = EdgesOfSizingCode(code);
    if (edges & Qt::LeftEdge) {
        l = point.x();
    }
    if (edges & Qt::RightEdge) {
        r = point.x();
    }
    if (edges & Qt::TopEdge) {
        t = point.y();
    }
    if (edges & Qt::BottomEdge) {
        b = point.y();
    }
    return FromEdges(l, t, r, b);
}

CSystemSizer::CSystemSizer(QWidget* window, int band, std::function<bool()> enabled)
    : m_window(window), m_band(band), m_enabled(std::move(enabled))
{
    Watch(window);
}

void CSystemSizer::Watch(QWidget* child)
{
    if (child != nullptr) {
        child->installEventFilter(this);
        child->setMouseTracking(true);
    }
}

bool CSystemSizer::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* window = m_window.data();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (window == nullptr || widget == nullptr) {
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());

    if (m_manualCode != HTNOWHERE) {
        if (type == QEvent::MouseMove) {
            QRect wanted = ResizedRect(frame, m_manualCode, global);
            const QSize minimum = window->minimumSize();
            const Qt::Edges edges = EdgesOfSizingCode(m_manualCode);
            if (wanted.width() < minimum.width()) {
                (edges & Qt::LeftEdge) ? wanted.setLeft(wanted.right() + 1 - minimum.width())
                                       : wanted.setWidth(minimum.width());
            }
            if (wanted.height() < minimum.height()) {
                (edges & Qt::TopEdge) ? wanted.setTop(wanted.bottom() + 1 - minimum.height())
                                      : wanted.setHeight(minimum.height());
            }
            window->setGeometry(wanted);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            m_manualCode = HTNOWHERE;
            widget->releaseMouse();
            return true;
        }
        return true;
    }

    const bool offered = !window->isMaximized() && (!m_enabled || m_enabled());
    const int code = offered ? HitTestSizingBand(frame, global, m_band) : HTNOWHERE;
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        if (code != HTNOWHERE) {
            widget->setCursor(CursorOfSizingCode(code));
        } else {
            widget->unsetCursor();
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && code != HTNOWHERE) {
        QWindow* handle = window->windowHandle();
        if (handle == nullptr || !handle->startSystemResize(EdgesOfSizingCode(code))) {
            m_manualCode = code;  // no system resize here: follow the mouse ourselves
            widget->grabMouse();
        }
        return true;
    }
    return false;
}

CResizeDlg::CResizeDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_sizer(this, 10, nullptr)
{
}

bool CResizeDlg::OnInitDialog()
{
    minimumWidth = std::min(minimumWidth, width());
    minimumHeight = std::min(minimumHeight, height());
    setMinimumSize(minimumWidth, minimumHeight);
    return true;
}

void CResizeDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

CResizeWnd::CResizeWnd(QWidget* parent, Qt::WindowFlags flags) : CMoveWindow(parent, flags)
{
    setMouseTracking(true);
}

int CResizeWnd::ZoneOfSizingCode(int code)
{
    switch (code) {
    case HTLEFT:
        return kZoneLeft;
    case HTTOPLEFT:
        return kZoneTopLeft;
    case HTTOP:
        return kZoneTop;
    case HTTOPRIGHT:
        return kZoneTopRight;
    case HTRIGHT:
        return kZoneRight;
    case HTBOTTOMRIGHT:
        return kZoneBottomRight;
    case HTBOTTOM:
        return kZoneBottom;
    case HTBOTTOMLEFT:
        return kZoneBottomLeft;
    default:
        return kZoneNone;
    }
}

namespace {

int SizingCodeOfZone(int zone)
{
    for (int code : {HTLEFT, HTTOPLEFT, HTTOP, HTTOPRIGHT, HTRIGHT, HTBOTTOMRIGHT, HTBOTTOM, HTBOTTOMLEFT}) {
        if (CResizeWnd::ZoneOfSizingCode(code) == zone) {
            return code;
        }
    }
    return HTNOWHERE;
}

}  // namespace

void CResizeWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (IsMovable() && !IsTracking()) {
        const QPoint screen = event->globalPosition().toPoint();
        const QRect w = ScreenRect();
        if (Holds(w, screen)) {
            m_zone = ZoneOfSizingCode(HitTestSizingBand(w, screen, border));
            setCursor(CursorOfSizingCode(SizingCodeOfZone(m_zone)));
        }
    }
    CMoveWindow::mouseMoveEvent(event);
}

void CResizeWnd::mousePressEvent(QMouseEvent* event)
{
    if (m_zone != kZoneNone) {
        setCursor(CursorOfSizingCode(SizingCodeOfZone(m_zone)));
    }
    CMoveWindow::mousePressEvent(event);
}

bool CResizeWnd::CanTrack(const QPoint&, const QPoint& screen)
{
    if (m_zone < kZoneLeft || m_zone > kZoneBottomLeft) {
        return false;
    }
    const QRect wanted = ResizedRect(m_target, SizingCodeOfZone(m_zone), screen);
    return wanted.width() >= minimumWidth && wanted.height() >= minimumHeight;
}

void CResizeWnd::OnTrackMove(const QPoint&, const QPoint& screen)
{
    m_target = ResizedRect(m_target, SizingCodeOfZone(m_zone), screen);
}

bool CResizeWnd::OnTrackStart(const QPoint& client, const QPoint& screen)
{
    OnTrackMove(client, screen);
    return true;
}

void CResizeWnd::OnTrackEnd(const QPoint&, const QPoint&)
{
    PlaceOnScreen(this, m_target);
}
