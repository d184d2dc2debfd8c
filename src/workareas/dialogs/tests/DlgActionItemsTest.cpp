// The action-items dialog over a real MariaDB: the list as stored, commands through the buttons' handler,
// Enter saving the list and closing, Escape and Cancel leaving the database alone, and what it looks like.

#include "workareas/dialogs/DlgActionItems.h"

#include "panels/AlarmInfoPanel.h"
#include "tables/accounts/TBLUser.h"
#include "workareas/dialogs/ActionItemsHook.h"

#include "PanelScreenshot.h"
#include "ProgramDialogs.h"
#include "QtTestEnvironment.h"
#include "ActionItemsTestDb.h"
#include "Heartbeat.h"
#include "data/tests/TableHold.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListCtrlEx.h"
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

// The alarm panel as the program builds it, over the program's store read from the test database: its command
// opens the action-items dialog through the hook the program installs.
struct ProgramPanel {
    ProgramStoreOver program;
    QWidget host;
    CAlarmInfoPanel panel{CAlarmInfoPanel::Options{true, false, true, false}, nullptr};

    explicit ProgramPanel(IDataStore& database) : program(database)
    {
        EXPECT_TRUE(panel.Create(&host, 33100));
        host.resize(380, 760);
        panel.setGeometry(0, 0, 380, 760);
        host.show();
        InstallActionItemsDialog(panel);
        // The built-in administrator is logged in: it holds the right to edit the action items.
        panel.m_loggedInUser = [] {
            auto administrator = std::make_shared<CTBLUser>();
            administrator->SetNo(CTBLUser::kAdministratorNo);
            return administrator;
        };
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < panel.ActionList().count(); ++i) {
            texts.push_back(panel.ActionList().item(i)->text().toStdString());
        }
        return texts;
    }
    // Runs the panel's command; `operate` works the dialog once it is up.
    void EditActionItems(const std::function<void(CDlgActionItems&)>& operate)
    {
        EXPECT_TRUE(OperateModal<CDlgActionItems>([this] { panel.OnEditActionItems(); }, operate));
    }
};

// Clicks a button of the dialog with the mouse, as the operator does; false when it has none of that id.
bool Click(CDlgActionItems& dialog, int id)
{
    for (CIButton* button : dialog.findChildren<CIButton*>()) {
        if (button->GetControlId() == id) {
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            return true;
        }
    }
    return false;
}

// The operator's edits in the dialog: "Temp" added and deleted again, "Area checked" added, the second row
// modified and the first deleted; then OK or Cancel.
void EditTheList(CDlgActionItems& dialog, int endButton)
{
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }));  // the list read
    for (const char* text : {"Temp", "Area checked"}) {
        dialog.Edit().setText(text);
        dialog.OnCommand(CDlgActionItems::kAddButton);
    }
    dialog.List().selectRow(3);
    dialog.OnCommand(CDlgActionItems::kDeleteButton);
    dialog.List().selectRow(1);
    dialog.Edit().setText("Guard dispatched");
    dialog.OnCommand(CDlgActionItems::kModifyButton);
    dialog.List().selectRow(0);
    dialog.OnCommand(CDlgActionItems::kDeleteButton);
    ASSERT_EQ(dialog.List().GetItemCount(), 3);
    EXPECT_EQ(dialog.List().GetItemText(2, 1), "Area checked");
    dialog.OnCommand(endButton);
}

// A command pressed with two rows selected, and the list it leaves.
struct CommandCase {
    const char* name;
    int button;
    const char* text;  // typed into the text field after the selection
    std::vector<std::string> shown;
    std::vector<int64_t> keys;
    std::vector<int> selected;
};

