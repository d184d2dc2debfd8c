#include "ui/controls/MessageBox.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"
#include "core/MultiLang.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class CloseKey { Enter, AltF4, TitleClose };

// Shows a skinned box without a modal loop and closes it the way asked; returns (result, ended as OK).
std::pair<int, bool> Answer(int style, CloseKey key)
{
    CDlgMessageBox box("Question", "Go on?", style, nullptr);
    ApplyMessageBoxSkin(box);
    box.show();
    uitest::Flush();
    switch (key) {
    case CloseKey::Enter:
        QTest::keyClick(&box, Qt::Key_Return);
        break;
    case CloseKey::AltF4:
        QTest::keyClick(&box, Qt::Key_F4, Qt::AltModifier);
        break;
    case CloseKey::TitleClose:
        QTest::mouseClick(box.TitleBar().CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
        break;
    }
    EXPECT_TRUE(uitest::WaitFor([&] { return !box.isVisible(); }, 2000)) << "style " << style;
    return {box.GetResult(), box.result() == QDialog::Accepted};
}

TEST(MessageBoxTest, StyleAndKeyTable)
{
    struct Case {
        int style;
        int enter;
        int close;  // Alt+F4 and the title bar's close button alike
    };
    const Case cases[] = {
        {0, 1, 1}, {1, 1, 2}, {2, 4, 5}, {3, 6, 2}, {4, 6, 7}, {5, 4, 2}, {6, 10, 2},
        {7, 0, 0},  // no buttons: Enter changes nothing, the close keys give 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        if (c.style < 7) {
            EXPECT_EQ(Answer(c.style, CloseKey::Enter).first, c.enter);
        }
        EXPECT_EQ(Answer(c.style, CloseKey::AltF4).first, c.close);
        EXPECT_EQ(Answer(c.style, CloseKey::TitleClose).first, c.close);
    }
    // Style 2 ends as OK even when closed (Ignore), style 4 as Cancel (No).
    EXPECT_TRUE(Answer(2, CloseKey::AltF4).second);
    EXPECT_FALSE(Answer(4, CloseKey::AltF4).second);
}

