// The client's dialog base: the hub messages that keep the monitors modal, self-cancellation, keys, the
// tab order, the controls it builds, and the client's message box.
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/WMManager.h"

#include "AppTestSupport.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

using apptest::CHubRecorder;

// A dialog with three edits, a button and a label, as the client's dialogs build them.
class CSampleDialog : public CDlgBaseForZem {
public:
    CSampleDialog() { resize(360, 220); }

    bool OnInitDialog() override
    {
        const bool made = CDlgBaseForZem::OnInitDialog();
        int y = 50;
        for (QLineEdit* edit : {&first, &second, &third}) {
            edit->setParent(this);
            edit->setGeometry(120, y, 200, 22);
            edit->show();
            m_tabOrder.Add(edit, true);
            y += 30;
        }
        AddLabel(label, 501, "Name", QRect(10, 50, 100, 22));
        AddButton(button, 502);
        button.move(20, 160);
        outside.setParent(this);
        outside.setGeometry(10, 190, 80, 20);
        outside.show();
        return made;
    }

    QLineEdit first, second, third, outside;
    QLabel label;
    CIButton button;
};

// Opens the dialog and waits until it is on the screen.
void Open(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return dialog.isVisible(); }));
    uitest::Flush();
}

TEST(DlgBaseForZemTest, ShowingTellsTheMonitorsAndEndingTellsThemFirst)
{
    CHubRecorder hub({UM_DIALOG_OPENED, UM_DIALOG_CLOSED});
    CSampleDialog dialog;
    Open(dialog);
    EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_DIALOG_OPENED}));
    dialog.OnOK();
    EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_DIALOG_OPENED, UM_DIALOG_CLOSED}));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(DlgBaseForZemTest, ReloadAndAutoLogOffCancelAnOpenDialogAfterTheSenderReturns)
{
    for (uint32_t message : {UM_RELOAD_CONFIGURATION, UM_AUTO_LOGOFF}) {
        SCOPED_TRACE(message);
        CHubRecorder hub({UM_DIALOG_CLOSED});
        CSampleDialog dialog;
        Open(dialog);
        CWMManagerEx::GetInstance()->SendToAll(message, 0, 0);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog ends on its own posted message, not inside the send";
        ASSERT_TRUE(uitest::WaitFor([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_DIALOG_CLOSED}));
    }
}

TEST(DlgBaseForZemTest, AClosedDialogIgnoresALateCancel)
{
    CHubRecorder hub({UM_DIALOG_CLOSED});
    CSampleDialog dialog;
    Open(dialog);
    CWMManagerEx::GetInstance()->SendToAll(UM_RELOAD_CONFIGURATION, 0, 0);
    dialog.OnOK();  // the operator was quicker than the posted cancel
    uitest::Flush();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(hub.Seen().size(), 1u);
}

