#pragma once
// The tree of the installation's entities: servers, cameras, groups, maps, markers, facility groups, users
// and schedule templates, with grouping items of its own. Every item stands for one entity; one entity may
// show under several parents (a camera in three groups shows three times) and all its items share one private
// copy of it, identified by (table, store number, key).
//
// Loading reads the data stores on a worker thread, which builds the whole arrangement (with the filter
// applied); the user-interface thread then inserts the finished items in slices, so a large installation
// never holds the thread up. A status pass on the pool "TREE_STATUS_UPDATER" reads fresh entities every two
// seconds and posts its results back as copies, applied on the user-interface thread in one batch per pass.
// Stopping the pass (a reload, F5, turning it off) never waits for a pass under way, which may sit in a
// database read: that pass stops at its next item and its results are dropped.

#include "entity/DBEntity.h"
#include "ui/controls/TreeCtrlEx.h"
#include "ui/views/ImageDragWrapper.h"
#include "ui/views/tree/EntityTreeLoad.h"
#include "ui/windows/UiThreadRunner.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CPerformanceChecker;
class CSimpleThreadPool;
class IDataStore;
class IEntityTreeNode;
class QPainter;

// Owner callback codes.
enum EntityTreeCallbackCode : int32_t {
    ETC_BEFORE_INSERT = 1,
    ETC_LOADED = 2,
    ETC_PAINT = 3,
    ETC_DROP = 4,
    ETC_CUSTOM_LOAD = 5,
    ETC_QUERY_IMAGE = 6,
};

// Drop positions.
enum EntityDropPosition : int32_t {
    kDropBefore = 0,
    kDropInto = 1,
    kDropAfter = 2,
};

// ETC_BEFORE_INSERT: the owner may cancel, or change the text or the parent.
struct ENTITY_INSERT_INFO {
    int32_t storeNumber = 0;
    int32_t key = 0;
    CDBEntity* entity = nullptr;
    std::string text;
    TreeItem parent = kRootItem;
    bool cancel = false;
};

// ETC_QUERY_IMAGE: the owner writes the result.
struct IMAGE_QUERY_INFO {
    int32_t result = -1;
    int32_t status = 0;
    int32_t nodeKind = 0;
};

// ETC_DROP; lives for the duration of the callback.
struct ENTITY_DROP_INFO {
    std::map<TreeItem, EntityPtr> selected;
    int32_t position = kDropBefore;
    TreeItem target = kNoItem;
    TreeItem dragged = kNoItem;
    EntityPtr targetEntity;
    QWidget* window = nullptr;
};

class CEntityTreeCtrl;
using EntityTreeCallback = void (*)(CEntityTreeCtrl* tree, int32_t code, void* a, void* b, intptr_t userData);

class CEntityTreeCtrl : public CTreeCtrlEx {
    Q_OBJECT
public:
    explicit CEntityTreeCtrl(QWidget* parent = nullptr);
    ~CEntityTreeCtrl() override;

    // ---- Data stores and images
    void AddDataStore(IDataStore* store);
    IDataStore* GetDataStore(int32_t storeNumber) const;
    const std::map<int32_t, IDataStore*>& GetDataStores() const { return m_stores; }
    void SetImage(int32_t nodeKind, int32_t image) { SetImage(nodeKind, 0, image); }
    void SetImage(int32_t nodeKind, int32_t status, int32_t image);
    // The image of the node's kind and status; the owner is asked (ETC_QUERY_IMAGE) for kinds below 10000
    // that the table lacks. Below 0: none.
    int32_t GetImageIndex(IEntityTreeNode* node, int32_t nodeKind);
    int32_t GetNodeImage(IEntityTreeNode* node);
    int32_t GetItemImage(int32_t id) const;
    using CTreeCtrlBase::GetItemImage;

