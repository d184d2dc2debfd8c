// The entity tree: its node, control, loaders over seeded configuration databases, filter, refresh, status
// pass, sorting and clipboard, drag rules, and the container with its search box.
#include "core/MultiLang.h"
#include "core/TextUtil.h"
#include "data/DataStore.h"
#include "data/tests/TableHold.h"
#include "entity/EntityFactory.h"
#include "tables/devices/TBLCamera.h"
#include "tables/tests/TablesTestSupport.h"
#include "ui/views/ImageDragWrapper.h"
#include "ui/views/tree/EntityNode.h"
#include "ui/views/tree/EntityTreeContainer.h"
#include "ui/views/tree/EntityTreeCtrl.h"
#include "ui/views/tree/EntityTreePopupWnd.h"
#include "ui/views/tree/ListFilterEdit.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/EditEx.h"
#include "ui/windows/PopupContainer.h"

#include "GoldenImage.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>

using tablestest::Backend;

namespace {

bool WaitLoaded(CEntityTreeCtrl& tree)
{
    return QTest::qWaitFor([&tree] { return !tree.IsLoading(); }, 10000);
}

std::vector<std::string> TextsPreOrder(const CEntityTreeCtrl& tree)
{
    std::vector<std::string> texts;
    for (TreeItem item : tree.GetSubtreeItems(kRootItem)) {
        texts.push_back(std::string(static_cast<size_t>(tree.GetItemLevel(item)), ' ') + tree.GetItemText(item));
    }
    return texts;
}

TreeItem FindByText(const CEntityTreeCtrl& tree, const std::string& text)
{
    for (TreeItem item : tree.GetSubtreeItems(kRootItem)) {
        if (tree.GetItemText(item) == text) {
            return item;
        }
    }
    return kNoItem;
}

// A small site: one recorder; groups Lobby (with the subgroup Lobby East) and Doors; cameras
// 1 "Cam 1" (in Lobby, Lobby East and Doors), 2 "Door cam", 3 "Cam 3 east" (Lobby East), 4 "Spare"
// (recorded, in no group), 5 "Loose" (no recorder channel, no group).
void SeedSite(tablestest::TablesDatabase& db)
{
    ASSERT_TRUE(db.Insert("TBL_Xun", {{"no", "1"}, {"name", "Recorder A"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group", {{"no", "10"}, {"group_name", "Lobby"}, {"parent_no", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group", {{"no", "11"}, {"group_name", "Lobby East"}, {"parent_no", "10"}}));
    ASSERT_TRUE(db.Insert("TBL_Camera_Group", {{"no", "12"}, {"group_name", "Doors"}, {"parent_no", "0"}}));
    const struct {
        const char* no;
        const char* name;
        const char* channel;
    } cameras[] = {{"1", "Cam 1", "1"}, {"2", "Door cam", "2"}, {"3", "Cam 3 east", "3"}, {"4", "Spare", "4"},
                   {"5", "Loose", "0"}};
    for (const auto& camera : cameras) {
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", camera.no},
                                             {"name", camera.name},
                                             {"device_type", "Box"},
                                             {"enable", "1"},
                                             {"xun_no", std::string(camera.channel) == "0" ? "0" : "1"},
                                             {"xun_channel", camera.channel}}));
    }
    const std::pair<const char*, const char*> members[] = {{"10", "1"}, {"11", "1"}, {"12", "1"}, {"12", "2"},
                                                           {"11", "3"}};
    for (const auto& [group, camera] : members) {
        ASSERT_TRUE(db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", group}, {"camera_no", camera}}));
    }
}

void FillImages(CEntityTreeCtrl& tree)
{
    tree.SetImage(kNodeCameraGroup, 3);
    tree.SetImage(kNodeBoxCamera, 0, 5);
    tree.SetImage(kNodeBoxCamera, 1, 36);
    tree.SetImage(kNodeBoxCamera, 2, 7);
    tree.SetImage(kNodeUnassigned, 3);
    tree.SetImage(kNodeStore, 0);
}

// Everything expanded, the status pass on and its first pass applied.
bool StartStatusPasses(CEntityTreeCtrl& tree)
{
    tree.ExpandAll();
    auto passes = std::make_shared<int>(0);
    QObject::connect(&tree, &CEntityTreeCtrl::statusApplied, [passes] { ++*passes; });
    tree.EnableStatusUpdater(true);
    return QTest::qWaitFor([passes] { return *passes >= 1; }, 10000);
}

// The camera's status stopped arriving ten seconds ago.
void MarkStale(CTBLCamera& camera)
{
    camera.SetConnectionLost(true);
    camera.SetConnectionLostTime(static_cast<int64_t>(std::time(nullptr)) - 10);
}

// Seeds the site, shows the tree over the store and waits for the load of the kind.
// The tree of the kind over the database's store, shown and loaded.
void ShowTree(tablestest::TablesDatabase& db, CEntityTreeCtrl& tree, int32_t kind)
{
    tree.resize(300, 400);
    tree.show();
    FillImages(tree);
    tree.AddDataStore(&db.Store());
    tree.ReloadTree(kind);
    ASSERT_TRUE(WaitLoaded(tree));
}

void ShowSeededTree(tablestest::TablesDatabase& db, CEntityTreeCtrl& tree, int32_t kind)
{
    SeedSite(db);
    ShowTree(db, tree, kind);
}

// A container of kind 1 over the store in a 300 x 400 owner, made and shown, recording its notifications.
struct ShownContainer {
    QWidget owner;
    CEntityTreeContainer container;
    std::vector<int> codes;

    explicit ShownContainer(IDataStore& store, const std::function<void(CEntityTreeContainer&)>& configure = {})
    {
        owner.resize(300, 400);
        container.AddDataStore(&store);
        container.SetTreeKind(kTreeCameraGroups);
        if (configure) {
            configure(container);
        }
        QObject::connect(&container, &CEntityTreeContainer::notified, [this](int, int code) { codes.push_back(code); });
        EXPECT_TRUE(container.Create(QRect(0, 0, 300, 400), &owner, 7));
        owner.show();
    }
    long Count(int code) const { return std::count(codes.begin(), codes.end(), code); }
};

// A tree's rows in pre-order: level, text, count suffix, image, the entity shown, expanded, caret, selected.
// Every item of an entity shares the tree's one copy of it.
std::vector<std::string> Rows(const CEntityTreeCtrl& tree)
{
    std::vector<std::string> rows;
    for (TreeItem item : tree.GetSubtreeItems(kRootItem)) {
        const int32_t id = tree.GetItemId(item);
        const EntityPtr entity = tree.GetEntityById(id);
        std::string row = std::to_string(tree.GetItemLevel(item)) + "|" + tree.GetItemText(item) + "|" +
                          tree.GetCountSuffix(item) + "|" + std::to_string(tree.GetItemImage(id)) + "|";
        if (entity) {
            row += entity->GetTableName() + ":" + std::to_string(entity->GetStoreNumber()) + ":" +
                   std::to_string(entity->GetKey());
            for (TreeItem same : tree.FindEntityItems(*entity)) {
                EXPECT_EQ(tree.GetEntityById(tree.GetItemId(same)), entity) << row;
            }
        }
        row += tree.IsExpanded(item) ? "|open" : "|shut";
        row += item == tree.GetSelectedItem() ? "|caret" : "";
        row += tree.GetItemState(item, TVIS_SELECTED) != 0 ? "|selected" : "";
        rows.push_back(row);
    }
    return rows;
}

// The tree a plan describes, in pre-order: level, text, count suffix, entity. Siblings keep the plan's order;
// items whose parent is TreePlanView::kHidden are left out.
std::vector<std::string> PlanRows(const TreeLoadPlan& plan, const std::function<int32_t(int32_t)>& parentOf,
                                  const std::function<std::string(int32_t)>& textOf,
                                  const std::function<std::string(int32_t)>& suffixOf)
{
    const auto size = static_cast<int32_t>(plan.nodes.size());
    std::vector<std::vector<int32_t>> children(plan.nodes.size() + 1);
    for (int32_t i = 0; i < size; ++i) {
        const int32_t parent = parentOf(i);
        if (parent != TreePlanView::kHidden) {
            children[static_cast<size_t>(parent + 1)].push_back(i);
        }
    }
    std::vector<std::string> rows;
    const std::function<void(int32_t, int)> walk = [&](int32_t parent, int level) {
        for (int32_t i : children[static_cast<size_t>(parent + 1)]) {
            const CDBEntity& entity = *plan.nodes[static_cast<size_t>(i)].entity;
            rows.push_back(std::to_string(level) + "|" + textOf(i) + "|" + suffixOf(i) + "|" + entity.GetTableName() +
                           ":" + std::to_string(entity.GetKey()));
            walk(i, level + 1);
        }
    };
    walk(-1, 0);
    return rows;
}
}  // namespace

class EntityTreeStoreTest : public ::testing::TestWithParam<Backend> {};

// ---------------------------------------------------------------------------------------------------------

