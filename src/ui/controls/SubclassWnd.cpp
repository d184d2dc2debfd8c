#include "ui/controls/SubclassWnd.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>

CSubclassWnd::CSubclassWnd() = default;

CSubclassWnd::~CSubclassWnd()
{
    HookWindow(nullptr);
}

bool CSubclassWnd::HookWindow(QObject* window)
{
    CSubclassWndMap& map = CSubclassWndMap::GetInstance();
    if (window == nullptr) {
        if (m_window != nullptr) {
            map.Remove(this);
        }
        return true;
    }
    if (m_window != nullptr) {
        map.Remove(this);
    }
    map.Add(window, this);
    return true;
}

bool CSubclassWnd::WindowProc(QEvent* event)
{
    return m_next != nullptr ? m_next->WindowProc(event) : false;
}

CSubclassWndMap& CSubclassWndMap::GetInstance()
{
    static CSubclassWndMap* instance = new CSubclassWndMap;  // lives as long as the process
    return *instance;
}

CSubclassWnd* CSubclassWndMap::Lookup(QObject* window) const
{
    const auto found = m_first.find(window);
    return found != m_first.end() ? found->second : nullptr;
}

void CSubclassWndMap::Add(QObject* window, CSubclassWnd* watcher)
{
    CSubclassWnd* first = Lookup(window);
    watcher->m_next = first;
    watcher->m_window = window;
    if (first == nullptr) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &CSubclassWndMap::OnWindowDestroyed, Qt::UniqueConnection);
    }
    m_first[window] = watcher;
}

void CSubclassWndMap::Remove(CSubclassWnd* watcher)
{
    QObject* window = watcher->m_window;
    CSubclassWnd* first = Lookup(window);
    if (first == watcher) {
        Set(window, watcher->m_next);
    } else {
        for (CSubclassWnd* at = first; at != nullptr; at = at->m_next) {
            if (at->m_next == watcher) {
                at->m_next = watcher->m_next;
                break;
            }
        }
    }
    watcher->m_next = nullptr;
    watcher->m_window = nullptr;
}

void CSubclassWndMap::RemoveAll(QObject* window)
{
    while (CSubclassWnd* first = Lookup(window)) {
        first->HookWindow(nullptr);
    }
}

void CSubclassWndMap::Set(QObject* window, CSubclassWnd* watcher)
{
    if (watcher != nullptr) {
        m_first[window] = watcher;
        return;
    }
    if (m_first.erase(window) != 0) {
        window->removeEventFilter(this);
        disconnect(window, &QObject::destroyed, this, &CSubclassWndMap::OnWindowDestroyed);
    }
}

void CSubclassWndMap::OnWindowDestroyed(QObject* window)
{
    // The window is going: its watchers let go of it first (the filter goes with the window).
    while (CSubclassWnd* first = Lookup(window)) {
        m_first[window] = first->m_next;
        if (first->m_next == nullptr) {
            m_first.erase(window);
        }
        first->m_next = nullptr;
        first->m_window = nullptr;
    }
}

bool CSubclassWndMap::eventFilter(QObject* watched, QEvent* event)
{
    CSubclassWnd* first = Lookup(watched);
    return first != nullptr && first->WindowProc(event);
}

CPopupText::CPopupText()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The font of status lines; the platform's tip colours.
    setFont(QApplication::font("QStatusBar"));
    setPalette(QToolTip::palette());
}

CPopupText::~CPopupText() = default;

CPopupText& CPopupText::Shared()
{
    static QPointer<CPopupText> shared;
    if (shared.isNull()) {
        shared = new CPopupText;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, shared.data(), &QObject::deleteLater);
    }
    return *shared;
}

bool CPopupText::Create(const QPoint& point, QWidget* owner)
{
    m_justify = 0;
    m_owner = owner;
    setGeometry(QRect(point, QSize(0, 0)));
    return true;
}

void CPopupText::SetText(const std::string& text)
{
    m_text = QString::fromStdString(text);
    const QSize textSize = QFontMetrics(font()).size(Qt::TextSingleLine, m_text);
    const QSize size(textSize.width() + 2 * m_margins.width(), textSize.height() + 2 * m_margins.height());
    const QRect old = geometry();
    const int left = (m_justify & kKeepRightEdge) ? old.left() + old.width() - size.width() : old.left();
    setGeometry(QRect(QPoint(left, old.top()), size));
    update();
}

void CPopupText::Show()
{
    show();
    repaint();
}

void CPopupText::Hide()
{
    StopTimers();
    hide();
}

void CPopupText::ShowDelayed()
{
    m_watchTimer.start(kWatchIntervalMs, this);
    m_cancelled = false;
    m_showTimer.start(kShowDelayMs, this);
}

void CPopupText::StopTimers()
{
    m_showTimer.stop();
    m_watchTimer.stop();
}

void CPopupText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

void CPopupText::mousePressEvent(QMouseEvent* event)
{
    Hide();
    QWidget::mousePressEvent(event);
}

void CPopupText::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_showTimer.timerId()) {
        m_showTimer.stop();
        Show();
    } else if (event->timerId() == m_watchTimer.timerId()) {
        Watch();
    }
}

void CPopupText::Watch()
{
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    const bool overOwner = under != nullptr && m_owner != nullptr && (under == m_owner || m_owner->isAncestorOf(under));
    if (under != this && !overOwner) {
        m_cancelled = true;
        Hide();
    }
}
