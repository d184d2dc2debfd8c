// The multi-selection tree and the tri-state tree: selection by clicks and keys (plain, Ctrl, Shift, subtree
// mode), check propagation, walks, expansion rules, colour roles and redraw suspension.
#include "analytics/catalogues/TriStateTreeModel.h"
#include "ui/controls/SkinIds.h"
#include "ui/controls/TreeCtrlEx.h"
#include "ui/controls/TriStateTreeCtrl.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QTest>

#include <map>
#include <string>
#include <vector>

namespace {

// A        B     C
//   A1       B1
//   A2
//     A2a
//   A3
class TreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.resize(300, 300);
        items["A"] = tree.InsertItemWithData("A", kRootItem, 1);
        items["A1"] = tree.InsertItemWithData("A1", items["A"], 2);
        items["A2"] = tree.InsertItemWithData("A2", items["A"], 3);
        items["A2a"] = tree.InsertItemWithData("A2a", items["A2"], 4);
        items["A3"] = tree.InsertItemWithData("A3", items["A"], 5);
        items["B"] = tree.InsertItemWithData("B", kRootItem, 6);
        items["B1"] = tree.InsertItemWithData("B1", items["B"], 7);
        items["C"] = tree.InsertItemWithData("C", kRootItem, 8);
        for (const char* parent : {"A", "A2", "B"}) {
            tree.Expand(items[parent], TVE_EXPAND);
        }
        tree.show();
        uitest::Flush();
    }

    QPoint Label(const std::string& name) { return tree.GetItemRect(items[name], true).center(); }

    void Click(const std::string& name, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, Label(name));
    }

    std::string Selected() const
    {
        std::string names;
        for (TreeItem item : tree.GetSelectedItems()) {
            names += (names.empty() ? "" : " ") + tree.GetItemText(item);
        }
        return names;
    }

    std::string Caret() const { return tree.GetItemText(tree.GetSelectedItem()); }

    CTreeCtrlEx tree;
    std::map<std::string, TreeItem> items;
};

TEST_F(TreeCtrlTest, ClickSelectionTable)
{
    struct Step {
        const char* item;
        Qt::KeyboardModifiers modifiers;
        const char* selected;
        const char* caret;
    };
    const Step steps[] = {
        {"B", {}, "B", "B"},
        {"A1", Qt::ControlModifier, "A1 B", "A1"},
        {"C", Qt::ControlModifier, "A1 B C", "C"},
        {"B", Qt::ControlModifier, "A1 C", "B"},     // toggled off, the caret stays on it
        {"A2", {}, "A2", "A2"},                      // a plain click: that item alone
        {"B1", Qt::ShiftModifier, "A2 A2a A3 B B1", "B1"},  // the range from the anchor (the caret)
        {"A1", Qt::ShiftModifier, "A1 A2", "A1"},    // the same anchor, a new range end
        {"C", {}, "C", "C"},
    };
    for (const Step& step : steps) {
        Click(step.item, step.modifiers);
        EXPECT_EQ(Selected(), step.selected) << "after " << step.item;
        EXPECT_EQ(Caret(), step.caret) << "after " << step.item;
    }
}

TEST_F(TreeCtrlTest, ShiftClickWithoutACaretStartsAtTheFirstItem)
{
    Click("A2", Qt::ShiftModifier);
    EXPECT_EQ(Selected(), "A A1 A2");
    EXPECT_EQ(tree.GetAnchor(), items["A"]);
}

TEST_F(TreeCtrlTest, PressingASelectedItemKeepsTheSelectionUntilTheClickEnds)
{
    Click("A1");
    Click("A3", Qt::ShiftModifier);
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, Label("A2"));
    EXPECT_EQ(Selected(), "A1 A2 A2a A3");  // kept for a drag
    EXPECT_EQ(Caret(), "A2");
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, Label("A2"));
    EXPECT_EQ(Selected(), "A2");
    // A click beside the labels clears the selection.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(280, Label("C").y()));
    EXPECT_EQ(Selected(), "");
}