TEST(EntityNodeTest, IdentityColumnsAndMatching)
{
    tablestest::RegisterTables();
    CEntityNode first;
    CEntityNode second;
    EXPECT_NE(first.GetEntityNodeID(), second.GetEntityNodeID());
    CEntityNode fixed(77, kNodeStore, "Camera 1");
    EXPECT_EQ(fixed.GetKey(), 77);

    // A clone is equal and draws one generator ID.
    const EntityPtr clone = fixed.Clone();
    auto* copy = dynamic_cast<CEntityNode*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetEntityNodeID(), 77);
    EXPECT_EQ(copy->GetNodeKind(), kNodeStore);
    EXPECT_EQ(copy->GetNodeName(), "Camera 1");
    CEntityNode after;
    EXPECT_EQ(after.GetEntityNodeID(), second.GetEntityNodeID() + 2);

    CKeyValueData onlyName;
    onlyName.Add("name", "Renamed");
    fixed.SetColumnValues(onlyName);
    EXPECT_EQ(fixed.GetKey(), 77);
    EXPECT_EQ(fixed.GetNodeName(), "Renamed");
    CKeyValueData emptyId;
    emptyId.Add("entitynodeid", "");
    fixed.SetColumnValues(emptyId);
    EXPECT_EQ(fixed.GetKey(), 0);
    // A column past int stops at its limit, as every column does, rather than wrapping onto another ID.
    CKeyValueData wideId;
    wideId.Add("entitynodeid", "4294967297");
    wideId.Add("nodekind", "-4294967295");
    fixed.SetColumnValues(wideId);
    EXPECT_EQ(fixed.GetKey(), INT32_MAX);
    EXPECT_EQ(fixed.GetNodeKind(), INT32_MIN);

    CEntityNode camera(1, 0, "Camera 1");
    CEntityNode acam(2, 0, "ACAM");
    EXPECT_TRUE(camera.IsNodeMatched(3, "cam"));
    EXPECT_TRUE(acam.IsNodeMatched(3, "cam"));
    EXPECT_FALSE(camera.IsNodeMatched(3, "CAM"));
    EXPECT_FALSE(acam.IsNodeMatched(3, "CAM"));
    EXPECT_NE(camera.GetInterface("IEntityTreeNode"), nullptr);
    EXPECT_EQ(camera.GetInterface("ientitytreenode"), nullptr);
}

TEST(EntityTreeFilterTest, ExpressionTable)
{
    const struct {
        const char* expression;
        const char* text;
        bool match;
    } cases[] = {
        {"cam|door", "front cam", true},  {"cam|door", "back door", true},  {"cam|door", "gate", false},
        {"cam&1", "cam 1", true},         {"cam&1", "cam 2", false},        {"cam&1", "door 1", false},
        {"a&b|c", "xc", false},           {"a&b|c", "a c", true},           {"a&b|c", "ab", true},
        {"&", "anything &", false},       {"a&&b", "ab", true},             {"  lobby  ", "lobby 2", true},
        {"a|b&c", "b", false},            {"a|b&c", "bc", true},            {"|", "|", false},
    };
    for (const auto& c : cases) {
        CEntityNode node(1, 0, c.text);
        const auto terms = ParseFilterExpression(LowerText(c.expression));
        EXPECT_EQ(MatchesExpression(node, 3, terms), c.match) << c.expression << " on " << c.text;
    }
    EXPECT_TRUE(ParseFilterExpression("&").empty());
    const auto terms = ParseFilterExpression("a & b | c");
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[1].op, 0);
    EXPECT_EQ(terms[2].op, 1);
    EXPECT_EQ(terms[2].term, "c");
}

TEST(EntityTreeCtrlTest, OneCopyPerEntityAndIdsFromOne)
{
    tablestest::RegisterTables();
    CEntityTreeCtrl tree;
    FillImages(tree);
    auto camera = CreateEntity("TBL_Camera");
    ASSERT_TRUE(camera);
    camera->SetKey(9);
    CEntityNode g1(1, kNodeCameraGroup, "G1");
    CEntityNode g2(2, kNodeCameraGroup, "G2");
    CEntityNode g3(3, kNodeCameraGroup, "G3");
    std::vector<TreeItem> shown;
    for (CEntityNode* group : {&g1, &g2, &g3}) {
        const TreeItem parent = tree.InsertEntityNode(group->GetNodeName(), kRootItem, *group);
        shown.push_back(tree.InsertEntityNode("Camera", parent, *camera));
    }
    EXPECT_EQ(tree.FindEntityItem(*camera), shown[0]);
    EXPECT_EQ(tree.FindEntityItems(*camera), shown);
    const EntityPtr stored = tree.GetEntityById(tree.GetItemId(shown[0]));
    EXPECT_NE(stored.get(), camera.get());
    for (TreeItem item : shown) {
        EXPECT_EQ(tree.GetEntityById(tree.GetItemId(item)), stored);
    }
    ASSERT_TRUE(tree.DeleteEntityItem(shown[1]));
    EXPECT_EQ(tree.FindEntityItems(*camera), (std::vector<TreeItem>{shown[0], shown[2]}));
    // The control's own deletions forget the ids they take too: a parent with its child, then two parents
    // with theirs; once none is left, ids start at 1 again.
    const int32_t firstId = tree.GetItemId(shown[0]);
    ASSERT_TRUE(tree.DeleteItem(tree.GetParentItem(shown[0])));
    EXPECT_EQ(tree.FindEntityItems(*camera), (std::vector<TreeItem>{shown[2]}));
    EXPECT_FALSE(tree.GetEntityById(firstId));
    const TreeItem second = tree.GetRootItem();
    tree.DeleteItems({second, tree.GetNextSiblingItem(second)});
    EXPECT_EQ(tree.FindEntityItem(*camera), kNoItem);
    EXPECT_EQ(tree.GetItemId(tree.InsertEntityNode("G1", kRootItem, g1)), 1);
    tree.DeleteAllItems();
    EXPECT_EQ(tree.FindEntityItem(*camera), kNoItem);
    const TreeItem again = tree.InsertEntityNode("G1", kRootItem, g1);
    EXPECT_EQ(tree.GetItemId(again), 1);
    EXPECT_EQ(tree.GetText("Unassigned"), "Unassigned");
    EXPECT_EQ(tree.GetSelectedNodeKind(), 0);

    // The owner may cancel an insertion (no id used) or move it.
    tree.SetCallback(
        [](CEntityTreeCtrl*, int32_t code, void* a, void*, intptr_t) {
            if (code == ETC_BEFORE_INSERT) {
                auto* info = static_cast<ENTITY_INSERT_INFO*>(a);
                info->cancel = info->text == "cancel me";
                info->text += " (moved)";
            }
        },
        0);
    EXPECT_EQ(tree.InsertEntityNode("cancel me", kRootItem, g2), kNoItem);
    const TreeItem moved = tree.InsertEntityNode("G3", again, g3);
    EXPECT_EQ(tree.GetItemId(moved), 2);
    EXPECT_EQ(tree.GetItemText(moved), "G3 (moved)");
    // No image for the kind: recorded as -1.
    CEntityNode odd(5, 55, "odd");
    const TreeItem oddItem = tree.InsertEntityNode("odd", kRootItem, odd);
    EXPECT_EQ(tree.GetItemImage(tree.GetItemId(oddItem)), -1);
}

TEST_P(EntityTreeStoreTest, LoadsGroupsCountsAndFilters)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    SeedSite(db);
    // Another client holds the tables for a while: the load waits for them beside this thread.
    datatest::TableHold hold(db.OpenAnother(), {"TBL_Camera_Group", "TBL_Camera"},
                             std::chrono::milliseconds(uitest::kGuardedWaitMs));
    ASSERT_TRUE(hold.Held());
    uitest::CHeartbeat heartbeat;
    CEntityTreeCtrl tree;
    tree.resize(300, 400);
    tree.show();
    FillImages(tree);
    tree.AddDataStore(&db.Store());
    tree.Options().groupCounts = true;
    tree.ReloadTree(kTreeCameraGroupsEx);
    ASSERT_TRUE(WaitLoaded(tree));
    EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    const std::vector<std::string> expected = {
        "Lobby (1/3)", " Lobby East (2/2)", "  Cam 1", "  Cam 3 east", " Cam 1", "Doors (2/2)", " Cam 1",
        " Door cam",   "Unassigned",        " Spare",
    };
    EXPECT_EQ(TextsPreOrder(tree), expected);
    auto cam1 = db.Store().GetEntity("TBL_Camera", 1);
    ASSERT_TRUE(cam1);
    const std::vector<TreeItem> cam1Items = tree.FindEntityItems(*cam1);
    ASSERT_EQ(cam1Items.size(), 3u);
    const EntityPtr copy = tree.GetEntityById(tree.GetItemId(cam1Items[0]));
    EXPECT_NE(copy, cam1);
    for (TreeItem item : cam1Items) {
        EXPECT_EQ(tree.GetEntityById(tree.GetItemId(item)), copy);
    }
    // Items are counted: Cam 1 shows under Lobby and under Lobby East.
    EXPECT_EQ(tree.GetCountSuffix(FindByText(tree, "Lobby (1/3)")), "(1/3)");

    // Filters: a match brings its groups along; texts of the matching entities only.
    const struct {
        const char* filter;
        std::vector<std::string> texts;
    } filters[] = {
        {"cam|door", {"Lobby (1/3)", " Lobby East (2/2)", "  Cam 1", "  Cam 3 east", " Cam 1", "Doors (2/2)",
                      " Cam 1", " Door cam"}},
        {"cam&1", {"Lobby (1/2)", " Lobby East (1/1)", "  Cam 1", " Cam 1", "Doors (1/1)", " Cam 1"}},
        {"east&cam|door", {"Lobby (0/1)", " Lobby East (1/1)", "  Cam 3 east"}},
        {"&", {}},
        {"spare", {"Unassigned", " Spare"}},
    };
    for (const auto& f : filters) {
        tree.SetFilterText(f.filter);
        tree.ReloadTree(kTreeCameraGroupsEx);
        ASSERT_TRUE(WaitLoaded(tree));
        EXPECT_EQ(TextsPreOrder(tree), f.texts) << f.filter;
    }
}

