// The camera selection panel and the metadata search settings against a store of a small installation.

#include "MenuCheck.h"
#include "QtTestEnvironment.h"

#include "app/ClientSkin.h"
#include "data/DataStore.h"
#include "panels/MetaSearchSetting.h"
#include "panels/QelDevSelectPanel.h"
#include "tables/RegisterTableEntities.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/devices/TBLCameraList.h"
#include "ui/views/tree/EntityTreeContainer.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace devselecttest {

// The English texts are loaded once for the process by the test binary's environment (DevInfoTest.cpp).

constexpr int32_t kNoGroup = CQelDevSelectPanel::kNoGroup;

// Groups: 1 "North" with subgroup 2 "Gate", 3 "South". Cameras (group, analytics device):
//   11 "Gate A" (2, 41 reads plates)   12 "Gate B" (2, 42)       13 "Yard" (1, 43 on the face server)
//   14 "Dock" (3, 44 reads plates)     15 "Store" (3, none)       16 "Office" (3, 46; the user may not see it)
struct Installation {
    explicit Installation(bool plates = true, bool faces = true)
    {
        RegisterTableEntities();
        for (auto [no, name, parent] : {std::tuple{1, "North", 0}, {2, "Gate", 1}, {3, "South", 0}}) {
            CTBLCameraGroup group;
            group.SetNo(no);
            group.SetGroupName(name);
            group.SetParentNo(parent);
            EXPECT_TRUE(store.AddEntity(group));
        }
        const std::tuple<int, const char*, int> cameras[] = {{11, "Gate A", 2}, {12, "Gate B", 2}, {13, "Yard", 1},
                                                             {14, "Dock", 3},   {15, "Store", 3},  {16, "Office", 3}};
        for (auto [no, name, group] : cameras) {
            CTBLCamera camera;
            camera.SetNo(no);
            camera.SetNameColumn(name);
            camera.SetDeviceType("Box");
            EXPECT_TRUE(store.AddEntity(camera));
            CTBLCameraList member;
            member.SetCameraGroupNo(group);
            member.SetCameraNo(no);
            EXPECT_TRUE(store.AddEntity(member));
        }
        for (auto [id, fr] : {std::pair{31, 0}, std::pair{32, faces ? 1 : 0}}) {
            CTBLQel server;
            server.SetQelID(id);
            server.SetNameColumn(id == 31 ? "Analytics-1" : "Faces-1");
            server.SetUseFR(fr);
            EXPECT_TRUE(store.AddEntity(server));
        }
        for (auto [id, camera, server, lpr] : {std::tuple{41, 11, 31, 1}, {42, 12, 31, 0}, {43, 13, 32, 0},
                                               {44, 14, 31, 1}, {46, 16, 31, 0}}) {
            CTBLQelDevice device;
            device.SetQelDeviceID(id);
            device.SetDeviceID(camera);
            device.SetQelID(server);
            device.SetUseLPR(plates ? lpr : 0);
            EXPECT_TRUE(store.AddEntity(device));
        }
        user.SetNo(1);
        user.SetId("operator");
        user.SetCameraList("11,12,13,14,15");
        EXPECT_TRUE(store.AddEntity(user));
    }

    CDataStore store;
    CTBLUser user;
};

struct PanelFixture {
    explicit PanelFixture(int mode)
    {
        host.resize(640, 480);
        panel.SetMode(mode);
        panel.m_currentUser = [this] {
            return std::dynamic_pointer_cast<CTBLUser>(installation.store.GetEntity("TBL_User", 1));
        };
        EXPECT_TRUE(panel.Create(&host, 33002));
        panel.setGeometry(0, 0, 640, 480);
    }

    Installation installation;
    QWidget host;
    CQelDevSelectPanel panel{&installation.store};
};

