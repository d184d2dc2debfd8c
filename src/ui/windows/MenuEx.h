#pragma once
// Gives an ordinary pop-up menu the client's dark skin: every item (and every item of its submenus,
// through child menus) is drawn by the program with fixed colours and the client's menu font, all items of
// a menu as wide as its widest text plus 10 and as high as its tallest plus 5. Disabled, checked and
// separator items keep their state: a menu with checkable items gets a column for the check mark before
// the texts, and an item that opens a submenu leaves room for its arrow.

#include "ui/controls/FontSpec.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QProxyStyle;

// The data of one item.
class CMenuDataEx {
public:
    virtual ~CMenuDataEx() = default;
    std::string text;
    std::shared_ptr<void> extra;  // kept for the owner; the menu neither sets nor reads it
};

class CMenuEx : public QObject {
public:
    CMenuEx();
    ~CMenuEx() override;

    // Takes over the menu (not owned): from Rebuild on, the menu draws with this skin.
    bool Attach(QMenu* menu);
    QMenu* Menu() const { return m_menu; }
    CFontSpec& Font() { return m_font; }

    void ClearSubMenus();
    void ClearItemData();
    // Forgets the item data and child menus, then measures and converts every item again.
    void Rebuild();
    void ApplyOwnerDraw();
    // The text's extent in the menu font (CR LF lines: the widest by the sum) plus 10 by 5.
    QSize MeasureText(const std::string& text) const;
    // The size every item of this menu gets.
    QSize ItemSize() const { return QSize(m_itemWidth, m_itemHeight); }
    int ChildMenuCount() const;
    CMenuEx* ChildMenu(int index) const;
    int ItemDataCount() const;
    const CMenuDataEx* ItemData(int index) const;

    // Shows the menu at the point (screen coordinates) and returns the chosen item's command, 0 for none.
    int Track(const QPoint& globalPos);
    // An item's command: its action's data as a number.
    static int CommandOf(const QAction* action);

    ColorRef normalBackground = 0x424242;
    ColorRef normalFrame = 0x424242;
    ColorRef normalText = 0xFFFFFF;
    ColorRef selectedBackground = 0xFF9600;
    ColorRef selectedFrame = 0xFF9600;
    ColorRef selectedText = 0xFFFFFF;
    ColorRef disabledBackground = 0x0C0C0C;
    ColorRef disabledFrame = 0x0C0C0C;
    ColorRef disabledText = 0x808080;

    // The room of the check-mark column (menus with checkable items) and of a submenu's arrow.
    static constexpr int kCheckColumn = 16;
    static constexpr int kArrowRoom = 12;

    // Draws one item (selected, disabled, a separator, one with a submenu, checked) into the rectangle.
    void DrawItem(QPainter& painter, const QRect& rect, const QString& text, bool selected, bool disabled,
                  bool separator, bool submenu, bool checked = false) const;

private:
    class Style;

    QPointer<QMenu> m_menu;
    std::unique_ptr<Style> m_style;
    mutable std::mutex m_childLock;
    std::vector<std::unique_ptr<CMenuEx>> m_children;
    mutable std::mutex m_dataLock;
    std::vector<std::unique_ptr<CMenuDataEx>> m_data;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    int m_checkColumn = 0;  // kCheckColumn while the menu has a checkable item
    CFontSpec m_font;
};
