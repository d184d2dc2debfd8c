#pragma once
// A borderless pop-up that hosts one page as a drop-down. The owner creates it once, hands it a page,
// places it under a button and shows and activates it; the container takes the page as its only child and
// sizes itself to it. It hides when the page publishes "MSG_CLOSE_UP", on Escape, or when the activation
// moves to a window outside it (a message box the page opens stays inside), and each time calls the
// owner back with code 1. Closing never destroys it; the page goes back to its former parent when another
// page is set or the container is destroyed.

#include "core/MessagePublisher.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

// A page of a pop-up container: a dialog that publishes its close-up.
class CPopupPageBase : public QDialog, public IMessagePublisher {
public:
    static constexpr const char* kCloseUpTopic = "MSG_CLOSE_UP";
    using QDialog::QDialog;
};

class CPopupContainer : public QWidget {
public:
    static constexpr int kClosed = 1;
    // Called with the code (1) and the topic's first argument (0 for Escape and deactivation); the
    // result is what the close-up handler answers.
    using CloseCallback = std::function<intptr_t(int code, uintptr_t argument)>;

    CPopupContainer();
    ~CPopupContainer() override;

    // Creates the (hidden) pop-up window, owned by the parent's window; adopts a page set before.
    bool Create(QWidget* parent, int id);
    bool IsCreated() const { return m_created; }
    // Gives a page back to its former parent, then adopts the new one (none: no page).
    void SetContent(CPopupPageBase* page);
    CPopupPageBase* GetContent() const { return m_content; }
    int GetId() const { return m_id; }
    QWidget* GetParentWindow() const { return m_parent; }

    void SetCloseCallback(CloseCallback callback) { m_closeCallback = std::move(callback); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static void OnPageMessage(const PublishedMessage& message);
    void Adopt();
    void GiveBack();
    intptr_t CloseUp(uintptr_t argument);
    // Whether the window lies in the container's owner chain.
    bool IsInside(const QWidget* window) const;

    QPointer<CPopupPageBase> m_content;
    QPointer<QWidget> m_formerParent;
    bool m_adopted = false;
    int m_id = 0;
    QPointer<QWidget> m_parent;
    bool m_created = false;
    bool m_hiding = false;
    CloseCallback m_closeCallback;
};
