#pragma once
// A dialog that stands behind an icon in the notification area: it stays hidden unless allowed to
// show, turns the icon's mouse events into virtual operations a derived dialog overrides, and pops up
// a menu at the mouse on a right click. The icon goes with the dialog.

#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>
#include <string>

class CTrayDlg : public QDialog {
public:
    static constexpr int kIconId = 1;
    static constexpr int kCallbackMessage = 11024;
    // The mouse events of the icon, by their message numbers.
    static constexpr int kMouseMove = 0x0200;
    static constexpr int kLButtonDown = 0x0201;
    static constexpr int kLButtonDblClk = 0x0203;
    static constexpr int kRButtonDown = 0x0204;
    static constexpr int kRButtonDblClk = 0x0206;
    static constexpr int kContextMenu = 0x007B;

    explicit CTrayDlg(QWidget* parent = nullptr);
    ~CTrayDlg() override;

    // 0: the dialog never becomes visible.
    void SetVisibleAllowed(bool visible) { m_visible = visible; }
    void SetToolTip(const std::string& text);
    // Puts the icon into the notification area (where the desktop has one).
    bool AddIcon(const QIcon& icon);
    void RemoveIcon();
    bool HasIcon() const { return m_icon != nullptr; }
    // The menu whose sub-menu at the index pops up on a right click.
    QMenu& Menu() { return m_menu; }
    void SetSubMenuIndex(int index) { m_subMenuIndex = index; }
    // The sub-menu that would pop up, or none.
    QMenu* ContextSubMenu() const;

    // The icon's callback: -1 for another icon than 1; else the operation of the mouse event, or 0.
    int64_t OnTrayMessage(int iconId, int mouseMessage);

    void setVisible(bool visible) override;

protected:
    virtual int64_t OnTrayMouseMove(const QPoint& cursor);
    virtual int64_t OnTrayLButtonDown(const QPoint& cursor);
    virtual int64_t OnTrayLButtonDblClk(const QPoint& cursor);
    virtual int64_t OnTrayContextMenu(const QPoint& cursor);
    virtual int64_t OnTrayRButtonDblClk(const QPoint& cursor);

private:
    bool m_visible = false;
    std::string m_toolTip;
    QMenu m_menu;
    int m_subMenuIndex = 0;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
