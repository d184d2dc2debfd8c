// The real key path under an X server: xdotool presses CTRL+SHIFT+F5, the registered page gets the shortcut
// message and the focused widget still gets F5.
#include "settings/ShortcutList.h"
#include "settings/ShortcutManager.h"

#include "ui/windows/WMManager.h"

#include "QtTestEnvironment.h"
#include "XvfbRunner.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <fstream>
#include <vector>

namespace {

class PageWidget : public QWidget {
public:
    std::vector<uint32_t> shortcuts;
    std::vector<int> keys;

protected:
    bool event(QEvent* event) override
    {
        if (CHubEvent* hub = CHubEvent::From(event); hub != nullptr && hub->Message() == UM_SHORTCUT_KEY) {
            shortcuts.push_back(static_cast<uint32_t>(hub->WParam()));
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(ShortcutXvfbTest, RealKeysOnAnXServer)
{
    uitest::RunTestsUnderXvfb("UnderXvfbShortcuts.*");
}

TEST(UnderXvfbShortcuts, XdotoolCtrlShiftF5ReachesThePageAndTheFocusedWidget)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xdotool")) {
        FAIL() << "xdotool is missing (package xdotool)";
    }
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/ShortcutList.xml";
    std::ofstream(path) << "<ShortcutList><ShortcutInfo><ReceiverName>CPlaybackPage</ReceiverName>"
                           "<Key>CTRL+SHIFT+F5</Key></ShortcutInfo></ShortcutList>";
    CShortcutManager& manager = CShortcutManager::GetInstance();
    ASSERT_TRUE(manager.InstallHook());
    CShortcutListNode list;
    ASSERT_TRUE(list.ReadFile(path));

    PageWidget page;
    page.setFocusPolicy(Qt::StrongFocus);
    page.setGeometry(50, 50, 300, 200);
    manager.RegisterReceiver(list, &page, "CPlaybackPage");
    page.show();
    page.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return page.isActiveWindow(); }, 5000));
    page.setFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return page.hasFocus(); }));

    QProcess press;
    press.start("xdotool", {"key", "ctrl+shift+F5"});
    ASSERT_TRUE(uitest::WaitFor([&] { return !page.shortcuts.empty() && !page.keys.empty(); }, 10000));
    uitest::WaitFor([&] { return press.state() == QProcess::NotRunning; });
    uitest::Flush();
    EXPECT_EQ(page.shortcuts, std::vector<uint32_t>{0x01000174u});
    EXPECT_NE(std::find(page.keys.begin(), page.keys.end(), Qt::Key_F5), page.keys.end());
    manager.UninstallHook();
}

}  // namespace
