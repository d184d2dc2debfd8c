// The login dialog on the offscreen platform: its rows, what OK returns, Enter and Escape, the Caps Lock
// warning's room. The real keyboard (focus, Tab, Caps Lock) is tested under Xvfb (XvfbTest.cpp).
#include "app/CapsLockState.h"
#include "app/DlgLogin.h"
#include "app/StartupUi.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {


TEST(DlgLoginTest, RowsFollowTheAddressAndPortFlags)
{
    const struct {
        bool address;
        bool port;
        int addressTop;  // -1: no row
        int portTop;
        int bottom;  // where the Caps Lock row and the buttons' block start
    } cases[] = {
        {false, false, -1, -1, 101},
        {true, false, 109, -1, 131},
        {false, true, -1, 109, 131},
        {true, true, 109, 139, 161},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.address << " port " << c.port);
        CDlgLogin dialog;
        dialog.SetAddressShown(c.address);
        dialog.SetPortShown(c.port);
        dialog.show();
        uitest::Flush();
        EXPECT_EQ(dialog.IdField().geometry(), QRect(120, 49, 150, 19));
        EXPECT_EQ(dialog.PasswordField().geometry(), QRect(120, 79, 150, 19));
        EXPECT_EQ(dialog.PasswordField().echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.AddressField().isVisible(), c.address);
        EXPECT_EQ(dialog.PortField().isVisible(), c.port);
        if (c.addressTop >= 0) {
            EXPECT_EQ(dialog.AddressField().geometry().top(), c.addressTop);
        }
        if (c.portTop >= 0) {
            EXPECT_EQ(dialog.PortField().geometry().top(), c.portTop);
        }
        EXPECT_EQ(dialog.CapsLockPicture()->geometry(), QRect(50, c.bottom, 16, 16));
        EXPECT_EQ(dialog.OkButton().pos(), QPoint(115, c.bottom + 9));
        EXPECT_EQ(dialog.CancelButton().pos(), QPoint(200, c.bottom + 9));
        EXPECT_EQ(dialog.height(), c.bottom + 19 + dialog.OkButton().height());
        EXPECT_EQ(dialog.width(), CDlgLogin::kClientWidth);
        EXPECT_EQ(dialog.TitleBar().GetTitle(), "Operator login");
        EXPECT_EQ(dialog.TitleBar().CloseButton(), nullptr);
        dialog.reject();
    }
}

TEST(DlgLoginTest, OkReturnsWhatTheFieldsHold)
{
    CDlgLogin dialog;
    dialog.SetLoginId("operator1");
    dialog.SetAddressShown(true);
    dialog.SetPortShown(true);
    const int result = apptest::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.IdField().text(), "operator1");
        EXPECT_EQ(dialog.AddressField().text(), "127.0.0.1") << "an empty address shows the local one";
        EXPECT_EQ(dialog.PortField().text(), "0");
        QTest::keyClicks(&dialog.PasswordField(), "s3cret!");
        dialog.PortField().setText("8080");
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetLoginId(), "operator1");
    EXPECT_EQ(dialog.GetPassword(), "s3cret!");
    EXPECT_EQ(dialog.GetServerAddress(), "127.0.0.1");
    EXPECT_EQ(dialog.GetServerPort(), 8080);
}

// The dialog as the start-up opens it: the operator types into its fields, the password is masked, the Caps Lock
// warning shows its picture, and Enter hands back what was typed.
TEST(DlgLoginTest, TheStartUpsDialogTakesTypingMasksThePasswordAndConfirmsOnEnter)
{
    const std::unique_ptr<IStartupUi> ui = MakeStartupUi();
    LoginDialogValues values;
    values.serverPort = 8000;
    values.showAddress = true;
    values.showPort = true;
    bool typed = false;
    std::function<void()> type = [&] {
        CDlgLogin* dialog = apptest::FindVisible<CDlgLogin>();
        if (dialog == nullptr) {
            apptest::Later(10, type);
            return;
        }
        typed = true;
        QTest::keyClicks(&dialog->IdField(), "operator7");
        QTest::keyClicks(&dialog->PasswordField(), "pa55!");
        EXPECT_EQ(dialog->PasswordField().text(), "pa55!");
        EXPECT_FALSE(dialog->PasswordField().displayText().contains("pa55")) << "masked";
        EXPECT_EQ(dialog->PasswordField().displayText().size(), 5);
        dialog->PortField().selectAll();
        QTest::keyClicks(&dialog->PortField(), "8443");

        dialog->ShowCapsLockWarning(true);
        QWidget* picture = dialog->CapsLockPicture();
        EXPECT_TRUE(picture->isVisible());
        const QImage shown = picture->grab().toImage();
        int drawn = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                drawn += shown.pixelColor(x, y) != QColor(0x42, 0x42, 0x42) ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, shown.width() * shown.height() / 4) << "the warning's picture is drawn";

        QTest::keyClick(&dialog->PasswordField(), Qt::Key_Return);
    };
    apptest::Later(0, type);
    ASSERT_TRUE(ui->RunLoginDialog(values));
    EXPECT_TRUE(typed);
    EXPECT_EQ(values.loginID, "operator7");
    EXPECT_EQ(values.password, "pa55!");
    EXPECT_EQ(values.serverAddress, CDlgLogin::kDefaultAddress);
    EXPECT_EQ(values.serverPort, 8443);
}