// (table, key) of every item of the tree, in display order, with its parent's key (0 at the top).
std::vector<std::tuple<std::string, int32_t, int32_t>> Items(CEntityTreeCtrl& tree)
{
    std::vector<std::tuple<std::string, int32_t, int32_t>> items;
    for (TreeItem item : tree.GetSubtreeItems(kRootItem)) {
        int32_t kind = 0;
        EntityPtr entity;
        EntityPtr parent;
        tree.GetEntityOfItem(tree.GetItemId(item), kind, entity);
        const TreeItem parentItem = tree.GetParentItem(item);
        if (parentItem != kNoItem) {
            tree.GetEntityOfItem(tree.GetItemId(parentItem), kind, parent);
        }
        items.emplace_back(entity ? entity->GetTableName() : "", entity ? entity->GetKey() : 0,
                           parent ? parent->GetKey() : 0);
    }
    return items;
}

std::set<int32_t> Cameras(CEntityTreeCtrl& tree)
{
    std::set<int32_t> cameras;
    for (const auto& [table, key, parent] : Items(tree)) {
        if (table == "TBL_Camera") {
            cameras.insert(key);
        }
    }
    return cameras;
}

int CountCameraNodes(CEntityTreeCtrl& tree, int32_t camera)
{
    int count = 0;
    for (const auto& [table, key, parent] : Items(tree)) {
        count += table == "TBL_Camera" && key == camera ? 1 : 0;
    }
    return count;
}

TreeItem Find(CEntityTreeCtrl& tree, const std::string& table, int32_t key, int32_t parentKey = -1)
{
    for (TreeItem item : tree.GetSubtreeItems(kRootItem)) {
        int32_t kind = 0;
        EntityPtr entity;
        if (tree.GetEntityOfItem(tree.GetItemId(item), kind, entity) && entity && entity->GetTableName() == table &&
            entity->GetKey() == key) {
            EntityPtr parent;
            const TreeItem parentItem = tree.GetParentItem(item);
            if (parentKey < 0 ||
                (parentItem != kNoItem && tree.GetEntityOfItem(tree.GetItemId(parentItem), kind, parent) &&
                 parent->GetKey() == parentKey)) {
                return item;
            }
        }
    }
    return kNoItem;
}

void SelectOnly(CEntityTreeCtrl& tree, const std::vector<TreeItem>& items)
{
    tree.ClearSelection();
    for (TreeItem item : items) {
        ASSERT_NE(item, kNoItem);
        tree.SetItemSelected(item, true);
    }
}

CameraSelection Selection(const CQelDevSelectPanel& panel)
{
    CameraSelection selection;
    panel.GetSelectedDevices(selection);
    return selection;
}

}  // namespace devselecttest

using namespace devselecttest;

TEST(DevSelectPanelTest, EachModeListsOnlyItsCamerasUnderTheirGroups)
{
    const std::pair<int, std::set<int32_t>> table[] = {
        {CQelDevSelectPanel::kModeAny, {11, 12, 13, 14, 16}},
        {CQelDevSelectPanel::kModeLPR, {11, 14}},
        {CQelDevSelectPanel::kModeFR, {13}},
    };
    for (const auto& [mode, cameras] : table) {
        PanelFixture fixture(mode);
        CEntityTreeCtrl& source = fixture.panel.Source().Tree();
        EXPECT_EQ(Cameras(source), cameras) << "mode " << mode;
        EXPECT_TRUE(Cameras(fixture.panel.Target().Tree()).empty());
    }
    PanelFixture fixture(CQelDevSelectPanel::kModeLPR);
    CEntityTreeCtrl& source = fixture.panel.Source().Tree();
    // "Gate A" sits under "Gate", which sits under "North".
    EXPECT_NE(Find(source, "TBL_Camera", 11, 2), kNoItem);
    EXPECT_NE(Find(source, "TBL_Camera_Group", 2, 1), kNoItem);
}

