#pragma once
// One icon in the notification area: it can be changed or animated, shows its menu on a right click and
// runs the menu's default command on a double click. Where the desktop has no notification area the
// icon is simply not shown (IsAvailable says so).

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CSystemTray : public QObject {
public:
    // The mouse messages a notification carries.
    static constexpr int WM_LBUTTONDBLCLK = 0x0203;
    static constexpr int WM_RBUTTONUP = 0x0205;

    CSystemTray();
    ~CSystemTray() override;

    static bool IsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }
    // Adds the icon with its identifier and tip to the notification area.
    bool Create(int iconId, const QIcon& icon, const QString& tip);
    bool IsShown() const { return m_shown; }
    void HideIcon();
    // False when the icon is not shown.
    bool ChangeIcon(const QIcon& icon);

    // The icon's menu, loaded on first use by the loader with the icon identifier; its first submenu is
    // the one shown.
    void SetMenuLoader(std::function<std::unique_ptr<QMenu>(int iconId)> loader) { m_loader = std::move(loader); }
    // The default item: a command identifier, or a position in the first submenu.
    void SetDefaultMenuItem(int item, bool byPosition);
    // The window brought to the front and the receiver of the chosen commands.
    void SetTarget(QWidget* window, std::function<void(int command)> command);
    // 1 when handled, 0 otherwise.
    virtual int HandleNotification(int iconId, int mouseMessage);
    QMenu* ShownMenu() const { return m_shownMenu; }

    // Animation: the icons in turn every period, for the length in seconds (0 or below: endless).
    bool StartAnimation(const std::vector<QIcon>& icons, int periodMs, int lengthSeconds);
    bool NextAnimationIcon();
    bool EndAnimation();
    void AnimationTick();
    int AnimationIndex() const { return m_animationIndex; }
    bool IsAnimating() const { return m_timer.isActive(); }
    // The clock in seconds (tests set their own).
    void SetClock(std::function<double()> seconds) { m_seconds = std::move(seconds); }

    QSystemTrayIcon& Icon() { return m_icon; }
    const QIcon& CurrentIcon() const { return m_current; }

private:
    QMenu* FirstSubMenu();
    int DefaultCommand();

    QSystemTrayIcon m_icon;
    bool m_shown = false;
    int m_iconId = 0;
    QIcon m_current;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QMenu> m_shownMenu;
    std::function<std::unique_ptr<QMenu>(int)> m_loader;
    std::vector<QIcon> m_animation;
    int m_animationIndex = 0;
    QTimer m_timer;
    double m_animationStart = 0;
    int m_animationLength = 0;
    QIcon m_restore;
    bool m_hasRestore = false;
    int m_defaultItem = 0;
    bool m_defaultByPosition = false;
    QPointer<QWidget> m_target;
    std::function<void(int)> m_command;
    std::function<double()> m_seconds;
};
