#include "app/BaseMonitor.h"

#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <limits>

namespace {

QRect RectOf(const MonitorRect& saved)
{
    return QRect(saved.Left, saved.Top, saved.Right - saved.Left, saved.Bottom - saved.Top);
}

template <class Values>
auto& EntryOf(Values& values, int kind)
{
    return kind == CBaseMonitor::kEventMonitor ? values.MonitorRectInfo.EventMonitor
                                               : values.MonitorRectInfo.DetailMonitor;
}

// Distance from the point to the rectangle (0 inside).
double DistanceTo(const QRect& rect, const QPoint& point)
{
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    const int dx = point.x() < rect.left() ? rect.left() - point.x() : (point.x() >= right ? point.x() - right + 1 : 0);
    const int dy = point.y() < rect.top() ? rect.top() - point.y() : (point.y() >= bottom ? point.y() - bottom + 1 : 0);
    return std::hypot(static_cast<double>(dx), static_cast<double>(dy));
}

}  // namespace

CBaseMonitor::CBaseMonitor(int kind) : CResizeDlg(nullptr), m_kind(kind)
{
    InitClientSkin();
    minimumWidth = kMinimumWidth;
    minimumHeight = kMinimumHeight;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    connect(&m_titleBar, &CTitleBar::command, this, [this](int id, int code) {
        if (id == CTitleBar::kClose && code == CIButton::kCodeReleased) {
            OnExitAsked();
        }
    });
}

CBaseMonitor::~CBaseMonitor()
{
    CWMManagerEx::GetInstance()->Unregister(this);
}

bool CBaseMonitor::Create()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const MonitorRect& saved = EntryOf(*values, m_kind);
    const QRect place = FitOntoScreens(RectOf(saved), ScreenRects());
    setGeometry(place);
    m_normalPosition = place;
    show();
    if (!m_titleBarMade) {
        return false;
    }
    if (saved.Maximized) {
        showMaximized();
    }
    return true;
}

bool CBaseMonitor::OnInitDialog()
{
    CResizeDlg::OnInitDialog();  // a saved size below the minimum lowers the minimum to it
    TITLEBAR_INFO bar;
    FillClientTitleBar(bar, true, true, true, true);
    m_titleBar.SetLoadIcon(true);
    m_titleBarMade = m_titleBar.Create(bar, this, kTitleBarId);
    if (!m_titleBarMade) {
        return false;
    }
    CWMManager* hub = CWMManagerEx::GetInstance();
    hub->Register(this, UM_DIALOG_OPENED);
    hub->Register(this, UM_DIALOG_CLOSED);
    m_initialised = true;
    LayoutChildren();
    return true;
}

bool CBaseMonitor::IsActiveMonitor(const CBaseMonitor* monitor)
{
    return monitor != nullptr && QApplication::activeWindow() == monitor;
}