// The tree's filter works on the arrangement of an unfiltered load: it must leave exactly what a load with
// the filter gives, counts included.
TEST(EntityTreeFilterTest, FilteringTheUnfilteredPlanGivesTheFilteredLoad)
{
    TABLES_OPEN_DATABASE(db, Backend::SQLite);
    SeedSite(db);
    const std::map<int32_t, IDataStore*> stores{{db.Store().GetStoreID(), &db.Store()}};
    TreeLoadOptions counts;
    counts.groupCounts = true;
    counts.recorderCounts = true;
    TreeLoadOptions storeNodes = counts;
    storeNodes.showStoreNodes = true;
    TreeLoadOptions noEmptyGroups;
    noEmptyGroups.showEmptyGroups = false;
    const std::pair<int32_t, TreeLoadOptions> arrangements[] = {
        {kTreeCameraGroups, counts},   {kTreeCameraGroupsEx, storeNodes}, {kTreeAllCameras, noEmptyGroups},
        {kTreeGroupsOnly, counts},     {kTreeServerCameras, counts},      {kTreeServerCameras, {}},
        {kTreeServers, {}},            {kTreeCameraGroupsEx, {}},
    };
    const char* filters[] = {"",      "cam",  "cam|door", "cam&1",  "east&cam|door", "&",         "lobby",
                             "lobby e", "spare", "recorder", "loose", "a&b|c",         "unassigned", "doors|cam 3"};
    const std::atomic<bool> cancel{false};
    for (const auto& [kind, options] : arrangements) {
        TreeLoadPlan unfiltered;
        ASSERT_TRUE(BuildTreePlan(kind, stores, TreeFilter{}, options, cancel, unfiltered));
        for (const char* text : filters) {
            const TreeFilter filter{text, LowerText(text), 3};
            TreeLoadPlan loaded;
            ASSERT_TRUE(BuildTreePlan(kind, stores, filter, options, cancel, loaded));
            const TreePlanView view = FilterTreePlan(unfiltered, filter);
            const auto expected = PlanRows(
                loaded, [&loaded](int32_t i) { return loaded.nodes[static_cast<size_t>(i)].parent; },
                [&loaded](int32_t i) { return loaded.nodes[static_cast<size_t>(i)].text; },
                [&loaded](int32_t i) { return loaded.nodes[static_cast<size_t>(i)].countSuffix; });
            const auto filtered = PlanRows(
                unfiltered, [&view](int32_t i) { return view.parent[static_cast<size_t>(i)]; },
                [&](int32_t i) { return view.TextOf(unfiltered, i); },
                [&](int32_t i) { return view.CountSuffixOf(unfiltered, i); });
            EXPECT_EQ(filtered, expected) << "kind " << kind << ", filter \"" << text << "\"";
        }
    }
}

// Typing, deleting and clearing a filter changes only the items that differ, and leaves the rows, counts,
// images, expansion and caret a reload with that filter gives.
TEST(EntityTreeCtrlTest, RefilterGivesTheRowsOfAReload)
{
    TABLES_OPEN_DATABASE(db, Backend::SQLite);
    SeedSite(db);
    const struct {
        int32_t kind;
        bool storeNodes;
        int32_t sortKind;  // 1 by key ascending: no sort after a load; 2 by text, descending
        std::vector<const char*> texts;
    } sequences[] = {
        {kTreeCameraGroupsEx, false, 1, {"c", "ca", "cam", "cam 1", "cam", "ca", "", "door|east", "&", "spare", "sp", ""}},
        {kTreeCameraGroupsEx, true, 1, {"lobby", "lobby e", "lobby", "", "east&cam|door", "cam&1", "cam", ""}},
        {kTreeServerCameras, false, 1, {"recorder", "cam", "door", "recorder|spare", "re", ""}},
        {kTreeCameraGroupsEx, false, 2, {"cam", "door|east", "", "e", "ea", "east", "e", ""}},
    };
    for (const auto& sequence : sequences) {
        CEntityTreeCtrl incremental;
        CEntityTreeCtrl reloaded;
        for (CEntityTreeCtrl* tree : {&incremental, &reloaded}) {
            tree->resize(300, 400);
            FillImages(*tree);
            tree->AddDataStore(&db.Store());
            tree->Options().groupCounts = true;
            tree->Options().recorderCounts = true;
            tree->Options().showStoreNodes = sequence.storeNodes;
            tree->Sort(sequence.sortKind, sequence.sortKind != 1);
            tree->ReloadTree(sequence.kind);
            ASSERT_TRUE(WaitLoaded(*tree));
        }
        for (size_t step = 0; step < sequence.texts.size(); ++step) {
            const std::string text = sequence.texts[step];
            // Every branch open and the caret on the last item; every other step restores them as a refresh
            // does, the others keep nothing (as the container does while filtering).
            for (CEntityTreeCtrl* tree : {&incremental, &reloaded}) {
                tree->ExpandAll();
                const std::vector<TreeItem> items = tree->GetSubtreeItems(kRootItem);
                if (!items.empty()) {
                    tree->SelectItemById(tree->GetItemId(items.back()), true);
                }
                tree->SetKeepExpansionOff(step % 2 == 1);
                tree->SetFilterText(text);
            }
            int loads = 0;
            const auto counter = QObject::connect(&incremental, &CEntityTreeCtrl::loaded, [&loads] { ++loads; });
            incremental.Refilter();
            QObject::disconnect(counter);
            EXPECT_EQ(loads, 1) << text;
            EXPECT_FALSE(incremental.IsLoading()) << text;  // done at once: no store was read
            reloaded.Refresh();
            ASSERT_TRUE(WaitLoaded(reloaded));
            EXPECT_EQ(Rows(incremental), Rows(reloaded)) << "kind " << sequence.kind << ", step " << step << " \""
                                                         << text << "\"";
        }
    }
}

TEST_P(EntityTreeStoreTest, RefreshKeepsTheSameEntitiesExpanded)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CEntityTreeCtrl tree;
    ShowSeededTree(db, tree, kTreeCameraGroups);
    const TreeItem doors = FindByText(tree, "Doors");
    ASSERT_NE(doors, kNoItem);
    tree.ExpandItem(doors);
    const TreeItem doorCam = FindByText(tree, "Door cam");
    ASSERT_TRUE(tree.SelectItemById(tree.GetItemId(doorCam), true));
    const int32_t oldDoorsId = tree.GetItemId(doors);

    // A new camera in Lobby shifts every later item id.
    ASSERT_TRUE(tablestest::AddThroughStore(db.Store(), "TBL_Camera",
                                            {{"no", "6"}, {"name", "New cam"}, {"device_type", "Box"},
                                             {"enable", "1"}, {"xun_no", "1"}, {"xun_channel", "6"}}));
    ASSERT_TRUE(tablestest::AddThroughStore(db.Store(), "TBL_Camera_Group_Camera_List",
                                            {{"camera_group_no", "10"}, {"camera_no", "6"}}));
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F5);
    ASSERT_TRUE(WaitLoaded(tree));
    const TreeItem doorsAfter = FindByText(tree, "Doors");
    ASSERT_NE(doorsAfter, kNoItem);
    EXPECT_NE(tree.GetItemId(doorsAfter), oldDoorsId);
    EXPECT_TRUE(tree.IsExpanded(doorsAfter));
    EXPECT_FALSE(tree.IsExpanded(FindByText(tree, "Lobby")));
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Door cam");
    EXPECT_NE(FindByText(tree, "New cam"), kNoItem);
}

TEST_P(EntityTreeStoreTest, StaleCameraTurnsAbnormalOnEveryItem)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CEntityTreeCtrl tree;
    ShowSeededTree(db, tree, kTreeCameraGroups);
    ASSERT_TRUE(StartStatusPasses(tree));
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(db.Store().GetEntity("TBL_Camera", 1));
    ASSERT_TRUE(camera);
    const std::vector<TreeItem> items = tree.FindEntityItems(*camera);
    ASSERT_EQ(items.size(), 3u);
    for (TreeItem item : items) {
        EXPECT_EQ(tree.GetItemImage(tree.GetItemId(item)), 5);
    }
    MarkStale(*camera);
    QElapsedTimer clock;
    clock.start();
    const bool turned = QTest::qWaitFor(
        [&] {
            for (TreeItem item : items) {
                if (tree.GetItemImage(tree.GetItemId(item)) != 36) {
                    return false;
                }
            }
            return true;
        },
        10000);
    EXPECT_TRUE(turned);
    std::printf("abnormal image after %lld ms\n", static_cast<long long>(clock.elapsed()));
    int image = -1;
    int selected = -1;
    ASSERT_TRUE(tree.GetItemImage(items[0], image, selected));
    EXPECT_EQ(image, 36);
    tree.EnableStatusUpdater(false);
}

