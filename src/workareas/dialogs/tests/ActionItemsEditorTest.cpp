// The action-item edits against a real MariaDB: the renumbering saved in one transaction, rows of other
// categories left alone, a failing change rolling every change back, and the commands' refusals.

#include "workareas/dialogs/ActionItemsEditor.h"

#include "ActionItemsTestDb.h"


#include <gtest/gtest.h>

#include <map>
#include <mutex>


TEST(ActionItemsEditorTest, OrdersBecomeGaplessInOneTransactionAndOtherCategoriesStay)
{
    ZEM_REQUIRE_MARIADB(maria);
    ActionItemsTestDb items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Add(1, 1, 9, "c");
    items.Add(2, 1, 3, "a");
    items.Add(3, 1, 7, "b");
    items.Add(4, 2, 7, "x");
    items.Add(5, 1, 7, "b2");

    CActionItemsEditor editor(items.Client());
    ASSERT_TRUE(editor.Load());
    ASSERT_EQ(editor.Count(), 3u);  // of the two rows of order 7 the larger key takes the place
    EXPECT_EQ(editor.Text(0), "a");
    EXPECT_EQ(editor.Text(1), "b2");
    EXPECT_EQ(editor.Text(2), "c");
    EXPECT_TRUE(editor.HasChanges());
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(items.Rows(), (std::map<int32_t, std::string>{
                                {1, "1:2:c"}, {2, "1:0:a"}, {3, "1:7:b"}, {4, "2:7:x"}, {5, "1:1:b2"}}));

    // Open again: the row left out now has its order to itself and comes last, renumbered; then nothing is left to
    // renumber.
    ASSERT_TRUE(editor.Load());
    ASSERT_EQ(editor.Count(), 4u);
    EXPECT_EQ(editor.Text(3), "b");
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(items.Rows().at(3), "1:3:b");
    ASSERT_TRUE(editor.Load());
    EXPECT_FALSE(editor.HasChanges());
}

TEST(ActionItemsEditorTest, CommandsAndTheirRefusals)
{
    ZEM_REQUIRE_MARIADB(maria);
    ActionItemsTestDb items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    CActionItemsEditor editor(items.Client());
    ASSERT_TRUE(editor.Load());
    EXPECT_EQ(editor.Add(""), CActionItemsEditor::kTextEmptyToAdd);
    EXPECT_EQ(editor.Add("abc"), 0);
    EXPECT_EQ(editor.Add("abc"), CActionItemsEditor::kTextDuplicate);
    EXPECT_EQ(editor.Add("ABC"), 0);
    EXPECT_EQ(editor.Add("gone"), 0);
    EXPECT_EQ(editor.Modify(-1, "x"), CActionItemsEditor::kTextNoRowToModify);
    EXPECT_EQ(editor.Modify(0, ""), CActionItemsEditor::kTextEmptyToModify);
    EXPECT_EQ(editor.Delete(-1), CActionItemsEditor::kTextNoRowToDelete);
    EXPECT_EQ(editor.Move(-1, 1), CActionItemsEditor::kTextNoRowToMove);
    EXPECT_EQ(editor.Move(0, -1), 0);  // first row up: nothing
    EXPECT_EQ(editor.Move(2, 1), 0);   // last row down: nothing
    EXPECT_EQ(editor.Delete(2), 0);    // a new row deleted before saving never reaches the database
    EXPECT_EQ(editor.Move(1, -1), 0);  // new rows move too
    EXPECT_EQ(editor.Modify(1, "abc2"), 0);
    ASSERT_TRUE(editor.Save());
    const auto rows = items.Rows();
    ASSERT_EQ(rows.size(), 2u);
    std::map<std::string, int> orders;
    for (const auto& [key, text] : rows) {
        orders[text] = key;
    }
    EXPECT_EQ(orders.count("1:0:ABC"), 1u);
    EXPECT_EQ(orders.count("1:1:abc2"), 1u);
}

TEST(ActionItemsEditorTest, AFailingChangeRollsEveryChangeBack)
{
    ZEM_REQUIRE_MARIADB(maria);
    ActionItemsTestDb items(maria);
    ASSERT_TRUE(items.Open(maria)) << items.db.Error();
    items.Add(1, 1, 5, "a");
    items.Add(2, 1, 6, "b");
    // The database refuses one of the rows.
    ASSERT_TRUE(items.db.Adapter().Execute(
        "CREATE TRIGGER refuse_boom BEFORE INSERT ON TBL_ListItems FOR EACH ROW "
        "BEGIN IF NEW.ItemValue = 'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
    const auto before = items.Rows();
    CActionItemsEditor editor(items.Client());
    ASSERT_TRUE(editor.Load());
    EXPECT_EQ(editor.Delete(0), 0);
    EXPECT_EQ(editor.Add("boom"), 0);
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(items.Rows(), before);
}