TEST(DevSelectPanelTest, AddingAGroupTwiceKeepsOneNodeAndOneNumberPerCamera)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    for (int i = 0; i < 2; ++i) {
        SelectOnly(source, {Find(source, "TBL_Camera_Group", 1)});
        panel.AddSelectedItems();
    }
    // 13 directly under North; the subgroup Gate brings 11 and 12.
    EXPECT_EQ(Selection(panel), (CameraSelection{{1, {13}}, {2, {11, 12}}}));
    CEntityTreeCtrl& target = panel.Target().Tree();
    for (int32_t camera : {11, 12, 13}) {
        EXPECT_EQ(CountCameraNodes(target, camera), 1) << camera;
    }
    EXPECT_TRUE(panel.HasSelectedDevices());
}

TEST(DevSelectPanelTest, AGroupBringsOnlyCamerasWithDevicesThatTheUserMaySee)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 3)});
    panel.AddSelectedItems();
    // 15 has no analytics device, 16 is not the user's.
    EXPECT_EQ(Selection(panel), (CameraSelection{{3, {14}}}));
    // Nor does a camera the user may not see come in on its own.
    panel.AddClickedItem(Find(source, "TBL_Camera", 16));
    EXPECT_EQ(Selection(panel), (CameraSelection{{3, {14}}}));
    // Without a logged-in user nothing comes in.
    panel.m_currentUser = [] { return std::shared_ptr<CTBLUser>(); };
    panel.ClearSelection();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 3)});
    panel.AddSelectedItems();
    EXPECT_FALSE(panel.HasSelectedDevices());
    EXPECT_TRUE(Cameras(panel.Target().Tree()).empty());
}

TEST(DevSelectPanelTest, ACameraChosenThroughItsGroupAndAloneIsListedTwice)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 2)});
    panel.AddSelectedItems();
    panel.AddClickedItem(Find(source, "TBL_Camera", 11));
    EXPECT_EQ(Selection(panel), (CameraSelection{{2, {11, 12}}, {kNoGroup, {11}}}));
    CEntityTreeCtrl& target = panel.Target().Tree();
    EXPECT_EQ(CountCameraNodes(target, 11), 2);
    EXPECT_NE(Find(target, "TBL_Camera", 11, kNoGroup), kNoItem);

    const std::vector<SEARCH_DEVICE> devices = MakeSearchDevices(Selection(panel), fixture.installation.store);
    std::vector<uint32_t> keys;
    for (const SEARCH_DEVICE& device : devices) {
        keys.push_back(device.m_nKey);
        EXPECT_EQ(device.m_strTable, "TBL_Camera");
        EXPECT_EQ(device.m_nStoreID, fixture.installation.store.GetStoreID());
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{11, 12, 11}));
    // A camera gone from the configuration is left out.
    EXPECT_EQ(MakeSearchDevices(CameraSelection{{kNoGroup, {99, 12}}}, fixture.installation.store).size(), 1u);
}

TEST(DevSelectPanelTest, SelectingAGroupAndOneOfItsCamerasAddsTheGroupOnly)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 2), Find(source, "TBL_Camera", 11)});
    panel.AddSelectedItems();
    EXPECT_EQ(Selection(panel), (CameraSelection{{2, {11, 12}}}));
    EXPECT_EQ(Find(panel.Target().Tree(), "TBL_Camera_Group", kNoGroup), kNoItem);
}

TEST(DevSelectPanelTest, PlateModeRefusesCamerasWithoutAPlateReader)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeLPR);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 2)});
    panel.AddSelectedItems();
    EXPECT_EQ(Selection(panel), (CameraSelection{{2, {11}}}));
}

TEST(DevSelectPanelTest, RemovingTheLastCameraOfAGroupDropsTheGroupAndItsEntry)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 2), Find(source, "TBL_Camera_Group", 3)});
    panel.AddSelectedItems();
    ASSERT_EQ(Selection(panel), (CameraSelection{{2, {11, 12}}, {3, {14}}}));
    CEntityTreeCtrl& target = panel.Target().Tree();

    panel.RemoveClickedItem(Find(target, "TBL_Camera", 11));
    EXPECT_EQ(Selection(panel), (CameraSelection{{2, {12}}, {3, {14}}}));
    EXPECT_NE(Find(target, "TBL_Camera_Group", 2), kNoItem);

    target.ExpandAll();  // the operator selects what the tree shows
    SelectOnly(target, {Find(target, "TBL_Camera", 14)});
    panel.RemoveSelectedItems();
    EXPECT_EQ(Selection(panel), (CameraSelection{{2, {12}}}));
    EXPECT_EQ(Find(target, "TBL_Camera_Group", 3), kNoItem);

    // The last camera of Gate goes: Gate goes, and North, left empty above it, too.
    panel.RemoveClickedItem(Find(target, "TBL_Camera", 12));
    EXPECT_FALSE(panel.HasSelectedDevices());
    EXPECT_TRUE(Items(target).empty());
}

