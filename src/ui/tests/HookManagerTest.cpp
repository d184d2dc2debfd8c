// The program-wide mouse and keyboard subscriptions.
#include "ui/windows/HookManager.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<std::string> calls;
};

void RecordA(int32_t message, const void*, void* context)
{
    static_cast<Seen*>(context)->calls.push_back("a:" + std::to_string(message));
}

void RecordB(int32_t message, const void* record, void* context)
{
    const auto* key = static_cast<const HookKeyboardRecord*>(record);
    static_cast<Seen*>(context)->calls.push_back("b:" + std::to_string(message) + ":" + std::to_string(key->vkCode) +
                                                 (key->ctrl ? "+ctrl" : ""));
}

TEST(HookManagerTest, SubscribersInNameOrderAndTheFilterFollowsTheTable)
{
    Seen seen;
    Seen other;
    CHookManager::SubscribeToGlobalKeyboardEvents("zeta", RecordA, &seen);
    EXPECT_TRUE(CHookManager::IsKeyboardHookInstalled());
    CHookManager::SubscribeToGlobalKeyboardEvents("Alpha", RecordB, &seen);
    // A second subscription of a name keeps the first context.
    CHookManager::SubscribeToGlobalKeyboardEvents("zeta", RecordA, &other);

    HookKeyboardRecord record;
    record.vkCode = 65;
    CHookManager::KeyboardHookProc(0, kHookKeyDown, record);
    CHookManager::KeyboardHookProc(-1, kHookKeyDown, record);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"b:256:65", "a:256"}));
    EXPECT_TRUE(other.calls.empty());

    CHookManager::UnsubscribeFromGlobalKeyboardEvents("never subscribed");
    CHookManager::UnsubscribeFromGlobalKeyboardEvents("zeta");
    EXPECT_TRUE(CHookManager::IsKeyboardHookInstalled());
    CHookManager::UnsubscribeFromGlobalKeyboardEvents("Alpha");
    EXPECT_FALSE(CHookManager::IsKeyboardHookInstalled());
    EXPECT_FALSE(CHookManager::IsMouseHookInstalled());
}

// A window that counts what reaches it: the filter never swallows.
class CountingWindow : public QWidget {
public:
    int keys = 0;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

TEST(HookManagerTest, InputOfTheProgramReachesSubscribersOnceAndStillReachesTheWindow)
{
    CountingWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Seen keys;
    Seen mouse;
    CHookManager::SubscribeToGlobalKeyboardEvents("GlobalKeyboardEvents", RecordB, &keys);
    CHookManager::SubscribeToGlobalMouseEvents("GlobalMouseEvents", RecordA, &mouse);

    QWindow* handle = window.windowHandle();
    QTest::keyPress(handle, Qt::Key_F5, Qt::ControlModifier);
    QTest::keyRelease(handle, Qt::Key_F5, Qt::ControlModifier);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    uitest::Flush();

    // The Control key itself comes and goes around F5.
    EXPECT_EQ(keys.calls, (std::vector<std::string>{"b:256:17+ctrl", "b:256:116+ctrl", "b:257:116+ctrl", "b:257:17"}));
    ASSERT_GE(mouse.calls.size(), 2u);
    EXPECT_NE(std::find(mouse.calls.begin(), mouse.calls.end(), "a:513"), mouse.calls.end());
    EXPECT_EQ(std::count(mouse.calls.begin(), mouse.calls.end(), "a:513"), 1);
    EXPECT_EQ(window.keys, 2);
    EXPECT_EQ(window.clicks, 1);

    CHookManager::UnsubscribeFromGlobalKeyboardEvents("GlobalKeyboardEvents");
    CHookManager::UnsubscribeFromGlobalMouseEvents("GlobalMouseEvents");
    QTest::keyClick(handle, Qt::Key_A);
    EXPECT_EQ(keys.calls.size(), 4u) << "no subscriber after the last one left";
}

}  // namespace
