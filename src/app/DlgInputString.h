#pragma once
// Asks the operator for one line of text: a caption, a text field, OK and Cancel. The caller sets the
// caption, runs the dialog (exec) and reads the text after OK; OK (and Enter) do nothing while the field is
// empty. Escape does not close it; Alt+F4 and the caption's close button cancel it.

#include "app/DlgBaseForZem.h"

#include <QLineEdit>

#include <string>

class CDlgInputString : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kTextField = 35601;
    static constexpr int kOkButton = 35602;
    static constexpr int kCancelButton = 35603;
    static constexpr int kOkText = 43;
    static constexpr int kCancelText = 44;
    static constexpr const char* kDefaultTitle = "텍스트 입력";
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 106;

    CDlgInputString();
    ~CDlgInputString() override;

    // The caption, before exec.
    void SetTitle(const std::string& title) { m_title = title; }
    // The text entered, after exec returned Accepted.
    const std::string& GetText() const { return m_text; }

    QLineEdit& TextField() { return m_field; }
    CIButton& OkButton() { return m_okButton; }
    CIButton& CancelButton() { return m_cancelButton; }

    bool OnInitDialog() override;
    // Ends the dialog only with a text.
    void OnOK() override;

protected:
    void DrawContent(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnButton(int id, int code);

    QLineEdit m_field;
    CIButton m_okButton;
    CIButton m_cancelButton;
    std::string m_title;
    std::string m_text;
};