// The status pass looks at the tree again once it can be seen: turned on while the tree was hidden (as the
// device-selection panel does before showing its trees), hidden for a while and shown again, or disabled for
// a while and enabled again.
TEST(EntityTreeStatusTest, StatusPassesResumeWhenTheTreeShowsAgain)
{
    tablestest::RegisterTables();
    enum Case { kOnWhileHidden, kHiddenAWhile, kDisabledAWhile };
    const char* const names[] = {"turned on while hidden", "hidden and shown again", "disabled and enabled again"};
    for (const Case c : {kOnWhileHidden, kHiddenAWhile, kDisabledAWhile}) {
        tablestest::TablesDatabase db(Backend::SQLite, std::nullopt);
        ASSERT_TRUE(db.Open()) << db.Error();
        CEntityTreeCtrl tree;
        ShowSeededTree(db, tree, kTreeCameraGroups);
        tree.ExpandAll();
        auto passes = std::make_shared<int>(0);
        QObject::connect(&tree, &CEntityTreeCtrl::statusApplied, [passes] { ++*passes; });
        const auto unseen = [&tree, c](bool on) {
            if (c == kDisabledAWhile) {
                tree.setEnabled(!on);
            } else {
                tree.setVisible(!on);
            }
        };
        if (c == kOnWhileHidden) {
            unseen(true);
            tree.EnableStatusUpdater(true);
        } else {
            tree.EnableStatusUpdater(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return *passes >= 1; }, 10000));
            unseen(true);
            // A pass has looked at the tree that cannot be seen.
            const int seen = *passes;
            ASSERT_TRUE(QTest::qWaitFor([&] { return *passes > seen; }, 10000));
        }
        QTest::qWait(300);
        unseen(false);
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(db.Store().GetEntity("TBL_Camera", 2));
        ASSERT_TRUE(camera);
        MarkStale(*camera);
        const TreeItem item = FindByText(tree, "Door cam");
        ASSERT_NE(item, kNoItem);
        EXPECT_TRUE(QTest::qWaitFor([&] { return tree.GetItemImage(tree.GetItemId(item)) == 36; }, 10000))
            << names[c];
        tree.EnableStatusUpdater(false);
    }
}

// A pass can take long (a store that reads its database, an owner asked for an image): a reload, F5 and
// turning the updater off go on without waiting for it, and the user-interface thread keeps handling its
// events meanwhile. A pass cut off so never touches the new items; the pass after a reload runs again.
TEST(EntityTreeStatusTest, StoppingAPassUnderWayDoesNotHoldTheInterface)
{
    tablestest::RegisterTables();
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool armed = false;
        bool open = false;
        std::atomic<bool> inside{false};
        Qt::HANDLE uiThread = QThread::currentThreadId();
    };
    const std::function<void(CEntityTreeCtrl&)> actions[] = {
        [](CEntityTreeCtrl& tree) { tree.ReloadTree(kTreeCameraGroups); },
        [](CEntityTreeCtrl& tree) {
            tree.setFocus();
            QTest::keyClick(&tree, Qt::Key_F5);
        },
        [](CEntityTreeCtrl& tree) { tree.EnableStatusUpdater(false); },
    };
    int index = 0;
    for (const auto& action : actions) {
        const bool off = index++ == 2;
        tablestest::TablesDatabase db(Backend::SQLite, std::nullopt);
        ASSERT_TRUE(db.Open()) << db.Error();
        Gate gate;  // outlives the tree, whose destruction waits for its pass
        CEntityTreeCtrl tree;
        // No image of its own for a camera: the owner is asked, by a pass on the pass's thread.
        tree.SetCallback(
            [](CEntityTreeCtrl*, int32_t code, void*, void* b, intptr_t user) {
                if (code != ETC_QUERY_IMAGE) {
                    return;
                }
                auto* info = static_cast<IMAGE_QUERY_INFO*>(b);
                info->result = info->status == 1 ? 36 : 5;
                auto* gate = reinterpret_cast<Gate*>(user);
                if (QThread::currentThreadId() == gate->uiThread) {
                    return;
                }
                std::unique_lock<std::mutex> guard(gate->lock);
                if (gate->armed) {
                    gate->inside = true;
                    gate->opened.wait_for(guard, std::chrono::seconds(5), [gate] { return gate->open; });
                }
            },
            reinterpret_cast<intptr_t>(&gate));
        SeedSite(db);
        tree.resize(300, 400);
        tree.show();
        tree.SetImage(kNodeCameraGroup, 3);
        tree.AddDataStore(&db.Store());
        tree.ReloadTree(kTreeCameraGroups);
        ASSERT_TRUE(WaitLoaded(tree));
        tree.ExpandAll();
        {
            std::lock_guard<std::mutex> guard(gate.lock);
            gate.armed = true;
        }
        tree.EnableStatusUpdater(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.inside.load(); }, 10000));

        auto passes = std::make_shared<int>(0);
        QObject::connect(&tree, &CEntityTreeCtrl::statusApplied, [passes] { ++*passes; });
        uitest::CHeartbeat heartbeat;
        action(tree);
        if (!off) {
            ASSERT_TRUE(WaitLoaded(tree));
        }
        QTest::qWait(200);
        EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "action " << index;
        EXPECT_EQ(tree.IsStatusUpdaterOn(), !off);
        EXPECT_FALSE(tree.IsLoading());

        {
            std::lock_guard<std::mutex> guard(gate.lock);
            gate.armed = false;
            gate.open = true;
        }
        gate.opened.notify_all();
        if (off) {
            QTest::qWait(300);
            EXPECT_EQ(*passes, 0) << "the cut-off pass changes nothing";
        } else {
            // The status pass of the reloaded tree runs.
            EXPECT_TRUE(QTest::qWaitFor([&] { return *passes >= 1; }, 10000)) << "action " << index;
        }
        tree.EnableStatusUpdater(false);
    }
}

// Two filter changes during one load: the tree shows the last one's outcome, once. A filter begun and cleared
// before the tree finished loading leaves it as a load leaves it (nothing expanded), not fully expanded.
TEST_P(EntityTreeStoreTest, OnlyTheLastFilterChangeOfALoadIsApplied)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    SeedSite(db);
    ShownContainer shown(db.Store());
    CEntityTreeContainer& container = shown.container;
    CEntityTreeCtrl& tree = container.Tree();
    ASSERT_TRUE(tree.IsLoading());
    container.ApplyFilter("cam");
    container.ApplyFilter("");
    ASSERT_TRUE(WaitLoaded(tree));
    uitest::Flush();
    EXPECT_EQ(shown.Count(ETN_FILTER_CHANGED), 1);
    EXPECT_EQ(tree.GetFilterText(), "");
    EXPECT_EQ(tree.GetExpandedItemIds(), std::vector<int32_t>());
    EXPECT_EQ(TextsPreOrder(tree), (std::vector<std::string>{"Lobby", " Lobby East", "  Cam 1", "  Cam 3 east",
                                                             " Cam 1", "Doors", " Cam 1", " Door cam"}));

    // And the other way round: the filter that came last is applied, everything expanded, its first match
    // selected.
    tree.Refresh();
    ASSERT_TRUE(tree.IsLoading());
    container.ApplyFilter("door");
    container.ApplyFilter("east");
    ASSERT_TRUE(WaitLoaded(tree));
    uitest::Flush();
    EXPECT_EQ(shown.Count(ETN_FILTER_CHANGED), 2);
    EXPECT_EQ(TextsPreOrder(tree), (std::vector<std::string>{"Lobby", " Lobby East", "  Cam 3 east"}));
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Lobby East");
}

// What the platform sends for a double-click: press, release, double-click, release.
void DoubleClick(QWidget* widget, const QPoint& point)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

// A double-click on an item's icon or label selects and reports it and leaves the item as it was; one on the
// expand button reports nothing and lets the tree open or close the item.
TEST_P(EntityTreeStoreTest, DoubleClickOnALabelReportsWithoutExpanding)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    SeedSite(db);
    ShownContainer shown(db.Store(),
                         [](CEntityTreeContainer& container) { container.AddSelectableTable("TBL_Camera_Group"); });
    CEntityTreeContainer& container = shown.container;
    CEntityTreeCtrl& tree = container.Tree();
    ASSERT_TRUE(WaitLoaded(tree));
    const TreeItem doors = FindByText(tree, "Doors");
    ASSERT_NE(doors, kNoItem);
    DoubleClick(tree.viewport(), tree.GetItemRect(doors, true).center());
    EXPECT_FALSE(tree.IsExpanded(doors));
    EXPECT_EQ(tree.GetSelectedItem(), doors);
    EXPECT_EQ(shown.Count(ETN_ITEM_DBLCLK), 1);
    EXPECT_EQ(container.GetSelection().key, 12);

    shown.codes.clear();
    const QRect row = tree.GetItemRect(doors, false);
    uint32_t flags = 0;
    QPoint button;
    for (int x = 0; x < row.left(); ++x) {
        if (tree.HitTest(QPoint(x, row.center().y()), &flags) == doors && (flags & TVHT_ONITEMBUTTON) != 0) {
            button = QPoint(x, row.center().y());
            break;
        }
    }
    ASSERT_FALSE(button.isNull());
    DoubleClick(tree.viewport(), button);
    EXPECT_TRUE(tree.IsExpanded(doors));
    EXPECT_EQ(shown.Count(ETN_ITEM_DBLCLK), 0);

    // A reload that puts the caret back on its entity tells the owner as any move of the selection does; the
    // entity is the one selected already.
    shown.codes.clear();
    container.Reload();
    ASSERT_TRUE(WaitLoaded(tree));
    uitest::Flush();
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Doors");
    EXPECT_EQ(shown.Count(ETN_SELCHANGED), 1);
    EXPECT_EQ(shown.Count(ETN_ENTITY_SELECTED), 0);
}

