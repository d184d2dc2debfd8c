#include "ui/controls/ColorPickerCombo.h"

#include "ui/controls/DrawHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// Draws the items of the open list the way the closed box draws its current item.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    explicit ColorItemDelegate(CColorPickerComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_combo->DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                          option.state & QStyle::State_HasFocus);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CColorPickerComboBox::kItemHeight);
    }

private:
    CColorPickerComboBox* m_combo;
};

}  // namespace

CColorPickerComboBox::CColorPickerComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new ColorItemDelegate(this));
    setEditable(false);
}

int CColorPickerComboBox::AddColor(const std::string& name, ColorRef colour)
{
    addItem(QString::fromStdString(name), QVariant::fromValue<uint>(colour));
    return count() - 1;
}

void CColorPickerComboBox::AddTextOnlyName(const std::string& name)
{
    m_textOnly.push_back(QString::fromStdString(name));
}

bool CColorPickerComboBox::IsTextOnly(const QString& name) const
{
    return std::find(m_textOnly.begin(), m_textOnly.end(), name) != m_textOnly.end();
}

ColorRef CColorPickerComboBox::GetItemColor(int index) const
{
    return itemData(index).toUInt();
}

void CColorPickerComboBox::SetItemEnabled(int index, bool enabled)
{
    // A disabled item cannot be chosen and draws greyed.
    if (auto* items = qobject_cast<QStandardItemModel*>(model())) {
        if (QStandardItem* item = items->item(index, modelColumn())) {
            item->setEnabled(enabled);
        }
    }
}

void CColorPickerComboBox::DrawItem(QPainter& painter, const QRect& rect, int index, bool selected,
                                    bool focused) const
{
    const QPalette& colours = palette();
    const QColor window = colours.color(QPalette::Base);
    const QColor highlight = colours.color(QPalette::Highlight);
    QColor text = colours.color(QPalette::Text);
    QColor background = window;
    if (selected) {
        text = ColorFromRef(~RefFromColor(text) & 0xFFFFFF);
        background = highlight;
    }
    painter.save();
    painter.fillRect(rect, background);
    if (focused) {
        painter.setPen(QPen(text, 1, Qt::DotLine));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    QRect swatch = rect.adjusted(2, 2, -2, -2);
    swatch.setRight(rect.left() + rect.width() / 4 - 1);
    if (index < 0 || index >= count()) {
        painter.restore();
        return;
    }
    QColor swatchColour = ColorFromRef(GetItemColor(index));
    const bool enabled = (model()->flags(model()->index(index, modelColumn())) & Qt::ItemIsEnabled) != 0;
    if (!enabled) {
        swatchColour = colours.color(QPalette::Disabled, QPalette::Text);
        text = swatchColour;
    }
    const QString name = itemText(index);
    painter.setFont(font());
    painter.setPen(text);
    const QFontMetrics metrics(font());
    painter.drawText(QPoint(rect.left() + rect.width() / 4 + 2, rect.top() + 2 + metrics.ascent()), name);
    if (!name.isEmpty() && !IsTextOnly(name)) {
        painter.fillRect(swatch, swatchColour);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

void CColorPickerComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawItem(painter, field, currentIndex(), hasFocus(), hasFocus());
}

void CColorPickerComboBox::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        if (!m_keepSelection && count() > 0) {
            setCurrentIndex(0);
        }
    }
    QComboBox::showEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The drop list in the look of the dark dialogs, its items of the given height.
QString ComboExListStyle(int itemHeight)
{
    return QString("QListWidget { background: #3A3A3A; color: #E0E0E0; border: none; outline: 0; }"
                   "QListWidget::item { height: %1px; padding-left: 4px; }"
                   "QListWidget::item:selected, QListWidget::item:hover { background: #1585B5; color: #FFFFFF; }")
        .arg(itemHeight);
}

}  // namespace

CComboExList::CComboExList(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setStyleSheet(ComboExListStyle(m_itemHeight));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit notified(1, row(item)); });
    connect(this, &QListWidget::currentRowChanged, this, [this](int index) { emit notified(2, index); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { emit notified(4, row(item)); });
}

QString CComboExList::ItemText(int index) const
{
    const QListWidgetItem* entry = index >= 0 && index < count() ? item(index) : nullptr;
    return entry != nullptr ? entry->text() : QString();
}

