// Window pieces where the window system matters: monitors of two screens (offscreen screens side by side,
// and two Xvfb screens), the pop-up container losing the activation, and the tray icon in a notification
// area (trayer) double-clicked through the X server.
#include "ui/windows/Monitors.h"
#include "ui/windows/PopupContainer.h"
#include "ui/windows/SystemTray.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "XvfbRunner.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <regex>
#include <string>

namespace {

using uitest::OnXcb;

// Monitors side by side on one desktop (the offscreen platform's screens) ---------------------------------------

TEST(MonitorsTest, TwoScreensSideBySide)
{
    uitest::RunTestsOnTwoOffscreenScreens("OnTwoOffscreenScreens.*");
}

bool OnTwoScreens()
{
    return QGuiApplication::screens().size() == 2;
}

TEST(OnTwoOffscreenScreens, LargestSizeAndNearestMonitor)
{
    if (!OnTwoScreens()) {
        GTEST_SKIP() << "runs with two offscreen screens only (MonitorsTest starts it)";
    }
    CMonitors monitors;
    ASSERT_EQ(monitors.Count(), 2);
    EXPECT_EQ(monitors.LargestSize(), QSize(1920, 1920));
    EXPECT_EQ(monitors.At(1).GetScreenRect(), QRect(1920, 0, 1080, 1920));
    QWidget window;
    window.setGeometry(1800, 100, 400, 300);  // 280 of its 400 columns on the right monitor
    EXPECT_EQ(CMonitor::FromWindow(&window).GetScreenRect(), QRect(1920, 0, 1080, 1920));
    EXPECT_EQ(CMonitor::FromPoint(QPoint(-500, 50)).GetScreenRect(), QRect(0, 0, 1920, 1080)) << "the nearest";
    EXPECT_EQ(CMonitor::FromPoint(QPoint(2500, 1500)).GetScreenRect(), QRect(1920, 0, 1080, 1920));
}

TEST(OnTwoOffscreenScreens, AWindowSavedOnTheSecondOpensThere)
{
    if (!OnTwoScreens()) {
        GTEST_SKIP() << "runs with two offscreen screens only (MonitorsTest starts it)";
    }
    QWidget window;
    PlaceOnMonitor(&window, 1, QRect(2000, 300, 800, 600));
    window.show();
    uitest::Flush();
    EXPECT_EQ(window.geometry(), QRect(2000, 300, 800, 600)) << "saved on the second monitor, opened there";
    EXPECT_EQ(window.screen(), QGuiApplication::screens()[1]);
}

// Two Xvfb screens ----------------------------------------------------------------------------------------------------

TEST(WindowsXvfbTest, MonitorsOfTwoScreens)
{
    uitest::RunTestsUnderXvfb("UnderXvfbTwoScreens.*",
                              {"-screen", "0", "1920x1080x24", "-screen", "1", "1080x1920x24"});
}

// The X screen and position the X server has for a window, as xdotool reads them: "x,y screen".
std::string XWindowPlace(WId window)
{
    std::string output;
    zemtest::RunProgram({"xdotool", "getwindowgeometry", std::to_string(window)}, &output, 20, true);
    std::smatch m;
    if (std::regex_search(output, m, std::regex(R"(Position: (-?\d+),(-?\d+) \(screen: (\d+)\))"))) {
        return m[1].str() + "," + m[2].str() + " " + m[3].str();
    }
    return output;
}

std::string XWindowPlace(QWidget& window)
{
    return XWindowPlace(window.winId());
}

TEST(UnderXvfbTwoScreens, ASavedWindowOpensOnTheSecond)
{
    if (!OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "two X screens";
    CMonitors monitors;
    EXPECT_EQ(monitors.LargestSize(), QSize(1920, 1920)) << "1920x1080 and 1080x1920";

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    PlaceOnMonitor(&window, 1, QRect(100, 700, 600, 400));
    window.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return window.windowHandle()->isExposed(); }));
    EXPECT_EQ(window.screen(), screens[1]);
    EXPECT_TRUE(uitest::WaitFor([&] { return XWindowPlace(window) == "100,700 1"; }, 3000))
        << "the X server has it on screen 1: " << XWindowPlace(window);
}

// Pop-up container and the activation -----------------------------------------------------------------------------

TEST(WindowsXvfbTest, ActivationOnARealXServer)
{
    uitest::RunTestsUnderXvfb("UnderXvfbActivation.*");
}

class DropDownPage : public CPopupPageBase {
public:
    DropDownPage() { resize(200, 120); }
    void reject() override { Publish(kCloseUpTopic, 0, 0); }
};

