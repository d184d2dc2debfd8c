#pragma once
// The context menus as the windows show them: the menu that is up, whether it is drawn in the client's skin
// (items on 0x424242 with white text, the active item on RGB(0, 150, 255)), and choosing from it or dismissing
// it as the operator does. A window's menu runs its own event loop, so the checks run from a timer in that loop.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace uitest {

inline QMenu* ShownMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Runs `act` on the menu once one is up (and still shown). Nothing runs when none comes within the time; the
// caller's check of what the menu did then fails.
inline void WithShownMenu(std::function<void(QMenu&)> act, int timeoutMs = 10000)
{
    auto* timer = new QTimer();
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act = std::move(act), timeoutMs] {
        *waited += timer->interval();
        QMenu* menu = ShownMenu();
        if (menu != nullptr && menu->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(*menu);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no menu came up";
        }
    });
    timer->start(10);
}

inline QColor ItemColourAt(QMenu& menu, QAction* action)
{
    QCoreApplication::processEvents();
    const QImage image = menu.grab().toImage();
    const QRect item = menu.actionGeometry(action);
    const qreal ratio = image.devicePixelRatio();
    // Inside the item's 1-pixel frame, above the text.
    return image.pixelColor(QPoint(int((item.left() + 2) * ratio), int((item.top() + 2) * ratio)));
}

// Whether the menu draws its items in the client's skin: an item on the selected colour while it is active, on
// the normal background while it is not.
inline ::testing::AssertionResult IsClientSkinnedMenu(QMenu& menu)
{
    QAction* item = nullptr;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled()) {
            item = action;
            break;
        }
    }
    if (item == nullptr) {
        return ::testing::AssertionFailure() << "the menu has no item to look at";
    }
    QAction* const previous = menu.activeAction();
    menu.setActiveAction(item);
    const QColor selected = ItemColourAt(menu, item);
    menu.setActiveAction(nullptr);
    const QColor normal = ItemColourAt(menu, item);
    menu.setActiveAction(previous);
    if (selected != QColor(0, 150, 255) || normal != QColor(0x42, 0x42, 0x42)) {
        return ::testing::AssertionFailure() << "an item on " << normal.name().toStdString() << ", active on "
                                             << selected.name().toStdString()
                                             << " (the client's menu: #424242, active #0096ff)";
    }
    return ::testing::AssertionSuccess();
}

// Whether the item shows a tick: a light pixel in the check column before its text.
inline bool ItemHasTick(QMenu& menu, QAction* action)
{
    QCoreApplication::processEvents();
    const QImage image = menu.grab().toImage();
    const QRect item = menu.actionGeometry(action);
    const qreal ratio = image.devicePixelRatio();
    const QRect column(item.left() + 2, item.top() + 2, 14, item.height() - 4);
    for (int y = int(column.top() * ratio); y < int((column.bottom() + 1) * ratio); ++y) {
        for (int x = int(column.left() * ratio); x < int((column.right() + 1) * ratio); ++x) {
            if (image.pixelColor(x, y).lightness() > 180) {
                return true;
            }
        }
    }
    return false;
}

// Opens the submenu of the item as the Right key does; the submenu once it shows, else none.
inline QMenu* OpenSubmenu(QMenu& menu, QAction* item)
{
    menu.setActiveAction(item);
    QTest::keyClick(&menu, Qt::Key_Right);
    QCoreApplication::processEvents();
    QMenu* sub = item->menu();
    return sub != nullptr && sub->isVisible() ? sub : nullptr;
}

// Chooses the item of the command (its action's data) in the menu or one of its submenus, as Enter on it does.
inline bool ChooseCommand(QMenu& menu, int command)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            for (QAction* inner : sub->actions()) {
                if (inner->data().toInt() == command && !inner->isSeparator()) {
                    // Through the submenu as the keyboard goes: open it, then Enter on the item.
                    OpenSubmenu(menu, action);
                    sub->setActiveAction(inner);
                    QTest::keyClick(sub, Qt::Key_Return);
                    return true;
                }
            }
            continue;
        }
        if (action->data().toInt() == command && !action->isSeparator()) {
            menu.setActiveAction(action);
            QTest::keyClick(&menu, Qt::Key_Return);
            return true;
        }
    }
    ADD_FAILURE() << "the menu has no item of command " << command;
    menu.close();
    return false;
}

}  // namespace uitest
