// Screenshots of the client's dialogs and the loading window compared with committed pictures (see
// GoldenImage.h), at device pixel ratio 1 and, in a second run, 2.
#include "app/DlgAbout.h"
#include "app/DlgInputString.h"
#include "app/DlgLogin.h"
#include "app/DlgLoginWaiting.h"
#include "app/DlgUserMacRegRequest.h"
#include "app/LoadResourceWnd.h"
#include "management/JovDataAdapter.h"
#include "ui/controls/Skin.h"

#include "AppTestSupport.h"
#include "GoldenImage.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

void CompareWithGolden(QWidget& window, const std::string& name)
{
    uitest::CompareWithGolden(window, name, QString(ZEM_APP_TEST_DIR) + "/golden");
}

TEST(ScreenshotTest, LoginDialog)
{
    CDlgLogin dialog;
    dialog.SetLoginId("operator1");
    dialog.SetPassword("secret");
    dialog.SetAddressShown(true);
    dialog.SetPortShown(true);
    dialog.SetServerPort(80);
    dialog.show();
    uitest::Flush();
    CompareWithGolden(dialog, "login");
    dialog.ShowCapsLockWarning(true);
    uitest::Flush();
    CompareWithGolden(dialog, "login_capslock");

    // The re-login after an automatic log-off: the id is shown, locked.
    CDlgLogin relogin;
    relogin.SetLoginId("operator1");
    relogin.SetLoginIdLocked(true);
    relogin.show();
    uitest::Flush();
    CompareWithGolden(relogin, "login_locked");
}

TEST(ScreenshotTest, LoginWaitingWindow)
{
    CDlgLoginWaiting dialog([] { return false; }, LoginRetryPlan{std::chrono::seconds(8), std::chrono::seconds(30)});
    dialog.show();
    uitest::Flush();
    CompareWithGolden(dialog, "loginwaiting");

    // Waiting for the configuration database the management server named.
    CDlgLoginWaiting database([] { return false; }, LoginRetryPlan{std::chrono::seconds(8), std::chrono::seconds(30),
                                                                   WaitedPeer::Database});
    database.show();
    uitest::Flush();
    CompareWithGolden(database, "loginwaiting_database");
}

TEST(ScreenshotTest, LoadingWindow)
{
    CLoadResourceWnd window;
    window.Create(nullptr);
    for (int i = 0; i < 5; ++i) {
        window.AddStep(i, LangText(CLoadResourceWnd::kFirstStepText + i));
    }
    window.SetStepDone(0);
    window.SetStepDone(1);
    ASSERT_TRUE(window.Show());
    // Grabbed before the spinner's first turn, so that its frame is always the first.
    CompareWithGolden(window, "loading");
}

TEST(ScreenshotTest, TextInputDialog)
{
    CDlgInputString dialog;
    dialog.SetTitle("Reason for stopping the analysis");
    dialog.show();
    uitest::Flush();
    dialog.TextField().setText("Camera 12 is under maintenance");
    dialog.TextField().deselect();
    dialog.TextField().clearFocus();
    uitest::Flush();
    CompareWithGolden(dialog, "textinput");
}

TEST(ScreenshotTest, AboutBox)
{
    // A delivery's logo: a plain mark of our own.
    zemtest::TempDir folder;
    QImage logo(180, 48, QImage::Format_RGB32);
    logo.fill(Qt::white);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x15, 0x85, 0xB5));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 6, 36, 36), 6, 6);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(12, 16, 16, 16));
        painter.setPen(QColor(0x26, 0x26, 0x26));
        QFont font("DejaVu Sans");
        font.setPixelSize(26);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(48, 0, 130, 48), Qt::AlignVCenter | Qt::AlignLeft, "ZEM");
    }
    const QString path = QString::fromStdString(folder.Path() + "/about_Logo.bmp");
    ASSERT_TRUE(logo.save(path));
    CDlgAbout dialog;
    dialog.SetLogoPath(path);
    dialog.SetBuildDate(apptest::MakeDate(2024, 5, 17));
    dialog.show();
    uitest::Flush();
    CompareWithGolden(dialog, "about");
}

TEST(ScreenshotTest, MacRegistrationDialog)
{
    CJovDataAdapter::SetAdapterSource([] {
        return std::vector<NetworkAdapterInfo>{{"eth0", "192.168.10.21", "02-1A-2B-3C-4D-5E", "e1000e"},
                                               {"eth1", "10.20.30.40", "3C-7C-3F-00-11-22", ""},
                                               {"enp3s0", "", "0A-00-27-00-00-0C", "r8169"}};
    });
    CDlgUserMacRegRequest dialog;
    dialog.SetTarget("127.0.0.1", 80, "operator1", "secret");
    dialog.show();
    uitest::Flush();
    dialog.DescriptionEdit().setText("Front desk, ground floor");
    dialog.DescriptionEdit().clearFocus();
    dialog.AdapterList().clearFocus();
    uitest::Flush();
    CompareWithGolden(dialog, "macreg");
    CJovDataAdapter::SetAdapterSource(nullptr);
}

}  // namespace