TEST(DevSelectPanelTest, RemovingAGroupNodeRemovesEverythingBelowIt)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 1), Find(source, "TBL_Camera_Group", 3)});
    panel.AddSelectedItems();
    CEntityTreeCtrl& target = panel.Target().Tree();
    SelectOnly(target, {Find(target, "TBL_Camera_Group", 1)});
    panel.RemoveSelectedItems();
    EXPECT_EQ(Selection(panel), (CameraSelection{{3, {14}}}));
    EXPECT_EQ(Cameras(target), (std::set<int32_t>{14}));
    panel.ClearSelection();
    EXPECT_FALSE(panel.HasSelectedDevices());
    EXPECT_TRUE(Items(target).empty());
}

TEST(DevSelectPanelTest, ASearchTextHidesCamerasWithoutChangingTheSelection)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 1)});
    panel.AddSelectedItems();
    const CameraSelection before = Selection(panel);
    panel.Target().ApplyFilter("Gate");
    QTest::qWait(50);
    EXPECT_EQ(Cameras(panel.Target().Tree()), (std::set<int32_t>{11, 12}));
    EXPECT_EQ(Selection(panel), before);
    panel.Target().ApplyFilter("");
    QTest::qWait(50);
    EXPECT_EQ(Cameras(panel.Target().Tree()), (std::set<int32_t>{11, 12, 13}));
}

TEST(DevSelectPanelTest, SelectionSetBeforeCreationIsShownAndSetAfterIsNot)
{
    Installation installation;
    QWidget host;
    CQelDevSelectPanel panel(&installation.store);
    panel.SetSelectedDevices(CameraSelection{{2, {12}}, {kNoGroup, {14}}, {77, {13}}});
    ASSERT_TRUE(panel.Create(&host, 1));
    // Group 77 is gone: its entry stays in the selection but shows nothing.
    EXPECT_EQ(Cameras(panel.Target().Tree()), (std::set<int32_t>{12, 14}));
    EXPECT_NE(Find(panel.Target().Tree(), "TBL_Camera", 14, kNoGroup), kNoItem);
    panel.SetSelectedDevices(CameraSelection{{3, {14}}});
    EXPECT_EQ(Selection(panel), (CameraSelection{{3, {14}}}));
    EXPECT_EQ(Cameras(panel.Target().Tree()), (std::set<int32_t>{12, 14}));
}

TEST(DevSelectPanelTest, TheContextMenuOpensTheDeviceInformationOfACameraOnly)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    std::vector<std::string> entries;
    int answer = 0;
    panel.m_runMenu = [&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            entries.push_back(action->text().toStdString());
            if (action->menu() != nullptr) {
                for (QAction* device : action->menu()->actions()) {
                    entries.push_back(device->text().toStdString());
                }
            }
        }
        return answer;
    };
    std::vector<int32_t> opened;
    panel.m_showDeviceInfo = [&](int32_t device) { opened.push_back(device); };

    panel.OnTreePopupMenu(&source, Find(source, "TBL_Camera_Group", 1));
    panel.OnTreePopupMenu(&source, kNoItem);
    EXPECT_TRUE(entries.empty());

    answer = 43 + CQelDevSelectPanel::kMenuDeviceBase;
    panel.OnTreePopupMenu(&source, Find(source, "TBL_Camera", 13));
    EXPECT_EQ(entries, (std::vector<std::string>{"Add", "Device information", "Settings Analytics : Faces-1"}));
    EXPECT_EQ(opened, (std::vector<int32_t>{43}));

    // The first entry moves the selected items.
    answer = CQelDevSelectPanel::kMenuMoveId;
    SelectOnly(source, {Find(source, "TBL_Camera", 13)});
    panel.OnTreePopupMenu(&source, Find(source, "TBL_Camera", 13));
    EXPECT_EQ(Selection(panel), (CameraSelection{{kNoGroup, {13}}}));
    answer = 0;
    panel.OnTreePopupMenu(&panel.Target().Tree(), Find(panel.Target().Tree(), "TBL_Camera", 13));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(panel.HasSelectedDevices());
}