// The sort button of the tree's sort shows pressed from the start, and follows the sort an owner gives the
// tree itself.
TEST(EntityTreeContainerTest, TheButtonOfTheTreesSortShowsPressed)
{
    QWidget owner;
    owner.resize(300, 400);
    CEntityTreeContainer container;
    container.SetTreeKind(kTreeCustom);
    container.SetDeferLoad(true);
    container.ShowParts(kSortGroupAddress | kSortGroupOrder | kSortGroupName, false);
    ASSERT_TRUE(container.Create(QRect(0, 0, 300, 400), &owner, 7));
    owner.show();
    const auto pressed = [&container] {
        std::vector<std::pair<int32_t, bool>> found;
        for (int32_t kind : {1, 2, 4}) {
            for (bool descending : {false, true}) {
                CGButton* button = container.GetSortButton(kind, descending);
                if (button != nullptr && button->GetCheck()) {
                    found.emplace_back(kind, descending);
                }
            }
        }
        return found;
    };
    EXPECT_EQ(pressed(), (std::vector<std::pair<int32_t, bool>>{{1, false}}));
    container.Tree().Sort(4, false);  // as the device-selection panel sorts its trees
    EXPECT_EQ(pressed(), (std::vector<std::pair<int32_t, bool>>{{4, false}}));
    container.SortTree(2, true);
    EXPECT_EQ(pressed(), (std::vector<std::pair<int32_t, bool>>{{2, true}}));
}

// The "Unassigned" item shows the text the owner gave for it.
TEST_P(EntityTreeStoreTest, TheUnassignedItemIsTranslated)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CEntityTreeCtrl tree;
    tree.SetText("Unassigned", "미지정");
    ShowSeededTree(db, tree, kTreeCameraGroupsEx);
    EXPECT_NE(FindByText(tree, "미지정"), kNoItem);
    EXPECT_EQ(FindByText(tree, "Unassigned"), kNoItem);
    // The filter reads the same text.
    tree.SetFilterText("spare");
    tree.Refilter();
    EXPECT_EQ(TextsPreOrder(tree), (std::vector<std::string>{"미지정", " Spare"}));
}

// The work schedules of a template show in date order, whatever order their keys give.
TEST_P(EntityTreeStoreTest, WorkSchedulesShowInDateOrder)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(db.Insert("TBL_WorkScheduleTemplates", {{"WorkScheduleTemplateID", "1"}, {"Name", "Guards"}}));
    const std::pair<const char*, const char*> schedules[] = {
        {"1", "2024-03-02"}, {"2", "2023-12-31"}, {"3", "2024-01-15"}};
    for (const auto& [key, date] : schedules) {
        ASSERT_TRUE(db.Insert("TBL_WorkSchedules",
                              {{"WorkScheduleID", key}, {"WorkScheduleTemplateID", "1"}, {"WorkScheduleDate", date}}));
    }
    CEntityTreeCtrl tree;
    ShowTree(db, tree, kTreeScheduleTemplates);
    EXPECT_EQ(TextsPreOrder(tree),
              (std::vector<std::string>{"Guards", " 2023-12-31", " 2024-01-15", " 2024-03-02"}));
}

INSTANTIATE_TEST_SUITE_P(Tree, EntityTreeStoreTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });

TEST(EntityTreeCtrlTest, ReloadDropsTheOwnersImageKinds)
{
    CEntityTreeCtrl tree;
    ASSERT_TRUE(tree.SetImageStrip(133, 16, 1));
    const int strip = tree.GetImageCount();
    ASSERT_GT(strip, 2);
    const ui_util::CBitmapDC picture(133);
    const int first = tree.AddImage(picture.StripImage(0, strip));
    const int second = tree.AddImage(picture.StripImage(1, strip));
    EXPECT_EQ(first, strip);
    // The first owner kind has no normal image: the next kind's normal image is where the owner's begin.
    tree.SetImage(10001, 1, second);
    tree.SetImage(10002, 0, first);
    tree.SetImage(10002, 1, second);
    tree.SetImage(kNodeEntity, 0, 2);
    tree.SetImage(kNodeCameraGroup, 0, 1);
    tree.ReloadTree(kTreeCustom);
    EXPECT_EQ(tree.GetImageCount(), strip);
    EXPECT_EQ(tree.GetImageIndex(nullptr, 10001), -1);
    EXPECT_EQ(tree.GetImageIndex(nullptr, 10002), -1);
    EXPECT_EQ(tree.GetImageIndex(nullptr, kNodeEntity), 2);
    EXPECT_EQ(tree.GetImageIndex(nullptr, kNodeCameraGroup), 1);

    // Images appended without owner kinds stay.
    tree.AddImage(picture.StripImage(0, strip));
    tree.ReloadTree(kTreeCustom);
    EXPECT_EQ(tree.GetImageCount(), strip + 1);
}

TEST(EntityTreeContainerTest, PopupIsShiftedIntoTheArea)
{
    const QRect area(0, 0, 800, 600);
    struct Case {
        QRect popup;
        QPoint placed;
    };
    for (const Case& c : {Case{QRect(10, 10, 100, 50), QPoint(10, 10)}, Case{QRect(750, 580, 100, 50), QPoint(700, 550)},
                          Case{QRect(-20, -5, 100, 50), QPoint(0, 0)}, Case{QRect(790, -5, 100, 50), QPoint(700, 0)}}) {
        const QRect placed = CEntityTreeContainer::ShiftIntoArea(c.popup, area);
        EXPECT_EQ(placed.topLeft(), c.placed) << c.popup.x() << "," << c.popup.y();
        EXPECT_EQ(placed.size(), c.popup.size());
    }
}

TEST(EntityTreeContainerTest, OptionButtonOpensAndClosesThePopup)
{
    QWidget owner;
    owner.resize(300, 400);
    CEntityTreeContainer container;
    container.SetDeferLoad(true);
    CPopupPageBase page;
    page.resize(160, 120);
    container.SetOptionWindow(&page);
    ASSERT_TRUE(container.Create(QRect(0, 0, 300, 400), &owner, 9));
    std::vector<int> codes;
    QObject::connect(&container, &CEntityTreeContainer::notified, &owner, [&codes](int id, int code) {
        EXPECT_EQ(id, 9);
        codes.push_back(code);
    });
    const QRect area = owner.screen()->availableGeometry();
    owner.move(area.topLeft() + QPoint(20, 20));
    owner.show();
    uitest::Flush();
    CTButton* button = container.GetOptionButton();
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->GetImageSize().isEmpty());
    EXPECT_TRUE(button->isVisible());
    const QSize image = button->GetImageSize();
    EXPECT_EQ(button->geometry(), QRect(QPoint(300 - image.width() - 5 - 3, 5 + 29), image));
    EXPECT_EQ(container.Tree().geometry().y(), 5 + 34 + 21);

    // A click opens the pop-up under the button; the page's close-up closes it and lifts the button.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    CPopupContainer* popup = container.GetOptionPopup();
    ASSERT_TRUE(uitest::WaitFor([popup] { return popup->isVisible(); }));
    EXPECT_EQ(popup->pos(), button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(popup->size(), QSize(160, 120));
    EXPECT_TRUE(button->GetCheck());
    page.Publish(CPopupPageBase::kCloseUpTopic, 0, 0);
    ASSERT_TRUE(uitest::WaitFor([popup] { return !popup->isVisible(); }));
    EXPECT_FALSE(button->GetCheck());
    EXPECT_EQ(codes, std::vector<int>{ETN_OPTION_CLOSED});

    // Near the bottom right corner the pop-up is moved inside the area, its size kept.
    owner.move(area.right() - 320, area.bottom() - 420);
    uitest::Flush();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(uitest::WaitFor([popup] { return popup->isVisible(); }));
    EXPECT_TRUE(area.contains(popup->geometry())) << popup->geometry().x() << "," << popup->geometry().y();
    EXPECT_LT(popup->x(), button->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(popup->size(), QSize(160, 120));
    popup->hide();

    // Without an option window there is no button and no row.
    container.SetOptionWindow(nullptr);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(container.HasButtonRow());
    EXPECT_EQ(container.Tree().geometry().y(), 5 + 34);
}

TEST(EntityTreeContainerTest, MadeInsideAWindowAlreadyShownItsFilterAndTreeShow)
{
    // As a dialog makes its panels when it is first shown: the owner is on screen before the container is made.
    QWidget owner;
    owner.resize(300, 400);
    auto* container = new CEntityTreeContainer(&owner);
    container->SetDeferLoad(true);
    owner.show();
    uitest::Flush();
    ASSERT_TRUE(container->isVisible());
    ASSERT_TRUE(container->Create(QRect(0, 0, 300, 400), &owner, 3));
    container->show();
    uitest::Flush();
    auto* edit = container->findChild<QWidget*>("entityTreeSearch");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(container->Tree().isVisible());
}

TEST(ScreenshotEntityTree, ContainerWithOptionButton)
{
    CEntityTreeContainer container;
    container.SetDeferLoad(true);
    CPopupPageBase page;
    page.resize(160, 120);
    container.SetOptionWindow(&page);
    container.ShowParts(kSortGroupAddress | kSortGroupName, false);
    ASSERT_TRUE(container.Create(QRect(0, 0, 300, 160), nullptr, 1));
    container.show();
    uitest::Flush();
    uitest::CompareWithGolden(container, "entity_tree_container_option", ZEM_UI_TEST_DIR "/golden");
}

TEST(EntityTreeCtrlTest, SortingAndClipboard)
{
    tablestest::RegisterTables();
    CEntityTreeCtrl tree;
    tree.resize(300, 300);
    tree.show();
    CEntityNode root(1, kNodeCameraGroup, "그룹 본관");
    const TreeItem group = tree.InsertEntityNode(root.GetNodeName(), kRootItem, root);
    std::vector<CEntityNode> nodes = {CEntityNode(5, 2, "Cam2"), CEntityNode(3, 2, "Cam10"), CEntityNode(9, 2, "a"),
                                      CEntityNode(7, 2, "B")};
    for (CEntityNode& node : nodes) {
        tree.InsertEntityNode(node.GetNodeName(), group, node);
    }
    auto order = [&tree, group] {
        std::vector<std::string> texts;
        for (TreeItem c = tree.GetChildItem(group); c != kNoItem; c = tree.GetNextSiblingItem(c)) {
            texts.push_back(tree.GetItemText(c));
        }
        return texts;
    };
    tree.Sort(2, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "Cam10", "Cam2", "a"}));
    tree.Sort(2, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "Cam2", "Cam10", "B"}));
    tree.Sort(1, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"Cam10", "Cam2", "B", "a"}));
    // Far-apart keys compare without overflow.
    CEntityNode low(-2000000000, 2, "low");
    CEntityNode high(2000000000, 2, "high");
    const int32_t lowId = tree.GetItemId(tree.InsertEntityNode("low", kRootItem, low));
    const int32_t highId = tree.GetItemId(tree.InsertEntityNode("high", kRootItem, high));
    EXPECT_LT(tree.CompareByKey(lowId, highId), 0);

    // Ctrl+C: the group and a camera below it, tab-indented, CR LF between, UTF-8.
    tree.Expand(group, TVE_EXPAND);
    CEntityNode deep(11, 2, "카메라 1");
    const TreeItem sub = tree.GetChildItem(group);
    const TreeItem camera = tree.InsertEntityNode(deep.GetNodeName(), sub, deep);
    tree.Expand(sub, TVE_EXPAND);
    tree.ClearSelection();
    tree.SetItemSelected(group, true);
    tree.SetItemSelected(camera, true);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "그룹 본관\r\n\t\t카메라 1");
}