    // ---- Items
    // Inserts the item as the last child of the parent (0 or kRootItem: the top level); 0 when the owner
    // cancelled.
    TreeItem InsertEntityNode(const std::string& text, TreeItem parent, CDBEntity& entity);
    // Copies the entity's columns into the tree's copy when the id is registered under the same key.
    void UpdateEntity(int32_t id, const CDBEntity& entity);
    // Deletes the item and its subtree (their ids forgotten, as with every deletion of the control); the
    // tree is then no longer the kept arrangement alone.
    bool DeleteEntityItem(TreeItem item);
    // Deletes every item and empties every lookup; the next id is 1 again.
    void DeleteAllItems();
    // Forgets the owner's node kinds above kNodeEntity and the images appended for them.
    void DropOwnerImages();
    bool IsDeletingAll() const { return m_bulkDelete; }

    // ---- Lookups
    EntityPtr GetEntityById(int32_t id) const;
    bool GetEntityOfItem(int32_t id, int32_t& nodeKind, EntityPtr& entity) const;
    int32_t GetItemId(TreeItem item) const { return item == kNoItem ? 0 : static_cast<int32_t>(GetItemData(item)); }
    TreeItem FindItemById(int32_t id) const;
    TreeItem FindEntityItem(const CDBEntity& entity) const;
    std::vector<TreeItem> FindEntityItems(const CDBEntity& entity) const;
    std::vector<EntityPtr> GetChildEntities(const CDBEntity* entity) const;
    std::vector<int32_t> GetExpandedItemIds() const;
    // The identities from the top level down to the item, and the item of such a path (kNoItem when gone).
    EntityPath PathOfItem(TreeItem item) const;
    TreeItem ItemOfPath(const EntityPath& path) const;

    // ---- Selection and expansion
    int32_t GetSelectedItemId() const { return GetItemId(GetSelectedItem()); }
    int32_t GetSelectedNodeKind() const;
    EntityPtr GetSelectedEntity() const;
    std::vector<int32_t> GetSelectedEntities() const;
    bool SelectEntity(const CDBEntity& entity);
    bool SelectItemById(int32_t id, bool ensureVisible);
    void ExpandItem(TreeItem item) { Expand(item, TVE_EXPAND); }
    void ExpandItemById(int32_t id);
    void ExpandAll();

    // ---- Texts and the owner
    void SetText(const std::string& key, const std::string& text) { m_texts[key] = text; }
    std::string GetText(const std::string& key) const;
    void SetCallback(EntityTreeCallback callback, intptr_t userData)
    {
        m_callback = callback;
        m_userData = userData;
    }
    void Notify(int32_t code, void* a, void* b);

    // ---- Loading (the arrangements are EntityTreeKind)
    // Empties the tree and loads the kind; the items arrive on later turns of the event loop (loaded()
    // tells when). Kind 17 asks the owner to insert (ETC_CUSTOM_LOAD) at once.
    void ReloadTree(int32_t treeKind);
    // Reloads the current kind; unless keep-expansion-off is set, the same entities come back expanded and
    // the caret on the same entity.
    void Refresh();
    // Shows the current filter text: the tree a Refresh would give, made from the arrangement the last load
    // read (the stores are not read again) by deleting and inserting only the items that differ. Refreshes
    // instead while a load runs, after items were inserted or deleted from outside, when the kind, the
    // options or the stores changed since, and for kind 17.
    void Refilter();
    void LoadCustom();
    bool IsLoading() const { return m_pending != nullptr || m_loadRunning; }
    int32_t GetTreeKind() const { return m_treeKind; }
    void SetFilterText(const std::string& text);
    const std::string& GetFilterText() const { return m_filter.text; }
    const std::string& GetLowerFilterText() const { return m_filter.lower; }
    void SetKeepExpansionOff(bool off) { m_keepExpansionOff = off; }
    bool GetKeepExpansionOff() const { return m_keepExpansionOff; }
    // What loads read; set before loading.
    TreeLoadOptions& Options() { return m_options; }
    std::string GetCountSuffix(TreeItem item) const;

    // ---- Sorting (1 key, 2 text, 4 order)
    void Sort(int32_t sortKind, bool descending);
    int32_t GetSortKind() const { return m_sortKind; }
    bool IsSortDescending() const { return m_sortDescending; }
    int CompareByKey(int32_t a, int32_t b) const;
    int CompareByText(int32_t a, int32_t b) const;
    int CompareByOrder(int32_t a, int32_t b, TreeItem parent) const;
    // Tab-indented texts of the selected items joined by CR LF.
    std::string GetSelectionText() const;
    bool SaveToClipboard(const std::string& text);