TEST_F(TreeCtrlTest, KeySelectionTable)
{
    Click("A1");
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* selected;
        const char* caret;
    };
    const Step steps[] = {
        {Qt::Key_Down, Qt::ShiftModifier, "A1 A2", "A2"},
        {Qt::Key_Down, Qt::ShiftModifier, "A1 A2 A2a", "A2a"},
        {Qt::Key_Up, Qt::ShiftModifier, "A1 A2", "A2"},
        {Qt::Key_Down, Qt::ControlModifier, "A1 A2", "A2a"},  // the caret moves alone
        {Qt::Key_Down, {}, "A3", "A3"},                       // a plain key: the caret's item alone
        {Qt::Key_Up, {}, "A2a", "A2a"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&tree, step.key, step.modifiers);
        EXPECT_EQ(Selected(), step.selected) << "after key " << step.key;
        EXPECT_EQ(Caret(), step.caret) << "after key " << step.key;
    }
}

TEST_F(TreeCtrlTest, SubtreeModeSelectsBranches)
{
    tree.SetSubtreeMode(true);
    // A press selects the whole branch (the click's end then keeps the caret item alone).
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, Label("A2"));
    EXPECT_EQ(Selected(), "A2 A2a");
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, Label("A2"));
    EXPECT_EQ(Selected(), "A2");

    // Ctrl+click toggles a branch; a parent counts as selected when its whole subtree is.
    Click("A2", Qt::ControlModifier);
    EXPECT_EQ(Selected(), "");
    Click("A1", Qt::ControlModifier);
    Click("A2", Qt::ControlModifier);
    EXPECT_EQ(Selected(), "A1 A2 A2a");
    Click("A3", Qt::ControlModifier);
    EXPECT_EQ(Selected(), "A A1 A2 A2a A3");
    EXPECT_EQ(tree.GetSelectedItem(), kNoItem);  // the caret stays away
    // Ctrl+click on a selected item takes its branch and its parent, not the grandparent.
    Click("A2a", Qt::ControlModifier);
    EXPECT_EQ(Selected(), "A A1 A3");

    // Two Shift+clicks: the second first takes back the earlier range with its subtrees.
    Click("A2", Qt::ControlModifier);  // A2 and A2a back
    Click("B", Qt::ShiftModifier);     // anchor at the first item (no caret): A .. B
    EXPECT_EQ(Selected(), "A A1 A2 A2a A3 B B1");
    Click("A2", Qt::ShiftModifier);
    EXPECT_EQ(Selected(), "A A1 A2 A2a A3");
}

TEST_F(TreeCtrlTest, ExpandingDeselectsOrSelectsTheBranch)
{
    tree.Expand(items["A2"], TVE_COLLAPSE);
    tree.SetItemSelected(items["A2a"], true);  // hidden, and selected
    tree.Expand(items["A2"], TVE_EXPAND);
    EXPECT_FALSE(tree.IsItemSelected(items["A2a"]));

    tree.SetSubtreeMode(true);
    tree.Expand(items["A2"], TVE_COLLAPSE);
    tree.SetItemSelected(items["A2"], true);
    tree.Expand(items["A2"], TVE_EXPAND);
    EXPECT_TRUE(tree.IsItemSelected(items["A2a"]));
}

TEST_F(TreeCtrlTest, SelectingAHiddenItemOpensItsBranch)
{
    tree.Expand(items["A"], TVE_COLLAPSE);
    tree.Expand(items["A2"], TVE_COLLAPSE);
    tree.SelectItem(items["A2a"]);
    EXPECT_TRUE(tree.IsItemVisible(items["A2a"]));
    EXPECT_EQ(Selected(), "A2a");
    // Collapsing the branch brings the caret up to the collapsed item.
    tree.Expand(items["A"], TVE_COLLAPSE);
    EXPECT_EQ(Caret(), "A");
}

TEST_F(TreeCtrlTest, ExpansionPermissions)
{
    tree.AllowCollapse(false);
    const QRect row = tree.GetItemRect(items["A"], false);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() - tree.indentation() / 2, row.center().y()));
    EXPECT_TRUE(tree.IsExpanded(items["A"]));
    tree.AllowCollapse(true);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() - tree.indentation() / 2, row.center().y()));
    EXPECT_FALSE(tree.IsExpanded(items["A"]));
    tree.AllowExpand(false);
    EXPECT_FALSE(tree.Expand(items["A"], TVE_EXPAND));
}