// ---- The metadata search settings ----------------------------------------------------------------------------

namespace devselecttest {

// A stand-in for the class selection input: one checked class or none.
class FakeClasses : public IObjectClassInput {
public:
    CPanelBase& Panel() override { return panel; }
    bool FindCheckedLeaf() override { return !checked.empty(); }
    std::vector<int32_t> GetCheckedClassIds() override { return checked; }
    bool IsConfidenceChecked() const override { return true; }
    int GetConfidence() const override { return 70; }
    int GetCategory() const override { return 1; }
    int GetColourId(int list) const override { return list == 0 ? 5 : 6; }
    int GetSearchKindIndex() const override { return 1; }

    CPanelBase panel;
    std::vector<int32_t> checked;
};

class FakeFace : public IFaceSearchInput {
public:
    CPanelBase& Panel() override { return panel; }
    int GetSimilarityIndex() const override { return 1; }
    std::string GetFeatureText() override { return feature; }

    CPanelBase panel;
    std::string feature;
};

struct SettingsFixture {
    explicit SettingsFixture(bool plates = true, bool faces = true) : installation(plates, faces)
    {
        MetaSearchInputs inputs;
        inputs.store = &installation.store;
        inputs.letterMatch = true;
        inputs.objectInput = [this] {
            auto input = std::make_unique<FakeClasses>();
            classes = input.get();
            return input;
        };
        inputs.faceInput = [this] {
            auto input = std::make_unique<FakeFace>();
            face = input.get();
            return input;
        };
        inputs.showMessage = [this](QWidget*, int text) { messages.push_back(text); };
        panel = std::make_unique<CQelMetaSearchSettingPanel>(inputs);
        host.resize(1400, 720);
        EXPECT_TRUE(panel->InitPanels(&host, 50101));
        panel->setGeometry(0, 0, 1400, 720);
    }

    template <class Page>
    Page& PageOf(int index)
    {
        return *dynamic_cast<Page*>(panel->Right().GetPage(index));
    }

    std::vector<std::string> MenuTexts()
    {
        std::vector<std::string> texts;
        QTreeWidget& tree = panel->Left().Tree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            texts.push_back(tree.topLevelItem(i)->text(0).toStdString());
        }
        return texts;
    }

    void Choose(int row)
    {
        QTreeWidget& tree = panel->Left().Tree();
        tree.setCurrentItem(tree.topLevelItem(row));
    }

    Installation installation;
    FakeClasses* classes = nullptr;
    FakeFace* face = nullptr;
    std::vector<int> messages;
    QWidget host;
    std::unique_ptr<CQelMetaSearchSettingPanel> panel;
};

}  // namespace devselecttest

TEST(MetaSearchSettingTest, TheMenuOffersFacesAndPlatesOnlyWhereTheInstallationHasThem)
{
    const std::tuple<bool, bool, std::vector<std::string>> table[] = {
        {true, true, {"Object search", "Face search", "Plate search"}},
        {true, false, {"Object search", "Plate search"}},
        {false, false, {"Object search"}},
    };
    for (const auto& [plates, faces, texts] : table) {
        SettingsFixture fixture(plates, faces);
        EXPECT_EQ(fixture.MenuTexts(), texts);
        EXPECT_EQ(fixture.panel->Right().GetCurrentPage(), fixture.panel->Right().GetPage(0));
        EXPECT_FALSE(fixture.panel->Right().GetPage(0)->isHidden());
        EXPECT_TRUE(fixture.panel->Right().GetPage(2)->isHidden());
        EXPECT_TRUE(fixture.panel->Right().GetPage(0)->IsActive());
        EXPECT_EQ(fixture.panel->Left().GetCurrentId(), 0);
    }
}