void CComboExList::SetItemHeight(int height)
{
    m_itemHeight = std::max(1, height);
    setStyleSheet(ComboExListStyle(m_itemHeight));
}

void CComboExList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit notified(3, currentRow());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        emit notified(1, currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}


CComboEx::CComboEx(QWidget* parent) : QWidget(parent) {}

CComboEx::~CComboEx()
{
    qApp->removeEventFilter(this);
}

bool CComboEx::Create(const QRect& rect, QWidget* parent, int controlId)
{
    setParent(parent);
    m_controlId = controlId;
    m_button = std::make_unique<CIButton>();
    m_button->Create(this, kButtonId);
    m_button->SetDrawFocus(false);
    m_button->SetCaption("", QRect(), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 0xE0E0E0, 0xFFFFFF,
                         0xFFFFFF, 0x808080);
    connect(m_button.get(), &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnButton();
        }
    });
    m_list = std::make_unique<CComboExList>(this);
    m_list->hide();
    connect(m_list.get(), &CComboExList::notified, this, &CComboEx::OnListNotify);
    setGeometry(rect);
    UpdateLayout();
    show();
    return true;
}

void CComboEx::AddItem(const std::string& text)
{
    if (m_list) {
        m_list->addItem(QString::fromStdString(text));
        if (!m_open) {
            UpdateLayout();
        }
    }
}

void CComboEx::UpdateLayout()
{
    if (m_open || !m_button || !m_list) {
        return;
    }
    m_dropHeight = std::min(m_list->count() * m_list->ItemHeight() + 1, m_maxDropHeight);
    m_collapsed = geometry();
    m_expanded = m_collapsed.adjusted(0, 0, 0, m_dropHeight);
    const int h = m_collapsed.height();
    m_button->setGeometry(0, 0, width(), h);
    m_button->SetTextRect(QRect(5, 0, std::max(0, width() - 10 - 14), h));  // clear of the drop arrow
    m_list->setGeometry(0, h, width(), m_dropHeight);
}

void CComboEx::paintEvent(QPaintEvent*)
{
    // The box behind the caption button: a dark field with a frame and the drop arrow on the right.
    QPainter painter(this);
    const QRect box(0, 0, width(), m_collapsed.isEmpty() ? height() : m_collapsed.height());
    painter.fillRect(box, QColor(0x3C, 0x3C, 0x3C));
    painter.setPen(QColor(m_open ? 0x1585B5 : 0x575757));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF tip(box.right() - 9.5, box.center().y() + 2.5);
    const QPointF arrow[3] = {tip + QPointF(-4, -4), tip + QPointF(4, -4), tip};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC8, 0xC8, 0xC8));
    painter.drawPolygon(arrow, 3);
}

void CComboEx::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
}

void CComboEx::OnButton()
{
    if (m_open) {
        CloseList();
    } else if (m_notifyOnly) {
        Notify(kNotifyButton, -1);
    } else {
        OpenList();
    }
}

void CComboEx::OpenList()
{
    if (m_open || !m_list) {
        return;
    }
    m_open = true;
    m_list->show();
    raise();
    setGeometry(m_expanded);
    if (parentWidget() != nullptr) {
        parentWidget()->update();
    }
    m_list->setFocus(Qt::PopupFocusReason);
    // A press anywhere outside closes the list, as a drop-down does.
    qApp->installEventFilter(this);
}

void CComboEx::CloseList()
{
    if (!m_open) {
        return;
    }
    qApp->removeEventFilter(this);
    m_open = false;
    if (m_list) {
        m_list->hide();
    }
    setGeometry(m_collapsed);
}

bool CComboEx::eventFilter(QObject* watched, QEvent* event)
{
    if (m_open && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint inside = mapFromGlobal(mouse->globalPosition().toPoint());
        if (!rect().contains(inside)) {
            CloseList();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CComboEx::OnListNotify(int code, int index)
{
    if (code == kNotifyChosen) {
        m_button->SetText(m_list->ItemText(index).toStdString());
        CloseList();
        Notify(kNotifyChosen, index);
    } else if (code >= 2 && code <= 4) {
        Notify(code, index);
    }
}

void CComboEx::Notify(int code, int index)
{
    emit notified(code, index);
}