namespace {

// Mouse events as the viewport receives them while it holds the mouse (outside points included).
void SendMouse(QWidget* viewport, QEvent::Type type, const QPoint& point, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, viewport->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Presses the left button on the point and moves it past the drag distance: the tree's begin-drag.
void StartDrag(CEntityTreeCtrl& tree, const QPoint& point)
{
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    SendMouse(tree.viewport(), QEvent::MouseMove, point + QPoint(QApplication::startDragDistance() + 2, 0),
              Qt::NoButton, Qt::LeftButton);
}

void MoveDrag(CEntityTreeCtrl& tree, const QPoint& point)
{
    SendMouse(tree.viewport(), QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
}

void ReleaseDrag(CEntityTreeCtrl& tree, const QPoint& point)
{
    SendMouse(tree.viewport(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

TEST(EntityTreeCtrlTest, DropRuleTable)
{
    tablestest::RegisterTables();
    CImageDragWrapper::DestroyDragWindow();
    CEntityTreeCtrl tree;
    tree.resize(300, 300);
    tree.show();
    CEntityNode group(1, kNodeCameraGroup, "Group");
    CEntityNode inGroup(2, kNodeBoxCamera, "Cam in group");
    CEntityNode atRoot(3, kNodeBoxCamera, "Cam at root");
    CEntityNode dragged(4, kNodeBoxCamera, "Dragged");
    const TreeItem groupItem = tree.InsertEntityNode("Group", kRootItem, group);
    const TreeItem inGroupItem = tree.InsertEntityNode("Cam in group", groupItem, inGroup);
    const TreeItem rootCam = tree.InsertEntityNode("Cam at root", kRootItem, atRoot);
    const TreeItem draggedItem = tree.InsertEntityNode("Dragged", kRootItem, dragged);
    tree.SetDragRule(kNodeBoxCamera, {kNodeCameraGroup});
    uitest::Flush();
    EXPECT_TRUE(tree.IsDraggable(draggedItem));
    EXPECT_FALSE(tree.IsDraggable(groupItem));
    EXPECT_EQ(tree.GetIndentWidth(), 19) << "nothing expanded";

    auto mid = [&tree](TreeItem item) {
        const QRect row = tree.GetItemRect(item, false);
        return (row.top() + row.bottom() + 1) / 2;
    };
    auto on = [&tree, &mid](TreeItem item, int offset = 0) {
        return QPoint(tree.GetItemRect(item, true).left() + 4, mid(item) + offset);
    };
    // Dragging is off: a press and a move start nothing.
    StartDrag(tree, on(draggedItem));
    EXPECT_FALSE(tree.IsDragging());
    ReleaseDrag(tree, on(draggedItem));

    tree.SetDragEnabled(true);
    StartDrag(tree, on(draggedItem));
    ASSERT_TRUE(tree.IsDragging());
    EXPECT_EQ(tree.GetDraggedItem(), draggedItem);
    EXPECT_EQ(tree.GetSelectedItem(), draggedItem);
    const struct {
        TreeItem over;
        int offset;
        TreeItem target;
        int position;
    } cases[] = {
        {groupItem, -4, groupItem, kDropBefore},  {groupItem, -3, groupItem, kDropInto},
        {groupItem, 0, groupItem, kDropInto},     {groupItem, 3, groupItem, kDropInto},
        {groupItem, 4, groupItem, kDropAfter},    {inGroupItem, -1, inGroupItem, kDropBefore},
        {inGroupItem, 0, inGroupItem, kDropAfter}, {rootCam, -1, rootCam, kDropBefore},
        {rootCam, 0, rootCam, kDropAfter},
    };
    tree.Expand(groupItem, TVE_COLLAPSE);
    for (const auto& c : cases) {
        if (c.over == inGroupItem) {
            tree.Expand(groupItem, TVE_EXPAND);
        }
        uitest::Flush();
        const auto [target, position] = tree.GetDropTarget(c.over, QPoint(40, mid(c.over) + c.offset));
        EXPECT_EQ(target, c.target) << tree.GetItemText(c.over) << c.offset;
        EXPECT_EQ(position, c.position) << tree.GetItemText(c.over) << " " << c.offset;
    }
    EXPECT_EQ(tree.GetIndentWidth(), tree.GetItemRect(inGroupItem, true).left() - tree.GetItemRect(groupItem, true).left());
    // A group refuses a group dropped into it; a camera cannot go into a camera.
    EXPECT_FALSE(tree.CanDropOn(draggedItem, rootCam));
    EXPECT_TRUE(tree.CanDropOn(draggedItem, groupItem));
    EXPECT_TRUE(tree.IsInSubtree(groupItem, inGroupItem));
    EXPECT_FALSE(tree.IsInSubtree(groupItem, groupItem));
    // The drag picture follows the pointer.
    ASSERT_NE(CImageDragWrapper::DragWindow(), nullptr);
    MoveDrag(tree, QPoint(60, 70));
    EXPECT_EQ(CImageDragWrapper::DragWindow()->pos(), tree.viewport()->mapToGlobal(QPoint(60, 70)));
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_EQ(CImageDragWrapper::DragWindow()->pos(), QPoint(CImageDragWrapper::kParkX, 0));

    // How each drag ends: a release reports a drop (with the window under the pointer); Escape, the right
    // button and the focus leaving end it without report, as does a release onto the dragged item's own
    // subtree.
    struct Heard {
        int drops = 0;
        ENTITY_DROP_INFO last;
    } heard;
    tree.SetCallback(
        [](CEntityTreeCtrl*, int32_t code, void* a, void*, intptr_t user) {
            if (code == ETC_DROP) {
                auto* h = reinterpret_cast<Heard*>(user);
                ++h->drops;
                h->last = *static_cast<ENTITY_DROP_INFO*>(a);
            }
        },
        reinterpret_cast<intptr_t>(&heard));
    tree.SetDropInsideTree(true);
    QWidget elsewhere;
    elsewhere.setGeometry(tree.geometry().translated(tree.width() + 40, 0));
    elsewhere.show();
    uitest::Flush();
    const QPoint outside = tree.viewport()->mapFromGlobal(elsewhere.mapToGlobal(QPoint(20, 20)));
    enum End { kRelease, kEscape, kRightButton, kFocusOut };
    const struct {
        const char* name;
        TreeItem from;
        TreeItem over;  // kNoItem: the other window
        End end;
        bool dropped;
        TreeItem target;
        int position;
    } ends[] = {
        {"release into the group", draggedItem, groupItem, kRelease, true, groupItem, kDropInto},
        {"escape", draggedItem, groupItem, kEscape, false, kNoItem, 0},
        {"right button", draggedItem, groupItem, kRightButton, false, kNoItem, 0},
        {"focus away", draggedItem, groupItem, kFocusOut, false, kNoItem, 0},
        {"into its own subtree", groupItem, inGroupItem, kRelease, false, kNoItem, 0},
        {"release on another window", draggedItem, kNoItem, kRelease, true, kNoItem, 0},
    };
    tree.SetDragRule(kNodeCameraGroup, {kNodeCameraGroup});
    for (const auto& c : ends) {
        const int before = heard.drops;
        tree.SelectItem(c.from);
        StartDrag(tree, on(c.from));
        ASSERT_TRUE(tree.IsDragging()) << c.name;
        const QPoint point = c.over != kNoItem ? on(c.over, c.over == inGroupItem ? 1 : 0) : outside;
        MoveDrag(tree, point);
        switch (c.end) {
        case kRelease:
            ReleaseDrag(tree, point);
            break;
        case kEscape:
            QTest::keyClick(&tree, Qt::Key_Escape);
            break;
        case kRightButton:
            SendMouse(tree.viewport(), QEvent::MouseButtonPress, point, Qt::RightButton,
                      Qt::LeftButton | Qt::RightButton);
            break;
        case kFocusOut: {
            QFocusEvent away(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(&tree, &away);
            break;
        }
        }
        EXPECT_FALSE(tree.IsDragging()) << c.name;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.name;
        ASSERT_EQ(heard.drops, before + (c.dropped ? 1 : 0)) << c.name;
        if (c.end != kRelease) {
            ReleaseDrag(tree, point);
            EXPECT_EQ(heard.drops, before) << c.name << ": the later release reports nothing";
        }
        if (c.dropped) {
            EXPECT_EQ(heard.last.dragged, c.from) << c.name;
            EXPECT_EQ(heard.last.target, c.target) << c.name;
            if (c.target != kNoItem) {
                EXPECT_EQ(heard.last.position, c.position) << c.name;
            }
            EXPECT_EQ(bool(heard.last.targetEntity), c.target != kNoItem) << c.name;
            EXPECT_EQ(heard.last.window, c.over != kNoItem ? static_cast<QWidget*>(tree.viewport()) : &elsewhere)
                << c.name;
            ASSERT_EQ(heard.last.selected.count(c.from), 1u) << c.name;
        }
    }
}

// Beyond the view's top or bottom edge a drag scrolls the view one item per move; outside every item it has
// no target.
TEST(EntityTreeCtrlTest, DragBeyondTheEdgesScrolls)
{
    tablestest::RegisterTables();
    CEntityTreeCtrl tree;
    tree.resize(200, 120);
    tree.show();
    std::vector<std::unique_ptr<CEntityNode>> nodes;
    std::vector<TreeItem> items;
    for (int i = 1; i <= 40; ++i) {
        nodes.push_back(std::make_unique<CEntityNode>(i, kNodeBoxCamera, "Camera " + std::to_string(i)));
        items.push_back(tree.InsertEntityNode(nodes.back()->GetNodeName(), kRootItem, *nodes.back()));
    }
    tree.SetDragEnabled(true);
    tree.SetDropInsideTree(true);
    uitest::Flush();
    QScrollBar* bar = tree.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 3);
    bar->setValue(3);
    uitest::Flush();
    const TreeItem top = tree.GetFirstItemInView();
    StartDrag(tree, tree.GetItemRect(top, true).center());
    ASSERT_TRUE(tree.IsDragging());
    // Up to 5 pixels above the view nothing scrolls.
    MoveDrag(tree, QPoint(40, -5));
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(tree.GetDropTargetItem(), kNoItem);
    for (int expected = 2; expected >= 0; --expected) {
        MoveDrag(tree, QPoint(40, -6 - expected));
        EXPECT_EQ(bar->value(), expected);
        EXPECT_EQ(tree.GetDropTargetItem(), kNoItem);
    }
    MoveDrag(tree, QPoint(40, -20));
    EXPECT_EQ(bar->value(), 0) << "the top is the end";
    const int bottom = tree.viewport()->height();
    MoveDrag(tree, QPoint(40, bottom + 6));
    EXPECT_EQ(bar->value(), 1);
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_FALSE(tree.IsDragging());
}

TEST_P(EntityTreeStoreTest, ContainerLayoutSearchAndFilter)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    SeedSite(db);
    QWidget owner;
    owner.resize(300, 400);
    CEntityTreeContainer container;
    container.AddDataStore(&db.Store());
    container.SetTreeKind(kTreeCameraGroups);
    std::vector<int> codes;
    QObject::connect(&container, &CEntityTreeContainer::notified, [&codes](int, int code) { codes.push_back(code); });
    ASSERT_TRUE(container.Create(QRect(0, 0, 300, 400), &owner, 77));
    owner.show();
    ASSERT_TRUE(WaitLoaded(container.Tree()));
    EXPECT_EQ(container.SearchEdit().geometry(), QRect(35, 10, 255, 13));
    EXPECT_EQ(container.Tree().geometry(), QRect(8, 39, 284, 353));
    container.ShowParts(kSortGroupName, true);
    EXPECT_EQ(container.Tree().geometry().top(), 60);
    EXPECT_NE(container.GetSortButton(2, true), nullptr);
    EXPECT_EQ(container.GetSortButton(4, false), nullptr);

    // Search mode: Enter finds the first match from the top, again the next one; no wrap-around.
    CEntityTreeCtrl& tree = container.Tree();
    container.SearchEdit().setFocus();
    container.SearchEdit().setText("CAM");
    QTest::keyClick(&container.SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Cam 1");
    EXPECT_EQ(tree.GetItemLevel(tree.GetSelectedItem()), 2);
    QTest::keyClick(&container.SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Cam 3 east");
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&container.SearchEdit(), Qt::Key_Return);
    }
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Door cam");
    EXPECT_EQ(container.GetSelection().table, "TBL_Camera");
    EXPECT_EQ(container.GetSelection().key, 2);

    // Filter mode: the tree shows matches only; Esc brings back the expansion and the caret.
    container.SearchEdit().clear();
    const TreeItem doors = FindByText(tree, "Doors");
    tree.Expand(FindByText(tree, "Lobby"), TVE_COLLAPSE);
    tree.Expand(doors, TVE_EXPAND);
    tree.SelectItemById(tree.GetItemId(FindByText(tree, "Door cam")), true);
    container.SetFilterMode(1);
    container.SearchEdit().setText("east");
    QTest::keyClick(&container.SearchEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.IsLoading() && tree.GetFilterText() == "east"; }, 10000));
    uitest::Flush();
    EXPECT_EQ(TextsPreOrder(tree), (std::vector<std::string>{"Lobby", " Lobby East", "  Cam 3 east"}));
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Lobby East");
    codes.clear();
    QTest::keyClick(&container.SearchEdit(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(codes.begin(), codes.end(), ETN_FILTER_CHANGED) == 1; },
                                10000));
    EXPECT_TRUE(tree.IsExpanded(FindByText(tree, "Doors")));
    EXPECT_FALSE(tree.IsExpanded(FindByText(tree, "Lobby")));
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Door cam");
}

TEST_P(EntityTreeStoreTest, PopupPicksHidesAndReselects)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    SeedSite(db);
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    CEntityTreePopupWnd popup;
    popup.AddDataStore(&db.Store());
    popup.SetTreeKind(kTreeCameraGroups);
    popup.AddSelectableTable("TBL_Camera");
    std::vector<int> codes;
    QObject::connect(&popup, &CEntityTreeContainer::notified, [&codes](int, int code) { codes.push_back(code); });
    ASSERT_TRUE(popup.CreatePopup(QRect(0, 0, 260, 360), &owner, 5));
    popup.show();
    ASSERT_TRUE(WaitLoaded(popup.Tree()));
    CEntityTreeCtrl& tree = popup.Tree();
    EXPECT_EQ(tree.geometry().bottom(), 360 - 42 - 3 - 1);
    EXPECT_EQ(popup.SelectButton().geometry(), QRect((260 - 80) / 2, 330, 80, 25));

    // A group is not selectable here: the button is off and a select does nothing.
    tree.SelectItem(FindByText(tree, "Doors"));
    EXPECT_FALSE(popup.SelectButton().IsButtonEnabled());
    popup.OnSelectionConfirmed();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ETN_ENTITY_SELECTED), 0);

    // A camera: picked, the window hides, the owner hears of it.
    tree.Expand(FindByText(tree, "Doors"), TVE_EXPAND);
    tree.SelectItem(FindByText(tree, "Door cam"));
    EXPECT_TRUE(popup.SelectButton().IsButtonEnabled());
    QTest::mouseClick(&popup.SelectButton(), Qt::LeftButton, {}, QPoint(5, 5));
    uitest::Flush();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ETN_ENTITY_SELECTED), 1);
    EXPECT_EQ(popup.GetSelection().key, 2);

    // Shown again: the last pick is selected again.
    tree.SelectItem(FindByText(tree, "Doors"));
    popup.show();
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), "Door cam");

    // Escape in the search box clears it only; on the tree it hides the window.
    popup.SearchEdit().setText("abc");
    QTest::keyClick(&popup.SearchEdit(), Qt::Key_Escape);
    EXPECT_TRUE(popup.SearchEdit().text().isEmpty());
    EXPECT_TRUE(popup.isVisible());
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
}

