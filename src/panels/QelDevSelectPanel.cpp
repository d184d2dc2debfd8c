#include "panels/QelDevSelectPanel.h"

#include "app/ClientSkin.h"
#include "core/SystemTime.h"
#include "data/DataStore.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "panels/DlgDevInfo.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/views/tree/EntityTreeContainer.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include <algorithm>

namespace devselectpanel {

constexpr const char* kCameraTable = "TBL_Camera";
constexpr const char* kGroupTable = "TBL_Camera_Group";
constexpr int32_t kSortByOrder = 4;
constexpr int kArrowAddBitmap = 307;
constexpr int kArrowRemoveBitmap = 308;
constexpr int kButtonBitmap = 247;

// Texts of the container's built-in captions, recorded before its creation.
const std::pair<const char*, int> kContainerTexts[] = {
    {"Tree Option", 24},
    {"Sort ascending by address", 25},
    {"Sort descending by address", 26},
    {"Sort ascending by order", 27},
    {"Sort descending by order", 28},
    {"Sort ascending by name", 29},
    {"Sort descending by name", 30},
};

bool Contains(const std::vector<int32_t>& numbers, int32_t number)
{
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace devselectpanel

using namespace devselectpanel;

CQelDevSelectPanel::CQelDevSelectPanel(IDataStore* store)
    : m_store(store), m_source(new CEntityTreeContainer(this)), m_target(new CEntityTreeContainer(this))
{
    m_title = LangText(184);
    for (int id : {kAddArrowId, kRemoveArrowId, kAddId, kRemoveId, kClearId}) {
        m_buttons[id] = new CIButton(this);
    }
    m_currentUser = [this]() -> std::shared_ptr<CTBLUser> {
        auto* client = dynamic_cast<CClientDataStore*>(&Store());
        return client != nullptr ? client->GetCurrentUser() : nullptr;
    };
    m_runMenu = [](QMenu& menu) { return TrackClientMenu(menu, QCursor::pos()); };
    m_showDeviceInfo = [this](int32_t qelDeviceId) {
        CDlgDevInfo dialog(this, m_store);
        const SystemTime now = GetLocalSystemTime();
        _EVENT_KEY key(0, qelDeviceId, now, 0);
        key.m_stCreated = now;
        dialog.SetDevice(key);
        dialog.exec();
    };
}

CQelDevSelectPanel::~CQelDevSelectPanel() = default;

IDataStore& CQelDevSelectPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

CIButton& CQelDevSelectPanel::Button(int controlId)
{
    return *m_buttons.at(controlId);
}

bool CQelDevSelectPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    if (!AddImageButton(*m_buttons[kAddArrowId], kAddArrowId, kArrowAddBitmap, TextId{40}, 7) ||
        !AddImageButton(*m_buttons[kRemoveArrowId], kRemoveArrowId, kArrowRemoveBitmap, TextId{41}, 7)) {
        return false;
    }
    for (const auto& [id, text] : {std::pair{kAddId, 40}, std::pair{kRemoveId, 41}, std::pair{kClearId, 42}}) {
        CIButton& button = *m_buttons[id];
        if (!button.Create(this, id)) {
            return false;
        }
        button.SetBitmap(kButtonBitmap, 15);
        button.SizeToImage();
        button.SetCaptionWithFont(ButtonFont(), LangText(text), QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                                  0xCCCCCC, 0xFFFFFF, 0xCCCCCC, 0xCCCCCC);
        m_tabOrder.Add(&button, false);
    }
    for (const auto& [id, button] : m_buttons) {
        connect(button, &CIButton::command, this, [this, id = id](int, int code) {
            if (code != CIButton::kCodeReleased) {
                return;
            }
            if (id == kAddId || id == kAddArrowId) {
                AddSelectedItems();
            } else if (id == kRemoveId || id == kRemoveArrowId) {
                RemoveSelectedItems();
            } else {
                ClearSelection();
            }
        });
    }
    if (!SetUpContainer(*m_source, kSourceId) || !SetUpContainer(*m_target, kTargetId)) {
        return false;
    }
    m_created = true;
    FillSourceTree();
    FillTargetTree();
    OnLayoutControls();
    return true;
}

bool CQelDevSelectPanel::SetUpContainer(CEntityTreeContainer& container, int controlId)
{
    container.AddDataStore(&Store());
    container.SetTreeKind(kTreeCustom);
    for (const char* table : {kGroupTable, kCameraTable, "TBL_Qel", "TBL_Xun"}) {
        container.AddSelectableTable(table);
    }
    container.SetColors(kContainerFrame, CPanelBase::kDefaultBackground);
    container.SetSearchCueText(QString::fromStdString(LangText(23)));
    container.ShowParts(kSortGroupName | kSortGroupOrder, false);
    for (const auto& [key, text] : kContainerTexts) {
        container.SetText(key, LangText(text));
    }
    CFontSpec font;
    font.Set(0, GetClientFontBaseSize(), 400, 0xFFFFFF, GetClientFontFace(), 0);
    container.SetTreeFont(font);
    // The owner fills the tree itself (event 5): the first fill comes after both containers exist.
    container.SetDeferLoad(true);
    if (!container.Create(QRect(), this, controlId)) {
        return false;
    }
    container.Tree().Sort(kSortByOrder, false);
    container.SetFilterMode(1);
    container.Tree().SetDragEnabled(false);
    container.Tree().SetCallback(&CQelDevSelectPanel::OnTreeEvent, reinterpret_cast<intptr_t>(this));
    container.Tree().EnableStatusUpdater(true);
    connect(&container, &CEntityTreeContainer::notified, this,
            [this](int id, int code) { OnContainerNotified(id, code); });
    container.SetPopupMenuProvider(this);
    container.show();
    return true;
}

void CQelDevSelectPanel::OnTreeEvent(CEntityTreeCtrl* tree, int32_t code, void*, void*, intptr_t userData)
{
    auto* panel = reinterpret_cast<CQelDevSelectPanel*>(userData);
    if (code != ETC_CUSTOM_LOAD || panel == nullptr || !panel->m_created) {
        return;
    }
    if (tree == &panel->m_source->Tree()) {
        panel->FillSourceTree();
    } else if (tree == &panel->m_target->Tree()) {
        panel->FillTargetTree();
    }
}

void CQelDevSelectPanel::OnContainerNotified(int controlId, int code)
{
    if (code != ETN_ITEM_DBLCLK) {
        return;
    }
    if (controlId == kSourceId) {
        AddClickedItem(m_source->Tree().GetSelectedItem());
    } else if (controlId == kTargetId) {
        RemoveClickedItem(m_target->Tree().GetSelectedItem());
    }
}

void CQelDevSelectPanel::GetSelectedDevices(CameraSelection& selection) const
{
    if (&selection != &m_selection) {
        selection = m_selection;
    }
}

void CQelDevSelectPanel::SetSelectedDevices(const CameraSelection& selection)
{
    if (&selection != &m_selection) {
        m_selection = selection;
    }
}

// ---- Lookups ---------------------------------------------------------------------------------------------------

std::shared_ptr<CTBLCamera> CQelDevSelectPanel::FindCamera(int32_t number) const
{
    return std::dynamic_pointer_cast<CTBLCamera>(Store().GetEntity(kCameraTable, number));
}

bool CQelDevSelectPanel::CameraQualifies(const CTBLCamera& camera) const
{
    switch (m_mode) {
    case kModeLPR:
        return camera.GetLprQelDevice() != nullptr;
    case kModeFR:
        return camera.GetFrQelDevice() != nullptr;
    default:
        return true;
    }
}

std::shared_ptr<CTBLCamera> CQelDevSelectPanel::FindEligibleCamera(int32_t number) const
{
    std::shared_ptr<CTBLCamera> camera = FindCamera(number);
    return camera && CameraQualifies(*camera) ? camera : nullptr;
}

bool CQelDevSelectPanel::GroupHasEligibleCamera(CTBLCameraGroup& group) const
{
    for (const auto& [key, entity] : group.GetCameras(true)) {
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
        if (!camera) {
            continue;
        }
        if (m_mode == kModeAny ? !camera->GetQelDevices().empty() : CameraQualifies(*camera)) {
            return true;
        }
    }
    return false;
}

bool CQelDevSelectPanel::MatchesFilter(CEntityTreeCtrl& tree, int32_t cameraNumber) const
{
    const std::string& text = tree.GetFilterText();
    if (text.empty()) {
        return true;
    }
    std::shared_ptr<CTBLCamera> camera = FindEligibleCamera(cameraNumber);
    return camera && camera->GetIsDeleted() == 0 && camera->GetNameColumn().find(text) != std::string::npos;
}

bool CQelDevSelectPanel::IsCameraPermitted(int32_t cameraNumber) const
{
    // No logged-in user: nothing is permitted.
    const std::shared_ptr<CTBLUser> user = m_currentUser ? m_currentUser() : nullptr;
    return user && user->IsCameraAllowed(cameraNumber);
}

std::string CQelDevSelectPanel::GetCameraText(const CTBLCamera* camera) const
{
    if (camera == nullptr) {
        return {};
    }
    if (CGlobalLocalInfo::GetInstance().Values()->TestMode == 0) {
        return camera->GetNameColumn();
    }
    std::string devices;
    for (const auto& [key, entity] : camera->GetQelDevices()) {
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
        if (device && device->GetIsDeleted() == 0) {
            devices += (devices.empty() ? "" : ",") + std::to_string(device->GetQelDeviceID());
        }
    }
    return std::to_string(camera->GetNo()) + ":" + camera->GetNameColumn() + ":[" + devices + "]";
}

bool CQelDevSelectPanel::EntityOf(CEntityTreeCtrl& tree, TreeItem item, std::string& table, int32_t& key)
{
    int32_t kind = 0;
    EntityPtr entity;
    if (item == kNoItem || item == kRootItem || !tree.GetEntityOfItem(tree.GetItemId(item), kind, entity) ||
        !entity) {
        return false;
    }
    table = entity->GetTableName();
    key = entity->GetKey();
    return true;
}

TreeItem CQelDevSelectPanel::FindGroupItem(CEntityTreeCtrl& tree, int32_t groupNumber) const
{
    for (TreeItem item : tree.GetSubtreeItems(kRootItem)) {
        std::string table;
        int32_t key = 0;
        if (EntityOf(tree, item, table, key) && table == kGroupTable && key == groupNumber) {
            return item;
        }
    }
    return kNoItem;
}

TreeItem CQelDevSelectPanel::FindCameraChild(CEntityTreeCtrl& tree, TreeItem parent, int32_t cameraNumber) const
{
    for (TreeItem child = tree.GetChildItem(parent); child != kNoItem; child = tree.GetNextSiblingItem(child)) {
        std::string table;
        int32_t key = 0;
        if (EntityOf(tree, child, table, key) && table == kCameraTable && key == cameraNumber) {
            return child;
        }
    }
    return kNoItem;
}

// ---- Filling ---------------------------------------------------------------------------------------------------

TreeItem CQelDevSelectPanel::AddGroupNode(CEntityTreeCtrl& tree, CTBLCameraGroup& group)
{
    const TreeItem existing = FindGroupItem(tree, group.GetNo());
    if (existing != kNoItem) {
        return existing;
    }
    TreeItem parent = kRootItem;
    if (std::shared_ptr<CTBLCameraGroup> parentGroup = group.GetParentGroup()) {
        const TreeItem parentItem = AddGroupNode(tree, *parentGroup);
        if (parentItem != kNoItem) {
            parent = parentItem;
        }
    }
    return tree.InsertEntityNode(group.GetGroupName(), parent, group);
}

void CQelDevSelectPanel::AddCameraNode(CEntityTreeCtrl& tree, int32_t cameraNumber)
{
    std::shared_ptr<CTBLCamera> camera = FindEligibleCamera(cameraNumber);
    if (!camera) {
        return;
    }
    for (const auto& [groupNumber, group] : camera->GetCameraGroups()) {
        if (!group) {
            continue;
        }
        TreeItem item = FindGroupItem(tree, groupNumber);
        if (item == kNoItem) {
            // The group's insertion was refused: the camera goes under the group's top ancestor.
            std::shared_ptr<CTBLCameraGroup> top = group;
            while (std::shared_ptr<CTBLCameraGroup> parent = top->GetParentGroup()) {
                top = parent;
            }
            item = FindGroupItem(tree, top->GetNo());
            if (item == kNoItem) {
                item = tree.InsertEntityNode(top->GetGroupName(), kRootItem, *top);
            }
            if (item == kNoItem) {
                continue;
            }
        }
        if (MatchesFilter(tree, cameraNumber) && FindCameraChild(tree, item, cameraNumber) == kNoItem) {
            tree.InsertEntityNode(GetCameraText(camera.get()), item, *camera);
        }
    }
}

void CQelDevSelectPanel::FillSourceTree()
{
    if (!m_created) {
        return;
    }
    CEntityTreeCtrl& tree = m_source->Tree();
    m_source->setUpdatesEnabled(false);
    for (const auto& [key, entity] : Store().GetEntityList("TBL_QelDevice")) {
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
        std::shared_ptr<CTBLCamera> camera = device ? device->GetCamera() : nullptr;
        if (!camera || (m_mode == kModeLPR && !device->IsLPR()) || (m_mode == kModeFR && !device->GetQelUseFR())) {
            continue;
        }
        for (const auto& [groupNumber, group] : camera->GetCameraGroups()) {
            if (group) {
                AddGroupNode(tree, *group);
            }
        }
        AddCameraNode(tree, device->GetDeviceID());
    }
    tree.Sort(tree.GetSortKind(), tree.IsSortDescending());
    m_source->setUpdatesEnabled(true);
}

std::shared_ptr<CTBLCameraGroup> CQelDevSelectPanel::MakeNoGroupEntry() const
{
    auto entry = std::make_shared<CTBLCameraGroup>();
    auto* store = dynamic_cast<CDataStore*>(&Store());
    if (store == nullptr) {
        return entry;
    }
    entry->SetNo(kNoGroup);
    entry->SetGroupName(m_title);
    entry->SetOwner(store);
    entry->SetStoreNumber(store->GetStoreID());
    return entry;
}

TreeItem CQelDevSelectPanel::NoGroupItem(bool create)
{
    CEntityTreeCtrl& tree = m_target->Tree();
    for (TreeItem item = tree.GetChildItem(kRootItem); item != kNoItem; item = tree.GetNextSiblingItem(item)) {
        std::string table;
        int32_t key = 0;
        if (EntityOf(tree, item, table, key) && table == kGroupTable && key == kNoGroup) {
            return item;
        }
    }
    if (!create) {
        return kNoItem;
    }
    std::shared_ptr<CTBLCameraGroup> entry = MakeNoGroupEntry();
    return entry->GetNo() == kNoGroup ? tree.InsertEntityNode(entry->GetGroupName(), kRootItem, *entry) : kNoItem;
}

void CQelDevSelectPanel::FillTargetTree()
{
    if (!m_created) {
        return;
    }
    CEntityTreeCtrl& tree = m_target->Tree();
    m_target->setUpdatesEnabled(false);
    for (const auto& [groupNumber, cameras] : m_selection) {
        TreeItem groupItem = kNoItem;
        if (groupNumber == kNoGroup) {
            groupItem = NoGroupItem(true);
        } else {
            auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(Store().GetEntity(kGroupTable, groupNumber));
            if (!group) {
                continue;
            }
            groupItem = AddGroupNode(tree, *group);
        }
        if (groupItem == kNoItem) {
            continue;
        }
        for (int32_t number : cameras) {
            std::shared_ptr<CTBLCamera> camera = FindEligibleCamera(number);
            if (camera && MatchesFilter(tree, number) && FindCameraChild(tree, groupItem, number) == kNoItem) {
                tree.InsertEntityNode(GetCameraText(camera.get()), groupItem, *camera);
            }
        }
    }
    tree.Sort(tree.GetSortKind(), tree.IsSortDescending());
    m_target->setUpdatesEnabled(true);
}

// ---- Adding ----------------------------------------------------------------------------------------------------

void CQelDevSelectPanel::AddGroupToTarget(CTBLCameraGroup& group)
{
    CEntityTreeCtrl& tree = m_target->Tree();
    TreeItem groupItem = AddGroupNode(tree, group);
    for (const auto& [key, entity] : group.GetChildGroups()) {
        auto child = std::dynamic_pointer_cast<CTBLCameraGroup>(entity);
        if (child && GroupHasEligibleCamera(*child)) {
            AddGroupToTarget(*child);
        }
    }
    if (groupItem == kNoItem) {
        groupItem = kRootItem;
    }
    for (const auto& [number, entity] : group.GetCameras(false)) {
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
        if (!camera || camera->GetQelDevices().empty() || !IsCameraPermitted(number) || !CameraQualifies(*camera) ||
            !MatchesFilter(tree, number)) {
            continue;
        }
        if (FindCameraChild(tree, groupItem, number) == kNoItem) {
            tree.InsertEntityNode(GetCameraText(camera.get()), groupItem, *camera);
        }
        std::vector<int32_t>& numbers = m_selection[group.GetNo()];
        if (!Contains(numbers, number)) {
            numbers.push_back(number);
        }
    }
    // A group none of whose cameras was taken leaves no entry behind.
    const auto entry = m_selection.find(group.GetNo());
    if (entry != m_selection.end() && entry->second.empty()) {
        m_selection.erase(entry);
    }
}

void CQelDevSelectPanel::AddCameraToTarget(const CTBLCamera& camera)
{
    const int32_t number = camera.GetNo();
    // Cameras added one by one need the user's permission as much as those a group brings.
    if (!CameraQualifies(camera) || !IsCameraPermitted(number)) {
        return;
    }
    CEntityTreeCtrl& tree = m_target->Tree();
    const std::string& text = tree.GetFilterText();
    if (!text.empty() && (camera.GetIsDeleted() != 0 || camera.GetNameColumn().find(text) == std::string::npos)) {
        return;
    }
    const TreeItem noGroup = NoGroupItem(true);
    if (noGroup != kNoItem && FindCameraChild(tree, noGroup, number) == kNoItem) {
        if (std::shared_ptr<CTBLCamera> stored = FindCamera(number)) {
            tree.InsertEntityNode(GetCameraText(stored.get()), noGroup, *stored);
        }
    }
    std::vector<int32_t>& numbers = m_selection[kNoGroup];
    if (!Contains(numbers, number)) {
        numbers.push_back(number);
    }
}

void CQelDevSelectPanel::AddItems(const std::vector<TreeItem>& items)
{
    CEntityTreeCtrl& source = m_source->Tree();
    for (TreeItem item : items) {
        std::string table;
        int32_t key = 0;
        if (!EntityOf(source, item, table, key)) {
            continue;
        }
        if (table == kGroupTable) {
            if (auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(Store().GetEntity(kGroupTable, key))) {
                AddGroupToTarget(*group);
            }
        } else if (table == kCameraTable) {
            const TreeItem parent = source.GetParentItem(item);
            if (parent != kNoItem && std::find(items.begin(), items.end(), parent) != items.end()) {
                continue;  // the group brings it
            }
            if (std::shared_ptr<CTBLCamera> camera = FindEligibleCamera(key)) {
                AddCameraToTarget(*camera);
            }
        }
    }
    SortTrees();
}

void CQelDevSelectPanel::AddSelectedItems()
{
    if (!m_created) {
        return;
    }
    // Display order: the tree's pre-order walk.
    std::vector<TreeItem> selected;
    CEntityTreeCtrl& source = m_source->Tree();
    for (TreeItem item : source.GetSubtreeItems(kRootItem)) {
        if (source.IsItemSelected(item)) {
            selected.push_back(item);
        }
    }
    AddItems(selected);
}

void CQelDevSelectPanel::AddClickedItem(TreeItem item)
{
    if (m_created && item != kNoItem) {
        AddItems({item});
    }
}

// ---- Removing --------------------------------------------------------------------------------------------------

void CQelDevSelectPanel::RemoveFromSelection(int32_t groupNumber, int32_t cameraNumber)
{
    const auto entry = m_selection.find(groupNumber);
    if (entry == m_selection.end()) {
        return;
    }
    std::vector<int32_t>& numbers = entry->second;
    numbers.erase(std::remove(numbers.begin(), numbers.end(), cameraNumber), numbers.end());
    if (numbers.empty()) {
        m_selection.erase(entry);
    }
}

bool CQelDevSelectPanel::RemoveCamera(TreeItem item)
{
    CEntityTreeCtrl& tree = m_target->Tree();
    std::string table;
    int32_t number = 0;
    if (!EntityOf(tree, item, table, number) || table != kCameraTable) {
        return false;
    }
    const TreeItem parent = tree.GetParentItem(item);
    std::string parentTable;
    int32_t groupNumber = 0;
    const bool underGroup = EntityOf(tree, parent, parentTable, groupNumber) && parentTable == kGroupTable;
    if (underGroup) {
        RemoveFromSelection(groupNumber, number);
    }
    tree.DeleteEntityItem(item);
    if (parent != kNoItem && !tree.ItemHasChildren(parent)) {
        if (underGroup) {
            m_selection.erase(groupNumber);
        }
        tree.DeleteEntityItem(parent);
    }
    return true;
}

void CQelDevSelectPanel::RemoveGroup(TreeItem item)
{
    CEntityTreeCtrl& tree = m_target->Tree();
    std::vector<TreeItem> children;
    for (TreeItem child = tree.GetChildItem(item); child != kNoItem; child = tree.GetNextSiblingItem(child)) {
        children.push_back(child);
    }
    std::string table;
    int32_t groupNumber = 0;
    const bool isGroup = EntityOf(tree, item, table, groupNumber) && table == kGroupTable;
    for (TreeItem child : children) {
        std::string childTable;
        int32_t key = 0;
        if (!EntityOf(tree, child, childTable, key)) {
            continue;
        }
        if (childTable == kCameraTable) {
            if (isGroup) {
                RemoveFromSelection(groupNumber, key);
            }
            tree.DeleteEntityItem(child);
        } else if (childTable == kGroupTable) {
            RemoveGroup(child);
            tree.DeleteEntityItem(child);
        }
    }
    if (isGroup) {
        m_selection.erase(groupNumber);
    }
}

void CQelDevSelectPanel::RemoveEmptyAncestors(TreeItem parent)
{
    CEntityTreeCtrl& tree = m_target->Tree();
    while (parent != kNoItem && parent != kRootItem && tree.IsItem(parent) && !tree.ItemHasChildren(parent)) {
        const TreeItem next = tree.GetParentItem(parent);
        std::string table;
        int32_t key = 0;
        if (EntityOf(tree, parent, table, key) && table == kGroupTable) {
            m_selection.erase(key);
        }
        tree.DeleteEntityItem(parent);
        parent = next;
    }
}

void CQelDevSelectPanel::RemoveItems(const std::vector<TreeItem>& items)
{
    CEntityTreeCtrl& tree = m_target->Tree();
    // Items are taken by id: removing one may delete another selected item (its parent or child).
    std::vector<int32_t> ids;
    for (TreeItem item : items) {
        ids.push_back(tree.GetItemId(item));
    }
    for (int32_t id : ids) {
        const TreeItem item = tree.FindItemById(id);
        std::string table;
        int32_t key = 0;
        if (item == kNoItem || !EntityOf(tree, item, table, key)) {
            continue;
        }
        const TreeItem parent = tree.GetParentItem(item);
        if (table == kGroupTable) {
            RemoveGroup(item);
            tree.DeleteEntityItem(item);
            RemoveEmptyAncestors(parent);
        } else if (table == kCameraTable) {
            const TreeItem grandParent = parent != kNoItem ? tree.GetParentItem(parent) : kNoItem;
            const bool parentGoes = parent != kNoItem && tree.GetChildItem(parent) == item &&
                                    tree.GetNextSiblingItem(item) == kNoItem;
            RemoveCamera(item);
            RemoveEmptyAncestors(parentGoes ? grandParent : parent);
        }
    }
    SortTrees();
}

void CQelDevSelectPanel::RemoveSelectedItems()
{
    if (m_created) {
        RemoveItems(m_target->Tree().GetSelectedItems());
    }
}

void CQelDevSelectPanel::RemoveClickedItem(TreeItem item)
{
    if (m_created && item != kNoItem) {
        RemoveItems({item});
    }
}

void CQelDevSelectPanel::ClearSelection()
{
    m_selection.clear();
    if (m_created) {
        m_target->Tree().ReloadTree(kTreeCustom);
    }
}

void CQelDevSelectPanel::SortTrees()
{
    for (CEntityTreeContainer* container : {m_source, m_target}) {
        CEntityTreeCtrl& tree = container->Tree();
        tree.Sort(tree.GetSortKind(), tree.IsSortDescending());
    }
}

// ---- Context menu ----------------------------------------------------------------------------------------------

void CQelDevSelectPanel::OnTreePopupMenu(CEntityTreeCtrl* tree, TreeItem item)
{
    if (!m_created || tree == nullptr) {
        return;
    }
    const bool fromSource = tree == &m_source->Tree();
    std::string table;
    int32_t number = 0;
    if (!EntityOf(*tree, item, table, number) || table != kCameraTable) {
        return;
    }
    std::shared_ptr<CTBLCamera> camera = FindEligibleCamera(number);
    if (!camera) {
        return;
    }
    QMenu menu(this);
    QAction* move = menu.addAction(QString::fromStdString(LangText(fromSource ? 45 : 46)));
    move->setData(kMenuMoveId);
    QMenu* devices = menu.addMenu(QString::fromStdString(LangText(167)));
    const bool testMode = CGlobalLocalInfo::GetInstance().Values()->TestMode != 0;
    for (const auto& [key, entity] : camera->GetQelDevices()) {
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
        std::shared_ptr<CTBLQel> server = device ? device->GetQel() : nullptr;
        if (!server) {
            continue;
        }
        std::string text = LangText(181) + " " + LangText(118) + " : " + server->GetNameColumn();
        if (testMode) {
            text += " [" + LangText(81) + " : " + std::to_string(device->GetQelDeviceID()) + "]";
        }
        devices->addAction(QString::fromStdString(text))->setData(device->GetQelDeviceID() + kMenuDeviceBase);
    }
    const int command = m_runMenu ? m_runMenu(menu) : 0;
    if (command == kMenuMoveId) {
        if (fromSource) {
            AddSelectedItems();
        } else {
            RemoveSelectedItems();
        }
        m_target->Tree().Sort(m_target->Tree().GetSortKind(), m_target->Tree().IsSortDescending());
    } else if (command != 0) {
        ShowDeviceInfo(command - kMenuDeviceBase);
    }
}

void CQelDevSelectPanel::ShowDeviceInfo(int32_t qelDeviceId)
{
    if (qelDeviceId >= 0 && m_showDeviceInfo) {
        m_showDeviceInfo(qelDeviceId);
    }
}

// ---- Layout and paint ------------------------------------------------------------------------------------------

void CQelDevSelectPanel::OnLayoutControls()
{
    if (!m_created) {
        return;
    }
    const int w = width();
    const int h = height();
    const QSize arrow = m_buttons[kAddArrowId]->GetImageSize();
    const QSize button = m_buttons[kAddId]->GetImageSize();
    const int b = h - button.height() - 20;
    m_leftTitle = QRect(QPoint(10, 30), QPoint(w / 2 - arrow.width(), b));
    m_rightTitle = QRect(QPoint(w / 2 + 10, 30), QPoint(w - 10, b));
    // Rectangles here are (left, top, right, bottom) with an exclusive right and bottom edge.
    auto treeRect = [](const QRect& title) {
        return QRect(QPoint(title.left() + 3, 60 + 3), QPoint(title.right() + 1 - 3 - 1, title.bottom() + 1 - 3 - 1));
    };
    m_leftTree = treeRect(m_leftTitle);
    m_rightTree = treeRect(m_rightTitle);
    m_source->setGeometry(m_leftTree);
    m_target->setGeometry(m_rightTree);
    const int arrowX = (w / 2 - arrow.width()) + 5;
    const int centre = b / 2 + 30;
    m_buttons[kAddArrowId]->setGeometry(arrowX, centre - arrow.height(), arrow.width(), arrow.height());
    m_buttons[kRemoveArrowId]->setGeometry(arrowX, centre + arrow.height(), arrow.width(), arrow.height());
    const int y = b + 8;
    const int l = m_leftTree.left();
    const int r = m_leftTree.right() + 1;
    m_buttons[kAddId]->setGeometry(l + (r - button.width() - l) / 2, y, button.width(), button.height());
    const int l2 = m_rightTree.left();
    const int r2 = m_rightTree.right() + 1;
    const int removeX = l2 + (r2 - l2 - 2 * button.width() + 20) / 3;
    m_buttons[kRemoveId]->setGeometry(removeX, y, button.width(), button.height());
    m_buttons[kClearId]->setGeometry(removeX + button.width() + 20, y, button.width(), button.height());
}

void CQelDevSelectPanel::OnDrawContents(QPainter& painter)
{
    QRect all = rect();
    DrawBox(painter, all, TextId{36}, m_boxColour, true, 5, 0);
    QRect left = m_leftTitle;
    DrawBox(painter, left, TextId{31}, m_background, true, 5, 0);
    QRect right = m_rightTitle;
    DrawBox(painter, right, TextId{32}, m_background, true, 5, 0);
}