TEST_F(TreeCtrlTest, WalksInPreOrder)
{
    tree.Expand(items["A2"], TVE_COLLAPSE);  // walks include collapsed items
    std::string order;
    for (TreeItem at = tree.GetNextInSubtree(kRootItem, kNoItem); at != kNoItem; at = tree.GetNextInSubtree(at, kNoItem)) {
        order += tree.GetItemText(at) + " ";
    }
    EXPECT_EQ(order, "A A1 A2 A2a A3 B B1 C ");
    std::string below;
    for (TreeItem at : tree.GetSubtreeItems(items["A"])) {
        below += tree.GetItemText(at) + " ";
    }
    EXPECT_EQ(below, "A1 A2 A2a A3 ");
    EXPECT_EQ(tree.GetNextInSubtree(items["A3"], items["A"]), kNoItem);
    EXPECT_EQ(tree.GetPrevItem(items["A1"]), items["A"]);
    EXPECT_EQ(tree.GetPrevItem(items["A3"]), items["A2a"]);
    EXPECT_EQ(tree.GetPrevItem(items["B"]), items["A3"]);
    EXPECT_EQ(tree.GetLastItem(), items["C"]);
    EXPECT_EQ(tree.GetItemIndex(items["A2a"]), 3);
    EXPECT_EQ(tree.GetItemIndex(items["C"]), 7);
    EXPECT_EQ(tree.GetItemLevel(items["A2a"]), 2);
    EXPECT_EQ(tree.FindRootItem("B"), items["B"]);
    EXPECT_EQ(tree.GetItemData(items["B1"]), 7u);
    tree.DeleteItem(items["A2"]);
    EXPECT_EQ(tree.GetItemIndex(items["A2a"]), -1);
    EXPECT_FALSE(tree.IsItem(items["A2a"]));
    EXPECT_EQ(tree.GetPrevItem(items["A3"]), items["A1"]);
}

TEST_F(TreeCtrlTest, CheckBoxesPropagate)
{
    // G > P > c1 c2 c3
    CTreeCtrlEx checks;
    checks.SetCheckBoxes(true);
    checks.resize(300, 200);
    const TreeItem g = checks.InsertItem("G");
    const TreeItem p = checks.InsertItem("P", g);
    std::vector<TreeItem> c = {checks.InsertItem("c1", p), checks.InsertItem("c2", p), checks.InsertItem("c3", p)};
    checks.Expand(g, TVE_EXPAND);
    checks.Expand(p, TVE_EXPAND);
    checks.show();
    uitest::Flush();
    auto clickBox = [&](TreeItem item) {
        const QRect row = checks.GetItemRect(item, false);
        QTest::mouseClick(checks.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 4, row.center().y()));
    };
    clickBox(g);
    for (TreeItem item : {g, p, c[0], c[1], c[2]}) {
        EXPECT_TRUE(checks.GetCheck(item)) << checks.GetItemText(item);
    }
    EXPECT_EQ(checks.GetSelectedItems(), std::vector<TreeItem>{g});
    clickBox(c[0]);  // one child unchecked: the parent unchecked, the walk stops there
    EXPECT_FALSE(checks.GetCheck(c[0]));
    EXPECT_FALSE(checks.GetCheck(p));
    EXPECT_TRUE(checks.GetCheck(g));
    clickBox(c[0]);  // all children checked again: the parent follows, and so on up
    EXPECT_TRUE(checks.GetCheck(p));
    // Space on the caret toggles it the same way.
    checks.SelectItem(c[1]);
    QTest::keyClick(&checks, Qt::Key_Space);
    EXPECT_FALSE(checks.GetCheck(c[1]));
    EXPECT_FALSE(checks.GetCheck(p));
}