// The operator selects the second and third rows with the mouse (the third with Ctrl), types the case's text,
// presses its button, then OK.
void PressWithTwoRowsSelected(CDlgActionItems& dialog, const CommandCase& c)
{
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }));  // the list read
    const auto lists = dialog.findChildren<CListCtrlEx*>();
    ASSERT_EQ(lists.size(), 1);
    CListCtrlEx& list = *lists.front();
    EXPECT_EQ(list.property("controlId").toInt(), CDlgActionItems::kList);
    ASSERT_EQ(list.GetColumnCount(), 2);
    const std::vector<LISTCTRL_COLUMN>& columns = list.GetColumns();
    EXPECT_EQ(list.GetHeaderText(0), LangText(467));
    EXPECT_EQ(list.GetHeaderText(1), LangText(468));
    EXPECT_EQ(columns[0].format, LVCFMT_CENTER);
    EXPECT_EQ(columns[1].format, LVCFMT_LEFT);
    EXPECT_EQ(list.columnWidth(0), 70);
    EXPECT_EQ(list.columnWidth(1), dialog.width() - 110);
    EXPECT_FALSE(list.IsSingleSelection());
    ASSERT_EQ(list.GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.GetRowData(row), row + 1) << row;
    }

    const auto clickRow = [&list](int row, Qt::KeyboardModifiers keys) {
        const QRect cell = list.visualRect(list.model()->index(row, 1));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, cell.center());
    };
    clickRow(1, Qt::NoModifier);
    clickRow(2, Qt::ControlModifier);
    ASSERT_EQ(list.GetSelectedItems(), (std::vector<int>{1, 2}));
    EXPECT_EQ(dialog.Edit().text(), "Guard sent") << "the first selected row's text";
    dialog.Edit().setText(c.text);
    const auto texts = [&list] {
        std::vector<std::string> shown;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            shown.push_back(list.GetItemText(row, 1));
        }
        return shown;
    };
    ASSERT_TRUE(Click(dialog, c.button));  // its command arrives as a posted message
    EXPECT_TRUE(uitest::WaitFor([&] { return texts() == c.shown; })) << ::testing::PrintToString(texts());
    std::vector<int64_t> keys;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        EXPECT_EQ(list.GetItemText(row, 0), std::to_string(row + 1)) << "the numbers stay in place";
        keys.push_back(list.GetRowData(row));
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(list.GetSelectedItems(), c.selected);
    ASSERT_TRUE(Click(dialog, CDlgActionItems::kOkButton));
}

}  // namespace