TEST(MetaSearchSettingTest, SwitchingPagesKeepsTheirInputAndTheRequestIsTheShownPages)
{
    SettingsFixture fixture;
    auto& object = fixture.PageOf<CQelMetaSearchSettingPageObject>(0);
    auto& plate = fixture.PageOf<CQelMetaSearchSettingPageLPR>(2);
    object.DevicePanel().SetSelectedDevices(CameraSelection{{1, {13}}});
    fixture.classes->checked = {1, 3};
    int published = 0;
    fixture.panel->Left().Subscribe("count", [](const PublishedMessage& m) { ++*static_cast<int*>(m.context); },
                                    &published, 0);

    fixture.Choose(2);
    EXPECT_EQ(published, 1);
    fixture.Choose(2);  // already chosen: nothing
    EXPECT_EQ(published, 1);
    EXPECT_EQ(fixture.panel->Right().GetCurrentPage(), &plate);
    EXPECT_TRUE(object.isHidden());
    EXPECT_FALSE(object.IsActive());
    plate.DevicePanel().SetSelectedDevices(CameraSelection{{3, {14}}});
    plate.Input().PlateEdit().setText("12_ga*");
    plate.Input().MatchKinds().setCurrentIndex(0);
    META_SEARCH_PARM* request = nullptr;
    ASSERT_TRUE(fixture.panel->GetSearchParm(&request));
    ASSERT_EQ(request, &plate.SearchParm());
    EXPECT_EQ(request->m_nSearchKind, 4);
    EXPECT_EQ(request->m_strText, "12ga");
    EXPECT_EQ(request->m_listClassIDs, (std::vector<int32_t>{21}));
    EXPECT_EQ(request->m_nRepeatSeconds, 5);
    ASSERT_EQ(request->m_vecDevices.size(), 1u);
    EXPECT_EQ(request->m_vecDevices[0].m_nKey, 14u);

    fixture.Choose(0);
    EXPECT_EQ(plate.Input().GetPlateText(), "12_ga*");
    CameraSelection kept;
    object.DevicePanel().GetSelectedDevices(kept);
    EXPECT_EQ(kept, (CameraSelection{{1, {13}}}));
    ASSERT_TRUE(fixture.panel->GetSearchParm(&request));
    ASSERT_EQ(request, &object.SearchParm());
    EXPECT_EQ(request->m_nSearchKind, 0);
    EXPECT_EQ(request->m_listClassIDs, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(request->m_nClassMatchMode, 1);
    EXPECT_EQ(request->m_nColorID1, 5);
    EXPECT_EQ(request->m_nColorID2, 0);  // category 1 has one colour
    EXPECT_EQ(request->m_nRepeatSeconds, 1);
    EXPECT_TRUE(object.DevicePanel().m_chosen);
    EXPECT_TRUE(fixture.messages.empty());
}

// Every refusal of the three pages, with the text the operator is shown; a refused request leaves the page's
// previous one as it was.
TEST(MetaSearchSettingTest, RefusalTable)
{
    struct Case {
        const char* name;
        int page;
        CameraSelection cameras;
        std::string plate;
        int matchKind;
        std::string letters;
        int expected;  // 0: accepted
    };
    const CameraSelection some{{3, {14}}};
    const Case cases[] = {
        {"object without cameras", 0, {}, "", 0, "", 109},
        {"object without a class", 0, some, "", 0, "", 110},
        {"face without cameras", 1, {}, "", 0, "", 109},
        {"face without a feature", 1, some, "", 0, "", 393},
        {"plate without cameras", 2, {}, "12", 0, "", 109},
        {"plate without a match kind", 2, some, "12", -1, "", 392},
        {"exact match of nothing", 2, some, "", 1, "", 431},
        {"letters of nothing", 2, some, "", 2, "1", 431},
        {"zero letters", 2, some, "1234", 2, "0", 431},
        {"more letters than the plate", 2, some, "1234", 2, "5", 431},
        {"letter count not a number", 2, some, "1234", 2, "", 431},
        {"letters counted before clean-up", 2, some, "12_4", 2, "4", 0},
        {"contains nothing", 2, some, "", 0, "", 0},
    };
    for (const Case& c : cases) {
        SettingsFixture fixture;
        auto* page = dynamic_cast<CQelMetaSearchSettingPageCommon*>(fixture.panel->Right().GetPage(c.page));
        ASSERT_NE(page, nullptr);
        page->DevicePanel().SetSelectedDevices(c.cameras);
        if (c.page == 2) {
            auto& plate = fixture.PageOf<CQelMetaSearchSettingPageLPR>(2);
            plate.Input().PlateEdit().setText(QString::fromStdString(c.plate));
            plate.Input().MatchKinds().setCurrentIndex(c.matchKind);
            plate.Input().LetterCountEdit().setText(QString::fromStdString(c.letters));
        }
        page->SearchParm().m_strText = "previous";
        const bool made = page->GetSearchParm() != nullptr;
        EXPECT_EQ(made, c.expected == 0) << c.name;
        EXPECT_EQ(fixture.messages, c.expected == 0 ? std::vector<int>{} : std::vector<int>{c.expected}) << c.name;
        if (c.expected != 0) {
            EXPECT_EQ(page->SearchParm().m_strText, "previous") << c.name;
        }
    }
}

TEST(MetaSearchSettingTest, TheFacePageSearchesClassTwoWithTheFeatureAndLevel)
{
    SettingsFixture fixture;
    auto& page = fixture.PageOf<CQelMetaSearchSettingPageFR>(1);
    page.DevicePanel().SetSelectedDevices(CameraSelection{{1, {13}}});
    fixture.face->feature = "0.1,0.2";
    META_SEARCH_PARM* request = page.GetSearchParm();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_nSearchKind, 3);
    EXPECT_EQ(request->m_listClassIDs, (std::vector<int32_t>{2}));
    EXPECT_EQ(request->m_strText, "0.1,0.2");
    EXPECT_EQ(request->m_nFaceLevel, 1);
    EXPECT_EQ(request->m_nRepeatSeconds, 1);
    EXPECT_EQ(page.DevicePanel().GetMode(), CQelDevSelectPanel::kModeFR);
}

