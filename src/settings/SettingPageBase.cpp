#include "settings/SettingPageBase.h"

#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "panels/PanelBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/SaveFileDialog.h"
#include "ui/controls/Skin.h"

#include <QColorDialog>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <cctype>

namespace settingpage {

constexpr const char* kControlIdProperty = "controlId";

SettingDialogs MakeDefaultDialogs()
{
    SettingDialogs dialogs;
    dialogs.messageBox = [](QWidget* parent, const std::string& text, int style) {
        return ShowClientMessageBox(GetProductName(), text, style, parent);
    };
    dialogs.pickColour = [](QWidget* parent, uint32_t& colour) {
        const QColor chosen = QColorDialog::getColor(Qt::black, parent);
        if (!chosen.isValid()) {
            return false;
        }
        colour = static_cast<uint32_t>(chosen.red()) | (static_cast<uint32_t>(chosen.green()) << 8) |
                 (static_cast<uint32_t>(chosen.blue()) << 16);
        return true;
    };
    // The client's own dark dialogs; the map program is a file to name (no question about replacing it).
    dialogs.pickFile = [](QWidget* parent, bool save, const std::string& start, const std::string& filter,
                          std::string& chosen) {
        const QStringList filters{QString::fromStdString(filter)};
        chosen = save ? ChooseSaveFile(parent, SettingDialogs::kFileDialogName, filters, start, false)
                      : ChooseOpenFile(parent, SettingDialogs::kFileDialogName, filters, start);
        return !chosen.empty();
    };
    dialogs.pickFolder = [](QWidget* parent, const std::string& start, std::string& chosen) {
        chosen = ChooseFolder(parent, SettingDialogs::kFolderDialogName, start);
        return !chosen.empty();
    };
    return dialogs;
}

}  // namespace settingpage

SettingDialogs& SettingDialogs::Get()
{
    static SettingDialogs dialogs = settingpage::MakeDefaultDialogs();
    return dialogs;
}

void SettingDialogs::Reset()
{
    Get() = settingpage::MakeDefaultDialogs();
}

int32_t ReadEditNumber(const QLineEdit& edit)
{
    const std::string text = edit.text().toStdString();
    int64_t value = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<int32_t>(value);
}

CSettingPageBase::CSettingPageBase()
{
    InitClientSkin();
    InitPanelSkin();
}

CSettingPageBase::~CSettingPageBase() = default;

bool CSettingPageBase::Create(QWidget* parent, int controlId)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    m_controlId = controlId;
    setProperty(settingpage::kControlIdProperty, controlId);
    setGeometry(0, 0, 0, 0);
    m_bodyFont = GetClientFont(ClientFont::Control);
    m_bodyFont.colour = kTextColour;
    m_captionFont = GetClientFont(ClientFont::Button);
    show();
    return CreateControls();
}

void CSettingPageBase::Enter()
{
    m_entered = true;
    OnEnter();
}

void CSettingPageBase::Leave()
{
    m_entered = false;
    OnLeave();
}

bool CSettingPageBase::IsModifiedWhenEntered()
{
    return m_entered && IsModified();
}

bool CSettingPageBase::ApplyIfModified()
{
    return IsModified() ? Apply() : true;
}

bool CSettingPageBase::AddCheckBox(CColorButton& box, int controlId, const QRect& rect, int textNumber)
{
    box.setParent(this);
    box.setProperty(settingpage::kControlIdProperty, controlId);
    box.setGeometry(rect);
    box.SetColor(kBackground);
    box.SetTextColor(kTextColour);
    box.setFocusPolicy(Qt::TabFocus);
    SetWindowFontAndText(&box, m_bodyFont.GetFont(), false);
    box.setText(QString::fromStdString(LangText(textNumber)));
    FitButtonWidthToText(&box);
    connect(&box, &QCheckBox::clicked, this, [this, controlId] { OnCommand(controlId); });
    box.show();
    return true;
}

bool CSettingPageBase::AddEdit(QLineEdit& edit, int controlId, const QRect& rect, int alignment, bool digitsOnly)
{
    edit.setParent(this);
    edit.setProperty(settingpage::kControlIdProperty, controlId);
    edit.setGeometry(rect);
    edit.setFrame(false);
    edit.setFont(m_bodyFont.GetFont());
    edit.setAlignment((alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignVCenter);
    // Paths are edited by their browse buttons first; Tab skips them.
    edit.setFocusPolicy(alignment == 0 ? Qt::ClickFocus : Qt::StrongFocus);
    if (digitsOnly) {
        edit.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &edit));
    }
    SetLightEditLook(edit);
    edit.show();
    return true;
}