TEST(DlgActionItemsTest, TheAlarmPanelsDialogSavesExactlyTheOperatorsEditsOnOkAndNothingOnCancel)
{
    ZEM_REQUIRE_MARIADB(maria);
    using Rows = std::map<int32_t, std::string>;
    using Texts = std::vector<std::string>;
    const Rows seeded = {{1, "1:3:Called the police"}, {2, "1:7:Guard sent"}, {3, "1:9:False alarm"},
                         {4, "2:0:Another list"}};
    const struct {
        int button;
        Rows rows;
        Texts shown;
        int32_t nextKey;
    } cases[] = {
        // The modified row keeps its key, the deleted one is gone, the other list is untouched, and the added
        // row is the only row inserted: it takes the next key, which "Temp" never took.
        {CDlgActionItems::kOkButton,
         {{2, "1:0:Guard dispatched"}, {3, "1:1:False alarm"}, {4, "2:0:Another list"}, {5, "1:2:Area checked"}},
         {"Guard dispatched", "False alarm", "Area checked"},
         6},
        // Nothing written, not even a row inserted and removed again.
        {CDlgActionItems::kCancelButton, seeded, {"Called the police", "Guard sent", "False alarm"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        SeededActionItems items(maria);
        ASSERT_TRUE(items.Open(maria)) << items.db.Error();
        items.Seed();
        items.Add(4, 2, 0, "Another list");
        ProgramPanel program(items.Client());
        EXPECT_EQ(program.Shown(), (Texts{"Called the police", "Guard sent", "False alarm"}));
        program.EditActionItems([&c](CDlgActionItems& dialog) { EditTheList(dialog, c.button); });
        EXPECT_EQ(items.Rows(), c.rows);
        // The panel reads its choice again after OK.
        EXPECT_EQ(program.Shown(), c.shown);
        CActionItemsEditor editor(items.Client());
        ASSERT_TRUE(editor.Load());
        EXPECT_EQ(editor.Add("Next"), 0);
        ASSERT_TRUE(editor.Save());
        EXPECT_EQ(items.Rows().count(c.nextKey), 1u);
    }
}


// The dialog as the alarm panel opens it: its list is the client's list control, the row numbers centred in 70
// pixels and the texts across the dialog less 110, each row carrying its item's key. With several rows selected,
// each command acts on the first of them, and OK stores what the list shows.
TEST(DlgActionItemsTest, WithSeveralRowsSelectedEachCommandActsOnTheFirst)
{
    ZEM_REQUIRE_MARIADB(maria);
    const CommandCase cases[] = {
        {"modify", CDlgActionItems::kModifyButton, "Guard dispatched",
         {"Called the police", "Guard dispatched", "False alarm"}, {1, 2, 3}, {1, 2}},
        // The rows below move up one place; the last row goes, and its selection with it.
        {"delete", CDlgActionItems::kDeleteButton, "", {"Called the police", "False alarm"}, {1, 3}, {1}},
        // The two rows swap their items; the moved item's row is selected, the row it left is not.
        {"up", CDlgActionItems::kUpButton, "", {"Guard sent", "Called the police", "False alarm"}, {2, 1, 3}, {0, 2}},
        {"down", CDlgActionItems::kDownButton, "", {"Called the police", "False alarm", "Guard sent"}, {1, 3, 2},
         {2}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        SeededActionItems items(maria);
        ASSERT_TRUE(items.Open(maria)) << items.db.Error();
        items.Seed();
        ProgramPanel program(items.Client());
        program.EditActionItems([&c](CDlgActionItems& dialog) {
            PressWithTwoRowsSelected(dialog, c);
            if (::testing::Test::HasFatalFailure()) {
                dialog.reject();  // the dialog ends all the same
            }
        });
        EXPECT_EQ(items.Stored(), c.shown);
    }
}

// A key pressed in the text field after some edits: Enter saves the whole list and closes (it does not add the
// text), Escape cancels and nothing reaches the database.
TEST(DlgActionItemsTest, EnterInTheTextFieldSavesTheListAndEscapeCancels)
{
    ZEM_REQUIRE_MARIADB(maria);
    const struct {
        Qt::Key key;
        QDialog::DialogCode result;
        std::vector<std::string> stored;
    } cases[] = {
        {Qt::Key_Return, QDialog::Accepted, {"Called the police", "False alarm", "Guard sent"}},
        {Qt::Key_Escape, QDialog::Rejected, {"Called the police", "Guard sent", "False alarm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SeededActionItems items(maria);
        ASSERT_TRUE(items.Open(maria)) << items.db.Error();
        items.Seed();
        CDlgActionItems dialog(&items.Client());
        std::vector<std::string> messages;
        dialog.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
        dialog.show();
        ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }));
        ASSERT_EQ(dialog.List().GetItemCount(), 3);
        EXPECT_EQ(dialog.List().GetItemText(0, 0), "1");
        EXPECT_EQ(dialog.List().GetItemText(2, 1), "False alarm");
        dialog.Edit().setText("Guard sent");
        dialog.OnCommand(CDlgActionItems::kAddButton);
        EXPECT_EQ(messages, std::vector<std::string>{LangText(476)});
        dialog.OnCommand(CDlgActionItems::kDeleteButton);
        EXPECT_EQ(messages.back(), LangText(471));
        dialog.List().selectRow(2);
        dialog.OnCommand(CDlgActionItems::kUpButton);
        EXPECT_EQ(dialog.List().GetItemText(1, 1), "False alarm");
        dialog.Edit().setText("Area checked");
        QTest::keyClick(&dialog.Edit(), c.key);
        ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(items.Stored(), c.stored);
    }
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
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }));
    auto click = [&dialog](int id) { return Click(dialog, id); };
    dialog.Edit().setText("New one");
    ASSERT_TRUE(click(CDlgActionItems::kAddButton));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return dialog.List().GetItemCount() == 4; }));
    dialog.Edit().setText("Another one");
    ASSERT_TRUE(click(CDlgActionItems::kAddButton));  // the second click on the same button acts as well
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return dialog.List().GetItemCount() == 5; }));
    dialog.List().selectRow(0);
    ASSERT_TRUE(click(CDlgActionItems::kDeleteButton));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return dialog.List().GetItemCount() == 4; }));
    ASSERT_TRUE(click(CDlgActionItems::kCancelButton));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(items.Stored(), (std::vector<std::string>{"Called the police", "Guard sent", "False alarm"}));
}

