#include "ui/controls/DockFloatWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

QEvent::Type CRedockEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CRedockEvent::CRedockEvent(CDockFloatWindow* floating, const QPoint& hostClient)
    : QEvent(EventType()), window(floating), client(hostClient)
{
}

CDockFloatTitlebar::CDockFloatTitlebar(CDockFloatWindow* owner) : CTitleBar(owner), m_owner(owner)
{
}

void CDockFloatTitlebar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_owner->NoteDrag(true, event->globalPosition().toPoint());
    }
    CTitleBar::mousePressEvent(event);
}

void CDockFloatTitlebar::mouseMoveEvent(QMouseEvent* event)
{
    m_owner->NoteDrag(event->buttons() & Qt::LeftButton, event->globalPosition().toPoint());
    CTitleBar::mouseMoveEvent(event);
}

void CDockFloatTitlebar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_owner->NoteDrag(false, event->globalPosition().toPoint());
    }
    CTitleBar::mouseReleaseEvent(event);
}

CDockFloatWindow::CDockFloatWindow()
    : CResizeWnd(nullptr, Qt::Window | Qt::FramelessWindowHint), m_captionBar(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_captionBar, &CTitleBar::command, this, [this](int id, int code) { OnCaptionCommand(id, code); });
}

CDockFloatWindow::~CDockFloatWindow() = default;

bool CDockFloatWindow::Create(CDockingParent* host, std::unique_ptr<CTab> tab, const FloatCaption& caption,
                              int iconCount, int barId)
{
    if (host == nullptr || !tab) {
        return false;
    }
    m_host = host;
    m_tab = std::move(tab);
    const QRect placement = m_tab->rect;
    if (QWidget* dock = host->GetDockWindow()) {
        setWindowIcon(dock->window()->windowIcon());
    }
    setWindowTitle(QString::fromStdString(m_tab->title));
    if (m_tab->page) {
        m_tab->page->setParent(this);
        m_tab->page->show();
    }
    m_captionBar.CreateFromResources(caption.leftId, caption.middleId, caption.rightId, m_tab->iconId, iconCount,
                                     m_tab->title, &caption.font, this, 0, caption.minimizeId, caption.maximizeId,
                                     caption.restoreId, caption.closeId, caption.buttonFlags, barId, 0);
    setGeometry(QRect(placement.topLeft(), QSize(placement.width() + 2 * border,
                                                 placement.height() + m_captionBar.GetBarHeight() + 2 * border)));
    SetMovable(true);
    show();
    return true;
}

void CDockFloatWindow::CancelRedock()
{
    m_redockRequested = false;
    showNormal();
}

void CDockFloatWindow::ContinueDrag(const QPoint& globalCursor)
{
    m_cursor = globalCursor;
    QWindow* handle = windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    m_manualDrag = true;
    m_dragOffset = globalCursor - pos();
    grabMouse();
}

void CDockFloatWindow::NoteDrag(bool dragging, const QPoint& globalCursor)
{
    m_captionDrag = dragging;
    m_cursor = globalCursor;
}

void CDockFloatWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_manualDrag) {
        m_cursor = event->globalPosition().toPoint();
        move(m_cursor - m_dragOffset);
        return;
    }
    CResizeWnd::mouseMoveEvent(event);
}

void CDockFloatWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_manualDrag && event->button() == Qt::LeftButton) {
        m_manualDrag = false;
        releaseMouse();
        return;
    }
    CResizeWnd::mouseReleaseEvent(event);
}

void CDockFloatWindow::OnCaptionCommand(int id, int)
{
    if (id != CTitleBar::kClose || m_host == nullptr) {
        return;
    }
    if (m_host->DockBack(this)) {
        // The host has dropped this window; it goes once its own handling is over.
        m_closing = true;  // the host deletes this window once this handling is over
        hide();
    }
}

void CDockFloatWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_host != nullptr && m_host->DockBack(this)) {
        m_closing = true;
        event->accept();
        return;
    }
    event->ignore();  // the host keeps it floating
}

void CDockFloatWindow::resizeEvent(QResizeEvent* event)
{
    CResizeWnd::resizeEvent(event);
    if (!m_tab) {
        return;
    }
    const int barHeight = m_captionBar.GetBarHeight();
    m_captionBar.setGeometry(border, border, width() - 2 * border, barHeight);
    if (m_tab->page) {
        m_tab->page->setGeometry(border, border + barHeight, width() - 2 * border, height() - 2 * border - barHeight);
    }
}

void CDockFloatWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);  // only the border band shows around caption and page
}

void CDockFloatWindow::moveEvent(QMoveEvent* event)
{
    CResizeWnd::moveEvent(event);
    CheckDock();
}

void CDockFloatWindow::CheckDock()
{
    if (m_redockRequested || m_host == nullptr || !m_tab) {
        return;
    }
    const bool dragging =
        m_manualDrag || m_captionDrag || (QGuiApplication::mouseButtons() & Qt::LeftButton) != Qt::NoButton;
    if (!dragging) {
        return;
    }
    QWidget* hostWindow = m_host->GetDockWindow();
    if (hostWindow == nullptr || !hostWindow->isVisible() || (m_tab->page && !m_tab->page->isEnabled())) {
        return;
    }
    const QPoint cursor = (m_manualDrag || m_captionDrag) ? m_cursor : QCursor::pos();
    if (!m_host->GetDockRect().contains(cursor)) {
        return;
    }
    hide();
    m_redockRequested = true;
    if (m_manualDrag) {
        m_manualDrag = false;
        releaseMouse();
    }
    QCoreApplication::postEvent(hostWindow, new CRedockEvent(this, hostWindow->mapFromGlobal(cursor)));
}
