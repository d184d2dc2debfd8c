#pragma once
// The entity tree as panels embed it: a skinned top bar with the search box, an optional row of sort buttons,
// and the tree. It forwards the owner's stores and settings to the tree, decides which items the owner may
// select, reports clicks and selections to the owner (the notified signal), and runs the search box in its two
// modes: search (Enter and F3 select the next match) and filter (the tree reloads showing only matches).

#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"
#include "ui/views/tree/EntityTreeCtrl.h"
#include "ui/windows/PopupContainer.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEditEx;
class CGButton;
class CTButton;
class IDataStore;

// Asked for the context menu on a right-click, with the tree and the item under the cursor (kNoItem when the
// click missed every item); the implementer shows the menu.
class IEntityTreePopupMenu {
public:
    virtual ~IEntityTreePopupMenu() = default;
    virtual void OnTreePopupMenu(CEntityTreeCtrl* tree, TreeItem item) = 0;
};

// Notification codes of the container.
enum EntityTreeNotification : int32_t {
    ETN_ENTITY_SELECTED = 1,
    ETN_ITEM_DBLCLK = 2,
    ETN_ITEM_CLICK = 3,
    ETN_OPTION_CLOSED = 4,
    ETN_SELCHANGED = 5,
    ETN_SORT_CHANGED = 6,
    ETN_FILTER_CHANGED = 7,
    ETN_POPUP_HIDDEN = 10000,
};

// Sort button groups.
enum EntityTreeSortGroup : uint32_t {
    kSortGroupAddress = 1,
    kSortGroupName = 2,
    kSortGroupOrder = 4,
};

class CEntityTreeContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTreeId = 1001;
    static constexpr int kEditId = 1002;
    static constexpr int kFirstSortId = 1100;
    static constexpr int kOptionId = 1106;

    struct Selection {
        int32_t store = 0;
        int32_t key = 0;
        std::string table;
    };
    struct Margins {
        int left = 5;
        int top = 5;
        int right = 5;
        int bottom = 5;
    };

    explicit CEntityTreeContainer(QWidget* parent = nullptr);
    ~CEntityTreeContainer() override;
    // Every setting back to its default (as constructed): margins, colours, font, tree kind 1, the top bar,
    // the flags, stores, option window and menu provider none, the remembered state cleared, a new sort group.
    void ResetDefaults();

    // ---- Before creation
    void AddDataStore(IDataStore* store);
    IDataStore* GetDataStore(int32_t storeNumber) const;
    void SetTreeKind(int32_t kind) { m_treeKind = kind; }
    int32_t GetTreeKind() const { return m_treeKind; }
    void SetCustomTreeKind();
    void AddSelectableTable(const std::string& table);
    void SetText(const std::string& key, const std::string& text);
    void SetSearchCueText(const QString& text);
    // The frame colour (the whole client area) and the inner background (inside 2 pixels), COLORREF values.
    void SetColors(uint32_t frame, uint32_t background)
    {
        m_frame = frame;
        m_background = background;
    }
    // The font of the search edit and the tree.
    void SetTreeFont(const CFontSpec& font) { m_font = font; }
    void SetDeferLoad(bool defer) { m_deferLoad = defer; }
    void SetTopBar(bool on) { m_topBar = on; }
    // Asked for the context menu on a right-click; without one a right-click does nothing.
    void SetPopupMenuProvider(IEntityTreePopupMenu* provider) { m_popupMenu = provider; }
    IEntityTreePopupMenu* GetPopupMenuProvider() const { return m_popupMenu; }
    // What the tree's loads read (store items, counts, empty groups); handed to the tree at creation.
    TreeLoadOptions& LoadOptions() { return m_loadOptions; }
    Margins& GetMargins() { return m_margins; }
    bool HasTopBar() const { return m_topBar; }
    const CFontSpec& Font() const { return m_font; }

    // Builds the parts and (unless deferred) loads the tree; false when already created.
    bool Create(const QRect& rect, QWidget* parent, int controlId);
    void ShowParts(uint32_t groups, bool relayout);
    bool HasButtonRow() const { return m_sortGroups != 0 || m_optionWindow != nullptr; }
    // The window the option button opens in a pop-up (none: no option button). Set before or after creation.
    void SetOptionWindow(CPopupPageBase* window);
    CPopupPageBase* GetOptionWindow() const { return m_optionWindow; }
    CTButton* GetOptionButton() const { return m_optionButton; }
    CPopupContainer* GetOptionPopup() const { return m_optionPopup.get(); }
    // Opens the option pop-up under the option button, inside the work area of the container's screen.
    void OnOptionButton();
    // Where a pop-up of that rectangle goes: moved (never resized) into the area.
    static QRect ShiftIntoArea(const QRect& popup, const QRect& area);

    // ---- After creation
    CEntityTreeCtrl& Tree() { return *m_tree; }
    CEditEx& SearchEdit() { return *m_edit; }
    CGButton* GetSortButton(int32_t sortKind, bool descending) const;
    void SortTree(int32_t sortKind, bool descending);
    void Reload();
    void SelectEntity(int32_t store, int32_t key, const std::string& table);
    bool IsSelectableNodeKind(int32_t kind) const;
    virtual void OnSelectionConfirmed();
    void SetSelection(int32_t store, int32_t key, const std::string& table);
    const Selection& GetSelection() const { return m_selection; }
    void NotifyParent(int32_t code);

    // ---- Search and filter
    void SetFilterMode(int mode);
    int GetFilterMode() const { return m_filterMode; }
    void ClearSearch();
    // Selects the next (or previous) item whose entity matches the expression; no wrap-around.
    void FindNext(const std::string& text, bool backward);
    void ApplyFilter(const std::string& text);
    // The key handling of the search box and the tree; true when the key was consumed.
    virtual bool HandleKey(QObject* target, QKeyEvent* event);

    // Node kinds a table stands for, and the tables a tree kind selects by default.
    static std::vector<int32_t> NodeKindsOfTable(const std::string& table);
    static std::vector<std::string> DefaultTablesOfKind(int32_t treeKind);

