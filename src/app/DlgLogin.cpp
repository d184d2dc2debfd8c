#include "app/DlgLogin.h"

#include "app/CapsLockState.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/windows/GdiPlusBitmap.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cstdlib>

namespace {

constexpr ColorRef kBackground = 0x424242;
constexpr ColorRef kLabelColour = 0xCCCCCC;
constexpr int kTitleBarId = 100;
constexpr int kFirstRowTop = 49;         // the id field; its label 3 pixels lower
constexpr int kPasswordRowTop = 79;
constexpr int kCapsLockPictureLeft = 50;
constexpr int kCapsLockLabelLeft = 69;
constexpr int kOkLeft = 115;
constexpr int kCancelLeft = 200;
constexpr int kButtonGap = 9;            // from the top of the bottom block to the buttons
constexpr int kBottomMargin = 10;

// language texts
constexpr int kTextOk = 0;
constexpr int kTextCancel = 1;
constexpr int kTextCaption = 48;
constexpr int kTextId = 49;
constexpr int kTextPassword = 50;
constexpr int kTextAddress = 51;
constexpr int kTextPort = 52;
constexpr int kTextCapsLock = 53;

// The 16 x 16 Caps Lock picture on the dialog's grey: the larger skin picture, decoded at the size shown (again
// when the screen's ratio changes) so that it stays sharp.
class CCapsLockPicture : public QWidget {
public:
    explicit CCapsLockPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ColorFromRef(kBackground));
        const qreal ratio = PainterRatio(painter);
        if (ratio != m_ratio) {
            m_ratio = ratio;
            if (m_picture.Load(clientskin::kCapsLock)) {
                m_picture.Load(clientskin::kCapsLock, ratio * width() / m_picture.GetWidth());
            }
        }
        if (!m_picture.IsEmpty()) {
            painter.drawImage(rect(), m_picture.Image());
        }
    }

private:
    CGdiPlusBitmapResource m_picture;
    qreal m_ratio = 0;
};

}  // namespace

CDlgLogin::CDlgLogin() : CDlgBase(nullptr)
{
    InitClientSkin();
    SetColours(kBackground, 0x000000);
    // The fields keep one look whatever the language.
    m_fieldLabelFont.Set(0, 14, 400, kLabelColour, "Tahoma", DT_RIGHT);
    m_editFont.Set(0, 14, 400, 0x000000, "Tahoma", DT_LEFT);
    connect(&m_okButton, &CIButton::command, this, &CDlgLogin::OnButton);
    connect(&m_cancelButton, &CIButton::command, this, &CDlgLogin::OnButton);
}

CDlgLogin::~CDlgLogin() = default;

bool CDlgLogin::OnInitDialog()
{
    TITLEBAR_INFO& bar = m_titleBarInfo;
    FillClientTitleBar(bar, false, false, false, false);
    bar.caption = LangText(kTextCaption);
    bar.barId = kTitleBarId;
    bar.messageTarget = this;
    if (!CDlgBase::OnInitDialog()) {
        return false;
    }
    setWindowTitle(QString::fromStdString(bar.caption));

    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(kLabelColour));
    setPalette(palette);

    m_tabFields.clear();
    CreateRow(m_idLabel, m_idField, kTextId, m_loginId, kFirstRowTop, false);
    CreateRow(m_passwordLabel, m_passwordField, kTextPassword, m_password, kPasswordRowTop, true);
    int y = kPasswordRowTop;
    if (m_addressShown) {
        y += kRowStep;
        CreateRow(m_addressLabel, m_addressField, kTextAddress,
                  m_serverAddress.empty() ? std::string(kDefaultAddress) : m_serverAddress, y, false);
    } else {
        m_tabFields.push_back(nullptr);
    }
    if (m_portShown) {
        y += kRowStep;
        CreateRow(m_portLabel, m_portField, kTextPort, std::to_string(m_serverPort), y, false);
    } else {
        m_tabFields.push_back(nullptr);
    }
    const int bottom = y + 22;

    m_capsLockPicture = std::make_unique<CCapsLockPicture>(this);
    m_capsLockPicture->setGeometry(kCapsLockPictureLeft, bottom, kCapsLockRowHeight, kCapsLockRowHeight);
    m_capsLockPicture->hide();
    m_capsLockLabel.setParent(this);
    m_capsLockLabel.setText(QString::fromStdString(LangText(kTextCapsLock)));
    m_capsLockLabel.setFont(m_fieldLabelFont.GetFont());
    m_capsLockLabel.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_capsLockLabel.setGeometry(QRect(kCapsLockLabelLeft, bottom, kFieldRight - kCapsLockLabelLeft, 18));
    m_capsLockLabel.hide();

    const struct {
        CIButton* button;
        int id;
        int textId;
        int left;
    } buttons[] = {{&m_okButton, kOkButton, kTextOk, kOkLeft}, {&m_cancelButton, kCancelButton, kTextCancel, kCancelLeft}};
    for (const auto& b : buttons) {
        b.button->Create(this, b.id);
        b.button->SetBitmap(clientskin::kDialogButton, 15);
        b.button->SetCaptionWithFont(m_fieldLabelFont, LangText(b.textId), kLabelColour, 0xFFFFFF, kLabelColour,
                                     kLabelColour);
        b.button->SizeToImage();
        b.button->move(b.left, bottom + kButtonGap);
        b.button->installEventFilter(this);
    }
    if (m_loginIdLocked) {
        m_idField.setEnabled(false);
    }

    const int buttonHeight = m_okButton.GetImageSize().height();
    resize(kClientWidth, bottom + kButtonGap + buttonHeight + kBottomMargin);
    // Centred on the screen the operator works on.
    const CMonitor monitor = CMonitor::FromCursor();
    if (monitor.IsValid()) {
        const QRect area = monitor.GetWorkRect();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    m_capsLockWarning = false;
    UpdateCapsLockWarning();
    QCoreApplication::postEvent(this, new CHubEvent(UM_LOGIN_SET_FOCUS, 0, 0, false));
    return true;
}

