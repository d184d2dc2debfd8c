#include "app/DlgBaseForZem.h"

#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/WMManager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

constexpr const char* kControlIdProperty = "controlId";

}  // namespace

CDlgBaseForZem::CDlgBaseForZem(QWidget* parent) : CDlgBase(parent)
{
    InitClientSkin();
    SetColours(0x000000, 0x363636);
}

CDlgBaseForZem::~CDlgBaseForZem() = default;

bool CDlgBaseForZem::OnInitDialog()
{
    FillClientTitleBar(m_titleBarInfo, m_minimizeButton, m_maximizeButton, m_restoreButton, true);
    m_titleBarInfo.barId = TitleBarControlId;
    m_titleBarInfo.messageTarget = this;
    // Static texts paint in the label colour on the dialog's background; edits and buttons keep theirs.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(GetClientFont(ClientFont::Label).colour));
    palette.setColor(QPalette::Window, ColorFromRef(m_backgroundColour));
    setPalette(palette);
    if (!CDlgBase::OnInitDialog()) {
        return false;
    }
    CWMManager* hub = CWMManagerEx::GetInstance();
    hub->Register(this, UM_RELOAD_CONFIGURATION);
    hub->Register(this, UM_AUTO_LOGOFF);
    return true;
}

void CDlgBaseForZem::OnOK()
{
    CWMManagerEx::GetInstance()->SendToAll(UM_DIALOG_CLOSED, 0, 0);
    CDlgBase::OnOK();
}

void CDlgBaseForZem::OnCancel()
{
    CWMManagerEx::GetInstance()->SendToAll(UM_DIALOG_CLOSED, 0, 0);
    CDlgBase::OnCancel();
}

bool CDlgBaseForZem::AddButton(CIButton& button, int controlId, int stateMask)
{
    if (!button.Create(this, controlId)) {
        return false;
    }
    button.SetBitmap(clientskin::kDialogButton, stateMask);
    button.SizeToImage();
    m_tabOrder.Add(&button, false);
    return true;
}

bool CDlgBaseForZem::AddInputButton(CIButton& button, int controlId, const std::string& caption, int left)
{
    if (!button.Create(this, controlId)) {
        return false;
    }
    button.SetBitmap(clientskin::kInputButton, 15);
    button.SetCaptionWithFont(GetClientFont(ClientFont::Button), caption, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC);
    button.SizeToImage();
    button.move(left, rect().bottom() + 1 - button.height() - 10);
    m_tabOrder.Add(&button, false);
    return true;
}

bool CDlgBaseForZem::AddGroupButton(CGButton& button, int controlId, int groupId, int stateMask)
{
    if (!button.Create(this, controlId)) {
        return false;
    }
    button.SetGroup(groupId);
    button.SetBitmap(clientskin::kDialogButton, stateMask);
    button.SizeToImage();
    m_tabOrder.Add(&button, false);
    return true;
}

void CDlgBaseForZem::SetButtonCaption(CTButton& button, const std::string& text)
{
    button.SetCaptionWithFont(GetClientFont(ClientFont::Button), text, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x787878);
}

bool CDlgBaseForZem::AddComboBox(QComboBox& combo, int controlId, const QRect& rect,
                                 const std::vector<std::string>& texts, const std::vector<int64_t>& data)
{
    combo.setParent(this);
    combo.setEditable(false);
    combo.setProperty(kControlIdProperty, controlId);
    combo.setGeometry(rect);
    combo.setFont(GetClientFont(ClientFont::Control).GetFont());
    for (size_t i = 0; i < texts.size(); ++i) {
        combo.insertItem(static_cast<int>(i), QString::fromStdString(texts[i]));
    }
    for (size_t i = 0; i < data.size() && i < texts.size(); ++i) {
        combo.setItemData(static_cast<int>(i), QVariant::fromValue<qlonglong>(data[i]));
    }
    for (int i = 0; i < combo.count(); ++i) {
        combo.setItemData(i, QSize(0, 18), Qt::SizeHintRole);
    }
    combo.setCurrentIndex(combo.count() > 0 ? 0 : -1);
    combo.show();
    m_tabOrder.Add(&combo, false);
    return true;
}

bool CDlgBaseForZem::AddLabel(QLabel& label, int controlId, const std::string& text, const QRect& rect)
{
    label.setParent(this);
    label.setProperty(kControlIdProperty, controlId);
    label.setText(QString::fromStdString(text));
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.setGeometry(rect);
    label.setFont(GetClientFont(ClientFont::Control).GetFont());
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.setFocusPolicy(Qt::NoFocus);
    label.show();
    return true;
}

int CDlgBaseForZem::ControlIdOf(const QWidget* control)
{
    if (control == nullptr) {
        return 0;
    }
    if (auto* button = qobject_cast<const CIButton*>(control)) {
        return button->GetControlId();
    }
    return control->property(kControlIdProperty).toInt();
}

bool CDlgBaseForZem::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        switch (hub->Message()) {
        case UM_RELOAD_CONFIGURATION:
        case UM_AUTO_LOGOFF:
            // Not at once: the sender goes on to the other windows first, and no modal loop ends under it.
            QCoreApplication::postEvent(this, new CHubEvent(UM_CLOSE_DIALOG, 0, 0, false));
            hub->SetResult(0);
            return true;
        case UM_CLOSE_DIALOG:
            if (isVisible()) {
                OnCancel();
            }
            hub->SetResult(0);
            return true;
        default:
            break;
        }
    }
    return CDlgBase::event(event);
}

void CDlgBaseForZem::showEvent(QShowEvent* event)
{
    CDlgBase::showEvent(event);  // the first show initialises the dialog
    // Only when shown: sent again as the dialog hides after its 1027, it would leave the monitors in their modal
    // state, disabled, with no dialog open.
    CWMManagerEx::GetInstance()->SendToAll(UM_DIALOG_OPENED, 0, 0);
}

void CDlgBaseForZem::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape were the focused control's to use; they neither confirm nor cancel the dialog.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        CDlgBase::keyPressEvent(event);
    }
}

bool CDlgBaseForZem::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab follow the dialog's own order. A control outside it gets the key as an ordinary
    // key (the focus stays).
    return m_tabOrder.MoveFocus(!next);
}

void ApplyClientMessageBoxSkin(CDlgMessageBox& box)
{
    InitClientSkin();
    MessageBoxFonts fonts;
    fonts.caption = GetClientFont(ClientFont::Title);
    fonts.whiteNormal = GetClientFont(ClientFont::Control);
    fonts.greyNormal = GetClientFont(ClientFont::Button);
    fonts.greyLarge = GetClientFont(ClientFont::Label);
    ApplyMessageBoxSkin(box, fonts);
}

int ShowClientMessageBox(const std::string& caption, const std::string& text, int style, QWidget* parent)
{
    CDlgMessageBox box(caption, text, style, parent);
    ApplyClientMessageBoxSkin(box);
    return box.Show();
}
