// The action-items dialog over a real MariaDB: the list as stored, commands through the buttons' handler,
// Enter saving the list and closing, Cancel leaving the database alone, and what it looks like.

#include "workareas/dialogs/DlgActionItems.h"

#include "PanelScreenshot.h"
#include "QtTestEnvironment.h"
#include "ActionItemsTestDb.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <gtest/gtest.h>

#include <QTest>


namespace {

struct SeededActionItems : ActionItemsTestDb {
    using ActionItemsTestDb::ActionItemsTestDb;
    void Seed()
    {
        Add(1, 1, 3, "Called the police");
        Add(2, 1, 7, "Guard sent");
        Add(3, 1, 9, "False alarm");
    }
};

}  // namespace

TEST(DlgActionItemsTest, EnterInTheTextFieldSavesTheListAndCloses)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededActionItems items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Seed();
    CDlgActionItems dialog(&items.Client());
    std::vector<std::string> messages;
    dialog.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    dialog.show();
    ASSERT_EQ(dialog.List().rowCount(), 3);
    EXPECT_EQ(dialog.List().item(0, 0)->text(), "1");
    EXPECT_EQ(dialog.List().item(2, 1)->text(), "False alarm");
    dialog.Edit().setText("Guard sent");
    dialog.OnCommand(CDlgActionItems::kAddButton);
    EXPECT_EQ(messages, std::vector<std::string>{LangText(476)});
    dialog.OnCommand(CDlgActionItems::kDeleteButton);
    EXPECT_EQ(messages.back(), LangText(471));
    dialog.List().selectRow(2);
    dialog.OnCommand(CDlgActionItems::kUpButton);
    EXPECT_EQ(dialog.List().item(1, 1)->text(), "False alarm");
    dialog.Edit().setText("Area checked");
    QTest::keyClick(&dialog.Edit(), Qt::Key_Return);  // saves, does not add
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(items.Stored(), (std::vector<std::string>{"Called the police", "False alarm", "Guard sent"}));
}

TEST(DlgActionItemsTest, CancelLeavesTheDatabaseAsItWas)
{
    // Clicked with the mouse: the dialog's buttons are toggles, which report a click as "on" or "off".
    ZEM_REQUIRE_MARIADB(maria);
    SeededActionItems items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Seed();
    CDlgActionItems dialog(&items.Client());
    dialog.show();
    auto click = [&dialog](int id) {
        for (CIButton* button : dialog.findChildren<CIButton*>()) {
            if (button->GetControlId() == id) {
                QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
                return true;
            }
        }
        return false;
    };
    dialog.Edit().setText("New one");
    ASSERT_TRUE(click(CDlgActionItems::kAddButton));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return dialog.List().rowCount() == 4; }));
    dialog.Edit().setText("Another one");
    ASSERT_TRUE(click(CDlgActionItems::kAddButton));  // the second click on the same button acts as well
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return dialog.List().rowCount() == 5; }));
    dialog.List().selectRow(0);
    ASSERT_TRUE(click(CDlgActionItems::kDeleteButton));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return dialog.List().rowCount() == 4; }));
    ASSERT_TRUE(click(CDlgActionItems::kCancelButton));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(items.Stored(), (std::vector<std::string>{"Called the police", "Guard sent", "False alarm"}));
}

TEST(DlgActionItemsScreenshotTest, LooksLikeTheOtherDialogs)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededActionItems items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Seed();
    CDlgActionItems dialog(&items.Client());
    dialog.show();
    dialog.List().selectRow(1);
    // The move buttons show their whole arrow images, inside the dialog's edge.
    for (int id : {CDlgActionItems::kUpButton, CDlgActionItems::kDownButton}) {
        const CIButton* button = nullptr;
        for (const CIButton* child : dialog.findChildren<CIButton*>()) {
            if (child->GetControlId() == id) {
                button = child;
            }
        }
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->size(), QSize(30, 30)) << id;
        EXPECT_LE(button->geometry().right(), dialog.width() - 20) << id;
        EXPECT_LE(button->geometry().bottom(), dialog.List().geometry().top()) << id;
    }
    SavePanelShot(dialog, "action_items_dialog");
}