TEST(MetaSearchSettingTest, ConfidenceCountsOnlyWithTheHiddenSetting)
{
    ObjectSearchInput input;
    input.devices = {SEARCH_DEVICE{1, 13, "TBL_Camera"}};
    input.hasCheckedClass = true;
    input.confidenceChecked = true;
    input.confidence = 70;
    input.category = 0;
    input.colour1 = 5;
    input.colour2 = 6;
    EXPECT_EQ(MakeObjectSearchParm(input).request.m_nMinConfidence, 0);
    input.confidenceSettingOn = true;
    const MetaSearchResult result = MakeObjectSearchParm(input);
    EXPECT_EQ(result.request.m_nMinConfidence, 70);
    EXPECT_EQ(result.request.m_nColorID1, 5);
    EXPECT_EQ(result.request.m_nColorID2, 6);
    input.category = 2;
    EXPECT_EQ(MakeObjectSearchParm(input).request.m_nColorID1, 0);
}

// ---- Screenshots ---------------------------------------------------------------------------------------------

namespace devselecttest {

void SaveShot(QWidget& widget, const char* name)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/%1_dpr%2.png").arg(name).arg(image.devicePixelRatio()));
    }
}

}  // namespace devselecttest

TEST(ScreenshotPanelsTest, DeviceSelection)
{
    PanelFixture fixture(CQelDevSelectPanel::kModeAny);
    CQelDevSelectPanel& panel = fixture.panel;
    CEntityTreeCtrl& source = panel.Source().Tree();
    SelectOnly(source, {Find(source, "TBL_Camera_Group", 2)});
    panel.AddSelectedItems();
    panel.AddClickedItem(Find(source, "TBL_Camera", 14));
    source.ExpandAll();
    panel.Target().Tree().ExpandAll();
    fixture.host.show();
    // Each tree's container: a dark frame around the panel's grey, the tree in the settings' face, white.
    for (CEntityTreeContainer* container : {&panel.Source(), &panel.Target()}) {
        const QImage picture = container->grab().toImage().scaled(container->size());
        EXPECT_EQ(QColor(picture.pixel(0, picture.height() - 1)), ColorFromRef(CQelDevSelectPanel::kContainerFrame));
        EXPECT_EQ(QColor(picture.pixel(3, picture.height() - 3)), ColorFromRef(CPanelBase::kDefaultBackground));
        EXPECT_EQ(container->Font().colour, 0xFFFFFFu);
        EXPECT_EQ(container->Font().weight, 400u);
        EXPECT_EQ(container->Font().face, GetClientFontFace());
    }
    SaveShot(panel, "device_selection");
}