TEST_F(TreeCtrlTest, SelectedItemsTakeTheRoleColours)
{
    tree.SetInactiveSelBkColor(0xD9D9D9);
    tree.SetSelColor(3, 0x0000FF);
    tree.clearFocus();
    tree.SetItemSelected(items["B"], true);
    const QImage shot = tree.viewport()->grab().toImage();
    const QRect label = tree.GetItemRect(items["B"], true);
    EXPECT_EQ(shot.pixelColor(label.left() + 1, label.top() + 1), QColor(0xD9, 0xD9, 0xD9));
}

TEST_F(TreeCtrlTest, RedrawSuspensionNests)
{
    tree.SetRedrawNested(false);
    tree.SetRedrawNested(false);
    tree.SetRedrawNested(true);
    EXPECT_FALSE(tree.updatesEnabled());
    tree.SetRedrawNested(true);
    EXPECT_TRUE(tree.updatesEnabled());
}

// R > P1 (a b), P2 (c d)
class TriStateTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.resize(300, 300);
        ASSERT_TRUE(tree.SetImageStrip(skin::kTriStateChecks, 16, 1));
        r = tree.InsertItemWithData("R", kRootItem, 1);
        p1 = tree.InsertItemWithData("P1", r, 2);
        a = tree.InsertItemWithData("a", p1, 3);
        b = tree.InsertItemWithData("b", p1, 4);
        p2 = tree.InsertItemWithData("P2", r, 5);
        c = tree.InsertItemWithData("c", p2, 6);
        d = tree.InsertItemWithData("d", p2, 7);
        for (TreeItem item : {r, p1, a, b, p2, c, d}) {
            tree.SetCheckState(item, CTriStateTreeCtrl::kUnchecked);
        }
        for (TreeItem item : {r, p1, p2}) {
            tree.Expand(item, TVE_EXPAND);
        }
        tree.show();
        uitest::Flush();
    }

    void ClickMark(TreeItem item)
    {
        const QRect row = tree.GetItemRect(item, false);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 8, row.center().y()));
    }

    std::string States()
    {
        std::string states;
        for (TreeItem item : {r, p1, a, b, p2, c, d}) {
            states += std::to_string(tree.GetCheckState(item));
        }
        return states;
    }

    CTriStateTreeCtrl tree;
    TreeItem r = kNoItem, p1 = kNoItem, a = kNoItem, b = kNoItem, p2 = kNoItem, c = kNoItem, d = kNoItem;
};

TEST_F(TriStateTreeTest, ClicksOnTheMarkPropagateDownAndUp)
{
    const std::map<std::string, TreeItem> named = {{"a", a}, {"b", b}, {"c", c}, {"P2", p2}, {"R", r}};
    const std::pair<const char*, const char*> steps[] = {
        // clicked   R P1 a b P2 c d
        {"a", "2210000"},   // one checked child: partly checked up to the root
        {"b", "2111000"},   // all of P1's children: P1 checked, R partly
        {"P2", "1111111"},  // a branch and its leaves: everything checked
        {"c", "2111201"},
        {"P2", "1111111"},  // toggling a partly checked item checks it all
        {"R", "0000000"},
    };
    for (const auto& [name, states] : steps) {
        ClickMark(named.at(name));
        EXPECT_EQ(States(), states) << "after " << name;
    }
    // The mark is the item's image too.
    int image = -1, selected = -1;
    tree.GetItemImage(a, image, selected);
    EXPECT_EQ(image, CTriStateTreeCtrl::kUnchecked);
}

