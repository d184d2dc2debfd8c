#include "panels/PanelBase.h"

#include "app/ClientSkin.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Skin.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPainter>
#include <QPaintEvent>

#include <mutex>

void InitPanelSkin()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(zem_panels); });
}

namespace panelbase {

// The two blanks each side that every panel text carries.
QString Padded(const std::string& text)
{
    return QString::fromStdString("  " + text + "  ");
}

void DrawIn(QPainter& painter, const QRect& rect, CFontSpec font, const QString& text, uint32_t format)
{
    font.Select(painter);
    DrawFormattedText(painter, rect, text, format);
    font.Unselect(painter);
}

void Stretch(QPainter& painter, int id, const QRect& target)
{
    const ui_util::CBitmapDC bitmap(id);
    if (!bitmap.IsEmpty() && target.width() > 0 && target.height() > 0) {
        bitmap.Stretch(painter, target);
    }
}

ui_util::CBitmapDC Piece(int id)
{
    return ui_util::CBitmapDC(id);
}

// An edit's alignment: 2 centred, 3 right, any other left.
Qt::Alignment EditAlignment(int alignment)
{
    return alignment == 2 ? Qt::AlignHCenter : alignment == 3 ? Qt::AlignRight : Qt::AlignLeft;
}

}  // namespace panelbase

std::string PanelText::Resolve() const
{
    return number >= 0 ? LangText(number) : literal;
}

CPanelBase::CPanelBase()
{
    InitPanelSkin();
}

CPanelBase::~CPanelBase() = default;

bool CPanelBase::Create(QWidget* parent, int controlId)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    m_controlId = controlId;
    setProperty("controlId", controlId);
    setGeometry(0, 0, 0, 0);
    // Plain texts of the panel read in the label colour over the panel's background.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(0xCCCCCC));
    setPalette(palette);
    show();
    return true;
}

void CPanelBase::SetBkColor(uint32_t colour)
{
    m_background = colour;
    update();
}

void CPanelBase::DrawBox(QPainter& painter, QRect& rect, const PanelText& text, uint32_t fill, bool textAtTop,
                         int offset, int alignment)
{
    DrawBoxFrame(painter, rect);

    rect.adjust(3, 3, -3, -3);
    PatFillRect(painter, fill, rect);
    rect.setTop(rect.top() + 3);
    uint32_t format = 0;
    QRect target = rect;
    if (textAtTop) {
        target.setTop(target.top() + offset);
        format = (alignment == 0 || alignment == 2) ? DT_CENTER : alignment == 3 ? DT_RIGHT : DT_LEFT;
    } else {
        target.setLeft(target.left() + offset);
        format = DT_VCENTER | DT_SINGLELINE | (alignment == 2 ? DT_CENTER : alignment == 3 ? DT_RIGHT : DT_LEFT);
    }
    panelbase::DrawIn(painter, target, TextFont(), panelbase::Padded(text.Resolve()), format);
}

void CPanelBase::DrawBarText(QPainter& painter, QRect& rect, const PanelText& text)
{
    const ui_util::CBitmapDC bar = panelbase::Piece(kBoxEdgeV);
    panelbase::Stretch(painter, kBoxEdgeV, QRect(rect.left(), rect.top(), bar.Width(), rect.height()));
    rect.setLeft(rect.left() + 5);
    rect.setTop(rect.top() - 2);
    panelbase::DrawIn(painter, rect, TextFont(), panelbase::Padded(text.Resolve()), DT_LEFT);
}

void CPanelBase::DrawLine(QPainter& painter, const QRect& rect)
{
    if (m_lineBitmap != 0) {
        const ui_util::CBitmapDC line(m_lineBitmap);
        panelbase::Stretch(painter, m_lineBitmap, QRect(rect.left(), rect.top(), rect.width(), line.Height()));
        return;
    }
    const int m = rect.top() + rect.height() / 2;  // (top + bottom) / 2 of the exclusive bottom
    painter.save();
    painter.setPen(QPen(ColorFromRef(m_lineColour), 1));
    painter.drawLine(rect.left(), m, rect.right(), m);
    painter.restore();
}

void CPanelBase::DrawLabel(QPainter& painter, const QRect& rect, const PanelText& text, uint32_t format)
{
    panelbase::DrawIn(painter, rect, LabelFont(), QString::fromStdString(text.Resolve()), format);
}

