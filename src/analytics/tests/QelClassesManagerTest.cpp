// The class catalogue against the sample Setting and Language folders (tests/data): names, categories,
// bindings, disabled classes, the naming offset of extended classes, the small-object rule, and the class
// trees with the classes read back from them.

#include "VARTestSupport.h"
#include "analytics/catalogues/QelClassesManager.h"
#include "core/TextUtil.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class QelClassesManagerTest : public testing::Test {
protected:
    // Loading user class 1001 switches the process-wide rule on; it is put back after each test.
    vartest::ScopedSmallObjectRule m_rule{SmallObjectClassRule{}};
};

std::string QelSettingFolder()
{
    return vartest::DataPath("Setting");
}

std::string QelLanguageFolder()
{
    return vartest::DataPath("Language");
}

// The tree as indented lines "text [data] state", "+" after an expanded item.
std::string QelTreeText(const CTriStateTreeModel& tree)
{
    std::string text;
    for (auto item = tree.GetNextInSubtree(CTriStateTreeModel::kNone); item != CTriStateTreeModel::kNone;
         item = tree.GetNextInSubtree(item)) {
        int depth = 0;
        for (auto at = tree.GetParentItem(item); at != CTriStateTreeModel::kNone; at = tree.GetParentItem(at)) {
            ++depth;
        }
        text += std::string(depth * 2, ' ') + tree.GetItemText(item) +
                FormatText(" [%lld] %d", static_cast<long long>(tree.GetItemData(item)), tree.GetCheckState(item)) +
                (tree.IsExpanded(item) ? " +" : "") + "\n";
    }
    return text;
}

TEST_F(QelClassesManagerTest, NamesCategoriesAndBindingsInEnglish)
{
    CQelClassesManager catalogue;
    ASSERT_TRUE(catalogue.Init(QelSettingFolder(), QelLanguageFolder(), "English"));
    EXPECT_EQ(catalogue.GetMaxBuiltInClassID(), 40);  // item 40 is disabled yet counts

    struct Row {
        int32_t id;
        const char* name;
        int32_t category;
        const char* originalName;
        bool known;
    };
    const Row golden[] = {
        {1, "Person", 1, "", true},
        {2, "Car", 10, "", true},
        {3, "Truck", 10, "", true},
        {6, "Train", 10, "", true},
        {7, "Two-wheeler", 10, "Bicycle", true},    // bound: renamed, OriginalName kept
        {9, "", 0, "", false},                      // disabled
        {12, "Helmet", 30, "", true},
        {14, "", 60, "Vest", true},                 // bound with an empty RenameClass
        {20, "Fallen person", 1, "", true},
        {40, "", 0, "", false},                     // Enable 0
        {1001, "Small object", 80, "", true},       // user class: the file's name
        {1100, "Custom mark", 80, "", true},
        {1200, "Forklift", 10, "", true},           // between the built-ins and 2001: the file's name
        {1500, "", 0, "", false},                   // disabled user class
        {2001, "Person (AI)", 20, "", true},        // text 41
        {2003, "Bike (AI)", 20, "", true},          // 2003 - 2000 + 40 = text 43
        {2004, "", 60, "E-scooter", true},          // text 44 missing: file name; then the later binding
        {2005, "Drone", 20, "", true},
        {99, "", 0, "", false},
    };
    for (const Row& row : golden) {
        EXPECT_EQ(catalogue.GetClassName(row.id), row.name) << row.id;
        EXPECT_EQ(catalogue.GetClassCategory(row.id), row.category) << row.id;
        EXPECT_EQ(catalogue.IsClassID(row.id), row.known) << row.id;
        auto info = catalogue.GetClassInfo(row.id);
        if (row.known) {
            ASSERT_TRUE(info) << row.id;
            EXPECT_EQ(info->OriginalName, row.originalName) << row.id;
            EXPECT_EQ(info->IsUserClass, row.id == 1001 || row.id == 1100) << row.id;
        }
    }
    const std::pair<int32_t, const char*> categories[] = {
        {1, "Human"},  {10, "Road users"},  // named by class 2 first, then renamed by the binding
        {20, "Extended"}, {30, "Safety"}, {40, "Fire"}, {60, "Protective gear"}, {80, "Custom"}, {99, "Unknown"},
    };
    for (const auto& [category, name] : categories) {
        EXPECT_EQ(catalogue.GetCategoryName(category), name) << category;
    }
    EXPECT_EQ(catalogue.GetClassLanguageText(2003), "Bike (AI)");
    EXPECT_EQ(catalogue.GetClassLanguageText(1200), "");
    EXPECT_EQ(catalogue.GetClassLanguageText(1), "Person");
    EXPECT_FALSE(catalogue.IsClassID(-1));
    EXPECT_EQ(catalogue.GetDisabledClassIDs(), (std::vector<int32_t>{9, 1500}));

    EXPECT_TRUE(catalogue.IsBoundClass(9));
    EXPECT_FALSE(catalogue.IsBoundClass(3));
    EXPECT_TRUE(catalogue.IsRepresentedClass(7));
    EXPECT_FALSE(catalogue.IsRepresentedClass(9));
    EXPECT_FALSE(catalogue.IsRepresentedClass(2004));
    EXPECT_EQ(catalogue.GetRepresentedClassID(2004), 14);  // listed by both bindings: the later one
    EXPECT_EQ(catalogue.GetRepresentedClassID(3), -1);
    EXPECT_EQ(catalogue.GetBoundClassIDs(9), (std::vector<int32_t>{7, 9, 2004}));
    EXPECT_TRUE(catalogue.GetBoundClassIDs(3).empty());
    EXPECT_TRUE(CQelClassesManager::IsExtendedClassID(2001));
    EXPECT_FALSE(CQelClassesManager::IsExtendedClassID(2000));

    EXPECT_EQ(catalogue.GetClassIDs(), (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19, 20, 38,
                                                             39, 1001, 1100, 1200, 2001, 2002, 2003, 2004, 2005}));
    std::vector<int32_t> appended{-7};
    catalogue.GetClassIDList(appended);
    EXPECT_EQ(appended.size(), catalogue.GetClassIDs().size() + 1);
    EXPECT_EQ(appended.front(), -7);
    EXPECT_EQ(appended.back(), 2005);
    std::map<int32_t, std::map<int32_t, int32_t>> byCategory;
    catalogue.GetClassesByCategory(byCategory);
    // Classes 5 and 6 share order 3: the higher ID remains.
    EXPECT_EQ(byCategory[10],
              (std::map<int32_t, int32_t>{{1, 2}, {2, 3}, {3, 6}, {4, 7}, {6, 38}, {7, 39}, {9, 1200}}));
    EXPECT_EQ(byCategory[60], (std::map<int32_t, int32_t>{{3, 14}, {4, 2004}}));

    EXPECT_EQ(catalogue.GetDefaultColor(false), 0x00FF00u);
    EXPECT_EQ(catalogue.GetDefaultColor(true), 0x0000FFu);

    const SmallObjectClassRule rule = GetSmallObjectClassRule();
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.classID, 1001);
    EXPECT_EQ(rule.minSize, 25);
}