TEST(DlgBaseForZemTest, EnterAndEscapeDoNotEndTheDialogAltF4AndTheCloseButtonCancel)
{
    {
        CSampleDialog dialog;
        Open(dialog);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(&dialog.first, key);
            QTest::keyClick(&dialog, key);
        }
        uitest::Flush();
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog.second, Qt::Key_F4, Qt::AltModifier);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        CHubRecorder hub({UM_DIALOG_CLOSED});
        CSampleDialog dialog;
        Open(dialog);
        ASSERT_NE(dialog.TitleBar().CloseButton(), nullptr);
        QTest::mouseClick(dialog.TitleBar().CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(uitest::WaitFor([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(hub.Seen(), std::vector<uint32_t>({UM_DIALOG_CLOSED}));
    }
}

TEST(DlgBaseForZemTest, TabFollowsTheDialogsOwnOrderSkippingWhatCannotTakeTheFocus)
{
    CSampleDialog dialog;
    Open(dialog);
    dialog.first.setText("alpha");
    dialog.second.setText("beta");
    dialog.first.setFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return dialog.first.hasFocus(); }));

    QTest::keyClick(&dialog.first, Qt::Key_Tab);
    EXPECT_TRUE(dialog.second.hasFocus());
    EXPECT_EQ(dialog.second.selectedText(), "beta") << "select-all entry";

    dialog.third.setEnabled(false);
    QTest::keyClick(&dialog.second, Qt::Key_Tab);
    EXPECT_TRUE(dialog.button.hasFocus()) << "the disabled edit is skipped";

    QTest::keyClick(&dialog.button, Qt::Key_Tab);
    EXPECT_TRUE(dialog.first.hasFocus()) << "wraps from the last entry to the first";

    QTest::keyClick(&dialog.first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(dialog.button.hasFocus()) << "Shift+Tab wraps from the first to the last";

    dialog.button.hide();
    dialog.first.setFocus();
    QTest::keyClick(&dialog.first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(dialog.second.hasFocus()) << "a hidden control is skipped";

    dialog.outside.setFocus();
    QTest::keyClick(&dialog.outside, Qt::Key_Tab);
    EXPECT_TRUE(dialog.outside.hasFocus()) << "a control outside the order keeps the key and the focus";
}

TEST(DlgBaseForZemTest, ACaptionBarWithOnlyTheCloseButtonAndTheDefaultCaption)
{
    CSampleDialog dialog;
    Open(dialog);
    EXPECT_EQ(dialog.TitleBar().GetTitle(), "title");
    EXPECT_NE(dialog.TitleBar().CloseButton(), nullptr);
    EXPECT_EQ(dialog.TitleBar().MinimizeButton(), nullptr);
    EXPECT_EQ(dialog.TitleBar().MaximizeButton(), nullptr);
    EXPECT_EQ(dialog.TitleBar().RestoreButton(), nullptr);
    EXPECT_EQ(dialog.TitleBar().objectName(), QString("TitleBar%1").arg(CDlgBaseForZem::TitleBarControlId));
}

TEST(DlgBaseForZemTest, BuiltControlsTakeTheClientsLookAndTheTabOrder)
{
    CSampleDialog dialog;
    Open(dialog);
    // Labels paint in the label colour; the dialog is black inside a dark frame.
    EXPECT_EQ(dialog.label.palette().color(QPalette::WindowText), ColorFromRef(0xCCCCCC));
    EXPECT_EQ(dialog.label.alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(dialog.label.font().pixelSize(), GetClientFont(ClientFont::Control).GetFont().pixelSize());
    EXPECT_EQ(dialog.BackgroundColour(), 0x000000u);
    EXPECT_EQ(dialog.FrameColour(), 0x363636u);
    // The button: the dialog button strip's four states, in the tab order after the edits.
    EXPECT_EQ(dialog.button.StateImages().size(), 4u);
    EXPECT_EQ(dialog.button.size(), dialog.button.GetImageSize());
    ASSERT_EQ(dialog.TabOrder().Entries().size(), 4u);
    EXPECT_EQ(dialog.TabOrder().Entries()[3].control, &dialog.button);
    EXPECT_FALSE(dialog.TabOrder().Entries()[3].selectAll);
}

class CComboDialog : public CDlgBaseForZem {
public:
    bool OnInitDialog() override
    {
        const bool made = CDlgBaseForZem::OnInitDialog();
        // More texts than data: the last item carries none.
        AddComboBox(combo, 610, QRect(20, 50, 200, 24), {"2 x 2", "3 x 3", "4 x 4"}, {4, 9});
        return made;
    }
    QComboBox combo;
};

TEST(DlgBaseForZemTest, AComboBoxListsTheTextsWithTheirDataAndSelectsTheFirst)
{
    CComboDialog dialog;
    dialog.resize(300, 200);
    Open(dialog);
    ASSERT_EQ(dialog.combo.count(), 3);
    EXPECT_EQ(dialog.combo.currentIndex(), 0);
    EXPECT_EQ(dialog.combo.itemText(2), "4 x 4");
    EXPECT_EQ(dialog.combo.itemData(1).toLongLong(), 9);
    EXPECT_FALSE(dialog.combo.itemData(2).isValid());
    EXPECT_EQ(dialog.combo.itemData(0, Qt::SizeHintRole).toSize().height(), 18);
    EXPECT_EQ(dialog.combo.geometry(), QRect(20, 50, 200, 24));
    ASSERT_EQ(dialog.TabOrder().Entries().size(), 1u);
    EXPECT_EQ(dialog.TabOrder().Entries()[0].control, &dialog.combo);
}

class CGroupDialog : public CDlgBaseForZem {
public:
    bool OnInitDialog() override
    {
        const bool made = CDlgBaseForZem::OnInitDialog();
        const int group = CGButton::NewGroupId();
        AddGroupButton(first, 701, group);
        AddGroupButton(second, 702, group);
        SetButtonCaption(first, "Live");
        SetButtonCaption(second, "Playback");
        first.move(20, 50);
        second.move(120, 50);
        return made;
    }
    CGButton first, second;
};

TEST(DlgBaseForZemTest, GroupButtonsBehaveAsRadioButtonsWithTheClientsCaptions)
{
    CGroupDialog dialog;
    dialog.resize(300, 120);
    Open(dialog);
    ASSERT_EQ(dialog.first.GetGroup(), dialog.second.GetGroup());
    dialog.first.Select();
    EXPECT_TRUE(dialog.first.GetCheck());
    dialog.second.Select();
    EXPECT_TRUE(dialog.second.GetCheck());
    EXPECT_FALSE(dialog.first.GetCheck());
    EXPECT_EQ(dialog.second.GetCaption(), "Playback");
    EXPECT_EQ(dialog.first.GetTextColor(), 0x999999u) << "an unchecked button's caption";
    EXPECT_EQ(dialog.TabOrder().Entries().size(), 2u);
}

TEST(ClientMessageBoxTest, AsksInTheClientsLookWithTheLanguagesButtonTexts)
{
    int result = -1;
    std::string yesText, noText;
    CFontSpec captionFont;
    apptest::Later(50, [&] {
        CDlgMessageBox* box = apptest::FindVisible<CDlgMessageBox>();
        ASSERT_NE(box, nullptr);
        yesText = box->Button(CDlgMessageBox::kYes)->GetCaption();
        noText = box->Button(CDlgMessageBox::kNo)->GetCaption();
        captionFont = box->CaptionFont();
        QTest::mouseClick(box->Button(CDlgMessageBox::kNo), Qt::LeftButton, {}, QPoint(5, 5));
    });
    result = ShowClientMessageBox("Zem Client", "End the program?", 4, nullptr);
    EXPECT_EQ(result, CDlgMessageBox::kIdNo);
    EXPECT_EQ(yesText, "Yes");
    EXPECT_EQ(noText, "No");
    EXPECT_EQ(captionFont.height, GetClientFont(ClientFont::Title).height);
    EXPECT_EQ(captionFont.weight, 900u);
}

TEST(ClientTextTest, ValuesGoIntoTheirPlaceholdersWithoutPrintf)
{
    const struct {
        const char* pattern;
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"%s", {"Zem Client"}, "Zem Client"},
        {"Version %s", {"1.0.0.0 (2024-05-01)"}, "Version 1.0.0.0 (2024-05-01)"},
        {"No placeholder", {"unused"}, "No placeholder"},
        {"100%% of %s", {"cameras"}, "100% of cameras"},
        {"%s and %s", {"one"}, "one and "},
        {"%n%x%s", {"value"}, "%n%xvalue"},
        {"ends with %", {}, "ends with %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatLanguageText(c.pattern, c.values), c.expected);
    }
}

}  // namespace
