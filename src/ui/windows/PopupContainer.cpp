#include "ui/windows/PopupContainer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

CPopupContainer::CPopupContainer() = default;

CPopupContainer::~CPopupContainer()
{
    // The page belongs to the owner: it must not go down with the container.
    GiveBack();
}

bool CPopupContainer::Create(QWidget* parent, int id)
{
    m_id = id;
    // A tool window rather than a Qt pop-up: a pop-up would close as soon as the page opens a message box.
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint);
    m_parent = parent;
    m_created = true;
    if (m_content) {
        Adopt();
    }
    return true;
}

void CPopupContainer::Adopt()
{
    CPopupPageBase* page = m_content;
    const QSize size = page->size();
    m_formerParent = page->parentWidget();
    page->setParent(this, Qt::Widget);
    m_adopted = true;
    resize(size);
    page->move(0, 0);
    page->show();
}

void CPopupContainer::GiveBack()
{
    if (!m_adopted) {
        return;
    }
    m_adopted = false;
    if (m_content) {
        m_content->Unsubscribe(&CPopupContainer::OnPageMessage);
        m_content->hide();
        m_content->setParent(m_formerParent, m_content->windowFlags() & ~Qt::WindowType_Mask);
    }
    m_formerParent = nullptr;
}

void CPopupContainer::SetContent(CPopupPageBase* page)
{
    if (m_content) {
        m_content->Unsubscribe(&CPopupContainer::OnPageMessage);
    }
    GiveBack();
    m_content = page;
    if (page == nullptr) {
        return;
    }
    if (m_created) {
        Adopt();
    }
    page->Subscribe(&CPopupContainer::OnPageMessage, this, 0);
}

void CPopupContainer::OnPageMessage(const PublishedMessage& message)
{
    if (message.topic != CPopupPageBase::kCloseUpTopic) {
        return;
    }
    static_cast<CPopupContainer*>(message.context)->CloseUp(message.first);
}

intptr_t CPopupContainer::CloseUp(uintptr_t argument)
{
    // Hiding gives the activation away: that deactivation is this closing, not another one.
    m_hiding = true;
    hide();
    m_hiding = false;
    return m_closeCallback ? m_closeCallback(kClosed, argument) : 0;
}

bool CPopupContainer::IsInside(const QWidget* window) const
{
    // Up the owner chain: a widget's parent, else the window it is transient for.
    for (const QWidget* w = window; w != nullptr;) {
        if (w == this) {
            return true;
        }
        if (w->parentWidget() != nullptr) {
            w = w->parentWidget();
            continue;
        }
        const QWindow* handle = w->windowHandle();
        const QWindow* owner = handle != nullptr ? handle->transientParent() : nullptr;
        w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (owner != nullptr && top->windowHandle() == owner) {
                w = top;
                break;
            }
        }
    }
    return false;
}

bool CPopupContainer::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !m_hiding && !IsInside(QApplication::activeWindow())) {
        CloseUp(0);
    }
    return handled;
}

void CPopupContainer::keyPressEvent(QKeyEvent* event)
{
    // Only an Escape meant for the container itself: the page handles its own (its Cancel closes up).
    const QWidget* focus = QApplication::focusWidget();
    if (event->key() == Qt::Key_Escape && (focus == nullptr || focus == this)) {
        CloseUp(0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
