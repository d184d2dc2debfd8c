#include "ui/views/tree/EntityTreeCtrl.h"

#include "core/Log.h"
#include "core/PerformanceChecker.h"
#include "core/SimpleThreadPool.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "entity/EntityTreeNode.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/maps/TBLGISFacility.h"
#include "tables/servers/TBLXUN.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace {

constexpr int kSliceMs = 8;            // longest stretch of insertions per turn of the event loop
constexpr int kStatusDelayMs = 2000;   // between status passes
constexpr int kHoverMs = 1000;         // a drag resting over an item expands it
constexpr int kMarkBand = 3;           // half height of the "into" band around an item's middle
constexpr int kScrollBand = 5;         // a drag this far beyond the view's top or bottom scrolls it
constexpr int kDefaultIndent = 19;     // the indent measure without an expanded item with children

IEntityTreeNode* EntityTreeNodeOf(const EntityPtr& entity)
{
    return entity ? GetEntityInterface<IEntityTreeNode>(*entity) : nullptr;
}

int ThreeWay(int64_t a, int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// What the status pass looks at: the items within reach of the view, copied on the user-interface thread.
struct CEntityTreeCtrl::StatusSnapshot {
    struct Entry {
        int32_t id = 0;
        std::string table;
        int32_t store = 0;
        int32_t key = 0;
        int32_t image = -1;
        bool counted = false;
    };
    uint64_t generation = 0;
    bool visible = false;
    std::vector<Entry> entries;
};

// One run of the status pass, from turning it on to turning it off: its pool, and whether it was stopped.
// A stopped run is kept until its pass has ended, so a pass is never waited for on the user-interface thread.
struct CEntityTreeCtrl::StatusRun {
    CSimpleThreadPool pool;
    uint64_t serial = 0;
    std::atomic<bool> stopped{false};
    // Set by the pass's job for its whole run: while it is clear after `stopped` was set, no pass of the run
    // works any more (a job that starts later sees `stopped` and ends at once).
    std::atomic<bool> inJob{false};
};

CEntityTreeCtrl::CEntityTreeCtrl(QWidget* parent) : CTreeCtrlEx(parent)
{
    // Once per turn of the event loop: expanding every item after a filter change would otherwise walk the
    // view once per item.
    auto republish = [this] {
        if (m_statusOn && !m_republishQueued) {
            m_republishQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_republishQueued = false;
                if (m_statusOn) {
                    PublishStatusSnapshot();
                }
            });
        }
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, republish);
    connect(this, &CTreeCtrlBase::itemExpanded, this, republish);
}

CEntityTreeCtrl::~CEntityTreeCtrl()
{
    // The process's drag picture goes back to its park.
    m_dragImage.EndDrag();
    StopStatusPool();
    // A pass still under way reads this tree: it ends at its next item.
    ReapStatusRuns(true);
    // A load still under way reads the stores the tree was given: it ends at its next row.
    if (m_cancel) {
        m_cancel->store(true);
    }
    m_answers.WaitForRunningWork();
}

// ---------------------------------------------------------------------------------------------------------
// Stores and images

void CEntityTreeCtrl::AddDataStore(IDataStore* store)
{
    if (store != nullptr) {
        m_stores[store->GetStoreID()] = store;
    }
}

IDataStore* CEntityTreeCtrl::GetDataStore(int32_t storeNumber) const
{
    const auto found = m_stores.find(storeNumber);
    return found != m_stores.end() ? found->second : nullptr;
}

void CEntityTreeCtrl::SetImage(int32_t nodeKind, int32_t status, int32_t image)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_images[nodeKind][status] = image;
}

int32_t CEntityTreeCtrl::ImageOfState(IEntityTreeNode* node, int32_t nodeKind, int32_t status)
{
    int32_t result = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const auto kind = m_images.find(nodeKind);
        if (kind != m_images.end()) {
            const auto found = kind->second.find(status);
            if (found != kind->second.end()) {
                result = found->second;
            }
        }
    }
    if (result < 0 && nodeKind < kNodeEntity && m_callback != nullptr) {
        IMAGE_QUERY_INFO info{-1, status, nodeKind};
        Notify(ETC_QUERY_IMAGE, node, &info);
        result = info.result;
    }
    return result;
}

int32_t CEntityTreeCtrl::GetImageIndex(IEntityTreeNode* node, int32_t nodeKind)
{
    return ImageOfState(node, nodeKind, node != nullptr ? node->GetNodeState() : 0);
}

int32_t CEntityTreeCtrl::GetNodeImage(IEntityTreeNode* node)
{
    return GetImageIndex(node, node != nullptr ? node->GetNodeKind() : 0);
}

int32_t CEntityTreeCtrl::GetItemImage(int32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_itemImages.find(id);
    return found != m_itemImages.end() ? found->second : -1;
}

// ---------------------------------------------------------------------------------------------------------
// Items

int32_t CEntityTreeCtrl::RegisterEntity(CDBEntity& entity, int32_t planIndex, EntityPtr* copy)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int32_t id = m_nextId++;
    const EntityKey key{entity.GetStoreNumber(), entity.GetKey()};
    std::vector<int32_t>& ids = m_index[entity.GetTableName()][key];
    EntityPtr stored;
    if (!ids.empty()) {
        stored = m_records[ids.front()].entity;
    } else if (copy != nullptr && *copy) {
        stored = *copy;
    } else {
        stored = entity.Clone();
        if (stored) {
            stored->SetOwner(entity.GetOwner());
            stored->SetStoreNumber(entity.GetStoreNumber());
        }
    }
    if (copy != nullptr) {
        *copy = stored;
    }
    IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(entity);
    m_records[id] = ItemRecord{node != nullptr ? node->GetNodeKind() : 0, stored, planIndex};
    ids.push_back(id);
    return id;
}

void CEntityTreeCtrl::UnregisterItem(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto record = m_records.find(id);
    if (record == m_records.end()) {
        return;
    }
    const EntityPtr entity = record->second.entity;
    const int32_t planIndex = record->second.planIndex;
    if (planIndex >= 0 && static_cast<size_t>(planIndex) < m_shown.size()) {
        m_shown[static_cast<size_t>(planIndex)] = kNoItem;
    }
    m_records.erase(record);
    m_itemHandles.erase(id);
    m_itemImages.erase(id);
    if (entity) {
        const auto table = m_index.find(entity->GetTableName());
        if (table != m_index.end()) {
            const auto key = table->second.find(EntityKey{entity->GetStoreNumber(), entity->GetKey()});
            if (key != table->second.end()) {
                auto& ids = key->second;
                const auto at = std::find(ids.begin(), ids.end(), id);
                if (at != ids.end()) {
                    ids.erase(at);
                    if (ids.empty()) {
                        table->second.erase(key);
                        if (table->second.empty()) {
                            m_index.erase(table);
                        }
                    }
                }
            }
        }
    }
    if (m_records.empty()) {
        m_nextId = 1;
    }
}