QRect CBaseMonitor::FitOntoScreens(const QRect& saved, const std::vector<QRect>& screens)
{
    if (screens.empty()) {
        return saved;
    }
    for (const QRect& screen : screens) {
        if (screen.intersects(saved)) {
            return saved;
        }
    }
    const QRect* nearest = &screens.front();
    double best = std::numeric_limits<double>::max();
    for (const QRect& screen : screens) {
        const double distance = DistanceTo(screen, saved.center());
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    const QSize size(std::min(saved.width(), nearest->width()), std::min(saved.height(), nearest->height()));
    return QRect(nearest->left() + (nearest->width() - size.width()) / 2,
                 nearest->top() + (nearest->height() - size.height()) / 2, size.width(), size.height());
}

std::vector<QRect> CBaseMonitor::ScreenRects()
{
    std::vector<QRect> rects;
    for (QScreen* screen : QGuiApplication::screens()) {
        rects.push_back(screen->geometry());
    }
    return rects;
}

QRect CBaseMonitor::PlaceBars(QWidget& toolBar, int toolBarHeight)
{
    const int frame = clientskin::kFrameWidth;
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int barHeight = m_titleBar.height() > 0 ? m_titleBar.height() : 30;
    m_titleBar.setGeometry(inner.left(), inner.top(), inner.width(), barHeight);
    const int toolTop = inner.top() + barHeight;
    toolBar.setGeometry(inner.left(), toolTop, inner.width(), toolBarHeight);
    const int areaTop = toolTop + toolBarHeight;
    return QRect(inner.left(), areaTop, inner.width(), std::max(0, inner.bottom() + 1 - areaTop));
}

void CBaseMonitor::OnExitAsked()
{
    if (ShowClientMessageBox(GetProductName(), LangText(kExitQuestionText), 4, this) == CDlgMessageBox::kIdYes) {
        CWMManagerEx::GetInstance()->SendToAll(UM_EXIT_REQUEST, 0, 0);
    }
}

void CBaseMonitor::OnWindowPosChanged()
{
    // While the state changes, the window system's state is ahead of the widget's.
    const Qt::WindowStates states = windowState() | (windowHandle() != nullptr ? windowHandle()->windowStates()
                                                                              : Qt::WindowStates());
    if (states & Qt::WindowMinimized) {
        return;
    }
    const bool maximized = (states & Qt::WindowMaximized) != 0;
    if (!maximized) {
        m_normalPosition = geometry();
    }
    if (m_kind != kEventMonitor && m_kind != kDetailMonitor) {
        return;
    }
    const QRect normal = m_normalPosition;
    const MonitorRect entry{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height(),
                            maximized};
    CGlobalLocalInfo& settings = CGlobalLocalInfo::GetInstance();
    if (EntryOf(*settings.Values(), m_kind) == entry) {
        return;  // nothing new to write
    }
    settings.Update([&](LocalInfoValues& values) { EntryOf(values, m_kind) = entry; });
    settings.Values()->MonitorRectInfo.SaveToFile();  // a file that cannot be written is not our concern here
}

bool CBaseMonitor::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == UM_DIALOG_OPENED) {
            if (m_modalState == 0) {
                qApp->installEventFilter(this);
            }
            m_modalState = 1;
            hub->SetResult(0);
            return true;
        }
        if (hub->Message() == UM_DIALOG_CLOSED) {
            qApp->removeEventFilter(this);
            m_modalState = 0;
            hub->SetResult(0);
            return true;
        }
    }
    return CResizeDlg::event(event);
}

bool CBaseMonitor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->window() == this) {
            return true;
        }
        break;
    default:
        break;
    }
    return CResizeDlg::eventFilter(watched, event);
}

void CBaseMonitor::paintEvent(QPaintEvent*)
{
    // The children cover the inside.
    QPainter painter(this);
    DrawMonitorFrame(painter, rect());
}

void CBaseMonitor::resizeEvent(QResizeEvent* event)
{
    CResizeDlg::resizeEvent(event);
    if (m_initialised) {
        LayoutChildren();
    }
    update();
    OnWindowPosChanged();
}

void CBaseMonitor::moveEvent(QMoveEvent* event)
{
    CResizeDlg::moveEvent(event);
    OnWindowPosChanged();
}

void CBaseMonitor::changeEvent(QEvent* event)
{
    CResizeDlg::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        OnWindowPosChanged();
    }
}

void CBaseMonitor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();  // a monitor never closes on Enter or Escape
        return;
    case Qt::Key_F4:
        if (event->modifiers() & Qt::AltModifier) {
            event->accept();
            OnExitAsked();
            return;
        }
        break;
    default:
        break;
    }
    CResizeDlg::keyPressEvent(event);
}

void CBaseMonitor::closeEvent(QCloseEvent* event)
{
    // The window system's close (the taskbar, a window manager's Alt+F4): the controller decides.
    event->ignore();
    CWMManagerEx::GetInstance()->SendToAll(UM_EXIT_REQUEST, 0, 0);
}
