// The text input dialog and the about box.
#include "app/ClientMessages.h"
#include "app/DlgAbout.h"
#include "app/DlgInputString.h"
#include "core/DateTime.h"
#include "core/ModuleVersion.h"
#include "local/GlobalLocalInfo.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace {

using apptest::CHubRecorder;


TEST(DlgInputStringTest, OkWaitsForTextThenReturnsIt)
{
    CHubRecorder hub({UM_DIALOG_CLOSED});
    CDlgInputString dialog;
    dialog.SetTitle("Reason for stopping the analysis");
    bool stayedOpen = false;
    const int result = apptest::RunModal(dialog, [&] {
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(&dialog.TextField(), Qt::Key_Return);
        uitest::Flush();
        stayedOpen = dialog.isVisible() && hub.Seen().empty();
        QTest::keyClicks(&dialog.TextField(), "x");
        QTest::keyClick(&dialog.TextField(), Qt::Key_Return);
    });
    EXPECT_TRUE(stayedOpen) << "OK and Enter with an empty field do nothing";
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetText(), "x");
    EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_DIALOG_CLOSED}));
    EXPECT_EQ(dialog.TitleBar().GetTitle(), "Reason for stopping the analysis");
}

TEST(DlgInputStringTest, EscapeKeepsItOpenAltF4Cancels)
{
    CDlgInputString dialog;
    bool openAfterEscape = false;
    const int result = apptest::RunModal(dialog, [&] {
        dialog.TextField().setText("typed");
        QTest::keyClick(&dialog.TextField(), Qt::Key_Escape);
        uitest::Flush();
        openAfterEscape = dialog.isVisible();
        QTest::keyClick(&dialog.TextField(), Qt::Key_F4, Qt::AltModifier);
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.GetText(), "");
}

TEST(DlgInputStringTest, WithoutACaptionTheDefaultOneAndTheControlsInPlace)
{
    CDlgInputString dialog;
    dialog.show();
    uitest::Flush();
    EXPECT_EQ(dialog.TitleBar().GetTitle(), CDlgInputString::kDefaultTitle);
    EXPECT_EQ(dialog.windowTitle().toStdString(), CDlgInputString::kDefaultTitle);
    EXPECT_EQ(dialog.TextField().geometry(), QRect(10, 40, dialog.width() - 20, 20));
    const int buttonTop = dialog.height() - dialog.OkButton().height() - 10;
    EXPECT_EQ(dialog.OkButton().pos(), QPoint(260, buttonTop));
    EXPECT_EQ(dialog.CancelButton().pos(), QPoint(340, buttonTop));
    EXPECT_EQ(dialog.OkButton().GetCaption(), "OK");
    EXPECT_EQ(dialog.CancelButton().GetCaption(), "Cancel");
    ASSERT_EQ(dialog.TabOrder().Entries().size(), 3u);
    EXPECT_TRUE(dialog.TabOrder().Entries()[0].selectAll);
    dialog.reject();
}

TEST(DlgAboutTest, TheLinesComeFromTheBuyerSettingsAndTheLanguage)
{
    CDlgAbout dialog;
    const SystemTime built = apptest::MakeDate(2024, 5, 17);
    dialog.SetBuildDate(built);
    dialog.show();
    uitest::Flush();
    std::string date;
    FormatDateTime(date, true, false, built, kDateOrderSystem);
    EXPECT_EQ(dialog.Lines(), std::vector<std::string>({"Zem Client", "Version " + GetModuleVersionText() + " (" + date + ")",
                                                        "Copyright (C) Zem Systems. All rights reserved."}));
    EXPECT_EQ(dialog.TitleBar().GetTitle(), "About Zem Client");
    dialog.reject();
}

TEST(DlgAboutTest, TheLinesStartBelowTheLogoOr50PixelsDownWithoutOne)
{
    zemtest::TempDir folder;
    CDlgAbout dialog;
    dialog.SetLogoPath(QString::fromStdString(folder.Path() + "/about_Logo.bmp"));
    EXPECT_EQ(dialog.FirstLineTop(), 50);
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    ASSERT_TRUE(logo.save(QString::fromStdString(folder.Path() + "/about_Logo.bmp")));
    EXPECT_EQ(dialog.FirstLineTop(), 90);
}

TEST(DlgAboutTest, AnEmptyAboutTextLeavesTheCaptionEmpty)
{
    const std::string about = CGlobalLocalInfo::GetInstance().Values()->About;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& values) { values.About.clear(); });
    CDlgAbout dialog;
    dialog.show();
    uitest::Flush();
    EXPECT_EQ(dialog.TitleBar().GetTitle(), "");
    dialog.reject();
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& values) { values.About = about; });
}

}  // namespace