TEST(MessageBoxTest, ButtonsAnswerTheirKindsAndSitAtTheBottomRight)
{
    for (int kind : CDlgMessageBox::KindsOfStyle(3)) {
        CDlgMessageBox box("Save", "Save the layout?", 3, nullptr);
        ApplyMessageBoxSkin(box);
        box.show();
        uitest::Flush();
        ASSERT_EQ(box.Lines(), std::vector<std::string>{"Save the layout?"});
        // Yes, No, Cancel from left to right, 5 pixels apart, the last 5 pixels from the inner edge.
        CIButton* yes = box.Button(CDlgMessageBox::kYes);
        CIButton* no = box.Button(CDlgMessageBox::kNo);
        CIButton* cancel = box.Button(CDlgMessageBox::kCancel);
        ASSERT_TRUE(yes && no && cancel);
        EXPECT_EQ(cancel->geometry().right() + 1, box.width() - 3 - 5);
        EXPECT_EQ(no->geometry().right() + 1, cancel->x() - 5);
        EXPECT_EQ(yes->geometry().right() + 1, no->x() - 5);
        EXPECT_EQ(box.GetButtonBandHeight(), 2 * yes->height());

        QTest::mouseClick(box.Button(kind), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(uitest::WaitFor([&] { return !box.isVisible(); }, 2000));
        const int expected[] = {6, 7, 1, 2, 3, 4, 5, 11, 10};
        EXPECT_EQ(box.GetResult(), expected[kind]);
    }
}

TEST(MessageBoxTest, LinesAreTheNonEmptyPiecesOfTheText)
{
    EXPECT_EQ(CDlgMessageBox::SplitLines("first\r\n\r\nsecond"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(CDlgMessageBox::SplitLines("a\nb\rc\r\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(CDlgMessageBox::SplitLines("").empty());
}

TEST(MessageBoxTest, TheBoxIsSizedFromItsTextAndCentredOnTheMonitor)
{
    CDlgMessageBox box("Size", "A line of some length\nand a second one", 0, nullptr);
    ApplyMessageBoxSkin(box);
    box.show();
    uitest::Flush();
    const QFontMetrics metrics(box.TextFont().GetFont());
    const int wide = std::max(metrics.horizontalAdvance("A line of some length"),
                              metrics.horizontalAdvance("and a second one"));
    const QRect r = box.geometry();
    EXPECT_NEAR(r.width(), wide + 50, 1);
    EXPECT_NEAR(r.height(), 2 * metrics.height() + 50 + box.GetButtonBandHeight() + box.TitleBar().GetBarHeight(), 1);
    EXPECT_NEAR(r.center().x(), box.GetMonitorRect().center().x(), 1);
}

// A box opened by a window is centred on that window, not on the whole desktop that two monitors make, and kept
// inside the screen; a box without an owner takes the window in front. The client's other dialogs alike.
TEST(MessageBoxTest, ABoxIsCentredOnItsOwnersWindowAndStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget owner;
    owner.setGeometry(screen.left() + 40, screen.top() + 30, screen.width() * 3 / 4, screen.height() * 3 / 4);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    auto placed = [](QWidget* by) {
        auto box = std::make_unique<CDlgMessageBox>("Search results", "The search has finished.", 0, by);
        ApplyMessageBoxSkin(*box);
        box->show();
        uitest::Flush();
        return box;
    };
    std::unique_ptr<CDlgMessageBox> box = placed(&owner);
    EXPECT_NEAR(box->geometry().center().x(), owner.frameGeometry().center().x(), 1);
    EXPECT_NEAR(box->geometry().center().y(), owner.frameGeometry().center().y(), 1);
    box->close();

    CDlgBase dialog(&owner);
    EXPECT_NEAR(dialog.GetInitialRect().center().x(), owner.frameGeometry().center().x(), 1);
    EXPECT_NEAR(dialog.GetInitialRect().center().y(), owner.frameGeometry().center().y(), 1);

    // An owner half off the screen: the box stays whole on the screen.
    owner.move(screen.right() - owner.width() / 4, screen.bottom() - owner.height() / 4);
    uitest::Flush();
    box = placed(&owner);
    EXPECT_TRUE(screen.contains(box->geometry())) << box->geometry().x() << "," << box->geometry().y();
    box->close();

    // Without an owner, on the window in front.
    box.reset();
    owner.move(screen.left() + 40, screen.top() + 30);
    owner.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return QApplication::activeWindow() == &owner; }));
    box = placed(nullptr);
    EXPECT_NEAR(box->geometry().center().x(), owner.frameGeometry().center().x(), 1);
    EXPECT_NEAR(box->geometry().center().y(), owner.frameGeometry().center().y(), 1);
    box->close();
}

TEST(ScreenshotMessageBox, SearchFinished)
{
    CDlgMessageBox box("Search results", "The search has finished.", 0, nullptr);
    ApplyMessageBoxSkin(box);
    box.SetButtonText(CDlgMessageBox::kOk, "OK");  // the program's language file is not loaded here
    box.show();
    uitest::Flush();
    const QImage image = box.grab().toImage();
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/message_box_dpr%1.png").arg(image.devicePixelRatio()));
    }
    box.close();
}

TEST(MessageBoxTest, AutoCloseAfterTenTicksReturnsZeroAndCountsDown)
{
    zemtest::TempDir dir;
    {
        std::ofstream file(dir.Path() + "/TEST_ENG.txt");
        for (int i = 0; i < 121; ++i) {
            file << "text " << i << "\n";
        }
        file << "Closing in %d s (100%%)\n";
    }
    ASSERT_EQ(CMultiLang::GetInstance().LoadTextFile(dir.Path(), "TEST", CMultiLang::kMainTable, 1), 1);

    CDlgMessageBox box("Notice", "The recorder is not answering.", 4, nullptr);
    ApplyMessageBoxSkin(box);
    EXPECT_EQ(box.Lines().size(), 1u);
    box.EnableAutoClose();
    box.ShowCountdown();
    box.SetTickInterval(5);
    std::vector<std::string> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!box.Lines().empty() && (seen.empty() || seen.back() != box.Lines().back())) {
            seen.push_back(box.Lines().back());
        }
    });
    watch.start(1);
    const int result = box.Show();
    CMultiLang::GetInstance().RemoveAll();

    EXPECT_EQ(result, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Closing in 10 s (100%)");
    EXPECT_EQ(box.Lines().back(), "Closing in 0 s (100%)");
}

TEST(MessageBoxTest, SkinTextsComeFromTheLanguageAndDefaultsOnlyWithoutAny)
{
    {
        CDlgMessageBox box("t", "x", 1, nullptr);  // no skin: the default texts
        box.show();
        uitest::Flush();
        EXPECT_EQ(box.Button(CDlgMessageBox::kOk)->GetCaption(), "Ok");
        EXPECT_EQ(box.Button(CDlgMessageBox::kCancel)->GetCaption(), "Cancel");
    }
    {
        CDlgMessageBox box("t", "x", 1, nullptr);
        box.SetButtonText(CDlgMessageBox::kOk, "Confirm");
        box.show();
        uitest::Flush();
        EXPECT_EQ(box.Button(CDlgMessageBox::kOk)->GetCaption(), "Confirm");
        EXPECT_EQ(box.Button(CDlgMessageBox::kCancel)->GetCaption(), "");
    }
}

}  // namespace