void CDlgLogin::CreateRow(QLabel& label, CEditEx& field, int textId, const std::string& text, int y, bool password)
{
    label.setParent(this);
    label.setText(QString::fromStdString(LangText(textId)));
    label.setFont(m_fieldLabelFont.GetFont());
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.setGeometry(QRect(QPoint(5, y + 3), QPoint(114, y + 16)).adjusted(0, -2, 0, 2));
    label.show();

    field.setParent(this);
    SetLightEditLook(field);
    field.setFont(m_editFont.GetFont());
    field.setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    field.setText(QString::fromStdString(text));
    field.setGeometry(QRect(QPoint(kFieldLeft, y), QPoint(kFieldRight - 1, y + 18)));
    field.show();
    field.installEventFilter(this);
    m_tabFields.push_back(&field);
}

void CDlgLogin::OnOK()
{
    m_loginId = m_idField.text().toStdString();
    m_password = m_passwordField.text().toStdString();
    if (m_addressShown) {
        m_serverAddress = m_addressField.text().toStdString();
    }
    if (m_portShown) {
        m_serverPort = static_cast<int32_t>(std::atoi(m_portField.text().toStdString().c_str()));
    }
    CDlgBase::OnOK();
}

void CDlgLogin::OnButton(int id, int code)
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

void CDlgLogin::ShowCapsLockWarning(bool on)
{
    if (on == m_capsLockWarning) {
        return;
    }
    m_capsLockWarning = on;
    const int step = on ? kCapsLockRowHeight : -kCapsLockRowHeight;
    if (on) {
        resize(width(), height() + step);
    }
    m_okButton.move(m_okButton.pos() + QPoint(0, step));
    m_cancelButton.move(m_cancelButton.pos() + QPoint(0, step));
    if (!on) {
        resize(width(), height() + step);
    }
    if (m_capsLockPicture) {
        m_capsLockPicture->setVisible(on);
    }
    m_capsLockLabel.setVisible(on);
    update();
}

void CDlgLogin::UpdateCapsLockWarning()
{
    ShowCapsLockWarning(ReadCapsLockState().value_or(false));
}

bool CDlgLogin::event(QEvent* event)
{
    if (CHubEvent* own = CHubEvent::From(event); own != nullptr && own->Message() == UM_LOGIN_SET_FOCUS) {
        CEditEx& target = m_idField.text().isEmpty() && m_idField.isEnabled() ? m_idField : m_passwordField;
        target.setFocus(Qt::OtherFocusReason);
        return true;
    }
    return CDlgBase::event(event);
}

void CDlgLogin::changeEvent(QEvent* event)
{
    // Coming back to the program: the operator may have pressed Caps Lock elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        UpdateCapsLockWarning();
    }
    CDlgBase::changeEvent(event);
}

void CDlgLogin::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        OnOK();
        return;
    case Qt::Key_Escape:
        event->accept();
        OnCancel();
        return;
    case Qt::Key_CapsLock:
        UpdateCapsLockWarning();
        break;
    default:
        break;
    }
    CDlgBase::keyPressEvent(event);
}

bool CDlgLogin::eventFilter(QObject* watched, QEvent* event)
{
    // The Caps Lock key as the focused control gets it (an edit keeps its key releases to itself).
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock) {
        UpdateCapsLockWarning();
    }
    return CDlgBase::eventFilter(watched, event);
}

void CDlgLogin::keyReleaseEvent(QKeyEvent* event)
{
    // X turns Caps Lock off on the key's release, not its press.
    if (event->key() == Qt::Key_CapsLock) {
        UpdateCapsLockWarning();
    }
    CDlgBase::keyReleaseEvent(event);
}

bool CDlgLogin::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab both go forward, over the fields that exist and are enabled.
    std::vector<CTabOrder::Entry> entries;
    for (QWidget* field : m_tabFields) {
        entries.push_back({field, true});
    }
    return CTabOrder::MoveFocus(entries, false);
}