TEST(ScreenshotEntityTree, ContainerWithLoadedTree)
{
    tablestest::RegisterTables();
    tablestest::TablesDatabase db(Backend::SQLite, std::nullopt);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedSite(db);
    QWidget window;
    window.resize(280, 330);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x42, 0x42, 0x42));
    window.setPalette(palette);
    CEntityTreeContainer container;
    container.AddDataStore(&db.Store());
    container.SetTreeKind(kTreeCameraGroupsEx);
    container.SetSearchCueText("Search");
    container.ShowParts(kSortGroupAddress | kSortGroupName | kSortGroupOrder, false);
    ASSERT_TRUE(container.Create(QRect(0, 0, 280, 330), &window, 1));
    window.show();
    ASSERT_TRUE(WaitLoaded(container.Tree()));
    CEntityTreeCtrl& tree = container.Tree();
    tree.ExpandAll();
    auto cam1 = std::dynamic_pointer_cast<CTBLCamera>(db.Store().GetEntity("TBL_Camera", 2));
    ASSERT_TRUE(cam1);
    tree.SelectItemById(tree.GetItemId(FindByText(tree, "Door cam")), true);
    uitest::Flush();
    uitest::CompareWithGolden(window, "entity_tree_container", ZEM_UI_TEST_DIR "/golden");

    // A camera dragged over a group of a tree that drops inside itself: the items in view drawn as plain texts with
    // a focus rectangle round the selected one, and the mark of a drop into the group right of its text.
    tree.SetDragEnabled(true);
    tree.SetDropInsideTree(true);
    tree.SetDragRule(kNodeBoxCamera, {kNodeCameraGroup});
    const TreeItem camera = FindByText(tree, "Door cam");
    const TreeItem group = FindByText(tree, "Lobby East");
    ASSERT_NE(group, kNoItem);
    StartDrag(tree, tree.GetItemRect(camera, true).center());
    ASSERT_TRUE(tree.IsDragging());
    MoveDrag(tree, QPoint(tree.GetItemRect(group, true).left() + 4, tree.GetItemRect(group, false).center().y()));
    ASSERT_EQ(tree.GetDropTargetItem(), group);
    ASSERT_EQ(tree.GetDropPosition(), kDropInto);
    uitest::Flush();
    uitest::CompareWithGolden(window, "entity_tree_drag", ZEM_UI_TEST_DIR "/golden");
    QTest::keyClick(&tree, Qt::Key_Escape);
}

