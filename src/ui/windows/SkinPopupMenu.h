#pragma once
// A flat pop-up menu drawn entirely by the program: an icon column, bold and disabled items, separators,
// keyboard mnemonics and cascading submenus that open after a delay. Track shows it at a screen point and
// returns the chosen command (0 when none was chosen); a menu without the modal flag posts its command
// to an owner instead.

#include "ui/controls/FontSpec.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEventLoop;

class CSkinPopupMenu : public QWidget {
public:
    // Item flags.
    static constexpr uint32_t kSeparator = 1;
    static constexpr uint32_t kUnselectable = 2;
    static constexpr uint32_t kBold = 4;
    static constexpr uint32_t kDisabled = 8;
    static constexpr int kItemHeight = 20;
    static constexpr int kSeparatorHeight = 7;
    static constexpr int kTimerSubmenu = 1;

    struct Item {
        int top = 0;
        int height = 0;
        uint32_t flags = 0;
        std::string text;  // "&" before the mnemonic character
        int command = 0;
        int icon = -1;  // cell of the icon strip
        CSkinPopupMenu* submenu = nullptr;
    };

    CSkinPopupMenu();
    ~CSkinPopupMenu() override;

    void AddItem(const std::string& text, int command, uint32_t flags = 0, int icon = -1,
                 CSkinPopupMenu* submenu = nullptr);
    void AddSeparator();
    const std::vector<Item>& Items() const { return m_items; }
    // The strip of 16 by 15 icon cells, and its colour that is left out.
    void SetIconStrip(const QImage& strip, QRgb transparent);

    // Lays the items out, opens the menu at the screen point and waits until it closes; the command.
    int Track(int x, int y);
    // Where the items go and how big the menu is (also done by Track).
    void Layout();
    QSize MenuSize() const { return QSize(m_width, m_layoutBottom + 2); }
    int Highlighted() const { return m_highlighted; }
    int State() const { return m_state; }
    // The item under a point of the menu, -1 for none.
    int ItemAt(const QPoint& point) const;

    // Chooses the command for the whole chain (closing it); closing gives no new result.
    void Choose(int command);
    void CloseChain();

    // Without the modal flag the chosen command goes to the owner.
    void SetOwner(std::function<void(int command)> owner) { m_owner = std::move(owner); }
    int submenuDelay = 300;
    ColorRef normalText = 0xFFFFFF;
    ColorRef disabledText = 0x808080;
    ColorRef highlightedText = 0xFFFFFF;
    ColorRef itemBackground = 0x2F2F2F;
    ColorRef highlightedBackground = 0xCC7A00;
    ColorRef iconColumn = 0x262626;
    ColorRef framePen = 0x555555;
    ColorRef separatorPen = 0x555555;
    ColorRef arrowPen = 0xAAAAAA;
    ColorRef highlightedArrowPen = 0xFFFFFF;
    QFont normalFont;
    QFont boldFont;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CSkinPopupMenu* Root();
    bool InsideClient(const QPoint& p) const;
    void Highlight(int index);
    void OpenSubmenu();
    void OnClosed();
    void DrawItem(QPainter& painter, int index) const;
    // The menu of the chain under a screen point, if another one.
    CSkinPopupMenu* ChainMenuAt(const QPoint& global);
    void HandleMove(const QPoint& p);

    std::vector<Item> m_items;
    int m_state = 0;  // 0 hidden, 1 shown, 2 shown with the mouse
    int m_width = 0;
    int m_layoutBottom = 0;
    int m_highlighted = -1;
    int m_result = 0;
    bool m_ignoreLeftUp = false;
    bool m_ignoreRightUp = false;
    bool m_modal = false;
    bool m_suppress = false;
    CSkinPopupMenu* m_parentMenu = nullptr;
    QImage m_iconStrip;
    QRgb m_transparent = 0;
    int m_timer = 0;
    QEventLoop* m_loop = nullptr;
    std::function<void(int)> m_owner;
};