TreeItem CEntityTreeCtrl::InsertEntityNode(const std::string& text, TreeItem parent, CDBEntity& entity)
{
    // The tree no longer is the kept arrangement alone: a filter change reloads.
    m_keptValid = false;
    IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(entity);
    return InsertWithState(text, parent, entity, node != nullptr ? node->GetNodeState() : 0);
}

TreeItem CEntityTreeCtrl::InsertWithState(const std::string& text, TreeItem parent, CDBEntity& entity,
                                          int32_t status, int32_t planIndex, TreeItem after)
{
    ENTITY_INSERT_INFO info{entity.GetStoreNumber(), entity.GetKey(), &entity, text,
                            parent == kNoItem ? kRootItem : parent, false};
    if (m_callback != nullptr) {
        Notify(ETC_BEFORE_INSERT, &info, nullptr);
    }
    if (info.cancel) {
        return kNoItem;
    }
    IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(entity);
    // Items of the kept arrangement share the copy it keeps of their entity.
    EntityPtr* copy = nullptr;
    if (planIndex >= 0 && m_kept && static_cast<size_t>(planIndex) < m_copies.size()) {
        copy = &m_copies[static_cast<size_t>(m_kept->nodes[static_cast<size_t>(planIndex)].first)];
    }
    const int32_t id = RegisterEntity(entity, planIndex, copy);
    const int32_t image = ImageOfState(node, node != nullptr ? node->GetNodeKind() : 0, status);
    const TreeItem under = info.parent == kNoItem ? kRootItem : info.parent;
    // A parent the owner changed has other children: the item goes last there.
    const TreeItem item = InsertItemWithImage(info.text, image, under, static_cast<uintptr_t>(id),
                                              under == (parent == kNoItem ? kRootItem : parent) ? after : kInsertLast);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_itemHandles[id] = item;
    m_itemImages[id] = image;
    return item;
}

void CEntityTreeCtrl::UpdateEntity(int32_t id, const CDBEntity& entity)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_records.find(id);
    if (found != m_records.end() && found->second.entity && found->second.entity->GetKey() == entity.GetKey()) {
        entity.CopyColumnValues(*found->second.entity);
    }
}

void CEntityTreeCtrl::OnDeleteItem(TreeItem item)
{
    m_countSuffix.erase(item);
    UnregisterItem(GetItemId(item));
}

bool CEntityTreeCtrl::DeleteEntityItem(TreeItem item)
{
    if (!IsItem(item)) {
        return false;
    }
    m_keptValid = false;
    return DeleteItem(item);
}

void CEntityTreeCtrl::DeleteAllItems()
{
    m_bulkDelete = true;
    {
        // Every lookup goes with the items, ids whose insertion the control refused too, and ids start at 1
        // again; the items' own deletions then find nothing left to forget.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_records.clear();
        m_index.clear();
        m_itemImages.clear();
        m_itemHandles.clear();
        m_nextId = 1;
    }
    m_countSuffix.clear();
    std::fill(m_shown.begin(), m_shown.end(), kNoItem);
    CTreeCtrlEx::DeleteAllItems();
    m_bulkDelete = false;
}

void CEntityTreeCtrl::DropOwnerImages()
{
    // Owners append the images of their own node kinds (above kNodeEntity) behind the strip: a reload drops
    // those kinds, and the images from the first one's normal image on.
    int32_t firstAdded = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (auto kind = m_images.upper_bound(kNodeEntity); kind != m_images.end();) {
            if (firstAdded < 0) {
                const auto normal = kind->second.find(0);
                if (normal != kind->second.end()) {
                    firstAdded = normal->second;
                }
            }
            kind = m_images.erase(kind);
        }
    }
    if (firstAdded >= 0) {
        RemoveImagesFrom(firstAdded);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Lookups

EntityPtr CEntityTreeCtrl::GetEntityById(int32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_records.find(id);
    return found != m_records.end() ? found->second.entity : EntityPtr();
}

bool CEntityTreeCtrl::GetEntityOfItem(int32_t id, int32_t& nodeKind, EntityPtr& entity) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_records.find(id);
    if (found == m_records.end()) {
        return false;
    }
    nodeKind = found->second.nodeKind;
    entity = found->second.entity;
    return true;
}

TreeItem CEntityTreeCtrl::FindItemById(int32_t id) const
{
    const auto found = m_itemHandles.find(id);
    return found != m_itemHandles.end() ? found->second : kNoItem;
}

std::vector<int32_t> CEntityTreeCtrl::IdsOf(const CDBEntity& entity) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto table = m_index.find(entity.GetTableName());
    if (table == m_index.end()) {
        return {};
    }
    const auto key = table->second.find(EntityKey{entity.GetStoreNumber(), entity.GetKey()});
    return key != table->second.end() ? key->second : std::vector<int32_t>();
}

TreeItem CEntityTreeCtrl::FindEntityItem(const CDBEntity& entity) const
{
    const std::vector<int32_t> ids = IdsOf(entity);
    return ids.empty() ? kNoItem : FindItemById(ids.front());
}

std::vector<TreeItem> CEntityTreeCtrl::FindEntityItems(const CDBEntity& entity) const
{
    std::vector<TreeItem> items;
    for (int32_t id : IdsOf(entity)) {
        items.push_back(FindItemById(id));
    }
    return items;
}

std::vector<EntityPtr> CEntityTreeCtrl::GetChildEntities(const CDBEntity* entity) const
{
    std::vector<EntityPtr> children;
    TreeItem parent = kRootItem;
    if (entity != nullptr) {
        parent = FindEntityItem(*entity);
        if (parent == kNoItem) {
            return children;
        }
    }
    for (TreeItem child = GetChildItem(parent); child != kNoItem; child = GetNextSiblingItem(child)) {
        if (EntityPtr found = GetEntityById(GetItemId(child))) {
            children.push_back(found);
        }
    }
    return children;
}

std::vector<TreeItem> CEntityTreeCtrl::AllItemsPreOrder() const
{
    return GetSubtreeItems(kRootItem);
}