TEST_F(QelClassesManagerTest, KoreanTextsFallBackToEnglish)
{
    CQelClassesManager catalogue;
    ASSERT_TRUE(catalogue.Init(QelSettingFolder(), QelLanguageFolder(), "Korean"));
    EXPECT_EQ(catalogue.GetClassName(1), "사람");
    EXPECT_EQ(catalogue.GetClassName(2), "승용차");
    EXPECT_EQ(catalogue.GetClassName(12), "Helmet");          // past the Korean table
    EXPECT_EQ(catalogue.GetClassName(2002), "Vehicle (AI)");
    EXPECT_EQ(catalogue.GetCategoryName(1), "사람");
    EXPECT_EQ(catalogue.GetCategoryName(30), "Safety");
    EXPECT_EQ(catalogue.GetCategoryName(10), "Road users");

    // Reloading the texts leaves the class data as it was loaded.
    catalogue.LoadLanguage(QelLanguageFolder(), "English");
    EXPECT_EQ(catalogue.GetClassName(1), "사람");
    EXPECT_EQ(catalogue.GetClassLanguageText(1), "Person");
}

TEST_F(QelClassesManagerTest, MissingFilesLeaveAnEmptyCatalogue)
{
    zemtest::TempDir empty;
    CQelClassesManager catalogue;
    EXPECT_FALSE(catalogue.Init(empty.Path(), empty.Path(), ""));
    EXPECT_TRUE(catalogue.GetClassIDs().empty());
    EXPECT_EQ(catalogue.GetClassName(1), "");
    EXPECT_EQ(catalogue.GetCategoryName(1), "Unknown");
    EXPECT_EQ(catalogue.GetMaxBuiltInClassID(), -1);
    EXPECT_FALSE(GetSmallObjectClassRule().enabled);
}

