// What needs a real X server (see XvfbRunner.h): the UnderXvfb tests of this folder, here those of the
// login dialog's keyboard and of a video wall's keys; the monitors' and the loading window's are beside their
// other tests.
#include "app/CapsLockState.h"
#include "app/DlgLogin.h"
#include "app/WallKeyMaps.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "XkbTestSupport.h"
#include "XvfbRunner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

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

// A video wall's keys as the X server delivers them ---------------------------------------------------------------

// What the wall's PTZ map asked the camera for, as text.
std::vector<std::string> g_ptzCalls;

void RecordPtz(uint32_t code, const char* query, int32_t value, void*, void*)
{
    g_ptzCalls.push_back(std::to_string(code) + " " + query + " " + std::to_string(value));
}

// Every press of the move is followed by its stop before the next press.
bool MovesAndStopsAlternate(const std::vector<std::string>& calls, const std::string& move)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] != (i % 2 == 0 ? move : std::string("1 move=stop 0"))) {
            return false;
        }
    }
    return calls.size() % 2 == 0;
}

void Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    ASSERT_TRUE(tool.waitForFinished(10000));
}

TEST(UnderXvfb, AHeldArrowOnAWallMovesTheCameraUntilReleaseOrFocusLoss)
{
    if (!uitest::OnXcb()) {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xdotool")) {
        FAIL() << "xdotool is missing (package xdotool)";
    }
    CKeyMap::LoadFrom("");
    g_ptzCalls.clear();
    CD3Display wall;
    auto ptz = std::make_shared<CWallKeyMap<CPTZKeyMap>>();
    ptz->GetMap().SetHandler(RecordPtz, nullptr);
    wall.SetKeyMaps(ptz, std::make_shared<CWallKeyMap<CGuiKeyMap>>());
    wall.setGeometry(40, 40, 300, 200);
    wall.show();
    wall.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return wall.isActiveWindow(); }, 5000));
    wall.setFocus();

    Xdotool({"keydown", "Left"});
    ASSERT_TRUE(uitest::WaitFor([&] { return !g_ptzCalls.empty(); }, 10000));
    // Held past the X server's auto-repeat delay. The platform marks a repeat's release as such only when the
    // repeated press is already queued; on a loaded machine a pair may come through as a real release and
    // press, which must still leave every move followed by its stop.
    uitest::WaitFor([] { return false; }, 800);
    EXPECT_EQ(g_ptzCalls.front(), "4 move=left&speed=5 5");
    Xdotool({"keyup", "Left"});
    ASSERT_TRUE(uitest::WaitFor([&] { return g_ptzCalls.back() == "1 move=stop 0"; }, 10000));
    EXPECT_TRUE(MovesAndStopsAlternate(g_ptzCalls, "4 move=left&speed=5 5"));

    // The focus goes to another window while Up is held: the camera stops at once.
    g_ptzCalls.clear();
    QWidget other;
    other.setGeometry(400, 40, 200, 100);
    other.show();
    Xdotool({"keydown", "Up"});
    ASSERT_TRUE(uitest::WaitFor([&] { return !g_ptzCalls.empty(); }, 10000));
    other.activateWindow();
    ASSERT_TRUE(
        uitest::WaitFor([&] { return !wall.isActiveWindow() && g_ptzCalls.back() == "1 move=stop 0"; }, 10000));
    EXPECT_TRUE(MovesAndStopsAlternate(g_ptzCalls, "6 move=up&speed=5 5"));
    const size_t afterFocusLoss = g_ptzCalls.size();
    Xdotool({"keyup", "Up"});
    uitest::Flush();
    EXPECT_EQ(g_ptzCalls.size(), afterFocusLoss) << "the late release ends nothing more";
}

}  // namespace