TEST(ScreenshotPanelsTest, MetaSearchSettings)
{
    SettingsFixture fixture;
    auto& plate = fixture.PageOf<CQelMetaSearchSettingPageLPR>(2);
    plate.DevicePanel().SetSelectedDevices(CameraSelection{{3, {14}}});
    plate.DevicePanel().FillTargetTree();
    plate.DevicePanel().Source().Tree().ExpandAll();
    plate.DevicePanel().Target().Tree().ExpandAll();
    fixture.Choose(2);
    fixture.host.show();
    SaveShot(*fixture.panel, "metadata_search_settings");
}

// The camera menu as the operator opens it on the object page of the metadata search settings: a right click on a
// camera shows the client's dark menu in the settings' menu font (white); its first entry moves the camera to the
// chosen ones. Saved as pictures, the menu and its device list.
TEST(ScreenshotPanelsTest, TheCameraMenuOfTheObjectPageIsTheClientsDarkMenu)
{
    SettingsFixture fixture;
    CQelDevSelectPanel& panel = fixture.PageOf<CQelMetaSearchSettingPageObject>(0).DevicePanel();
    fixture.host.show();
    CEntityTreeCtrl& source = panel.Source().Tree();
    source.ExpandAll();
    const TreeItem yard = Find(source, "TBL_Camera", 13);
    ASSERT_NE(yard, kNoItem);
    // The logged-in operator, who may see the camera.
    panel.m_currentUser = [&] {
        return std::dynamic_pointer_cast<CTBLUser>(fixture.installation.store.GetEntity("TBL_User", 1));
    };
    bool looked = false;
    uitest::WithShownMenu([&](QMenu& menu) {
        looked = true;
        EXPECT_TRUE(uitest::IsClientSkinnedMenu(menu));
        const CFontSpec menuFont = GetClientFont(ClientFont::Text);
        EXPECT_EQ(menu.font(), menuFont.GetFont()) << "the settings' menu font";
        EXPECT_EQ(menuFont.colour, 0xFFFFFFu);
        ASSERT_EQ(menu.actions().size(), 2);
        QAction* devices = menu.actions()[1];
        menu.setActiveAction(devices);
        SaveShot(menu, "camera_menu");
        if (QMenu* list = uitest::OpenSubmenu(menu, devices)) {
            list->setActiveAction(list->actions().value(0));
            SaveShot(*list, "camera_menu_devices");
            QTest::keyClick(list, Qt::Key_Left);
        } else {
            ADD_FAILURE() << "the device list did not open";
        }
        uitest::ChooseCommand(menu, CQelDevSelectPanel::kMenuMoveId);
    });
    QTest::mouseClick(source.viewport(), Qt::RightButton, {}, source.GetItemRect(yard, true).center());
    EXPECT_TRUE(looked);
    EXPECT_EQ(Selection(panel), (CameraSelection{{kNoGroup, {13}}}));
}
