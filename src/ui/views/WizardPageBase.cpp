#include "ui/views/WizardPageBase.h"

#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QRegularExpressionValidator>

namespace {

const char* const kWizardTopics[] = {"UPDATE_ADDITIONAL_INFO", "NEXT_PAGE", "PREV_PAGE", "GO_HOME", "CANCEL",
                                     "QUERY_FIRST_PAGE"};

void SetWizardControlId(QWidget& control, int controlId)
{
    control.setProperty("controlId", controlId);
}

}  // namespace

CWizardPageBase::CWizardPageBase()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWizardPageBase::~CWizardPageBase() = default;

bool CWizardPageBase::CreatePage(QWidget* parent, int controlId)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    m_controlId = controlId;
    SetWizardControlId(*this, controlId);
    setGeometry(0, 0, 0, 0);
    show();
    InitializePage();
    return true;
}

void CWizardPageBase::SetFrameBitmaps(const int ids[8])
{
    std::copy(ids, ids + 8, m_frameBitmaps);
}

void CWizardPageBase::CopyFont(CFontSpec& target, const CFontSpec& source)
{
    target.Set(source.style, source.height, source.weight, source.colour, source.face, source.format);
}

void CWizardPageBase::SetTitle(const std::string& title, const std::string& description)
{
    m_title = title;
    m_description = description;
    update();
}

void CWizardPageBase::EnableHeader()
{
    m_headerShown = true;
    m_contentTop = rect().top() + kHeaderHeight;
}

// ---------------------------------------------------------------------------------------------------------------
// Controls

bool CWizardPageBase::CreateEditControl(QLineEdit& edit, int controlId, const QRect& rect, int alignment,
                                        bool digitsOnly)
{
    edit.setParent(this);
    SetWizardControlId(edit, controlId);
    edit.setGeometry(rect);
    const Qt::Alignment horizontal = alignment == 2 ? Qt::AlignHCenter : alignment == 3 ? Qt::AlignRight : Qt::AlignLeft;
    edit.setAlignment(horizontal | Qt::AlignVCenter);
    if (digitsOnly) {
        edit.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &edit));
    }
    edit.setFont(m_controlFont.GetFont());
    edit.show();
    m_tabOrder.Add(&edit, true);
    return true;
}

bool CWizardPageBase::CreateComboBox(QComboBox& combo, int controlId, const QRect& rect,
                                     const std::vector<std::string>& texts, int selection)
{
    combo.setParent(this);
    SetWizardControlId(combo, controlId);
    combo.setGeometry(rect);
    combo.setEditable(false);
    combo.setFont(m_controlFont.GetFont());
    for (size_t i = 0; i < texts.size(); ++i) {
        combo.insertItem(static_cast<int>(i), QString::fromStdString(texts[i]));
    }
    combo.setCurrentIndex(selection);
    combo.show();
    m_tabOrder.Add(&combo, false);
    return true;
}

bool CWizardPageBase::CreateStaticText(QLabel& label, int controlId, const std::string& text, int alignment,
                                       const QRect& rect)
{
    label.setParent(this);
    SetWizardControlId(label, controlId);
    label.setGeometry(rect);
    label.setText(QString::fromStdString(text));
    label.setFont(m_controlFont.GetFont());
    const Qt::Alignment horizontal = alignment == 1 ? Qt::AlignLeft : alignment == 2 ? Qt::AlignHCenter : Qt::AlignRight;
    label.setAlignment(horizontal | Qt::AlignVCenter);
    // Static texts take the description font's colour over the page background.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, m_descriptionFont.Color());
    label.setPalette(palette);
    label.setAutoFillBackground(false);
    label.show();
    return true;
}

bool CWizardPageBase::CreateImageButton(CIButton& button, int controlId, int bitmapId, const char* toolTip,
                                        int stateMask)
{
    if (!button.Create(this, controlId)) {
        return false;
    }
    button.SetBitmap(bitmapId, stateMask);
    button.SizeToImage();
    if (toolTip != nullptr) {
        button.SetToolTip(toolTip);
    }
    m_tabOrder.Add(&button, false);
    return true;
}

QRect CWizardPageBase::InsetControlRect(const QRect& r, int dy)
{
    return r.adjusted(4, dy, -4, -dy);
}

QRect CWizardPageBase::MakeControlRect(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1 + 4, y1 + 8), QPoint(x2 - 4 - 1, y2 - 8 - 1));
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation

void CWizardPageBase::GoNextPage()
{
    m_direction = kLeavingForward;
    Publish(GetWizardTopicName(kNextPage), 0, 0);
}

void CWizardPageBase::GoPreviousPage()
{
    m_direction = kLeavingBackward;
    Publish(GetWizardTopicName(kPrevPage), 0, 0);
}

void CWizardPageBase::GoHome()
{
    Publish(GetWizardTopicName(kGoHome), 0, 0);
}

