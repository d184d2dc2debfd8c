#include "app/DlgInputString.h"

#include "app/ClientSkin.h"
#include "ui/controls/Skin.h"

#include <QKeyEvent>

CDlgInputString::CDlgInputString() : CDlgBaseForZem(nullptr)
{
    SetColours(0x505050, 0x000000);
    resize(kWidth, kHeight);
    connect(&m_okButton, &CIButton::command, this, &CDlgInputString::OnButton);
    connect(&m_cancelButton, &CIButton::command, this, &CDlgInputString::OnButton);
}

CDlgInputString::~CDlgInputString() = default;

bool CDlgInputString::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    const std::string title = m_title.empty() ? std::string(kDefaultTitle) : m_title;
    m_titleBar.SetTitle(title);
    setWindowTitle(QString::fromStdString(title));

    const QRect client = rect();
    m_field.setParent(this);
    m_field.setProperty("controlId", kTextField);
    m_field.setFrame(false);
    m_field.setAutoFillBackground(true);
    QPalette palette = m_field.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    m_field.setPalette(palette);
    m_field.setFont(m_labelFont.GetFont());
    m_field.setGeometry(QRect(QPoint(client.left() + 10, client.top() + 40),
                              QPoint(client.right() - 10, client.top() + 59)));
    m_field.show();
    m_tabOrder.Add(&m_field, true);

    const struct {
        CIButton* button;
        int id;
        int textId;
        int left;
    } buttons[] = {{&m_okButton, kOkButton, kOkText, 260}, {&m_cancelButton, kCancelButton, kCancelText, 340}};
    for (const auto& b : buttons) {
        if (!AddInputButton(*b.button, b.id, LangText(b.textId), b.left)) {
            return false;
        }
    }
    m_field.setFocus(Qt::OtherFocusReason);
    return true;
}

void CDlgInputString::OnOK()
{
    m_text = m_field.text().toStdString();
    if (m_text.empty()) {
        return;
    }
    CDlgBaseForZem::OnOK();
}

void CDlgInputString::OnButton(int id, int code)
{
    if (code != CIButton::kCodeReleased) {
        return;
    }
    if (id == kOkButton) {
        OnOK();
    } else if (id == kCancelButton) {
        OnCancel();
    }
}

void CDlgInputString::DrawContent(QPainter& painter)
{
    DrawControlFrame(painter, &m_field, 4, 4);
}

void CDlgInputString::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        OnOK();
        return;
    }
    CDlgBaseForZem::keyPressEvent(event);
}