std::vector<int32_t> CEntityTreeCtrl::GetExpandedItemIds() const
{
    std::vector<int32_t> ids;
    for (TreeItem item : AllItemsPreOrder()) {
        if (IsExpanded(item)) {
            ids.push_back(GetItemId(item));
        }
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------------------
// Selection and expansion

int32_t CEntityTreeCtrl::GetSelectedNodeKind() const
{
    const int32_t id = GetSelectedItemId();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_records.find(id);
    return found != m_records.end() ? found->second.nodeKind : 0;
}

EntityPtr CEntityTreeCtrl::GetSelectedEntity() const
{
    return GetEntityById(GetSelectedItemId());
}

std::vector<int32_t> CEntityTreeCtrl::GetSelectedEntities() const
{
    std::vector<int32_t> ids;
    for (TreeItem item : GetSelectedItems()) {
        ids.push_back(GetItemId(item));
    }
    return ids;
}

bool CEntityTreeCtrl::SelectEntity(const CDBEntity& entity)
{
    const TreeItem item = FindEntityItem(entity);
    if (item == kNoItem) {
        return false;
    }
    EnsureVisible(item);
    SelectItem(item);
    SetItemSelected(item, true);
    return true;
}

bool CEntityTreeCtrl::SelectItemById(int32_t id, bool ensureVisible)
{
    const TreeItem item = FindItemById(id);
    if (item == kNoItem) {
        return false;
    }
    if (ensureVisible) {
        EnsureVisible(item);
    }
    SelectItem(item);
    SetItemSelected(item, true);
    return true;
}

void CEntityTreeCtrl::ExpandItemById(int32_t id)
{
    const TreeItem item = id <= 0 ? GetRootItem() : FindItemById(id);
    if (item != kNoItem) {
        ExpandItem(item);
    }
}

void CEntityTreeCtrl::ExpandAll()
{
    for (TreeItem item : AllItemsPreOrder()) {
        if (ItemHasChildren(item)) {
            ExpandItem(item);
        }
    }
}

std::string CEntityTreeCtrl::GetText(const std::string& key) const
{
    const auto found = m_texts.find(key);
    return found != m_texts.end() ? found->second : key;
}

void CEntityTreeCtrl::Notify(int32_t code, void* a, void* b)
{
    if (m_callback != nullptr) {
        m_callback(this, code, a, b, m_userData);
    }
}

std::string CEntityTreeCtrl::GetCountSuffix(TreeItem item) const
{
    const auto found = m_countSuffix.find(item);
    return found != m_countSuffix.end() ? found->second : std::string();
}

// ---------------------------------------------------------------------------------------------------------
// Loading

void CEntityTreeCtrl::SetFilterText(const std::string& text)
{
    m_filter.text = TrimFilterText(text);
    m_filter.lower = LowerText(m_filter.text);
}

EntityPath CEntityTreeCtrl::PathOfItem(TreeItem item) const
{
    EntityPath path;
    for (TreeItem at = item; at != kNoItem; at = GetParentItem(at)) {
        const EntityPtr entity = GetEntityById(GetItemId(at));
        if (!entity) {
            return {};
        }
        path.push_back(IdentityOf(*entity));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

TreeItem CEntityTreeCtrl::ItemOfPath(const EntityPath& path) const
{
    TreeItem parent = kRootItem;
    TreeItem found = kNoItem;
    for (const EntityIdentity& identity : path) {
        found = kNoItem;
        for (TreeItem child = GetChildItem(parent); child != kNoItem; child = GetNextSiblingItem(child)) {
            const EntityPtr entity = GetEntityById(GetItemId(child));
            if (entity && IdentityOf(*entity) == identity) {
                found = child;
                break;
            }
        }
        if (found == kNoItem) {
            return kNoItem;
        }
        parent = found;
    }
    return found;
}

void CEntityTreeCtrl::ReloadTree(int32_t treeKind)
{
    const bool statusWasOn = m_statusOn || (m_loadRunning && m_statusWasOn);
    StopStatusPool();
    m_options.unassignedText = GetText("Unassigned");
    if (m_cancel) {
        m_cancel->store(true);
    }
    ++m_generation;
    m_pending.reset();
    m_kept.reset();
    m_keptValid = false;
    m_shown.clear();
    m_shownParent.clear();
    m_copies.clear();
    if (!m_loadRunning) {
        SetRedrawNested(false);
    }
    m_loadRunning = true;
    m_statusWasOn = statusWasOn;
    // Timed from here to the end of AfterLoad, the insertion of the items included.
    m_loadChecker.reset();
    if (const char* name = LoaderLogName(treeKind)) {
        m_loadChecker = std::make_unique<CPerformanceChecker>(name);
    }
    DeleteAllItems();
    DropOwnerImages();
    m_treeKind = treeKind;
    if (treeKind == kTreeCustom) {
        Notify(ETC_CUSTOM_LOAD, nullptr, nullptr);
        FinishLoad();
        return;
    }
    if (treeKind < kTreeCameraGroups || treeKind > kTreeCustom) {
        FinishLoad();
        return;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    const uint64_t generation = m_generation;
    // The worker gets copies of everything it reads of the tree. The arrangement is read without the filter
    // and kept, so that a change of the filter needs no store reads; what the filter leaves of it is worked
    // out there too. A cancelled load may still wait on its store: the user interface does not wait for it
    // (the destructor does).
    struct Planned {
        std::shared_ptr<const TreeLoadPlan> plan;
        std::shared_ptr<TreePlanView> view;
    };
    m_answers.Run<Planned>(
        [cancel, treeKind, stores = m_stores, filter = m_filter, options = m_options] {
            auto plan = std::make_shared<TreeLoadPlan>();
            if (!BuildTreePlan(treeKind, stores, TreeFilter{{}, {}, filter.scope}, options, *cancel, *plan)) {
                return Planned{};
            }
            auto view = std::make_shared<TreePlanView>(FilterTreePlan(*plan, filter));
            return Planned{plan, view};
        },
        [this, generation](Planned planned) {
            if (planned.plan) {
                OnPlanReady(generation, planned.plan, planned.view);
            }
        });
    m_keptOptions = m_options;
    m_keptStores = m_stores;
}

void CEntityTreeCtrl::OnPlanReady(uint64_t generation, const std::shared_ptr<const TreeLoadPlan>& plan,
                                  const std::shared_ptr<TreePlanView>& view)
{
    if (generation != m_generation || !m_loadRunning) {
        return;
    }
    m_kept = plan;
    m_keptValid = true;
    m_pending = view;
    m_applied = 0;
    m_shown.assign(plan->nodes.size(), kNoItem);
    m_shownParent.assign(plan->nodes.size(), TreePlanView::kHidden);
    m_copies.assign(plan->nodes.size(), nullptr);
    ApplyPlanSlice();
}

TreeItem CEntityTreeCtrl::InsertPlanItem(const TreePlanView& view, int32_t index, TreeItem after)
{
    const TreeLoadNode& node = m_kept->nodes[static_cast<size_t>(index)];
    const int32_t shownParent = view.parent[static_cast<size_t>(index)];
    // An item whose parent the owner cancelled goes last under the next item up.
    TreeItem parent = kRootItem;
    for (int32_t at = shownParent; at >= 0; at = view.parent[static_cast<size_t>(at)]) {
        if (m_shown[static_cast<size_t>(at)] != kNoItem) {
            parent = m_shown[static_cast<size_t>(at)];
            if (at != shownParent) {
                after = kInsertLast;
            }
            break;
        }
    }
    if (parent == kRootItem && shownParent >= 0) {
        after = kInsertLast;
    }
    const TreeItem item =
        InsertWithState(view.TextOf(*m_kept, index), parent, *node.entity, node.status, index, after);
    m_shown[static_cast<size_t>(index)] = item;
    m_shownParent[static_cast<size_t>(index)] = shownParent;
    const std::string& suffix = view.CountSuffixOf(*m_kept, index);
    if (item != kNoItem && !suffix.empty()) {
        m_countSuffix[item] = suffix;
    }
    return item;
}

void CEntityTreeCtrl::ApplyPlanSlice()
{
    if (!m_pending) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const size_t size = m_kept->nodes.size();
    while (m_applied < size) {
        if (m_pending->Shown(m_applied)) {
            InsertPlanItem(*m_pending, static_cast<int32_t>(m_applied), kInsertLast);
        }
        ++m_applied;
        if ((m_applied & 63) == 0 && clock.elapsed() >= kSliceMs) {
            break;
        }
    }
    if (m_applied < size) {
        const uint64_t generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation) {
                ApplyPlanSlice();
            }
        });
        return;
    }
    FinishLoad();
}

void CEntityTreeCtrl::FinishLoad()
{
    m_pending.reset();
    RestoreState();
    m_loadRunning = false;
    SetRedrawNested(true);
    AfterLoad();
    m_loadChecker.reset();
    if (m_statusWasOn) {
        m_statusWasOn = false;
        EnableStatusUpdater(true);
    }
    emit loaded();
}

void CEntityTreeCtrl::RestoreState()
{
    if (m_restore && !m_keepExpansionOff) {
        for (const EntityPath& path : m_restoreExpanded) {
            const TreeItem item = ItemOfPath(path);
            if (item != kNoItem) {
                ExpandItem(item);
            }
        }
        const TreeItem caret = ItemOfPath(m_restoreCaret);
        if (caret != kNoItem) {
            SelectItemById(GetItemId(caret), true);
        }
    }
    m_restore = false;
    m_restoreExpanded.clear();
    m_restoreCaret.clear();
}

void CEntityTreeCtrl::AfterLoad()
{
    Notify(ETC_LOADED, nullptr, nullptr);
    if (m_sortKind != 1 || m_sortDescending) {
        Sort(m_sortKind, m_sortDescending);
    }
}

void CEntityTreeCtrl::RememberState()
{
    m_restore = false;
    if (!m_keepExpansionOff) {
        // Expansion and the caret come back on the same entities, whatever ids the new items get.
        m_restoreExpanded.clear();
        for (TreeItem item : AllItemsPreOrder()) {
            if (IsExpanded(item)) {
                m_restoreExpanded.push_back(PathOfItem(item));
            }
        }
        m_restoreCaret = PathOfItem(GetSelectedItem());
        m_restore = true;
    }
}

void CEntityTreeCtrl::Refresh()
{
    RememberState();
    ReloadTree(m_treeKind);
}

bool CEntityTreeCtrl::CanRefilter() const
{
    return m_keptValid && m_kept && !IsLoading() && m_treeKind == m_kept->treeKind && m_treeKind != kTreeCustom &&
           m_options == m_keptOptions && m_stores == m_keptStores && m_shown.size() == m_kept->nodes.size();
}

void CEntityTreeCtrl::Refilter()
{
    if (!CanRefilter()) {
        Refresh();
        return;
    }
    RememberState();
    const std::unique_ptr<TreePlanView> view = std::make_unique<TreePlanView>(FilterTreePlan(*m_kept, m_filter));
    const size_t size = m_kept->nodes.size();
    // Results of status passes over the former items are dropped.
    ++m_generation;
    SetRedrawNested(false);
    // As after a load: nothing expanded, nothing selected.
    ResetExpansionAndSelection();
    // Items that go, or move to another parent (with their subtrees: their children come after them), in
    // one deletion.
    std::vector<TreeItem> going;
    std::unordered_set<TreeItem> goingSet;
    const auto goesWithAnAncestor = [this, &goingSet](TreeItem item) {
        for (TreeItem at = GetParentItem(item); at != kNoItem; at = GetParentItem(at)) {
            if (goingSet.count(at) != 0) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < size; ++i) {
        const TreeItem item = m_shown[i];
        if (item != kNoItem && view->parent[i] != m_shownParent[i] && !goesWithAnAncestor(item)) {
            going.push_back(item);
            goingSet.insert(item);
        }
    }
    m_bulkDelete = true;
    DeleteItems(going);
    m_bulkDelete = false;
    // The rest in the arrangement's order: new items after their previous shown sibling, texts and counts
    // brought up to date.
    std::vector<TreeItem> previous(size + 1, kNoItem);  // per parent (index + 1; 0 the top level)
    for (size_t i = 0; i < size; ++i) {
        if (!view->Shown(i)) {
            continue;
        }
        const auto index = static_cast<int32_t>(i);
        TreeItem& after = previous[static_cast<size_t>(view->parent[i] + 1)];
        TreeItem item = m_shown[i];
        if (item == kNoItem) {
            item = InsertPlanItem(*view, index, after == kNoItem ? kInsertFirst : after);
        } else if (m_kept->nodes[i].countStyle != kCountNone) {
            const std::string& text = view->TextOf(*m_kept, index);
            if (GetItemText(item) != text) {
                SetItemText(item, text);
            }
            const std::string& suffix = view->CountSuffixOf(*m_kept, index);
            if (suffix.empty()) {
                m_countSuffix.erase(item);
            } else {
                m_countSuffix[item] = suffix;
            }
        }
        if (item != kNoItem) {
            after = item;
        }
    }
    if (m_sortKind != 1 || m_sortDescending) {
        // The sort after a load starts from the arrangement's order.
        const auto planIndexOf = [this](TreeItem item) {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            const auto found = m_records.find(GetItemId(item));
            return found != m_records.end() ? found->second.planIndex : -1;
        };
        const auto inPlanOrder = [&planIndexOf](TreeItem a, TreeItem b) { return planIndexOf(a) < planIndexOf(b); };
        SortChildren(kRootItem, inPlanOrder);
        for (TreeItem item : AllItemsPreOrder()) {
            if (ItemHasChildren(item)) {
                SortChildren(item, inPlanOrder);
            }
        }
    }
    RestoreState();
    SetRedrawNested(true);
    AfterLoad();
    if (m_statusOn) {
        PublishStatusSnapshot();
    }
    emit loaded();
}

void CEntityTreeCtrl::LoadCustom()
{
    ReloadTree(kTreeCustom);
}

// ---------------------------------------------------------------------------------------------------------
// Sorting, keys and clipboard

int CEntityTreeCtrl::CompareByKey(int32_t a, int32_t b) const
{
    const EntityPtr ea = GetEntityById(a);
    const EntityPtr eb = GetEntityById(b);
    const int result = ThreeWay(ea ? ea->GetKey() : 0, eb ? eb->GetKey() : 0);
    return m_sortDescending ? -result : result;
}

int CEntityTreeCtrl::CompareByText(int32_t a, int32_t b) const
{
    const std::string ta = GetItemText(FindItemById(a));
    const std::string tb = GetItemText(FindItemById(b));
    const int result = ta.compare(tb) < 0 ? -1 : (ta == tb ? 0 : 1);
    return m_sortDescending ? -result : result;
}

int CEntityTreeCtrl::CompareByOrder(int32_t a, int32_t b, TreeItem parent) const
{
    const EntityPtr ea = GetEntityById(a);
    const EntityPtr eb = GetEntityById(b);
    int32_t parentKey = 0;
    if (parent != kNoItem && parent != kRootItem && GetItemId(parent) >= 1) {
        if (const EntityPtr pe = GetEntityById(GetItemId(parent))) {
            parentKey = pe->GetKey();
        }
    }
    IEntityTreeNode* na = EntityTreeNodeOf(ea);
    IEntityTreeNode* nb = EntityTreeNodeOf(eb);
    if (na == nullptr || nb == nullptr) {
        return m_sortDescending ? 1 : -1;
    }
    if (ea->GetTableName() != eb->GetTableName()) {
        return ThreeWay(na->GetNodeSortWeight(), nb->GetNodeSortWeight());
    }
    const int result = ThreeWay(na->GetNodeID(parentKey), nb->GetNodeID(parentKey));
    return m_sortDescending ? -result : result;
}

void CEntityTreeCtrl::Sort(int32_t sortKind, bool descending)
{
    m_sortKind = sortKind;
    m_sortDescending = descending;
    auto sortLevel = [this, sortKind](TreeItem parent) {
        SortChildren(parent, [this, sortKind, parent](TreeItem x, TreeItem y) {
            const int32_t a = GetItemId(x);
            const int32_t b = GetItemId(y);
            if (sortKind == 2) {
                return CompareByText(a, b) < 0;
            }
            if (sortKind == 4) {
                return CompareByOrder(a, b, parent) < 0;
            }
            return CompareByKey(a, b) < 0;
        });
    };
    SetRedrawNested(false);
    sortLevel(kRootItem);
    for (TreeItem item = GetNextInSubtree(kRootItem, kNoItem); item != kNoItem; item = GetNextInSubtree(item, kNoItem)) {
        if (ItemHasChildren(item)) {
            WriteLog(ZEM_LOG_SITE("CEntityTreeCtrl::Sort"), "Sort Node : %s\r\n", GetItemText(item).c_str());
            sortLevel(item);
        }
    }
    SetRedrawNested(true);
    emit sorted(sortKind, descending);
}

std::string CEntityTreeCtrl::GetSelectionText() const
{
    std::string text;
    for (TreeItem item : GetSelectedItems()) {
        if (!text.empty()) {
            text += "\r\n";
        }
        for (TreeItem at = GetParentItem(item); at != kNoItem; at = GetParentItem(at)) {
            text += '\t';
        }
        text += GetItemText(item);
    }
    return text;
}

bool CEntityTreeCtrl::SaveToClipboard(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CEntityTreeCtrl::SaveToClipboard"), 1,
                      "ERROR - Error raised when open clipboard. the error is %u\r\n", 0u);
        return false;
    }
    clipboard->setText(QString::fromStdString(text));
    return true;
}

void CEntityTreeCtrl::OnKeyDown(QKeyEvent* event)
{
    // Escape cancels a drag, as it does everywhere: nothing is dropped.
    if (IsDragging() && event->key() == Qt::Key_Escape) {
        EndDrag();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        Refresh();
        return;
    }
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier) != 0 &&
        !GetSelectedItems().empty()) {
        SaveToClipboard(GetSelectionText());
        return;
    }
    CTreeCtrlEx::OnKeyDown(event);
}