bool CWizardPageBase::IsFirstPage()
{
    const std::string name = GetPageName();
    bool first = false;
    Publish(GetWizardTopicName(kQueryFirstPage), reinterpret_cast<uintptr_t>(&name),
            reinterpret_cast<uintptr_t>(&first));
    return first;
}

void CWizardPageBase::ShowAdditionalInfo(const std::string& text)
{
    Publish(GetWizardTopicName(kUpdateAdditionalInfo), reinterpret_cast<uintptr_t>(&text), 0);
}

void CWizardPageBase::EnterPage(uintptr_t value)
{
    m_active = true;
    m_direction = kEntered;
    OnEnterPage(value);
}

bool CWizardPageBase::LeavePage(uintptr_t* value)
{
    const bool left = OnLeavePage(value);
    // A refused leave keeps the page current, so it stays active: input on it must keep working.
    m_active = !left;
    return left;
}

std::string CWizardPageBase::GetWizardTopicName(int n)
{
    return n >= 0 && n < static_cast<int>(std::size(kWizardTopics)) ? kWizardTopics[n] : std::string();
}

// ---------------------------------------------------------------------------------------------------------------
// Painting

void CWizardPageBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    PatFillRect(painter, m_backgroundColour, rect());
    DrawPage(painter);
}

void CWizardPageBase::DrawPage(QPainter& painter)
{
    QRect r = rect();
    DrawFrame(painter, r, std::string(), m_backgroundColour);
    const QRect title = r.adjusted(20, 20, 0, 0);
    DrawTitle(painter, title, m_title, 0);
    const QRect description = title.adjusted(10, 30, 0, 0);
    DrawDescription(painter, description, m_description, 0);
    QRect separator = r;
    separator.setTop(description.top() + 30);
    DrawSeparator(painter, separator);
}

void CWizardPageBase::DrawFrame(QPainter& painter, QRect& r, const std::string& caption, ColorRef fill)
{
    ui_util::CBitmapDC images[8];
    for (int i = 0; i < 8; ++i) {
        if (m_frameBitmaps[i] != 0) {
            images[i].LoadFromResource(m_frameBitmaps[i]);
        }
    }
    const auto& [left, right, top, bottom, topLeft, bottomLeft, topRight, bottomRight] = images;
    const int rw = r.width();
    const int rh = r.height();
    if (!left.IsEmpty()) {
        left.Stretch(painter, QRect(r.left(), r.top(), left.Width(), rh));
    }
    if (!right.IsEmpty()) {
        right.Stretch(painter, QRect(r.right() + 1 - right.Width(), r.top(), right.Width(), rh - bottomRight.Height()));
    }
    if (!top.IsEmpty()) {
        top.Stretch(painter, QRect(r.left(), r.top(), rw, top.Height()));
    }
    if (!bottom.IsEmpty()) {
        bottom.Stretch(painter, QRect(r.left(), r.bottom() + 1 - bottom.Height(), rw, bottom.Height()));
    }
    // Corners after the edges: they cover them.
    topLeft.Draw(painter, r.left(), r.top());
    bottomLeft.Draw(painter, r.left(), r.bottom() + 1 - bottomLeft.Height());
    topRight.Draw(painter, r.right() + 1 - topRight.Width(), r.top());
    bottomRight.Draw(painter, r.right() + 1 - bottomRight.Width(), r.bottom() + 1 - bottomRight.Height());

    r.adjust(3, 3, -3, -3);
    PatFillRect(painter, fill, r);
    r.setTop(r.top() + 3);
    DrawTextWithFont(painter, r, m_controlFont, "  " + caption + "  ", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CWizardPageBase::DrawTitle(QPainter& painter, const QRect& r, const std::string& text, uint32_t format)
{
    DrawTextWithFont(painter, r, m_titleFont, text, format);
}

void CWizardPageBase::DrawDescription(QPainter& painter, const QRect& r, const std::string& text, uint32_t format)
{
    DrawTextWithFont(painter, r, m_descriptionFont, text, format);
}

void CWizardPageBase::DrawSeparator(QPainter& painter, const QRect& r)
{
    if (m_separatorBitmap != 0) {
        const ui_util::CBitmapDC image(m_separatorBitmap);
        if (!image.IsEmpty()) {
            image.Stretch(painter, QRect(r.left(), r.top(), r.width(), image.Height()));
        }
        return;
    }
    // Halfway between the rectangle's top and bottom edge lines (an inclusive bottom, as the frame's).
    const int m = (r.top() + r.bottom() + 1) / 2;
    painter.save();
    painter.setPen(QPen(ColorFromRef(m_separatorColour), 1));
    painter.drawLine(r.left(), m, r.right(), m);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------------------------
// Input

void CWizardPageBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RepositionControls();
    update();
}

void CWizardPageBase::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape in a page never reach a dialog around the wizard (no default button, no close).
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CWizardPageBase::focusNextPrevChild(bool next)
{
    if (m_tabOrder.MoveFocus(!next)) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}
