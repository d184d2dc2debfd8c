// What needs a real X server (see XvfbRunner.h): the UnderXvfb tests of this folder, here those of the
// login dialog's keyboard; the monitors' and the loading window's are beside their other tests.
#include "app/CapsLockState.h"
#include "app/DlgLogin.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"
#include "XkbTestSupport.h"
#include "XvfbRunner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace {

TEST(AppXvfbTest, DialogsAndMonitorsOnARealXServer)
{
    uitest::RunTestsUnderXvfb("UnderXvfb.*");
}

QWidget* Focused()
{
    return QApplication::focusWidget();
}

TEST(UnderXvfb, TheLoginDialogReturnsWhatWasTypedOnEnter)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    CDlgLogin dialog;
    dialog.SetAddressShown(true);
    const int result = apptest::RunModal(dialog, [&] {
        EXPECT_EQ(Focused(), &dialog.IdField()) << "no stored id: the id first";
        QTest::keyClicks(Focused(), "operator7");
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), &dialog.PasswordField());
        QTest::keyClicks(Focused(), "pa55word");
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), &dialog.AddressField());
        EXPECT_EQ(dialog.AddressField().selectedText(), "127.0.0.1") << "Tab selects the field's text";
        QTest::keyClicks(Focused(), "10.1.2.3");
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), &dialog.IdField()) << "Tab wraps to the first field";
        QTest::keyClick(Focused(), Qt::Key_Return);
    }, true);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetLoginId(), "operator7");
    EXPECT_EQ(dialog.GetPassword(), "pa55word");
    EXPECT_EQ(dialog.GetServerAddress(), "10.1.2.3");
}

TEST(UnderXvfb, EscapeCancelsTheLoginDialog)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    CDlgLogin dialog;
    dialog.SetLoginId("operator7");
    const int result = apptest::RunModal(dialog, [&] {
        EXPECT_EQ(Focused(), &dialog.PasswordField()) << "a stored id: the password first";
        QTest::keyClicks(Focused(), "typed");
        QTest::keyClick(Focused(), Qt::Key_Escape);
    }, true);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.GetPassword(), "");
}

TEST(UnderXvfb, TabSkipsALockedLoginIdAndGoesForwardWithShift)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    CDlgLogin dialog;
    dialog.SetLoginId("operator7");
    dialog.SetLoginIdLocked(true);
    dialog.SetPortShown(true);
    const int result = apptest::RunModal(dialog, [&] {
        EXPECT_EQ(Focused(), &dialog.PasswordField());
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), &dialog.PortField());
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), &dialog.PasswordField()) << "the locked id is skipped";
        QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Focused(), &dialog.PortField()) << "Shift+Tab goes forward as well";
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QTest::keyClicks(Focused(), "again");
        QTest::keyClick(Focused(), Qt::Key_Enter);
    }, true);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetLoginId(), "operator7");
    EXPECT_EQ(dialog.GetPassword(), "again");
}

TEST(UnderXvfb, TheCapsLockWarningComesAndGoesWithTheKey)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    ASSERT_TRUE(apptest::SetCapsLock(false));
    ASSERT_TRUE(ReadCapsLockState().has_value()) << "XKB answers on X";
    EXPECT_FALSE(*ReadCapsLockState());
    CDlgLogin dialog;
    dialog.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return dialog.windowHandle()->isExposed(); }));
    const int height = dialog.height();
    EXPECT_FALSE(dialog.IsCapsLockWarningShown());

    ASSERT_TRUE(apptest::SetCapsLock(true));
    EXPECT_TRUE(ReadCapsLockState().value_or(false));
    QTest::keyPress(&dialog.PasswordField(), Qt::Key_CapsLock);
    EXPECT_TRUE(dialog.IsCapsLockWarningShown());
    EXPECT_EQ(dialog.height(), height + 16);
    EXPECT_TRUE(dialog.CapsLockLabel().isVisible());
    QTest::keyRelease(&dialog.PasswordField(), Qt::Key_CapsLock);
    EXPECT_TRUE(dialog.IsCapsLockWarningShown()) << "still on after the press's release";

    // X turns the lock off on the second press's release.
    QTest::keyPress(&dialog.PasswordField(), Qt::Key_CapsLock);
    ASSERT_TRUE(apptest::SetCapsLock(false));
    QTest::keyRelease(&dialog.PasswordField(), Qt::Key_CapsLock);
    EXPECT_FALSE(dialog.IsCapsLockWarningShown());
    EXPECT_EQ(dialog.height(), height);
    EXPECT_FALSE(dialog.CapsLockLabel().isVisible());

    // A dialog opened while Caps Lock is on warns at once.
    ASSERT_TRUE(apptest::SetCapsLock(true));
    CDlgLogin second;
    second.show();
    EXPECT_TRUE(second.IsCapsLockWarningShown());
    ASSERT_TRUE(apptest::SetCapsLock(false));
}

}  // namespace