// ---------------------------------------------------------------------------------------------------------
// Status pass

void CEntityTreeCtrl::StopStatusPool()
{
    m_statusOn = false;
    if (m_statusRun) {
        m_statusRun->stopped = true;
        m_stoppedRuns.push_back(std::move(m_statusRun));
        m_statusRun.reset();
    }
    ReapStatusRuns(false);
}

void CEntityTreeCtrl::ReapStatusRuns(bool wait)
{
    for (auto at = m_stoppedRuns.begin(); at != m_stoppedRuns.end();) {
        StatusRun& run = **at;
        // `stopped` was set before this look: a job that is not inside its pass now never starts one, so
        // destroying the pool waits for nothing but a job that is ending.
        if (wait || !run.inJob.load()) {
            run.pool.Destroy(false);
            at = m_stoppedRuns.erase(at);
        } else {
            ++at;
        }
    }
}

void CEntityTreeCtrl::EnableStatusUpdater(bool on)
{
    if (on == m_statusOn) {
        return;
    }
    if (!on) {
        StopStatusPool();
        return;
    }
    ReapStatusRuns(false);
    m_statusOn = true;
    PublishStatusSnapshot();
    auto run = std::make_shared<StatusRun>();
    run->serial = ++m_statusRunSerial;
    run->pool.Create("TREE_STATUS_UPDATER", 1);
    run->pool.AddJob(&CEntityTreeCtrl::StatusPassJob, this, run.get(), 0);
    m_statusRun = std::move(run);
}