TEST_F(QelClassesManagerTest, FullClassTreeAndCheckedClasses)
{
    CQelClassesManager catalogue;
    ASSERT_TRUE(catalogue.Init(QelSettingFolder(), QelLanguageFolder(), "English"));
    CTriStateTreeModel tree;
    tree.InsertItem("left over");
    tree.SelectItem(1);
    catalogue.FillClassTree(&tree, {1, 2, 3, 6, 7, 38, 39, 1200}, "All classes");
    EXPECT_EQ(QelTreeText(tree),
              "All classes [0] 2 +\n"
              "  Human [1] 2 +\n"
              "    Person [1] 1\n"
              "    Fallen person [20] 0\n"
              "  Road users [10] 1 +\n"
              "    Car [2] 1\n"
              "    Truck [3] 1\n"
              "    Train [6] 1\n"
              "    Two-wheeler [7] 1\n"
              "    Crowd [38] 1\n"
              "    Queue [39] 1\n"
              "    Forklift [1200] 1\n"
              "  Extended [20] 0 +\n"
              "    Person (AI) [2001] 0\n"
              "    Vehicle (AI) [2002] 0\n"
              "    Bike (AI) [2003] 0\n"
              "    Drone [2005] 0\n"
              "  Safety [30] 0 +\n"
              "    Helmet [12] 0\n"
              "    No helmet [13] 0\n"
              "  Fire [40] 0 +\n"
              "    Smoke [16] 0\n"
              "    Flame [17] 0\n"
              "    Spark [18] 0\n"
              "    Steam [19] 0\n"
              "  Protective gear [60] 0 +\n"
              "     [14] 0\n"
              "  Custom [80] 0 +\n"
              "    Small object [1001] 0\n"
              "    Custom mark [1100] 0\n");
    EXPECT_EQ(tree.GetVisibleItem(), tree.GetRootItem());
    EXPECT_EQ(tree.GetSelectedItem(), CTriStateTreeModel::kNone);
    EXPECT_TRUE(tree.IsWindowEnabled());
    // The checked represented class stands for its whole binding.
    EXPECT_EQ(catalogue.GetCheckedClassIDs(&tree), (std::vector<int32_t>{1, 2, 3, 6, 7, 9, 2004, 38, 39, 1200}));

    tree.SetCheckStates(false);
    EXPECT_TRUE(catalogue.GetCheckedClassIDs(&tree).empty());
    catalogue.FillClassTree(nullptr, {}, "nothing");
}

TEST_F(QelClassesManagerTest, CategoryTrees)
{
    CQelClassesManager catalogue;
    ASSERT_TRUE(catalogue.Init(QelSettingFolder(), QelLanguageFolder(), "English"));
    CTriStateTreeModel tree;
    catalogue.FillCategoryTree10(&tree, {3}, "Vehicles");
    EXPECT_EQ(QelTreeText(tree),
              "Vehicles [0] 2 +\n"
              "  Car [2] 0\n"
              "  Truck [3] 1\n"
              "  Train [6] 0\n"
              "  Two-wheeler [7] 0\n"
              "  Forklift [1200] 0\n");
    catalogue.FillCategoryTree1(&tree, {1, 20}, "People");
    EXPECT_EQ(QelTreeText(tree), "People [0] 1 +\n  Person [1] 1\n  Fallen person [20] 1\n");
    catalogue.FillCategoryTree20(&tree, {}, "AI");
    EXPECT_EQ(QelTreeText(tree),
              "AI [0] 0 +\n  Person (AI) [2001] 0\n  Vehicle (AI) [2002] 0\n  Bike (AI) [2003] 0\n  Drone [2005] 0\n");
    tree.SetCheckState(tree.GetChildItem(tree.GetRootItem()), CTriStateTreeModel::kChecked);
    EXPECT_EQ(catalogue.GetCheckedClassIDs(&tree), (std::vector<int32_t>{2001}));
}

