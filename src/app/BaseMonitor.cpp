#include "app/BaseMonitor.h"

#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/UiThreadRunner.h"
#include "ui/windows/WMManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>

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

// MonitorRectInfo.xml is written beside the user-interface thread (each write waits for the disk twice), once
// for all the moves made meanwhile: a drag moves the window many times a second.
CCoalescedWork& PlacementSaves()
{
    static CCoalescedWork saves("MONITOR_RECT_WRITER", [] {
        // A file that cannot be written is not our concern here.
        CGlobalLocalInfo::GetInstance().Values()->MonitorRectInfo.SaveToFile();
    });
    return saves;
}

}  // namespace

void CBaseMonitor::FlushPlacementSaves()
{
    PlacementSaves().Flush();
}

uint64_t CBaseMonitor::GetPlacementSaveCount()
{
    return PlacementSaves().GetRunCount();
}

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
    // A saved rectangle is one of the primary monitor's desktop (screens that are desktops of their own all
    // start at 0, 0): it goes on the monitor of that desktop that holds it.
    const CMonitors monitors;
    const CMonitor primary;
    std::vector<QRect> screens;
    std::vector<int> indexes;
    for (int i = 0; i < monitors.Count(); ++i) {
        const CMonitor monitor = monitors.At(i);
        if (monitor.SharesDesktopWith(primary)) {
            screens.push_back(monitor.GetScreenRect());
            indexes.push_back(i);
        }
    }
    // Saved in the screens' own pixels: the same place on the screen whatever the ratio it was saved at.
    const QRect place = FitOntoScreens(FromDevicePixels(RectOf(saved)), screens);
    const int nearest = NearestRectIndex(screens, place);
    PlaceOnMonitor(this, nearest < 0 ? -1 : indexes[static_cast<size_t>(nearest)], place);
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
    // The monitor with the larger share of the rectangle, or the nearest one when it meets none.
    const int index = NearestRectIndex(screens, saved);
    if (index < 0 || screens[static_cast<size_t>(index)].intersects(saved)) {
        return saved;
    }
    const QRect& nearest = screens[static_cast<size_t>(index)];
    const QSize size = saved.size().boundedTo(nearest.size());
    return QRect(nearest.left() + (nearest.width() - size.width()) / 2,
                 nearest.top() + (nearest.height() - size.height()) / 2, size.width(), size.height());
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
    const QRect normal = ToDevicePixels(m_normalPosition);
    const MonitorRect entry{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height(),
                            maximized};
    CGlobalLocalInfo& settings = CGlobalLocalInfo::GetInstance();
    if (EntryOf(*settings.Values(), m_kind) == entry) {
        return;  // nothing new to write
    }
    settings.Update([&](LocalInfoValues& values) { EntryOf(values, m_kind) = entry; });
    PlacementSaves().Request();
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