void CEntityTreeCtrl::PublishStatusSnapshot()
{
    auto snapshot = std::make_shared<StatusSnapshot>();
    snapshot->generation = m_generation;
    snapshot->visible = isVisible() && isEnabled() && !m_loadRunning;
    if (snapshot->visible) {
        // From the top of the view through five view heights.
        const int limit = 5 * viewport()->height();
        TreeItem item = HitTest(QPoint(1, 1));
        if (item == kNoItem) {
            item = GetFirstVisibleItem();
        }
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (; item != kNoItem; item = GetNextVisibleItem(item)) {
            const QRect rect = GetItemRect(item, false);
            if (rect.isEmpty()) {
                continue;
            }
            if (rect.top() > limit) {
                break;
            }
            const int32_t id = GetItemId(item);
            const auto record = m_records.find(id);
            if (record == m_records.end() || !record->second.entity) {
                continue;
            }
            const EntityPtr& entity = record->second.entity;
            const auto image = m_itemImages.find(id);
            snapshot->entries.push_back(StatusSnapshot::Entry{
                id, entity->GetTableName(), entity->GetStoreNumber(), entity->GetKey(),
                image != m_itemImages.end() ? image->second : -1, m_countSuffix.count(item) != 0});
        }
    }
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    m_snapshot = std::move(snapshot);
}