TEST(UnderXvfbActivation, TheDropDownClosesWhenTheActivationLeavesIt)
{
    if (!OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    QWidget owner;
    owner.setGeometry(50, 50, 400, 300);
    owner.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return owner.windowHandle()->isExposed(); }));
    DropDownPage page;
    CPopupContainer container;
    container.Create(&owner, 1);
    container.SetContent(&page);
    int calls = 0;
    container.SetCloseCallback([&](int code, uintptr_t) {
        calls += code == CPopupContainer::kClosed ? 1 : 0;
        return intptr_t(0);
    });
    auto open = [&] {
        container.move(60, 100);
        container.show();
        container.raise();
        container.activateWindow();
        return uitest::WaitFor([&] { return container.isActiveWindow(); }, 3000);
    };
    ASSERT_TRUE(open());

    // A message box the page opens stays inside the drop-down.
    QMessageBox box(QMessageBox::Information, "Filter", "Nothing matches", QMessageBox::Ok, &page);
    box.setWindowModality(Qt::NonModal);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return box.isActiveWindow(); }, 3000));
    EXPECT_TRUE(container.isVisible());
    EXPECT_EQ(calls, 0);
    box.hide();

    // The owner window taking the activation closes it, once.
    ASSERT_TRUE(open());
    owner.activateWindow();
    EXPECT_TRUE(uitest::WaitFor([&] { return !container.isVisible(); }, 3000));
    uitest::Flush();
    EXPECT_EQ(calls, 1);
}

// Tray icon --------------------------------------------------------------------------------------------------------

TEST(WindowsXvfbTest, TrayIconInANotificationArea)
{
    if (!zemtest::FindProgram("trayer") || !zemtest::FindProgram("xdotool")) {
        if (zemtest::RunningUnderCi()) {
            FAIL() << "trayer and xdotool are needed (scripts/packages.txt)";
        }
        GTEST_SKIP() << "skipped: no notification-area host (trayer) or xdotool to dock and click the icon";
    }
    uitest::RunTestsUnderXvfb("UnderXvfbTray.*", {"-screen", "0", "800x600x24"});
}

// The window Qt's X11 tray icon docks into the notification area (it names it so).
QWindow* TrayIconWindow()
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->objectName() == "QSystemTrayIconSysWindow") {
            return window;
        }
    }
    return nullptr;
}

TEST(UnderXvfbTray, DoubleClickRunsTheDefaultCommand)
{
    if (!OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    zemtest::ChildProcess host;
    ASSERT_TRUE(host.Start({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "200",
                            "--height", "32", "--SetDockType", "false"}));
    ASSERT_TRUE(uitest::WaitFor([] { return CSystemTray::IsAvailable(); }, 30000)) << "trayer took the tray selection";
    CSystemTray tray;
    QPixmap picture(22, 22);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(tray.Create(1, QIcon(picture), "Zem"));
    std::vector<int> commands;
    QWidget main;
    tray.SetTarget(&main, [&](int command) { commands.push_back(command); });
    tray.SetDefaultMenuItem(32771, false);
    // The icon has a geometry from the start, but its window is mapped only once the notification area has
    // embedded it, and Qt makes that window anew when it hears of the tray's arrival after the icon was
    // made: a click before the current window is mapped lands on the tray's own window. Wait until the
    // current one is shown and the X server has it where the icon's geometry says.
    const auto docked = [&] {
        QWindow* window = TrayIconWindow();
        const QPoint at = tray.Icon().geometry().topLeft();
        return window != nullptr && window->isExposed() &&
               XWindowPlace(window->winId()) == std::to_string(at.x()) + "," + std::to_string(at.y()) + " 0";
    };
    ASSERT_TRUE(uitest::WaitFor(docked, 30000))
        << "the icon is docked and shown where its geometry says: " << tray.Icon().geometry().x() << ","
        << tray.Icon().geometry().y();
    const QPoint centre = tray.Icon().geometry().center();
    // The X server stamps each press as it takes it in: on a busy machine xdotool can be held up between its
    // two clicks past the desktop's usual double-click time, and Qt then sees two single clicks. Give the pair
    // a time no stall reaches; it is still one double click that has to run the command.
    QStyleHints& hints = *QGuiApplication::styleHints();
    struct IntervalBack {
        QStyleHints& hints;
        int interval;
        ~IntervalBack() { hints.setMouseDoubleClickInterval(interval); }
    } intervalBack{hints, hints.mouseDoubleClickInterval()};
    hints.setMouseDoubleClickInterval(5000);
    std::string output;
    ASSERT_EQ(zemtest::RunProgram({"xdotool", "mousemove", std::to_string(centre.x()), std::to_string(centre.y()),
                                   "click", "--repeat", "2", "--delay", "80", "1"},
                                  &output, 20, true),
              0)
        << output;
    EXPECT_TRUE(uitest::WaitFor([&] { return !commands.empty(); }, 5000)) << "the double click came through X";
    if (!commands.empty()) {
        EXPECT_EQ(commands.front(), 32771);
    }
}

}  // namespace