signals:
    // A notification (EntityTreeNotification) from the container with its control id.
    void notified(int controlId, int code);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RecalcLayout(int width, int height);
    // The tree's caret moved to the item (not during bulk deletes): ETN_SELCHANGED, then the selection is
    // confirmed.
    virtual void OnTreeSelChanged(TreeItem current);

private:
    void CreateSortButtons(uint32_t groups);
    void CreateOptionButton();
    void OnOptionPopupClosed(int code);
    void FillImageTable();
    // A double-click on the item where the hit flags say; true when handled (an icon, label or state icon).
    bool OnTreeDoubleClicked(TreeItem item, uint32_t flags);

    Margins m_margins;
    uint32_t m_background = 0x424242;
    uint32_t m_frame = 0x424242;
    CFontSpec m_font;
    CEntityTreeCtrl* m_tree = nullptr;
    CEditEx* m_edit = nullptr;
    std::array<CGButton*, 6> m_sortButtons{};
    CTButton* m_optionButton = nullptr;
    QPointer<CPopupPageBase> m_optionWindow;
    std::unique_ptr<CPopupContainer> m_optionPopup;
    int m_sortGroupId = 0;
    int m_controlId = 0;
    std::map<int32_t, IDataStore*> m_stores;
    int32_t m_treeKind = 1;
    std::vector<int32_t> m_selectable;
    Selection m_selection;
    std::string m_lastSearch;
    bool m_deferLoad = false;
    int m_filterMode = 0;
    uint32_t m_sortGroups = 0;
    int32_t m_rememberedSelection = 0;
    std::vector<EntityPath> m_rememberedExpanded;
    EntityPath m_rememberedCaret;
    bool m_topBar = true;
    ui_util::CBitmapDC m_barLeft;
    ui_util::CBitmapDC m_barMiddle;
    ui_util::CBitmapDC m_barRight;
    std::map<std::string, std::string> m_texts;
    QString m_cueText;
    bool m_created = false;
    TreeLoadOptions m_loadOptions;
    QMetaObject::Connection m_filterFinish;
    IEntityTreePopupMenu* m_popupMenu = nullptr;
};