void CEntityTreeCtrl::StatusPassJob(void* context, void* argument)
{
    auto* tree = static_cast<CEntityTreeCtrl*>(context);
    auto* run = static_cast<StatusRun*>(argument);
    run->inJob = true;
    if (!run->stopped) {
        tree->RunStatusPass(*run);
        if (!run->stopped) {
            run->pool.AddJob(&CEntityTreeCtrl::StatusPassJob, tree, run, kStatusDelayMs);
        }
    }
    const bool stopped = run->stopped;
    run->inJob = false;
    if (stopped) {
        // The tree lets go of the run once this job has ended.
        tree->m_answers.WayBack().Post([tree] { tree->ReapStatusRuns(false); });
    }
}

void CEntityTreeCtrl::RunStatusPass(const StatusRun& run)
{
    std::shared_ptr<const StatusSnapshot> snapshot;
    {
        std::lock_guard<std::mutex> guard(m_snapshotLock);
        snapshot = m_snapshot;
    }
    const COffUiWork::CWayBack back = m_answers.WayBack();
    if (!snapshot || !snapshot->visible) {
        // Hidden or disabled when last looked at: look again for the next pass, the tree may show by then.
        const uint64_t serial = run.serial;
        back.Post([this, serial] {
            if (m_statusRun && m_statusRun->serial == serial) {
                PublishStatusSnapshot();
            }
        });
        return;
    }
    auto result = std::make_shared<StatusResult>();
    result->run = run.serial;
    result->generation = snapshot->generation;
    // Abnormal cameras per group (and its ancestors), recorder and facility group, over every store.
    std::map<int32_t, std::map<std::pair<int32_t, int32_t>, int32_t>> counts;
    const bool counting = m_abnormalCounts.load();
    if (counting) {
        for (const auto& [number, store] : m_stores) {
            for (const auto& [key, entity] : store->GetEntityList("TBL_Camera")) {
                if (run.stopped) {
                    return;
                }
                auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
                if (!camera || camera->GetNodeState() != kNodeStateAbnormal) {
                    continue;
                }
                for (const auto& [groupKey, group] : camera->GetCameraGroups()) {
                    for (std::shared_ptr<CTBLCameraGroup> at = group; at; at = at->GetParentGroup()) {
                        ++counts[kNodeCameraGroup][{number, at->GetKey()}];
                    }
                }
                if (camera->GetXunNo() > 0) {
                    if (std::shared_ptr<CTBLXUN> recorder = camera->GetXun()) {
                        ++counts[kNodeRecorder][{number, recorder->GetKey()}];
                    }
                }
                if (std::shared_ptr<CTBLGISFacility> facility = camera->GetFacilityGroup()) {
                    ++counts[kNodeFacilityGroup][{number, facility->GetKey()}];
                }
            }
        }
    }
    for (const StatusSnapshot::Entry& entry : snapshot->entries) {
        if (run.stopped) {
            return;
        }
        IDataStore* store = GetDataStore(entry.store);
        if (store == nullptr) {
            continue;
        }
        const EntityPtr fresh = store->GetEntity(entry.table, entry.key);
        IEntityTreeNode* node = EntityTreeNodeOf(fresh);
        if (node == nullptr) {
            continue;
        }
        const int32_t kind = node->GetNodeKind();
        if (counting && entry.counted &&
            (kind == kNodeCameraGroup || kind == kNodeRecorder || kind == kNodeFacilityGroup)) {
            // Counts are sent for every labelled item, so a count that fell back to 0 is cleared.
            const auto& byKind = counts[kind];
            const auto found = byKind.find({entry.store, entry.key});
            result->counts.push_back(StatusCount{entry.id, found != byKind.end() ? found->second : 0});
        }
        const int32_t image = GetNodeImage(node);
        if (entry.image < 0 || image != entry.image) {
            EntityPtr copy = fresh->Clone();
            if (copy) {
                result->images.push_back(StatusUpdate{entry.id, copy});
            }
        }
    }
    if (run.stopped) {
        return;
    }
    back.Post([this, result] { ApplyStatus(*result); });
}