TEST(DlgLoginTest, ThePortIsItsLeadingDigits)
{
    const struct {
        const char* text;
        int port;
    } cases[] = {{"", 0}, {"0", 0}, {"554", 554}, {"80ab", 80}, {"x80", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CDlgLogin dialog;
        dialog.SetPortShown(true);
        dialog.SetServerPort(1234);
        apptest::RunModal(dialog, [&] {
            dialog.PortField().setText(c.text);
            dialog.OnOK();
        });
        EXPECT_EQ(dialog.GetServerPort(), c.port);
        EXPECT_EQ(dialog.GetServerAddress(), "") << "no address row: the address is left as it was";
    }
}

TEST(DlgLoginTest, EnterConfirmsEvenEmptyFieldsAndEscapeCancels)
{
    {
        CDlgLogin dialog;
        dialog.SetLoginId("stale");
        const int result = apptest::RunModal(dialog, [&] {
            dialog.IdField().clear();
            QTest::keyClick(&dialog.PasswordField(), Qt::Key_Return);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(dialog.GetLoginId(), "");
        EXPECT_EQ(dialog.GetPassword(), "");
    }
    {
        CDlgLogin dialog;
        dialog.SetLoginId("kept");
        const int result = apptest::RunModal(dialog, [&] {
            dialog.IdField().setText("typed");
            QTest::keyClick(&dialog.IdField(), Qt::Key_Escape);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(dialog.GetLoginId(), "kept") << "nothing is read back on cancel";
    }
}

TEST(DlgLoginTest, TheCapsLockWarningGrowsTheDialogByItsRowAndGoesAgain)
{
    CDlgLogin dialog;
    dialog.show();
    uitest::Flush();
    const QSize size = dialog.size();
    const QPoint ok = dialog.OkButton().pos();
    const QPoint cancel = dialog.CancelButton().pos();
    for (int round = 0; round < 2; ++round) {
        dialog.ShowCapsLockWarning(true);
        dialog.ShowCapsLockWarning(true);  // no second growth
        EXPECT_TRUE(dialog.IsCapsLockWarningShown());
        EXPECT_EQ(dialog.size(), size + QSize(0, 16));
        EXPECT_EQ(dialog.OkButton().pos(), ok + QPoint(0, 16));
        EXPECT_EQ(dialog.CancelButton().pos(), cancel + QPoint(0, 16));
        EXPECT_TRUE(dialog.CapsLockPicture()->isVisible());
        EXPECT_TRUE(dialog.CapsLockLabel().isVisible());
        EXPECT_EQ(dialog.CapsLockLabel().text(), "Caps Lock is on");
        dialog.ShowCapsLockWarning(false);
        EXPECT_FALSE(dialog.IsCapsLockWarningShown());
        EXPECT_EQ(dialog.size(), size);
        EXPECT_EQ(dialog.OkButton().pos(), ok);
        EXPECT_FALSE(dialog.CapsLockPicture()->isVisible());
        EXPECT_FALSE(dialog.CapsLockLabel().isVisible());
    }
}

TEST(DlgLoginTest, WithoutAReadableKeyboardStateNoWarningShows)
{
    if (QGuiApplication::platformName() == "xcb") {
        GTEST_SKIP() << "the offscreen platform has no keyboard state";
    }
    EXPECT_FALSE(ReadCapsLockState().has_value());
    CDlgLogin dialog;
    dialog.show();
    uitest::Flush();
    QTest::keyClick(&dialog.PasswordField(), Qt::Key_CapsLock);
    EXPECT_FALSE(dialog.IsCapsLockWarningShown());
}

TEST(DlgLoginTest, ALockedIdCannotBeEdited)
{
    CDlgLogin dialog;
    dialog.SetLoginId("operator1");
    dialog.SetLoginIdLocked(true);
    dialog.show();
    uitest::Flush();
    EXPECT_FALSE(dialog.IdField().isEnabled());
    EXPECT_TRUE(dialog.PasswordField().isEnabled());
}

}  // namespace