    // ---- Status pass
    void EnableStatusUpdater(bool on);
    bool IsStatusUpdaterOn() const { return m_statusOn; }
    void SetAbnormalCounts(bool on) { m_abnormalCounts = on; }
    // One pass's result, applied on the user-interface thread.
    struct StatusUpdate {
        int32_t id = 0;
        EntityPtr fresh;  // a copy, owned by the update
    };
    struct StatusCount {
        int32_t id = 0;
        int32_t count = 0;
    };
    struct StatusResult {
        uint64_t run = 0;  // the status run that made it
        uint64_t generation = 0;
        std::vector<StatusUpdate> images;
        std::vector<StatusCount> counts;
    };

    // ---- Drag and drop
    // A drag follows the pointer with the mouse captured: a release reports a drop (ETC_DROP) with the window
    // under the pointer; the right button, the focus leaving the tree or Escape end it without report.
    void SetDragEnabled(bool on) { m_dragEnabled = on; }
    void SetDropInsideTree(bool on) { m_dropInsideTree = on; }
    void SetDragRule(int32_t nodeKind, std::vector<int32_t> targets) { m_dragRules[nodeKind] = std::move(targets); }
    bool IsDragging() const { return m_dragged != kNoItem; }
    TreeItem GetDraggedItem() const { return m_dragged; }
    bool IsDraggable(TreeItem item) const;
    bool CanDropOn(TreeItem dragged, TreeItem target) const;
    bool IsInSubtree(TreeItem root, TreeItem item) const;
    // The target and position for the pointer (viewport coordinates) over the item during the drag.
    std::pair<TreeItem, int32_t> GetDropTarget(TreeItem item, const QPoint& point) const;
    TreeItem GetDropTargetItem() const { return m_dropTarget; }
    int32_t GetDropPosition() const { return m_dropPosition; }
    // Ends a drag under way without a report.
    void EndDrag();
    // Pixels from the first expanded item with children (in display order) to its first child; 19 without.
    int GetIndentWidth() const;

signals:
    // A load (ReloadTree or Refresh) has put all its items in.
    void loaded();
    // A status pass was applied.
    void statusApplied();
    // The tree was sorted (Sort): the sort kind and direction it now has.
    void sorted(int sortKind, bool descending);

protected:
    void OnKeyDown(QKeyEvent* event) override;
    void PaintTree(QPaintEvent* event) override;
    // Forgets the id of every item the control deletes, however it is deleted.
    void OnDeleteItem(TreeItem item) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct ItemRecord {
        int32_t nodeKind = 0;
        EntityPtr entity;
        int32_t planIndex = -1;  // the item of the kept arrangement it shows; -1 inserted from outside
    };
    struct EntityKey {
        int32_t store = 0;
        int32_t key = 0;
        bool operator<(const EntityKey& other) const
        {
            return store != other.store ? store < other.store : key < other.key;
        }
    };
    struct StatusSnapshot;
    struct StatusRun;

    int32_t RegisterEntity(CDBEntity& entity, int32_t planIndex, EntityPtr* copy);
    TreeItem InsertWithState(const std::string& text, TreeItem parent, CDBEntity& entity, int32_t status,
                             int32_t planIndex = -1, TreeItem after = kInsertLast);
    TreeItem InsertPlanItem(const TreePlanView& view, int32_t index, TreeItem after);
    void RememberState();
    void RestoreState();
    int32_t ImageOfState(IEntityTreeNode* node, int32_t nodeKind, int32_t status);
    std::vector<int32_t> IdsOf(const CDBEntity& entity) const;
    void OnPlanReady(uint64_t generation, const std::shared_ptr<const TreeLoadPlan>& plan,
                     const std::shared_ptr<TreePlanView>& view);
    bool CanRefilter() const;
    // The platform tree's begin-drag notification: the pointer left the pressed item by the drag distance.
    void OnBeginDrag(TreeItem item, const QPoint& point);
    void OnDragMouseMove(const QPoint& point);
    void OnDragButtonUp(const QPoint& point);
    void OnDragTimer();
    void DrawDragNodes(QPainter& painter) const;
    void DrawInsertMark(QPainter& painter, const QRect& rect) const;
    void UnregisterItem(int32_t id);
    void StartLoad(int32_t treeKind);
    void ApplyPlanSlice();
    void FinishLoad();
    void AfterLoad();
    void StopStatusPool();
    // Lets go of the stopped runs whose pass has ended (all of them, waiting, when `wait`).
    void ReapStatusRuns(bool wait);
    void PublishStatusSnapshot();
    static void StatusPassJob(void* context, void* argument);
    void RunStatusPass(const StatusRun& run);
    void ApplyStatus(const StatusResult& result);
    std::vector<TreeItem> AllItemsPreOrder() const;