void CEntityTreeCtrl::ApplyStatus(const StatusResult& result)
{
    if (!m_statusRun || m_statusRun->serial != result.run) {
        return;  // a pass of a run stopped since
    }
    if (result.generation == m_generation && !m_loadRunning) {
        // One model update for the whole pass.
        SetRedrawNested(false);
        for (const StatusUpdate& update : result.images) {
            UpdateEntity(update.id, *update.fresh);
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            const auto record = m_records.find(update.id);
            const auto handle = m_itemHandles.find(update.id);
            if (record == m_records.end() || handle == m_itemHandles.end()) {
                continue;
            }
            IEntityTreeNode* node = EntityTreeNodeOf(record->second.entity);
            const int32_t image = GetImageIndex(node, node != nullptr ? node->GetNodeKind() : 0);
            // No image for the state: the control's first image, as at insertion.
            SetItemImage(handle->second, std::max(image, 0), std::max(image, 0));
            m_itemImages[update.id] = image;
        }
        for (const StatusCount& count : result.counts) {
            const TreeItem item = FindItemById(count.id);
            const auto suffix = m_countSuffix.find(item);
            const EntityPtr entity = GetEntityById(count.id);
            IEntityTreeNode* node = EntityTreeNodeOf(entity);
            if (item == kNoItem || suffix == m_countSuffix.end() || node == nullptr) {
                continue;
            }
            std::string text = node->GetNodeText() + " " + suffix->second;
            if (count.count > 0) {
                text += " (" + std::to_string(count.count) + ")";
            }
            if (text != GetItemText(item)) {
                SetItemText(item, text);
            }
        }
        SetRedrawNested(true);
    }
    if (m_statusOn) {
        PublishStatusSnapshot();
    }
    emit statusApplied();
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void CEntityTreeCtrl::PaintTree(QPaintEvent* event)
{
    CTreeCtrlEx::PaintTree(event);
    QPainter painter(viewport());
    if (IsDragging() && m_dropInsideTree) {
        DrawDragNodes(painter);
    }
    if (m_callback != nullptr) {
        QRect clip = event->rect();
        Notify(ETC_PAINT, &painter, &clip);
    }
}

void CEntityTreeCtrl::DrawDragNodes(QPainter& painter) const
{
    // The items in view are drawn again as plain texts: the wipe takes the control's own text, selection and
    // drop highlight; selected items get a focus rectangle, the drop target its insertion mark.
    const int rows = VisibleRowCount() + 1;
    const int right = viewport()->width();
    const QColor window = palette().color(QPalette::Active, QPalette::Base);
    int count = 0;
    for (TreeItem item = GetFirstItemInView(); item != kNoItem && count < rows;
         item = GetNextVisibleItem(item), ++count) {
        QRect wipe = GetItemRect(item, true);
        wipe.setRight(right - 1);
        painter.fillRect(wipe, window);
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    const QFontMetrics metrics(font());
    count = 0;
    for (TreeItem item = GetFirstItemInView(); item != kNoItem && count < rows;
         item = GetNextVisibleItem(item), ++count) {
        QRect text = GetItemRect(item, true);
        const QRect box(QPoint(text.left() + 2, text.top() + 2), QPoint(text.right() + 2, text.bottom()));
        const QString label =
            metrics.elidedText(QString::fromStdString(GetItemText(item)), Qt::ElideRight, box.width());
        const QRect measured = metrics.boundingRect(box, Qt::AlignLeft | Qt::TextSingleLine, label);
        text.setRight(measured.right() + 2);
        if (IsItemSelected(item)) {
            // The dotted focus rectangle of the platform, whatever the style draws for a focus.
            painter.save();
            painter.setPen(QPen(palette().color(QPalette::Active, QPalette::WindowText), 1, Qt::DotLine));
            painter.drawRect(text.adjusted(0, 0, -1, -1));
            painter.restore();
        }
        if (item == m_dropTarget && !IsInSubtree(m_dragged, item)) {
            if (m_dropPosition == kDropInto) {
                WriteLog(ZEM_LOG_SITE("CEntityTreeCtrl::DrawDragNodes"), "Target is inside an empty folder\n");
                QRect mark = text;
                mark.setLeft(text.left() + kDefaultIndent + measured.width());
                DrawInsertMark(painter, mark);
            } else {
                DrawInsertMark(painter, text);
            }
            painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        }
        painter.drawText(box, Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip, label);
    }
}

void CEntityTreeCtrl::DrawInsertMark(QPainter& painter, const QRect& rect) const
{
    // The rectangle's bottom edge as the platform's (one past the last row).
    const int bottom = rect.bottom() + 1;
    const int right = viewport()->width() - 2;
    const int left = rect.left();
    int y = rect.top() + 3;
    if (m_dropPosition == kDropInto) {
        y = (rect.top() + bottom) / 2 + 3;
    } else if (m_dropPosition == kDropAfter) {
        y = bottom + 3;
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(left, y, left, y - 6);
    painter.drawLine(left + 1, y - 1, left + 1, y - 5);
    painter.drawLine(left + 2, y - 2, right - 1, y - 2);
    painter.drawLine(left + 2, y - 3, right - 1, y - 3);
    painter.drawLine(right - 1, y - 1, right - 1, y - 5);
    painter.drawLine(right, y, right, y - 6);
}

int CEntityTreeCtrl::GetIndentWidth() const
{
    for (TreeItem item = GetFirstVisibleItem(); item != kNoItem; item = GetNextVisibleItem(item)) {
        if (ItemHasChildren(item) && IsExpanded(item)) {
            return GetItemRect(GetChildItem(item), true).left() - GetItemRect(item, true).left();
        }
    }
    return kDefaultIndent;
}

// ---------------------------------------------------------------------------------------------------------
// Drag and drop

bool CEntityTreeCtrl::IsInSubtree(TreeItem root, TreeItem item) const
{
    for (TreeItem at = GetNextInSubtree(root, root); at != kNoItem; at = GetNextInSubtree(at, root)) {
        if (at == item) {
            return true;
        }
    }
    return false;
}

bool CEntityTreeCtrl::IsDraggable(TreeItem item) const
{
    if (m_dragRules.empty()) {
        return true;
    }
    IEntityTreeNode* node = EntityTreeNodeOf(GetEntityById(GetItemId(item)));
    return node == nullptr || m_dragRules.count(node->GetNodeKind()) != 0;
}

bool CEntityTreeCtrl::CanDropOn(TreeItem dragged, TreeItem target) const
{
    if (target == kNoItem || target == kRootItem || m_dragRules.empty()) {
        return true;
    }
    IEntityTreeNode* from = EntityTreeNodeOf(GetEntityById(GetItemId(dragged)));
    IEntityTreeNode* onto = EntityTreeNodeOf(GetEntityById(GetItemId(target)));
    if (from == nullptr || onto == nullptr) {
        return true;
    }
    const auto rule = m_dragRules.find(from->GetNodeKind());
    if (rule == m_dragRules.end()) {
        return false;
    }
    return std::find(rule->second.begin(), rule->second.end(), onto->GetNodeKind()) != rule->second.end();
}

std::pair<TreeItem, int32_t> CEntityTreeCtrl::GetDropTarget(TreeItem item, const QPoint& point) const
{
    const bool intoAllowed = item != m_dragged && CanDropOn(m_dragged, item);
    const QRect row = GetItemRect(item, false);
    const int mid = (row.top() + row.bottom() + 1) / 2;
    const TreeItem parent = GetParentItem(item);
    if ((intoAllowed && point.y() < mid - kMarkBand) || (!intoAllowed && point.y() < mid)) {
        return {CanDropOn(m_dragged, parent) ? item : kNoItem, kDropBefore};
    }
    if (intoAllowed) {
        if (point.y() >= mid - kMarkBand && point.y() <= mid + kMarkBand) {
            return {item, kDropInto};
        }
        if (ItemHasChildren(item) && IsExpanded(item)) {
            return {GetChildItem(item), kDropBefore};
        }
    }
    return {CanDropOn(m_dragged, parent) ? item : kNoItem, kDropAfter};
}

void CEntityTreeCtrl::OnBeginDrag(TreeItem item, const QPoint& point)
{
    if (!m_dragEnabled || item == kNoItem) {
        return;
    }
    SelectItemById(GetItemId(item), false);
    if (!IsDraggable(item)) {
        return;
    }
    const QPixmap image = CreateDragImage(item);
    if (image.isNull()) {
        return;
    }
    m_dragged = item;
    // A target left from an earlier drag must not receive this one's drop.
    m_dropTarget = kNoItem;
    QPixmap picture(image.size());
    picture.setDevicePixelRatio(image.devicePixelRatio());
    picture.fill(Qt::white);
    QPainter(&picture).drawPixmap(0, 0, image);
    const QSize size = image.deviceIndependentSize().toSize();
    CImageDragWrapper::CreateDragWindow();
    m_dragImage.BeginDrag(viewport(), size.width(), size.height(), point, picture);
    viewport()->grabMouse();
}

void CEntityTreeCtrl::EndDrag()
{
    if (m_hoverTimer != 0) {
        killTimer(m_hoverTimer);
        m_hoverTimer = 0;
    }
    if (QWidget::mouseGrabber() == viewport()) {
        viewport()->releaseMouse();
    }
    m_dragImage.EndDrag();
    m_dragged = kNoItem;
    viewport()->repaint();
}

void CEntityTreeCtrl::OnDragMouseMove(const QPoint& point)
{
    m_dragImage.DragMove(point);
    if (!m_dropInsideTree) {
        return;
    }
    const TreeItem item = HitTest(point);
    if (item == kNoItem) {
        // Beyond the edges the view scrolls, one line or column per move; outside every item there is no
        // target.
        const QRect client = viewport()->rect();
        QScrollBar* vertical = verticalScrollBar();
        TreeItem next = kNoItem;
        if (point.y() < client.top() - kScrollBand && vertical->value() > 0) {
            next = GetPrevVisibleItem(GetFirstItemInView());
        } else if (point.y() > client.bottom() + 1 + kScrollBand && vertical->value() < vertical->maximum()) {
            next = GetFirstItemInView();
            for (int step = VisibleRowCount(); step > 0 && next != kNoItem; --step) {
                next = GetNextVisibleItem(next);
            }
        }
        if (next != kNoItem) {
            EnsureVisible(next);
            std::tie(m_dropTarget, m_dropPosition) = GetDropTarget(next, point);
            viewport()->repaint();
        }
        QScrollBar* horizontal = horizontalScrollBar();
        if (point.x() < client.left() && horizontal->value() > 0) {
            horizontal->setValue(horizontal->value() - horizontal->singleStep());
            viewport()->repaint();
        } else if (point.x() > client.right() && horizontal->value() < horizontal->maximum()) {
            horizontal->setValue(horizontal->value() + horizontal->singleStep());
            viewport()->repaint();
        }
        if (m_dropTarget != kNoItem) {
            m_dropTarget = kNoItem;
            viewport()->repaint();
        }
        return;
    }
    if (point == m_lastDragPoint) {
        return;
    }
    m_lastDragPoint = point;
    if (m_hoverTimer != 0) {
        killTimer(m_hoverTimer);
    }
    m_hoverTimer = startTimer(kHoverMs);
    const auto [target, position] = GetDropTarget(item, point);
    if (target != m_dropTarget || position != m_dropPosition) {
        m_dropTarget = target;
        m_dropPosition = position;
        if (target != kNoItem) {
            EnsureVisible(target);
        }
        viewport()->repaint();
    }
}

void CEntityTreeCtrl::OnDragButtonUp(const QPoint& point)
{
    const TreeItem dragged = m_dragged;
    const TreeItem target = m_dropTarget;
    EndDrag();
    if (target != kNoItem && (!m_dropInsideTree || target == dragged || IsInSubtree(dragged, target))) {
        return;
    }
    ENTITY_DROP_INFO info;
    for (TreeItem item : GetSelectedItems()) {
        info.selected[item] = GetEntityById(GetItemId(item));
    }
    info.position = m_dropPosition;
    info.target = target;
    info.dragged = dragged;
    if (target != kNoItem) {
        info.targetEntity = GetEntityById(GetItemId(target));
    }
    // The drag picture is parked by now: the window found is the one the operator sees under the pointer.
    info.window = QApplication::widgetAt(viewport()->mapToGlobal(point));
    if (m_callback != nullptr) {
        Notify(ETC_DROP, &info, nullptr);
    }
}

void CEntityTreeCtrl::OnDragTimer()
{
    killTimer(m_hoverTimer);
    m_hoverTimer = 0;
    if (!IsDragging() || m_dropTarget == kNoItem) {
        return;
    }
    const TreeItem item = HitTest(m_lastDragPoint);
    if (item == kNoItem) {
        return;
    }
    ExpandItem(item);
    std::tie(m_dropTarget, m_dropPosition) = GetDropTarget(item, m_lastDragPoint);
    viewport()->repaint();
}

void CEntityTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (IsDragging() && event->button() == Qt::RightButton) {
        EndDrag();
    }
    m_dragStart = event->position().toPoint();
    m_pressItem = event->button() == Qt::LeftButton ? HitTest(m_dragStart) : kNoItem;
    CTreeCtrlEx::mousePressEvent(event);
}

void CEntityTreeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (IsDragging()) {
        OnDragMouseMove(point);
    } else if (m_dragEnabled && m_pressItem != kNoItem && (event->buttons() & Qt::LeftButton) != 0 &&
               (point - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
        const TreeItem item = m_pressItem;
        m_pressItem = kNoItem;
        OnBeginDrag(item, m_dragStart);
    }
    CTreeCtrlEx::mouseMoveEvent(event);
}

void CEntityTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (IsDragging() && event->button() == Qt::LeftButton) {
        OnDragButtonUp(event->position().toPoint());
    }
    CTreeCtrlEx::mouseReleaseEvent(event);
}

void CEntityTreeCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hoverTimer) {
        OnDragTimer();
        return;
    }
    CTreeCtrlEx::timerEvent(event);
}

void CEntityTreeCtrl::focusOutEvent(QFocusEvent* event)
{
    CTreeCtrlEx::focusOutEvent(event);
    if (IsDragging()) {
        EndDrag();
    }
}

void CEntityTreeCtrl::showEvent(QShowEvent* event)
{
    CTreeCtrlEx::showEvent(event);
    // The next pass works on what now shows, without waiting for a pass to find the tree shown.
    if (m_statusOn) {
        PublishStatusSnapshot();
    }
}