void CPanelBase::DrawFilledTitle(QPainter& painter, QRect& rect, const PanelText& text, uint32_t fill)
{
    rect.adjust(3, 3, -3, -3);
    PatFillRect(painter, fill, rect);
    panelbase::DrawIn(painter, rect, LabelFont(), panelbase::Padded(text.Resolve()),
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CPanelBase::DrawTitle(QPainter& painter, const QRect& rect, const PanelText& text)
{
    panelbase::DrawIn(painter, rect, LabelFont(), panelbase::Padded(text.Resolve()),
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CPanelBase::DrawBitmap(QPainter& painter, const QRect& rect, int bitmapId)
{
    panelbase::Stretch(painter, bitmapId, rect);
}

void CPanelBase::DrawLargeLabel(QPainter& painter, const QRect& rect, const PanelText& text, uint32_t format)
{
    panelbase::DrawIn(painter, rect, LargeFont(), QString::fromStdString(text.Resolve()), format);
}

void CPanelBase::FrameControl(QPainter& painter, const QWidget* control)
{
    DrawControlFrame(painter, control, 6, 7);
}

bool CPanelBase::AddImageButton(CIButton& button, int controlId, int bitmapId, const PanelText& toolTip,
                                int stateMask)
{
    if (!button.Create(this, controlId)) {
        return false;
    }
    button.SetBitmap(bitmapId, stateMask);
    const std::string tip = toolTip.Resolve();
    if (!tip.empty()) {
        button.SetToolTip(tip);
    }
    button.SetDrawFocus(false);
    m_tabOrder.Add(&button, false);
    return true;
}

bool CPanelBase::StyleButtonCaption(CIButton& button, const PanelText& text)
{
    button.SetCaptionWithFont(ButtonFont(), text.Resolve(), QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                              0x999999, 0xCCCCCC, 0xFFFFFF, 0x787878);
    return true;
}

bool CPanelBase::AddCheckBox(QCheckBox& box, int controlId, const PanelText& caption)
{
    box.setParent(this);
    box.setProperty("controlId", controlId);
    box.setText(QString::fromStdString(caption.Resolve()));
    const CFontSpec font = TextFont();
    box.setFont(font.GetFont());
    QPalette palette = box.palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(0xFFFFFF));
    palette.setColor(QPalette::Window, ColorFromRef(m_background));
    box.setPalette(palette);
    box.adjustSize();
    box.show();
    return true;
}

bool CPanelBase::AddEdit(QLineEdit& edit, int controlId, const QRect& rect, int alignment, bool numeric)
{
    edit.setFrame(false);
    edit.setAlignment(panelbase::EditAlignment(alignment) | Qt::AlignVCenter);
    if (numeric) {
        edit.setValidator(new QIntValidator(0, 999999999, &edit));
    }
    AddEditControl(edit, controlId, rect);
    return true;
}

bool CPanelBase::AddEdit(QPlainTextEdit& edit, int controlId, const QRect& rect, int alignment)
{
    edit.setFrameShape(QFrame::NoFrame);
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setTabChangesFocus(true);  // Tab is the panel's, as in every other edit
    edit.document()->setDefaultTextOption(QTextOption(panelbase::EditAlignment(alignment)));
    AddEditControl(edit, controlId, rect);
    return true;
}

void CPanelBase::AddEditControl(QWidget& edit, int controlId, const QRect& rect)
{
    edit.setParent(this);
    edit.setProperty("controlId", controlId);
    edit.setGeometry(rect);
    edit.setFont(TextFont().GetFont());
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    edit.setPalette(palette);
    edit.show();
    m_tabOrder.Add(&edit, true);
}

bool CPanelBase::AddComboBox(QComboBox& box, int controlId, const QRect& rect, const std::vector<std::string>& texts,
                             const std::vector<int>& itemData)
{
    box.setParent(this);
    box.setProperty("controlId", controlId);
    box.setGeometry(rect.left(), rect.top(), rect.width(), std::min(rect.height(), 24));
    box.setFont(TextFont().GetFont());
    for (size_t i = 0; i < texts.size(); ++i) {
        box.insertItem(static_cast<int>(i), QString::fromStdString(texts[i]),
                       i < itemData.size() ? QVariant(itemData[i]) : QVariant());
    }
    if (box.count() > 0) {
        box.setCurrentIndex(0);
    }
    box.view()->setStyleSheet(QString("QAbstractItemView::item { min-height: %1px; }").arg(kComboItemHeight));
    box.show();
    m_tabOrder.Add(&box, false);
    return true;
}

bool CPanelBase::HandleTabKey(bool backwards)
{
    return m_tabOrder.MoveFocus(backwards);
}

CFontSpec CPanelBase::TextFont()
{
    return GetClientFont(ClientFont::Text);
}

CFontSpec CPanelBase::ButtonFont()
{
    return GetClientFont(ClientFont::Button);
}

CFontSpec CPanelBase::LabelFont()
{
    return GetClientFont(ClientFont::Label);
}

CFontSpec CPanelBase::LargeFont()
{
    return GetClientFont(ClientFont::Large);
}

void CPanelBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    PatFillRect(painter, m_background, rect());
    OnDrawContents(painter);
}

void CPanelBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnLayoutControls();
    update();
}

bool CPanelBase::focusNextPrevChild(bool next)
{
    // Tab from any control of the panel asks here (Qt walks up from the focused child): the panel's own list
    // first; a control outside it leaves the key to the window around the panel.
    if (HandleTabKey(!next)) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool SetupPanelListColumns(CListCtrlEx& list, const std::vector<LISTCTRL_COLUMN>& columns)
{
    const CFontSpec bold = GetClientFont(ClientFont::Bold);
    if (!list.SetupColumns(&bold, columns, 0, -1)) {
        return false;
    }
    if (CHeaderCtrlEx* header = list.GetHeaderCtrl()) {
        header->SetDarkLook();
    }
    return true;
}