bool CSettingPageBase::AddPushButton(CIButton& button, int controlId, int stateMask)
{
    if (!button.Create(this, controlId)) {
        return false;
    }
    button.SetBitmap(kPushButtonBitmap, stateMask);
    connect(&button, &CIButton::command, this, [this, controlId](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnCommand(controlId);
        }
    });
    return true;
}

void CSettingPageBase::SetButtonCaption(CIButton& button, const std::string& text)
{
    button.SetCaptionWithFont(m_captionFont, text, QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0x999999, 0xCCCCCC,
                              0xFFFFFF, 0x787878);
}

bool CSettingPageBase::AddColourSwatch(CColorStatic& swatch, int controlId, const QRect& rect)
{
    swatch.setParent(this);
    swatch.setProperty(settingpage::kControlIdProperty, controlId);
    swatch.setText(QString());
    swatch.setGeometry(rect);
    swatch.setCursor(Qt::PointingHandCursor);
    swatch.installEventFilter(this);
    swatch.show();
    return true;
}

bool CSettingPageBase::AddCombo(QComboBox& combo, const QRect& rect, const std::vector<std::string>& texts)
{
    combo.setParent(this);
    combo.setProperty(settingpage::kControlIdProperty, kComboId);
    combo.setEditable(false);
    combo.setFont(m_bodyFont.GetFont());
    // The rectangle includes the drop-down list; the closed box is one row high.
    combo.setGeometry(rect.left(), rect.top(), rect.width(), kRowHeight);
    for (const std::string& text : texts) {
        combo.addItem(QString::fromStdString(text));
    }
    combo.setCurrentIndex(combo.count() > 0 ? 0 : -1);
    combo.show();
    return true;
}

bool CSettingPageBase::PickColour(uint32_t& colour)
{
    const auto& pick = SettingDialogs::Get().pickColour;
    return pick && pick(this, colour);
}

int CSettingPageBase::AskOperator(const std::string& text, int style)
{
    const auto& ask = SettingDialogs::Get().messageBox;
    return ask ? ask(this, text, style) : 0;
}

void CSettingPageBase::DrawGroupFrame(QPainter& painter, const QRect& rect, const std::string& caption)
{
    // The caption interrupts the top edge on the page's background.
    CFontSpec font = GetClientFont(ClientFont::Text);
    font.colour = kTextColour;
    DrawGroupBox(painter, rect, caption, font, kBackground);
}

void CSettingPageBase::DrawLabel(QPainter& painter, const QRect& rect, const std::string& text, uint32_t format)
{
    m_bodyFont.Select(painter);
    DrawFormattedText(painter, rect, QString::fromStdString(text), format);
    m_bodyFont.Unselect(painter);
}

void CSettingPageBase::DrawValueBox(QPainter& painter, const QRect& rect, const std::string& text)
{
    PatFillRect(painter, 0xCACACA, rect);
    CFontSpec font = m_bodyFont;
    font.colour = 0x161616;
    font.Select(painter);
    DrawFormattedText(painter, rect, QString::fromStdString("  " + text + "  "), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    font.Unselect(painter);
}

void CSettingPageBase::DrawEditFrame(QPainter& painter, const QWidget& control)
{
    const QRect cell = control.geometry().adjusted(-kEditInsetX, -kEditInsetY, kEditInsetX, kEditInsetY);
    PatFillRect(painter, control.isEnabled() ? 0xFFFFFF : 0xF0F0F0, cell);
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    painter.restore();
}

QRect CSettingPageBase::InsetEditCell(const QRect& cell)
{
    return cell.adjusted(kEditInsetX, kEditInsetY, -kEditInsetX, -kEditInsetY);
}

void CSettingPageBase::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PatFillRect(painter, kBackground, rect());
    DrawContent(painter);
}

void CSettingPageBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

bool CSettingPageBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* control = qobject_cast<QWidget*>(watched);
        if (control != nullptr && mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint())) {
            OnCommand(control->property(settingpage::kControlIdProperty).toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