    std::map<int32_t, IDataStore*> m_stores;
    mutable std::recursive_mutex m_lock;
    std::map<int32_t, std::map<int32_t, int32_t>> m_images;
    // Looked up by id only (never walked in order): hashed, as a filter change adds and drops thousands.
    std::unordered_map<int32_t, ItemRecord> m_records;
    std::map<std::string, std::map<EntityKey, std::vector<int32_t>>> m_index;
    std::unordered_map<int32_t, int32_t> m_itemImages;
    std::unordered_map<int32_t, TreeItem> m_itemHandles;
    std::map<TreeItem, std::string> m_countSuffix;
    int32_t m_nextId = 1;
    std::map<std::string, std::string> m_texts;
    EntityTreeCallback m_callback = nullptr;
    intptr_t m_userData = 0;
    bool m_bulkDelete = false;

    // Loading.
    int32_t m_treeKind = 0;
    TreeLoadOptions m_options;
    TreeFilter m_filter;
    bool m_keepExpansionOff = false;
    // The loads' work beside this thread, and the way back of the status passes.
    COffUiWork m_answers;
    bool m_loadRunning = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // The arrangement of the last load without the filter, what it was read with, and per item of it the
    // tree item showing it (kNoItem: none) under its shown parent; a filter change works from these.
    std::shared_ptr<const TreeLoadPlan> m_kept;
    TreeLoadOptions m_keptOptions;
    std::map<int32_t, IDataStore*> m_keptStores;
    bool m_keptValid = false;
    std::vector<TreeItem> m_shown;
    std::vector<int32_t> m_shownParent;
    // The tree's copy of each entity of the arrangement (by its first item), kept while no item shows it.
    std::vector<EntityPtr> m_copies;
    std::shared_ptr<TreePlanView> m_pending;  // the load's items still to insert
    std::unique_ptr<CPerformanceChecker> m_loadChecker;  // times the load under way
    size_t m_applied = 0;
    // State kept across a Refresh: entity paths of the expanded items and of the caret.
    std::vector<EntityPath> m_restoreExpanded;
    EntityPath m_restoreCaret;
    bool m_restore = false;
    bool m_statusWasOn = false;
    uint64_t m_generation = 0;

    // Sorting.
    int32_t m_sortKind = 1;
    bool m_sortDescending = false;

    // Status pass: the running run, and the stopped ones whose pass may still be under way.
    std::shared_ptr<StatusRun> m_statusRun;
    std::vector<std::shared_ptr<StatusRun>> m_stoppedRuns;
    uint64_t m_statusRunSerial = 0;
    std::atomic<bool> m_statusOn{false};
    std::atomic<bool> m_abnormalCounts{false};
    std::mutex m_snapshotLock;
    std::shared_ptr<const StatusSnapshot> m_snapshot;
    bool m_republishQueued = false;

    // Drag and drop.
    bool m_dragEnabled = false;
    bool m_dropInsideTree = false;
    std::map<int32_t, std::vector<int32_t>> m_dragRules;
    TreeItem m_dragged = kNoItem;
    TreeItem m_dropTarget = kNoItem;
    int32_t m_dropPosition = kDropBefore;
    QPoint m_dragStart;
    TreeItem m_pressItem = kNoItem;
    QPoint m_lastDragPoint;
    int m_hoverTimer = 0;
    CImageDragWrapper m_dragImage;
};
