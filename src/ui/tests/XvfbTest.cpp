// Behaviours that need a real X server (see XvfbRunner.h): the UnderXvfb tests.
#include "ui/controls/DlgBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/SkinIds.h"
#include "ui/controls/TitleBar.h"

#include "QtTestEnvironment.h"
#include "XvfbRunner.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <string>

namespace {

using uitest::OnXcb;

TEST(XvfbTest, WindowBehavioursOnARealXServer)
{
    uitest::RunTestsUnderXvfb("UnderXvfb.*");
}

TEST(UnderXvfb, DraggingTheTitleBarMovesTheWindow)
{
    if (!OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 200);
    CTitleBar bar;
    bar.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight, 0, 1, "Drag me", nullptr,
                            &window, 0, 0, 0, 0, skin::kCaptionClose, 7, 100, 0);
    window.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    const QPoint start = bar.mapToGlobal(QPoint(80, 10));
    uitest::SendMouse(&bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    uitest::SendMouse(&bar, QEvent::MouseMove, start + QPoint(120, 60), Qt::LeftButton);
    uitest::SendMouse(&bar, QEvent::MouseButtonRelease, start + QPoint(120, 60), Qt::NoButton);
    // The X server has the window where the bar put it.
    ASSERT_TRUE(uitest::WaitFor([&] { return window.geometry().topLeft() == QPoint(220, 160); }, 3000))
        << window.geometry().x() << "," << window.geometry().y();
}

TEST(UnderXvfb, MaximizingKeepsTheWorkAreaWithoutAWindowManager)
{
    if (!OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 200);
    CTitleBar bar;
    bar.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight, 0, 1, "Maximize", nullptr,
                            &window, 0, 0, skin::kCaptionMaximize, skin::kCaptionRestore, skin::kCaptionClose, 7,
                            100, 0);
    window.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return window.windowHandle()->isExposed(); }));
    QTest::mouseClick(bar.MaximizeButton(), Qt::LeftButton, {}, QPoint(5, 5));
    const QRect work = window.screen()->availableGeometry();
    ASSERT_TRUE(uitest::WaitFor([&] { return window.geometry() == work; }, 3000));
    QTest::mouseClick(bar.RestoreButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(uitest::WaitFor([&] { return window.geometry() == QRect(100, 100, 400, 200); }, 3000));
}

TEST(UnderXvfb, TheTabOrderMovesTheRealKeyboardFocus)
{
    if (!OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    CDlgBase dialog;
    QLineEdit name(&dialog), address(&dialog), port(&dialog);
    name.setGeometry(20, 50, 200, 24);
    address.setGeometry(20, 80, 200, 24);
    port.setGeometry(20, 110, 200, 24);
    address.setText("10.0.0.7");
    dialog.resize(300, 200);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return dialog.isActiveWindow(); }, 3000));
    CTabOrder order;
    order.Add(&name);
    order.Add(&address, true);
    order.Add(&port);
    name.setFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return name.hasFocus(); }));
    EXPECT_TRUE(order.MoveFocus(false));
    EXPECT_TRUE(address.hasFocus());
    EXPECT_EQ(address.selectedText(), "10.0.0.7");
    EXPECT_TRUE(order.MoveFocus(true));
    EXPECT_TRUE(name.hasFocus());
}

}  // namespace