TEST_F(QelClassesManagerTest, GroupedClassTree)
{
    CQelClassesManager catalogue;
    ASSERT_TRUE(catalogue.Init(QelSettingFolder(), QelLanguageFolder(), "English"));
    CTriStateTreeModel tree;
    tree.EnableWindow(false);
    catalogue.FillGroupedClassTree(&tree, {16, 17, 48, 18, 49, 19, 50}, "Groups", {"Fire", "Safety"});
    // Only the two rows named; classes the files do not define show without a name.
    EXPECT_EQ(QelTreeText(tree),
              "Groups [0] 2 +\n"
              "  Fire [0] 1 +\n"
              "    Smoke [16] 1\n"
              "    Flame [17] 1\n"
              "     [48] 1\n"
              "    Spark [18] 1\n"
              "     [49] 1\n"
              "    Steam [19] 1\n"
              "     [50] 1\n"
              "  Safety [0] 0 +\n"
              "    Helmet [12] 0\n"
              "    No helmet [13] 0\n"
              "     [45] 0\n"
              "     [14] 0\n"
              "     [46] 0\n"
              "     [15] 0\n"
              "     [47] 0\n");
    EXPECT_FALSE(tree.IsWindowEnabled());  // this variant leaves the window as it was
    catalogue.FillGroupedClassTree(&tree, {}, "Groups", {"Fire", "Safety", "Other", "ignored"});
    EXPECT_EQ(tree.GetCount(), 1 + 3 + 7 + 7 + 3);
}

// A Setting folder of its own whose extension file binds class 16.
void QelWriteBinding16(const std::string& folder, int32_t represented)
{
    std::filesystem::copy_file(QelSettingFolder() + "/QELClasses.xml", folder + "/QELClasses.xml");
    std::ofstream(folder + "/QELClassesEx.xml")
        << "<QelClassesEx><ClassesDisabled></ClassesDisabled><BindingItems><BindingItem><CatID>40</CatID>"
           "<CatStringID>4</CatStringID><RenameClass>Fire and smoke</RenameClass><RepresentedClassID>"
        << represented << "</RepresentedClassID><Classes>16,17</Classes></BindingItem></BindingItems></QelClassesEx>";
}

TEST_F(QelClassesManagerTest, GroupedClassTreeWithClass16Bound)
{
    zemtest::TempDir folder;
    QelWriteBinding16(folder.Path(), 17);
    CQelClassesManager catalogue;
    ASSERT_TRUE(catalogue.Init(folder.Path(), QelLanguageFolder(), "English"));
    CTriStateTreeModel tree;
    catalogue.FillGroupedClassTree(&tree, {}, "Groups", {"Fire", "Safety"});
    EXPECT_EQ(QelTreeText(tree), "Fire [0] 1 +\n  Fire and smoke [17] 1\n");
    EXPECT_FALSE(tree.IsWindowEnabled());
    EXPECT_EQ(catalogue.GetCheckedClassIDs(&tree), (std::vector<int32_t>{16, 17}));

    zemtest::TempDir negative;
    QelWriteBinding16(negative.Path(), -1);
    CQelClassesManager other;
    ASSERT_TRUE(other.Init(negative.Path(), QelLanguageFolder(), "English"));
    other.FillGroupedClassTree(&tree, {}, "Groups", {"Fire"});
    EXPECT_EQ(tree.GetCount(), 0);
}

TEST(CTriStateTreeModelTest, StatesFromChildren)
{
    CTriStateTreeModel tree;
    const auto root = tree.InsertItem("root");
    const auto a = tree.InsertItem("a", root);
    const auto a1 = tree.InsertItem("a1", a, 11);
    const auto a2 = tree.InsertItem("a2", a, 12);
    const auto b = tree.InsertItem("b", root, 2);
    EXPECT_EQ(tree.InsertItem("orphan", 99), CTriStateTreeModel::kNone);

    tree.SetCheckState(a1, CTriStateTreeModel::kChecked);
    tree.UpdateAncestorsCheckState(a);
    EXPECT_EQ(tree.GetCheckState(a), CTriStateTreeModel::kPartlyChecked);
    EXPECT_EQ(tree.GetCheckState(root), CTriStateTreeModel::kPartlyChecked);
    tree.SetCheckStateRecursive(a, CTriStateTreeModel::kChecked);  // a, b and below
    tree.UpdateAncestorsCheckState(a);
    EXPECT_EQ(tree.GetCheckState(a2), CTriStateTreeModel::kChecked);
    EXPECT_EQ(tree.GetCheckState(b), CTriStateTreeModel::kChecked);
    EXPECT_EQ(tree.GetCheckState(root), CTriStateTreeModel::kChecked);
    EXPECT_EQ(tree.GetNextInSubtree(a2), b);
    EXPECT_EQ(tree.GetNextInSubtree(b), CTriStateTreeModel::kNone);
    tree.EnsureVisible(a1);
    EXPECT_TRUE(tree.IsExpanded(a));
    EXPECT_TRUE(tree.IsExpanded(root));
    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRootItem(), CTriStateTreeModel::kNone);
}

}  // namespace
