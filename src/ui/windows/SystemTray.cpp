#include "ui/windows/SystemTray.h"

#include <QCursor>

#include <chrono>
#include <cmath>

CSystemTray::CSystemTray()
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context) {
            HandleNotification(m_iconId, WM_RBUTTONUP);
        } else if (reason == QSystemTrayIcon::DoubleClick) {
            HandleNotification(m_iconId, WM_LBUTTONDBLCLK);
        }
    });
    connect(&m_timer, &QTimer::timeout, this, [this] { AnimationTick(); });
    m_seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

CSystemTray::~CSystemTray()
{
    HideIcon();
}

bool CSystemTray::Create(int iconId, const QIcon& icon, const QString& tip)
{
    m_iconId = iconId;
    m_current = icon;
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip);
    m_icon.show();
    m_shown = true;
    return IsAvailable();
}

void CSystemTray::HideIcon()
{
    if (m_shown) {
        m_icon.hide();
        m_shown = false;
    }
}

bool CSystemTray::ChangeIcon(const QIcon& icon)
{
    if (!m_shown) {
        return false;
    }
    m_current = icon;
    m_icon.setIcon(icon);
    return true;
}

void CSystemTray::SetDefaultMenuItem(int item, bool byPosition)
{
    m_defaultItem = item;
    m_defaultByPosition = byPosition;
}

void CSystemTray::SetTarget(QWidget* window, std::function<void(int)> command)
{
    m_target = window;
    m_command = std::move(command);
}

QMenu* CSystemTray::FirstSubMenu()
{
    if (!m_menu && m_loader) {
        m_menu = m_loader(m_iconId);
    }
    if (!m_menu) {
        return nullptr;
    }
    for (QAction* action : m_menu->actions()) {
        if (action->menu() != nullptr) {
            return action->menu();
        }
    }
    return nullptr;
}

int CSystemTray::DefaultCommand()
{
    if (!m_defaultByPosition) {
        return m_defaultItem;
    }
    QMenu* sub = FirstSubMenu();
    if (sub == nullptr || m_defaultItem < 0 || m_defaultItem >= sub->actions().size()) {
        return 0;
    }
    return sub->actions()[m_defaultItem]->data().toInt();
}

int CSystemTray::HandleNotification(int iconId, int mouseMessage)
{
    if (iconId != m_iconId) {
        return 0;
    }
    if (mouseMessage == WM_RBUTTONUP) {
        QMenu* sub = FirstSubMenu();
        if (sub == nullptr) {
            return 0;
        }
        for (QAction* action : sub->actions()) {
            const bool isDefault = m_defaultByPosition ? sub->actions().indexOf(action) == m_defaultItem
                                                       : action->data().toInt() == m_defaultItem;
            if (isDefault) {
                sub->setDefaultAction(action);
            }
        }
        if (m_target) {
            m_target->raise();
            m_target->activateWindow();
        }
        // The chosen command goes to the target; the menu closes by itself when the user clicks elsewhere.
        sub->disconnect(this);
        connect(sub, &QMenu::triggered, this, [this](QAction* action) {
            if (m_command) {
                m_command(action->data().toInt());
            }
        });
        m_shownMenu = sub;
        sub->popup(QCursor::pos());
    } else if (mouseMessage == WM_LBUTTONDBLCLK) {
        if (m_target) {
            m_target->raise();
            m_target->activateWindow();
        }
        const int command = DefaultCommand();
        if (m_defaultByPosition && command == 0) {
            return 0;
        }
        if (m_command) {
            m_command(command);
        }
    }
    return 1;
}

bool CSystemTray::StartAnimation(const std::vector<QIcon>& icons, int periodMs, int lengthSeconds)
{
    if (icons.empty() || periodMs <= 0) {
        return false;
    }
    m_animation = icons;
    m_animationIndex = 0;
    m_animationLength = lengthSeconds;
    m_animationStart = m_seconds();
    m_restore = m_current;
    m_hasRestore = true;
    m_timer.start(periodMs);
    return true;
}

bool CSystemTray::NextAnimationIcon()
{
    if (m_animation.empty()) {
        return false;
    }
    m_animationIndex = (m_animationIndex + 1) % static_cast<int>(m_animation.size());
    if (m_shown) {
        m_current = m_animation[static_cast<size_t>(m_animationIndex)];
        m_icon.setIcon(m_current);
    }
    return true;
}

bool CSystemTray::EndAnimation()
{
    if (!m_timer.isActive()) {
        return false;
    }
    m_timer.stop();
    if (m_hasRestore && m_shown) {
        ChangeIcon(m_restore);
    }
    m_hasRestore = false;
    m_restore = QIcon();
    return true;
}

void CSystemTray::AnimationTick()
{
    const double elapsed = m_seconds() - m_animationStart;
    if (m_animationLength > 0 && std::lround(elapsed) > m_animationLength) {
        EndAnimation();
        return;
    }
    NextAnimationIcon();
}