// A site this large takes the user-interface thread over a second to insert in one go, well past the heartbeat's
// bound; loaded in slices, the thread keeps beating.
TEST(EntityTreeCtrlTest, LargeSiteLoadsWithoutStallingTheInterface)
{
    tablestest::RegisterTables();
    CDataStore store;
    store.SetLocalOnly(true);
    for (int g = 1; g <= 2000; ++g) {
        auto group = CreateEntity("TBL_Camera_Group");
        CKeyValueData record;
        record.Add("no", std::to_string(g));
        record.Add("group_name", "Group " + std::to_string(g));
        record.Add("parent_no", "0");
        group->SetColumnValues(record);
        ASSERT_TRUE(store.AddEntity(*group));
    }
    for (int c = 1; c <= 40000; ++c) {
        auto camera = CreateEntity("TBL_Camera");
        CKeyValueData record;
        record.Add("no", std::to_string(c));
        record.Add("name", "Camera " + std::to_string(c));
        record.Add("device_type", "Box");
        record.Add("xun_no", "1");
        record.Add("xun_channel", std::to_string(c));
        camera->SetColumnValues(record);
        ASSERT_TRUE(store.AddEntity(*camera));
        auto member = CreateEntity("TBL_Camera_Group_Camera_List");
        CKeyValueData link;
        link.Add("camera_group_no", std::to_string((c - 1) / 20 + 1));
        link.Add("camera_no", std::to_string(c));
        member->SetColumnValues(link);
        ASSERT_TRUE(store.AddEntity(*member));
    }
    CEntityTreeCtrl tree;
    tree.resize(300, 600);
    tree.show();
    tree.AddDataStore(&store);
    uitest::Flush();
    uitest::CHeartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    tree.ReloadTree(kTreeCameraGroups);
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.IsLoading(); }, 60000));
    const qint64 loaded = clock.elapsed();
    EXPECT_EQ(tree.GetCount(), 42000);
    EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    std::printf("40,000 cameras in 2,000 groups: loaded in %lld ms, longest stall %lld ms\n",
                static_cast<long long>(loaded), static_cast<long long>(heartbeat.LongestStallMs()));
}

TEST(UnderXvfb, EntityTreeCtrlCIsReadBackByXclip)
{
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xclip")) {
        FAIL() << "xclip is missing (package xclip)";
    }
    CEntityTreeCtrl tree;
    tree.resize(300, 200);
    CEntityNode site(1, kNodeCameraGroup, "본관");
    CEntityNode floor(2, kNodeCameraGroup, "Floor 2");
    CEntityNode camera(3, kNodeBoxCamera, "정문 카메라");
    const TreeItem siteItem = tree.InsertEntityNode(site.GetNodeName(), kRootItem, site);
    const TreeItem floorItem = tree.InsertEntityNode(floor.GetNodeName(), siteItem, floor);
    const TreeItem cameraItem = tree.InsertEntityNode(camera.GetNodeName(), floorItem, camera);
    tree.ExpandAll();
    tree.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return tree.isVisible(); }));
    tree.SetItemSelected(siteItem, true);
    tree.SetItemSelected(cameraItem, true);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    // xclip asks this process for the clipboard: the event loop runs while it reads.
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    ASSERT_TRUE(uitest::WaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    EXPECT_EQ(xclip.readAllStandardOutput().toStdString(), "본관\r\n\t\t정문 카메라");
}

TEST(ScreenshotEntityTree, PopupPicker)
{
    tablestest::RegisterTables();
    tablestest::TablesDatabase db(Backend::SQLite, std::nullopt);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedSite(db);
    CEntityTreePopupWnd popup;
    popup.AddDataStore(&db.Store());
    popup.SetTreeKind(kTreeCameraGroups);
    popup.AddSelectableTable("TBL_Camera");
    popup.LoadOptions().groupCounts = true;
    // The select button's caption is language text 0.
    CMultiLang& texts = CMultiLang::GetInstance();
    ASSERT_EQ(texts.LoadTextFile(ZEM_UI_TEST_DIR "/../../../resources/lang", "ZEM", CMultiLang::kMainTable,
                                 CMultiLang::kLanguageEnglish),
              CMultiLang::kLanguageEnglish);
    const bool created = popup.CreatePopup(QRect(0, 0, 240, 300), nullptr, 1);
    texts.RemoveAll();
    ASSERT_TRUE(created);
    popup.show();
    ASSERT_TRUE(WaitLoaded(popup.Tree()));
    CEntityTreeCtrl& tree = popup.Tree();
    tree.ExpandAll();
    tree.SelectItem(FindByText(tree, "Cam 3 east"));
    tree.setFocus();
    uitest::Flush();
    uitest::CompareWithGolden(popup, "entity_tree_popup", ZEM_UI_TEST_DIR "/golden");
}

TEST(ListFilterEditTest, RefillsTheListByTheColumnAndFiltersOnRequest)
{
    CListCtrlEx list;
    const std::vector<LISTCTRL_COLUMN> columns = {LISTCTRL_COLUMN{"Name", 100}, LISTCTRL_COLUMN{"Place", 100}};
    ASSERT_TRUE(list.SetupColumns(nullptr, columns, 0, -1));
    CListFilterEdit edit;
    // No list yet: typing changes nothing and raises no error.
    edit.setText("x");
    EXPECT_EQ(edit.FiltersRun(), 0);
    edit.clear();
    edit.SetList(&list, 0);
    edit.SetRows({{"Abc", "1"}, {"xAB", "2"}, {"cd", "3"}});
    edit.setText("ab");
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), "Abc");
    EXPECT_EQ(list.GetItemText(1, 0), "xAB");
    EXPECT_EQ(list.GetItemText(1, 1), "2");
    edit.clear();
    EXPECT_EQ(list.GetItemCount(), 3);

    // Another thread asks; the filter runs on this thread, and stopping never waits on it.
    edit.StartSearchThread();
    const int before = edit.FiltersRun();
    std::thread asker([&edit] { edit.RequestFilter(); });
    asker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.FiltersRun() > before; }, 5000));
    edit.StopSearchThread();
}

TEST_P(EntityTreeStoreTest, AbnormalCountsFollowTheCamerasAndClear)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CEntityTreeCtrl tree;
    tree.Options().groupCounts = true;
    tree.SetAbnormalCounts(true);
    ShowSeededTree(db, tree, kTreeCameraGroups);
    ASSERT_TRUE(StartStatusPasses(tree));
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(db.Store().GetEntity("TBL_Camera", 3));
    ASSERT_TRUE(camera);
    MarkStale(*camera);
    // Cam 3 east is in Lobby East, below Lobby: both count it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindByText(tree, "Lobby (1/3) (1)") != kNoItem; }, 10000));
    EXPECT_NE(FindByText(tree, "Lobby East (2/2) (1)"), kNoItem);
    EXPECT_NE(FindByText(tree, "Doors (2/2)"), kNoItem);
    // Back to normal: the "(1)" goes.
    camera->SetConnectionLost(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindByText(tree, "Lobby (1/3)") != kNoItem; }, 10000));
    tree.EnableStatusUpdater(false);
}

TEST_P(EntityTreeStoreTest, RightClickSelectsAndAsksTheOwner)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    SeedSite(db);
    ShownContainer shown(db.Store());
    CEntityTreeContainer& container = shown.container;
    struct Menu : IEntityTreePopupMenu {
        std::vector<TreeItem> asked;
        void OnTreePopupMenu(CEntityTreeCtrl*, TreeItem item) override { asked.push_back(item); }
    } menu;
    std::vector<TreeItem>& asked = menu.asked;
    ASSERT_TRUE(WaitLoaded(container.Tree()));
    CEntityTreeCtrl& tree = container.Tree();
    const TreeItem doors = FindByText(tree, "Doors");
    const QRect label = tree.GetItemRect(doors, true);
    // Without a menu provider a right-click does nothing: the selection stays.
    const TreeItem before = tree.GetSelectedItem();
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, label.center());
    EXPECT_EQ(tree.GetSelectedItem(), before);
    container.SetPopupMenuProvider(&menu);
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, label.center());
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, QPoint(5, tree.viewport()->height() - 5));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], doors);
    EXPECT_EQ(asked[1], kNoItem);
    EXPECT_EQ(tree.GetSelectedItem(), doors);
}