// Another client holds the list's table: reading it at the start and saving it at OK wait for it beside the
// user-interface thread, while the dialog shows that it waits and takes no command; the close button pressed
// during the save comes too late to drop the edits.
TEST(DlgActionItemsTest, TheListIsReadAndSavedBesideTheUserInterfaceThreadWhileTheDialogWaits)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededActionItems items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Seed();
    CDlgActionItems dialog(&items.Client());
    std::vector<std::string> messages;
    dialog.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    const auto waiting = [&dialog] {
        bool off = !dialog.List().isEnabled() && !dialog.Edit().isEnabled();
        for (const CIButton* button : dialog.findChildren<CIButton*>()) {
            const int id = button->GetControlId();
            if (id >= CDlgActionItems::kOkButton && id <= CDlgActionItems::kDownButton) {
                off = off && !button->isEnabled();
            }
        }
        return off && dialog.cursor().shape() == Qt::WaitCursor;
    };
    const auto hold = [&items] {
        return std::make_unique<datatest::TableHold>(items.db.OpenAnother(), std::vector<std::string>{"TBL_ListItems"},
                                                     std::chrono::milliseconds(uitest::kGuardedWaitMs));
    };
    {
        auto held = hold();
        ASSERT_TRUE(held->Held());
        uitest::CHeartbeat heartbeat;
        dialog.show();
        EXPECT_TRUE(dialog.IsBusy());
        EXPECT_TRUE(waiting());
        dialog.Edit().setText("Too early");
        dialog.OnCommand(CDlgActionItems::kAddButton);  // no command while it waits
        ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }, 20000));
        EXPECT_TRUE(held->Released()) << "the read waited for the table";
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    EXPECT_FALSE(waiting());
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    ASSERT_EQ(dialog.List().GetItemCount(), 3);
    EXPECT_EQ(dialog.List().GetItemText(2, 1), "False alarm");

    dialog.Edit().setText("Area checked");
    dialog.OnCommand(CDlgActionItems::kAddButton);
    ASSERT_EQ(dialog.List().GetItemCount(), 4);
    {
        auto held = hold();
        ASSERT_TRUE(held->Held());
        uitest::CHeartbeat heartbeat;
        dialog.OnCommand(CDlgActionItems::kOkButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(waiting());
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.isVisible(); }, 20000));
        EXPECT_TRUE(held->Released()) << "the save waited for the table";
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(items.Stored(), (std::vector<std::string>{"Called the police", "Guard sent", "False alarm", "Area checked"}));
}

// The list cannot be read (its table is gone): an add the working store therefore refuses shows why, adds no
// row and keeps the text typed.
TEST(DlgActionItemsTest, AnAddTheWorkingStoreRefusesSaysWhyAndAddsNoRow)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededActionItems items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Seed();
    ASSERT_TRUE(items.db.Adapter().Execute("DROP TABLE TBL_ListItems"));
    CDlgActionItems dialog(&items.Client());
    std::vector<std::string> messages;
    dialog.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    dialog.show();
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }, 20000));
    EXPECT_EQ(dialog.List().GetItemCount(), 0);
    dialog.Edit().setText("Guard sent");
    dialog.OnCommand(CDlgActionItems::kAddButton);
    EXPECT_EQ(dialog.List().GetItemCount(), 0);
    EXPECT_EQ(dialog.Editor().Count(), 0u);
    EXPECT_EQ(messages, std::vector<std::string>{LangText(CActionItemsEditor::kTextAddRefused)});
    EXPECT_EQ(dialog.Edit().text(), "Guard sent");
    dialog.reject();
}

TEST(DlgActionItemsScreenshotTest, LooksLikeTheOtherDialogs)
{
    ZEM_REQUIRE_MARIADB(maria);
    SeededActionItems items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Seed();
    CDlgActionItems dialog(&items.Client());
    dialog.show();
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog.IsBusy(); }));
    dialog.List().SelectRow(1);
    dialog.List().SelectRow(2);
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