TEST_F(TriStateTreeTest, AncestorStatesFromTheirChildren)
{
    tree.SetCheckState(a, CTriStateTreeCtrl::kChecked);
    tree.UpdateAncestorsCheckState(p1);
    EXPECT_EQ(tree.GetCheckState(p1), CTriStateTreeCtrl::kPartlyChecked);
    // Unchecking the only checked child makes the parent unchecked, not partly checked.
    tree.ToggleCheckState(a);
    EXPECT_EQ(tree.GetCheckState(p1), CTriStateTreeCtrl::kUnchecked);
    // One checked and one partly checked child, or two partly checked: partly checked.
    tree.SetCheckState(p1, CTriStateTreeCtrl::kChecked);
    tree.SetCheckState(p2, CTriStateTreeCtrl::kPartlyChecked);
    tree.UpdateAncestorsCheckState(r);
    EXPECT_EQ(tree.GetCheckState(r), CTriStateTreeCtrl::kPartlyChecked);
    tree.SetCheckState(p1, CTriStateTreeCtrl::kPartlyChecked);
    tree.UpdateAncestorsCheckState(r);
    EXPECT_EQ(tree.GetCheckState(r), CTriStateTreeCtrl::kPartlyChecked);
    // A leaf counts as "all children checked".
    tree.UpdateAncestorsCheckState(d);
    EXPECT_EQ(tree.GetCheckState(d), CTriStateTreeCtrl::kChecked);
}

TEST_F(TriStateTreeTest, LabelsToggleOnceSelectedAndOnDoubleClicks)
{
    const QPoint label = tree.GetItemRect(p2, true).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label);
    EXPECT_EQ(tree.GetCheckState(p2), CTriStateTreeCtrl::kUnchecked);  // the first click selects
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label);
    EXPECT_EQ(tree.GetCheckState(p2), CTriStateTreeCtrl::kChecked);
    // A double click comes as a click and then the double click.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemRect(p1, true).center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemRect(p1, true).center());
    EXPECT_EQ(tree.GetCheckState(p1), CTriStateTreeCtrl::kChecked);
    EXPECT_TRUE(tree.IsExpanded(p1));  // the double click neither expands nor collapses
}

TEST_F(TriStateTreeTest, ShowsAndWritesBackACheckTreeModel)
{
    // The class catalogue fills a model apart from any window: Vehicles > (Car, Bus), People.
    CTriStateTreeModel model;
    const auto vehicles = model.InsertItem("Vehicles", CTriStateTreeModel::kNone, 100);
    const auto car = model.InsertItem("Car", vehicles, 1);
    const auto bus = model.InsertItem("Bus", vehicles, 2);
    const auto people = model.InsertItem("People", CTriStateTreeModel::kNone, 200);
    model.SetCheckState(car, CTriStateTreeModel::kChecked);
    model.UpdateAncestorsCheckState(vehicles);
    model.Expand(vehicles);
    model.EnsureVisible(bus);
    model.SelectItem(people);
    model.EnableWindow(false);

    tree.LoadModel(model);
    const TreeItem shownVehicles = tree.FindRootItem("Vehicles");
    const TreeItem shownBus = tree.GetNextSiblingItem(tree.GetChildItem(shownVehicles));
    EXPECT_EQ(tree.GetItemText(shownBus), "Bus");
    EXPECT_EQ(tree.GetItemData(shownBus), 2u);
    EXPECT_EQ(tree.GetCheckState(shownVehicles), CTriStateTreeCtrl::kPartlyChecked);
    EXPECT_TRUE(tree.IsExpanded(shownVehicles));
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "People");
    EXPECT_FALSE(tree.isEnabled());

    // The operator ticks the bus; the model gets the marks back.
    tree.setEnabled(true);
    tree.ToggleCheckState(shownBus);
    tree.StoreChecks(model);
    EXPECT_EQ(model.GetCheckState(bus), CTriStateTreeModel::kChecked);
    EXPECT_EQ(model.GetCheckState(vehicles), CTriStateTreeModel::kChecked);
    EXPECT_EQ(model.GetCheckState(people), CTriStateTreeModel::kUnchecked);
}

TEST(TriStateTreeWithoutStripTest, MarksNeedTwoImages)
{
    CTriStateTreeCtrl tree;
    const TreeItem item = tree.InsertItemWithData("only", kRootItem, 1);
    EXPECT_FALSE(tree.SetCheckState(item, CTriStateTreeCtrl::kChecked));
    EXPECT_EQ(tree.GetCheckState(item), 0);
    tree.resize(200, 100);
    tree.show();
    uitest::Flush();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemRect(item, true).center());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemRect(item, true).center());
    EXPECT_EQ(tree.GetCheckState(item), 0);
    EXPECT_TRUE(tree.IsItemSelected(item));
}

}  // namespace
