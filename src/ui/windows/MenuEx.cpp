#include "ui/windows/MenuEx.h"

#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

// The skin of one menu: item sizes and drawing come from its CMenuEx.
class CMenuEx::Style : public QProxyStyle {
public:
    explicit Style(const CMenuEx& owner) : m_owner(owner) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem) {
            return m_owner.ItemSize();
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelMenu || element == PE_FrameMenu) {
            painter->fillRect(option->rect, ColorFromRef(m_owner.normalBackground));
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item != nullptr) {
            const bool disabled = (item->state & State_Enabled) == 0;
            const bool selected = (item->state & State_Selected) != 0;
            m_owner.DrawItem(*painter, item->rect, item->text, selected, disabled,
                             item->menuItemType == QStyleOptionMenuItem::Separator,
                             item->menuItemType == QStyleOptionMenuItem::SubMenu,
                             item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked);
            return;
        }
        if (element == CE_MenuEmptyArea) {
            painter->fillRect(option->rect, ColorFromRef(m_owner.normalBackground));
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    const CMenuEx& m_owner;
};

CMenuEx::CMenuEx() = default;

CMenuEx::~CMenuEx()
{
    ClearItemData();
    ClearSubMenus();
    if (m_menu) {
        m_menu->setStyle(nullptr);
    }
}

bool CMenuEx::Attach(QMenu* menu)
{
    if (menu == nullptr) {
        return false;
    }
    m_menu = menu;
    return true;
}

void CMenuEx::ClearSubMenus()
{
    std::lock_guard lock(m_childLock);
    m_children.clear();
}

void CMenuEx::ClearItemData()
{
    std::lock_guard lock(m_dataLock);
    m_data.clear();
}

void CMenuEx::Rebuild()
{
    ClearItemData();
    ClearSubMenus();
    ApplyOwnerDraw();
}

QSize CMenuEx::MeasureText(const std::string& text) const
{
    const QFontMetrics metrics(m_font.GetFont());
    int width = 0;
    int height = 0;
    size_t start = 0;
    // Each CR LF line on its own: the widest line by the sum of the heights.
    for (;;) {
        const size_t at = text.find("\r\n", start);
        const QString line = QString::fromStdString(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        const QSize size = metrics.size(Qt::TextShowMnemonic, line);
        width = std::max(width, size.width());
        height += size.height();
        if (at == std::string::npos) {
            break;
        }
        start = at + 2;
    }
    return QSize(width + 10, height + 5);
}

void CMenuEx::ApplyOwnerDraw()
{
    if (!m_menu) {
        return;
    }
    const QList<QAction*> actions = m_menu->actions();
    m_checkColumn = std::any_of(actions.begin(), actions.end(), [](const QAction* a) { return a->isCheckable(); })
                        ? kCheckColumn
                        : 0;
    for (QAction* action : actions) {
        const std::string text = action->text().toStdString();
        QSize size = MeasureText(text);
        size.rwidth() += m_checkColumn + (action->menu() != nullptr ? kArrowRoom : 0);
        m_itemWidth = std::max(m_itemWidth, size.width());
        m_itemHeight = std::max(m_itemHeight, size.height());
        auto data = std::make_unique<CMenuDataEx>();
        data->text = text;
        {
            std::lock_guard lock(m_dataLock);
            m_data.push_back(std::move(data));
        }
        if (QMenu* sub = action->menu()) {
            auto child = std::make_unique<CMenuEx>();
            child->m_font = m_font;
            child->Attach(sub);
            CMenuEx* raw = child.get();
            {
                std::lock_guard lock(m_childLock);
                m_children.push_back(std::move(child));
            }
            raw->Rebuild();
        }
    }
    if (!m_style) {
        m_style = std::make_unique<Style>(*this);
    }
    m_menu->setFont(m_font.GetFont());
    m_menu->setStyle(m_style.get());
}

int CMenuEx::ChildMenuCount() const
{
    std::lock_guard lock(m_childLock);
    return static_cast<int>(m_children.size());
}

CMenuEx* CMenuEx::ChildMenu(int index) const
{
    std::lock_guard lock(m_childLock);
    return index >= 0 && index < static_cast<int>(m_children.size()) ? m_children[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

int CMenuEx::ItemDataCount() const
{
    std::lock_guard lock(m_dataLock);
    return static_cast<int>(m_data.size());
}

const CMenuDataEx* CMenuEx::ItemData(int index) const
{
    std::lock_guard lock(m_dataLock);
    return index >= 0 && index < static_cast<int>(m_data.size()) ? m_data[static_cast<size_t>(index)].get() : nullptr;
}

int CMenuEx::CommandOf(const QAction* action)
{
    return action != nullptr ? action->data().toInt() : 0;
}

int CMenuEx::Track(const QPoint& globalPos)
{
    return m_menu ? CommandOf(m_menu->exec(globalPos)) : 0;
}

void CMenuEx::DrawItem(QPainter& painter, const QRect& rect, const QString& text, bool selected, bool disabled,
                       bool separator, bool submenu, bool checked) const
{
    ColorRef background = normalBackground;
    ColorRef frame = normalFrame;
    ColorRef textColour = normalText;
    if (selected && !disabled && !separator) {
        background = selectedBackground;
        frame = selectedFrame;
        textColour = selectedText;
    } else if (disabled && !separator) {
        background = disabledBackground;
        frame = disabledFrame;
        textColour = disabledText;
    }
    painter.save();
    painter.setPen(QPen(ColorFromRef(frame), 1));
    painter.setBrush(ColorFromRef(background));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    if (separator) {
        painter.setPen(ColorFromRef(disabledText));
        const int y = rect.top() + rect.height() / 2;
        painter.drawLine(rect.left() + 5, y, rect.right() - 5, y);
        painter.restore();
        return;
    }
    painter.setFont(m_font.GetFont());
    painter.setPen(ColorFromRef(textColour));
    if (checked) {
        // A tick in the column before the text.
        const QRect box(rect.left() + 5, rect.top() + (rect.height() - 8) / 2, 10, 8);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ColorFromRef(textColour), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[3] = {QPointF(box.left(), box.top() + 4), QPointF(box.left() + 3.5, box.bottom()),
                                 QPointF(box.right(), box.top())};
        painter.drawPolyline(tick, 3);
        painter.restore();
    }
    painter.drawText(rect.adjusted(5 + m_checkColumn, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     text);
    if (submenu) {
        // The window system's arrow of an item that opens a submenu.
        const int x = rect.right() - 8;
        const int y = rect.top() + rect.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorFromRef(textColour));
        const QPoint arrow[3] = {QPoint(x - 3, y - 4), QPoint(x + 1, y), QPoint(x - 3, y + 4)};
        painter.drawPolygon(arrow, 3);
    }
    painter.restore();
}
