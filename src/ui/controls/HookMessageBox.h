#pragma once
// A standard message box adjusted as it opens: without the close control unless asked to keep it,
// centred on its screen's work area when it has no owner, and with button texts of the caller's.
// Derived classes supply the text, the caption, the button texts and what happens before and after.

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <cstdint>

class CHookMessageBox {
public:
    // Result codes of the buttons (and the control ids their texts are asked for by).
    enum { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
           kIdTryAgain = 10, kIdContinue = 11 };

    CHookMessageBox(QWidget* owner, uint32_t style, bool keepSystemMenu = false);
    virtual ~CHookMessageBox() = default;

    // Shows the box and returns its result (as OnResult leaves it).
    int DoModal(intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);

    // While the box is open (tests and the derived classes' own use): the box and its text.
    QMessageBox* Box() const { return m_box; }
    // The box's message text (its first label with a text), once the box has opened.
    QLabel* TextWindow() const { return m_textWindow; }

protected:
    virtual void OnPrepare(intptr_t, intptr_t, intptr_t) {}
    virtual void OnResult(int&) {}
    virtual QString GetText() { return {}; }
    virtual QString GetCaption() { return {}; }
    // Empty: the button keeps its own text.
    virtual QString GetButtonText(int) { return {}; }
    // Called once the box is shown and adjusted (derived classes and tests may act on it).
    virtual void OnShown() {}

private:
    void Adjust();

    QPointer<QWidget> m_owner;
    uint32_t m_style;
    bool m_keepSystemMenu;
    QMessageBox* m_box = nullptr;
    QLabel* m_textWindow = nullptr;
};
