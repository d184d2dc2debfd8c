#include "ui/views/tree/EntityTreeContainer.h"

#include "core/TextUtil.h"
#include "data/DataService.h"
#include "entity/EntityTreeNode.h"
#include "ui/controls/ImageButton.h"
#include "ui/views/tree/EntityNode.h"
#include "ui/windows/EditEx.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/PopupContainer.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Skin pictures of the container.
constexpr int kBarLeft = 130;
constexpr int kBarMiddle = 131;
constexpr int kBarRight = 132;
constexpr int kTreeImages = 133;
constexpr int kSearchFilterIcon = 134;
constexpr int kSearchIcon = 135;
constexpr int kSearchRight = 136;
constexpr int kSearchMiddle = 137;
constexpr int kFirstSortBitmap = 138;
constexpr int kOptionBitmap = 129;

constexpr uint32_t kInactiveSelection = 0xD9D9D9;
constexpr uint32_t kFoundSelection = 0x00FFFF;

struct SortButtonSpec {
    int32_t sortKind;
    bool descending;
    uint32_t group;
    const char* tooltip;
};
// In control-id order 1100 .. 1105.
constexpr SortButtonSpec kSortButtons[6] = {
    {1, false, kSortGroupAddress, "Sort ascending by address"},
    {1, true, kSortGroupAddress, "Sort descending by address"},
    {4, false, kSortGroupOrder, "Sort ascending by order"},
    {4, true, kSortGroupOrder, "Sort descending by order"},
    {2, false, kSortGroupName, "Sort ascending by name"},
    {2, true, kSortGroupName, "Sort descending by name"},
};

}  // namespace

CEntityTreeContainer::CEntityTreeContainer(QWidget* parent) : QWidget(parent)
{
    ResetDefaults();
}

void CEntityTreeContainer::ResetDefaults()
{
    m_margins = Margins();
    m_background = 0x424242;
    m_frame = 0x424242;
    m_font = CFontSpec();
    m_controlId = 0;
    m_stores.clear();
    m_treeKind = 1;
    m_selectable.clear();
    m_selection = Selection();
    m_lastSearch.clear();
    m_deferLoad = false;
    m_filterMode = 0;
    m_sortGroups = 0;
    m_optionWindow = nullptr;
    m_popupMenu = nullptr;
    m_sortGroupId = CGButton::NewGroupId();
    m_rememberedSelection = 0;
    m_rememberedExpanded.clear();
    m_rememberedCaret = EntityPath();
    m_topBar = true;
}

CEntityTreeContainer::~CEntityTreeContainer() = default;

void CEntityTreeContainer::AddDataStore(IDataStore* store)
{
    if (store != nullptr) {
        m_stores[store->GetStoreID()] = store;
    }
}

IDataStore* CEntityTreeContainer::GetDataStore(int32_t storeNumber) const
{
    const auto found = m_stores.find(storeNumber);
    return found != m_stores.end() ? found->second : nullptr;
}

void CEntityTreeContainer::SetCustomTreeKind()
{
    if (m_treeKind == kTreeCustom) {
        return;
    }
    m_treeKind = kTreeCustom;
    if (m_created) {
        m_tree->ReloadTree(kTreeCustom);
    }
}

void CEntityTreeContainer::AddSelectableTable(const std::string& table)
{
    for (int32_t kind : NodeKindsOfTable(table)) {
        m_selectable.push_back(kind);
    }
}

void CEntityTreeContainer::SetText(const std::string& key, const std::string& text)
{
    m_texts[key] = text;
    if (m_tree != nullptr) {
        m_tree->SetText(key, text);
    }
}

void CEntityTreeContainer::SetSearchCueText(const QString& text)
{
    m_cueText = text;
    if (m_edit != nullptr) {
        m_edit->SetCueText(text);
    }
}

std::vector<int32_t> CEntityTreeContainer::NodeKindsOfTable(const std::string& table)
{
    static const std::map<std::string, std::vector<int32_t>> kinds = {
        {"TBL_Camera", {2, 3, 4, 5, 15, 6, 7}},
        {"TBL_Camera_Group", {1}},
        {"TBL_User", {9}},
        {"EntityNode", {10000}},
        {"TBL_Xun", {10}},
        {"TBL_Qel", {11}},
        {"TBL_Maps", {12, 13, 14}},
        {"TBL_Markers", {2, 3, 4, 5, 12, 14, 15, 6, 7}},
    };
    const auto found = kinds.find(table);
    return found != kinds.end() ? found->second : std::vector<int32_t>();
}

std::vector<std::string> CEntityTreeContainer::DefaultTablesOfKind(int32_t treeKind)
{
    if (treeKind >= 1 && treeKind <= 8) {
        return {"TBL_Camera", "TBL_Camera_Group"};
    }
    switch (treeKind) {
    case 9:
        return {"TBL_Camera_Group"};
    case 10:
        return {"TBL_User"};
    case 11:
        return {"TBL_Xun"};
    case 12:
        return {"TBL_Xun", "TBL_Qel"};
    case 13:
        return {"TBL_Camera", "TBL_Xun"};
    case 14:
        return {"TBL_Maps", "TBL_Markers"};
    case 15:
        return {"TBL_Camera", "TBL_Markers", "TBL_Facility_Group"};
    default:
        return {};
    }
}

bool CEntityTreeContainer::IsSelectableNodeKind(int32_t kind) const
{
    if (!m_selectable.empty()) {
        return std::find(m_selectable.begin(), m_selectable.end(), kind) != m_selectable.end();
    }
    for (const std::string& table : DefaultTablesOfKind(m_treeKind)) {
        const std::vector<int32_t> kinds = NodeKindsOfTable(table);
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
            return true;
        }
    }
    return false;
}

void CEntityTreeContainer::FillImageTable()
{
    struct Entry {
        int32_t kind;
        int32_t images[3];
    };
    static const Entry table[] = {
        {kNodeStore, {0, -1, -1}},  {kNodeUnassigned, {3, -1, -1}}, {1, {3, 43, -1}},  {2, {5, 36, 7}},
        {3, {8, 37, 10}},           {4, {11, 38, 13}},              {5, {14, 39, 16}}, {15, {14, 39, -1}},
        {6, {0, 42, -1}},           {7, {0, 42, -1}},               {9, {30, -1, -1}}, {10, {0, 42, -1}},
        {11, {46, 48, -1}},         {12, {33, -1, -1}},             {13, {35, -1, -1}}, {14, {34, -1, -1}},
        {18, {1, -1, -1}},          {19, {49, -1, -1}},
    };
    for (const Entry& entry : table) {
        for (int status = 0; status < 3; ++status) {
            if (entry.images[status] >= 0) {
                m_tree->SetImage(entry.kind, status, entry.images[status]);
            }
        }
    }
    m_tree->SetImage(kNodeEntity, m_treeKind == kTreeUsers ? 30 : 1);
}

bool CEntityTreeContainer::Create(const QRect& rect, QWidget* parent, int controlId)
{
    if (m_created) {
        return false;
    }
    m_created = true;
    m_controlId = controlId;
    if (parent != nullptr) {
        setParent(parent);
    }
    setGeometry(rect);
    m_barLeft.LoadFromResource(kBarLeft);
    m_barRight.LoadFromResource(kBarRight);
    m_barMiddle.LoadFromResource(kBarMiddle);

    m_edit = new CEditEx(this);
    m_edit->setObjectName("entityTreeSearch");
    m_edit->setMaxLength(126);
    m_edit->SetBorder(false);
    m_edit->setFont(m_font.GetFont());
    m_edit->SetCueText(m_cueText);
    m_edit->installEventFilter(this);

    CreateSortButtons(m_sortGroups);
    if (m_optionWindow != nullptr) {
        CreateOptionButton();
    }

    m_tree = new CEntityTreeCtrl(this);
    m_tree->setObjectName("entityTree");
    m_tree->SetImageStrip(kTreeImages, 16, 1);
    m_tree->setFont(m_font.GetFont());
    m_tree->installEventFilter(this);
    for (const auto& [key, text] : m_texts) {
        m_tree->SetText(key, text);
    }
    for (const auto& [number, store] : m_stores) {
        m_tree->AddDataStore(store);
    }
    m_tree->Options() = m_loadOptions;
    FillImageTable();
    m_tree->SetInactiveSelBkColor(kInactiveSelection);
    connect(m_tree, &CTreeCtrlBase::caretChanged, this,
            [this](TreeItem, TreeItem current) {
                if (current != kNoItem && !m_tree->IsDeletingAll()) {
                    OnTreeSelChanged(current);
                }
            });
    m_tree->SetDoubleClickHandler([this](TreeItem item, uint32_t flags) { return OnTreeDoubleClicked(item, flags); });
    // The button of the tree's sort shows pressed, whoever sorted it (the owner may sort the tree itself).
    connect(m_tree, &CEntityTreeCtrl::sorted, this, [this](int sortKind, bool descending) {
        if (CGButton* button = GetSortButton(sortKind, descending)) {
            button->Select();
        }
    });
    if (CGButton* button = GetSortButton(m_tree->GetSortKind(), m_tree->IsSortDescending())) {
        button->Select();
    }
    connect(m_tree, &CTreeCtrlBase::rightClicked, this, [this](TreeItem item) {
        if (m_popupMenu == nullptr) {
            return;
        }
        if (item != kNoItem) {
            m_tree->SelectItemById(m_tree->GetItemId(item), false);
        }
        m_popupMenu->OnTreePopupMenu(m_tree, item);
    });
    connect(m_tree, &CTreeCtrlBase::clicked, this, [this] {
        const QPoint point = m_tree->viewport()->mapFromGlobal(QCursor::pos());
        if (m_tree->HitTest(point) != kNoItem) {
            NotifyParent(ETN_ITEM_CLICK);
        }
    });
    if (!m_deferLoad) {
        m_tree->ReloadTree(m_treeKind);
    }
    m_optionPopup = std::make_unique<CPopupContainer>();
    m_optionPopup->Create(this, 0);
    m_optionPopup->SetCloseCallback([this](int code, uintptr_t) {
        OnOptionPopupClosed(code);
        return intptr_t(0);
    });
    if (m_optionWindow != nullptr) {
        m_optionPopup->SetContent(m_optionWindow);
        m_optionWindow->show();
    }
    // Parts made after the container is on screen (it is created inside a window already shown, as a dialog's
    // panels are) stay hidden unless shown: show them as the sort buttons are.
    m_edit->show();
    m_tree->show();
    if (width() > 0 && height() > 0) {
        RecalcLayout(width(), height());
    }
    return true;
}

void CEntityTreeContainer::CreateOptionButton()
{
    if (m_optionButton != nullptr) {
        return;
    }
    m_optionButton = new CTButton(this);
    m_optionButton->Create(this, kOptionId);
    m_optionButton->SetBitmap(kOptionBitmap, 15);
    const auto text = m_texts.find("Tree Option");
    m_optionButton->SetToolTip(text != m_texts.end() ? text->second : std::string("Tree Option"));
    // The toggle reports every click, on or off; each opens the pop-up.
    connect(m_optionButton, &CIButton::command, this, [this](int, int) { OnOptionButton(); });
}

void CEntityTreeContainer::SetOptionWindow(CPopupPageBase* window)
{
    if (window != m_optionWindow) {
        if (m_optionWindow != nullptr) {
            m_optionWindow->hide();
        }
        m_optionWindow = window;
    }
    if (m_optionWindow != nullptr && m_created && m_optionButton == nullptr) {
        CreateOptionButton();
    }
    if (m_optionButton != nullptr) {
        m_optionButton->setVisible(m_optionWindow != nullptr);
    }
    // Before creation the pop-up adopts the window when it is made.
    if (m_optionPopup != nullptr) {
        m_optionPopup->SetContent(m_optionWindow);
        if (m_optionWindow != nullptr) {
            m_optionWindow->show();
        }
    }
    if (m_created && width() > 0 && height() > 0) {
        RecalcLayout(width(), height());
    }
}

QRect CEntityTreeContainer::ShiftIntoArea(const QRect& popup, const QRect& area)
{
    QRect placed = popup;
    if (placed.left() < area.left()) {
        placed.moveLeft(area.left());
    } else if (placed.right() > area.right()) {
        placed.moveRight(area.right());
    }
    if (placed.top() < area.top()) {
        placed.moveTop(area.top());
    } else if (placed.bottom() > area.bottom()) {
        placed.moveBottom(area.bottom());
    }
    return placed;
}

void CEntityTreeContainer::OnOptionButton()
{
    if (m_optionButton == nullptr || m_optionPopup == nullptr || m_optionWindow == nullptr) {
        return;
    }
    QRect placed(m_optionButton->mapToGlobal(QPoint(0, m_optionButton->height())), m_optionPopup->size());
    if (const CMonitor monitor = CMonitor::FromWindow(this); monitor.IsValid()) {
        placed = ShiftIntoArea(placed, monitor.GetWorkRect());
    }
    m_optionPopup->move(placed.topLeft());
    m_optionPopup->show();
    m_optionPopup->raise();
    m_optionPopup->activateWindow();
    m_optionWindow->setFocus();
}

void CEntityTreeContainer::OnOptionPopupClosed(int code)
{
    if (code != CPopupContainer::kClosed) {
        return;
    }
    if (m_optionButton != nullptr && m_optionButton->IsButtonEnabled() && m_optionButton->GetCheck()) {
        m_optionButton->SetCheck(false);
        m_optionButton->update();
    }
    NotifyParent(ETN_OPTION_CLOSED);
}

void CEntityTreeContainer::CreateSortButtons(uint32_t groups)
{
    for (size_t i = 0; i < m_sortButtons.size(); ++i) {
        const SortButtonSpec& spec = kSortButtons[i];
        if ((groups & spec.group) == 0 || m_sortButtons[i] != nullptr) {
            continue;
        }
        auto* button = new CGButton(this);
        const int id = kFirstSortId + static_cast<int>(i);
        if (button->Create(this, id)) {
            button->SetGroup(m_sortGroupId);
        }
        button->SetBitmap(kFirstSortBitmap + static_cast<int>(i), 15);
        const auto text = m_texts.find(spec.tooltip);
        button->SetToolTip(text != m_texts.end() ? text->second : spec.tooltip);
        connect(button, &CIButton::command, this, [this, spec](int, int) { SortTree(spec.sortKind, spec.descending); });
        m_sortButtons[i] = button;
        if (m_tree != nullptr && m_tree->GetSortKind() == spec.sortKind &&
            m_tree->IsSortDescending() == spec.descending) {
            button->Select();
        }
    }
}

void CEntityTreeContainer::ShowParts(uint32_t groups, bool relayout)
{
    m_sortGroups |= groups;
    if (!m_created) {
        return;
    }
    CreateSortButtons(m_sortGroups);
    for (size_t i = 0; i < m_sortButtons.size(); ++i) {
        if (m_sortButtons[i] != nullptr && (m_sortGroups & kSortButtons[i].group) != 0) {
            m_sortButtons[i]->show();
        }
    }
    if (relayout) {
        RecalcLayout(width(), height());
    }
}

CGButton* CEntityTreeContainer::GetSortButton(int32_t sortKind, bool descending) const
{
    for (size_t i = 0; i < m_sortButtons.size(); ++i) {
        if (kSortButtons[i].sortKind == sortKind && kSortButtons[i].descending == descending) {
            return m_sortButtons[i];
        }
    }
    return nullptr;
}

void CEntityTreeContainer::SortTree(int32_t sortKind, bool descending)
{
    m_tree->Sort(sortKind, descending);  // its `sorted` signal selects the button
    NotifyParent(ETN_SORT_CHANGED);
}

void CEntityTreeContainer::Reload()
{
    if (m_tree->GetTreeKind() != 0) {
        m_tree->Refresh();
    } else {
        m_tree->ReloadTree(m_treeKind);
    }
}

void CEntityTreeContainer::SelectEntity(int32_t store, int32_t key, const std::string& table)
{
    if (table == CEntityNode::TableName()) {
        const CEntityNode probe(key, 0, std::string());
        const TreeItem item = m_tree->FindEntityItem(probe);
        if (item != kNoItem) {
            m_tree->EnsureVisible(item);
            m_tree->SelectItem(item);
            m_tree->SetItemSelected(item, true);
        }
        return;
    }
    IDataStore* found = GetDataStore(store);
    if (found == nullptr) {
        return;
    }
    if (EntityPtr entity = found->GetEntity(table, key)) {
        m_tree->SelectEntity(*entity);
    }
}

void CEntityTreeContainer::OnSelectionConfirmed()
{
    if (!IsSelectableNodeKind(m_tree->GetSelectedNodeKind())) {
        return;
    }
    const EntityPtr entity = m_tree->GetSelectedEntity();
    if (entity) {
        SetSelection(entity->GetStoreNumber(), entity->GetKey(), entity->GetTableName());
    } else {
        SetSelection(0, 0, std::string());
    }
}

void CEntityTreeContainer::SetSelection(int32_t store, int32_t key, const std::string& table)
{
    if (store == m_selection.store && key == m_selection.key && table == m_selection.table) {
        return;
    }
    m_selection = Selection{store, key, table};
    NotifyParent(ETN_ENTITY_SELECTED);
}

void CEntityTreeContainer::NotifyParent(int32_t code)
{
    emit notified(m_controlId, code);
}

void CEntityTreeContainer::OnTreeSelChanged(TreeItem /*current*/)
{
    NotifyParent(ETN_SELCHANGED);
    OnSelectionConfirmed();
}

bool CEntityTreeContainer::OnTreeDoubleClicked(TreeItem item, uint32_t flags)
{
    if (item == kNoItem || (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) == 0) {
        return false;
    }
    OnSelectionConfirmed();
    NotifyParent(ETN_ITEM_DBLCLK);
    return true;  // handled: the item is neither expanded nor collapsed
}

// ---------------------------------------------------------------------------------------------------------
// Layout and painting

void CEntityTreeContainer::RecalcLayout(int w, int h)
{
    // Not before Create has made the parts: a container already on screen is resized inside Create.
    if (!m_created || m_edit == nullptr || m_tree == nullptr || w <= 0 || h <= 0) {
        return;
    }
    const int leftWidth = m_barLeft.Width() > 0 ? m_barLeft.Width() : 2;
    const int leftHeight = m_barLeft.Height() > 0 ? m_barLeft.Height() : 33;
    const int rightWidth = m_barRight.Width() > 0 ? m_barRight.Width() : 2;
    if (m_topBar) {
        const int x = m_margins.left + 28 + leftWidth;
        m_edit->setGeometry(x, (leftHeight - 13) / 2, w - rightWidth - m_margins.right - x - 3, 13);
    } else {
        const int x = m_margins.left + 30;
        m_edit->setGeometry(x, 10, w - x - 10, 13);
    }
    if (HasButtonRow()) {
        int x = m_margins.left + 3;
        const int y = m_margins.top + 29;
        for (size_t i = 0; i < m_sortButtons.size(); ++i) {
            CGButton* button = m_sortButtons[i];
            if (button == nullptr || (m_sortGroups & kSortButtons[i].group) == 0) {
                continue;
            }
            const QSize size = button->GetImageSize().isEmpty() ? QSize(19, 19) : button->GetImageSize();
            button->setGeometry(x, y, size.width(), size.height());
            x += size.width();
        }
        if (m_optionButton != nullptr && m_optionWindow != nullptr) {
            const QSize size = m_optionButton->GetImageSize().isEmpty() ? QSize(19, 19)
                                                                          : m_optionButton->GetImageSize();
            m_optionButton->setGeometry(w - size.width() - m_margins.right - 3, y, size.width(), size.height());
        }
    }
    const int y = m_margins.top + 34 + (HasButtonRow() ? 21 : 0);
    m_tree->setGeometry(m_margins.left + 3, y, w - m_margins.left - m_margins.right - 6,
                        h - m_margins.bottom - y - 3);
    update();
}

void CEntityTreeContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout(width(), height());
}

void CEntityTreeContainer::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_frame));
    painter.fillRect(rect().adjusted(2, 2, -2, -2), ColorFromRef(m_background));
    const int w = width();
    if (m_topBar) {
        m_barMiddle.Stretch(painter, QRect(0, 0, w, m_barMiddle.Height() > 0 ? m_barMiddle.Height() : 33));
        m_barLeft.Draw(painter, 0, 0);
        m_barRight.Draw(painter, w - m_barRight.Width(), 0);
    }
    const ui_util::CBitmapDC middle(kSearchMiddle);
    const ui_util::CBitmapDC left(m_filterMode == 1 ? kSearchFilterIcon : kSearchIcon);
    const ui_util::CBitmapDC right(kSearchRight);
    const int barHeight = m_barMiddle.Height() > 0 ? m_barMiddle.Height() : 33;
    const int y = (barHeight - 25) / 2;
    middle.Stretch(painter, QRect(m_margins.left, y, w - m_margins.right - m_margins.left, 25));
    left.Draw(painter, m_margins.left, y);
    right.Draw(painter, w - right.Width() - m_margins.right, y);
}

void CEntityTreeContainer::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && point.x() >= 0 && point.x() < 25 && point.y() >= 0 && point.y() < 25) {
        SetFilterMode(m_filterMode == 1 ? 0 : 1);
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------------------
// Search and filter

void CEntityTreeContainer::SetFilterMode(int mode)
{
    m_filterMode = mode;
    if (!m_created) {
        return;
    }
    if (mode == 1) {
        ApplyFilter(m_edit->text().toStdString());
    } else {
        m_edit->clear();
        ApplyFilter(std::string());
    }
    update();
}

void CEntityTreeContainer::ClearSearch()
{
    m_edit->clear();
    if (m_filterMode == 1) {
        ApplyFilter(std::string());
    }
}

void CEntityTreeContainer::FindNext(const std::string& text, bool backward)
{
    const std::string trimmed = TrimFilterText(text);
    if (trimmed.empty()) {
        return;
    }
    TreeItem item = kNoItem;
    const TreeItem selected = m_tree->GetSelectedItem();
    if (selected != kNoItem && trimmed == m_lastSearch) {
        item = backward ? m_tree->GetPrevItem(selected) : m_tree->GetNextInSubtree(selected, kNoItem);
    } else {
        item = backward ? m_tree->GetLastItem() : m_tree->GetRootItem();
    }
    m_lastSearch = trimmed;
    const std::vector<FilterTerm> terms = ParseFilterExpression(LowerText(trimmed));
    for (; item != kNoItem; item = backward ? m_tree->GetPrevItem(item) : m_tree->GetNextInSubtree(item, kNoItem)) {
        int32_t kind = 0;
        EntityPtr entity;
        if (!m_tree->GetEntityOfItem(m_tree->GetItemId(item), kind, entity) || !entity) {
            continue;
        }
        IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(*entity);
        if (node != nullptr && MatchesExpression(*node, 3, terms)) {
            m_tree->EnsureVisible(item);
            m_tree->SelectItem(item);
            m_tree->SetItemSelected(item, true);
            return;
        }
    }
}

void CEntityTreeContainer::ApplyFilter(const std::string& text)
{
    const std::string trimmed = TrimFilterText(text);
    if (trimmed == m_tree->GetFilterText()) {
        return;
    }
    m_tree->SetKeepExpansionOff(true);
    if (m_tree->GetFilterText().empty()) {
        // A filter begins: what the tree showed comes back when it is cleared, by entity, not by item id.
        m_rememberedExpanded.clear();
        for (TreeItem item : m_tree->GetSubtreeItems(kRootItem)) {
            if (m_tree->IsExpanded(item)) {
                m_rememberedExpanded.push_back(m_tree->PathOfItem(item));
            }
        }
        m_rememberedCaret = m_tree->PathOfItem(m_tree->GetSelectedItem());
    }
    m_tree->SetFilterText(trimmed);
    // One filter change is finished per load: a change made while the load of an earlier one runs replaces
    // the earlier one's finishing.
    disconnect(m_filterFinish);
    m_filterFinish = connect(m_tree, &CEntityTreeCtrl::loaded, this, [this, trimmed] {
        disconnect(m_filterFinish);
        m_tree->SetRedrawNested(false);
        if (!trimmed.empty()) {
            m_tree->ExpandAll();
            m_tree->SetRedrawNested(true);
            m_lastSearch.clear();
            FindNext(trimmed, false);
        } else {
            for (const EntityPath& path : m_rememberedExpanded) {
                const TreeItem item = m_tree->ItemOfPath(path);
                if (item != kNoItem) {
                    m_tree->ExpandItem(item);
                }
            }
            m_tree->SetRedrawNested(true);
            const TreeItem caret = m_tree->ItemOfPath(m_rememberedCaret);
            if (caret != kNoItem) {
                m_tree->SelectItemById(m_tree->GetItemId(caret), true);
            }
        }
        m_tree->SetKeepExpansionOff(false);
        NotifyParent(ETN_FILTER_CHANGED);
    });
    if (m_tree->GetTreeKind() != 0) {
        // Only the items that differ change; F5 reads the stores again.
        m_tree->Refilter();
    } else {
        m_tree->ReloadTree(m_treeKind);
    }
}

bool CEntityTreeContainer::HandleKey(QObject* target, QKeyEvent* event)
{
    const bool inEdit = target == m_edit;
    const bool inTree = target == m_tree;
    // Either Control key: Qt does not tell them apart on every platform.
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Tab:
        if (inEdit) {
            m_tree->setFocus();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inTree) {
            if (IsSelectableNodeKind(m_tree->GetSelectedNodeKind())) {
                OnSelectionConfirmed();
            }
            return false;
        }
        if (inEdit) {
            if (m_filterMode == 1) {
                m_tree->SetInactiveSelBkColor(kInactiveSelection);
                ApplyFilter(m_edit->text().toStdString());
            } else {
                m_tree->SetInactiveSelBkColor(kFoundSelection);
                FindNext(m_edit->text().toStdString(), false);
            }
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (inEdit) {
            m_edit->clear();
            if (m_filterMode == 1) {
                ApplyFilter(std::string());
            }
            return true;
        }
        return false;
    case Qt::Key_A:
        if (inEdit && ctrl) {
            m_edit->selectAll();
            return true;
        }
        return false;
    case Qt::Key_F:
        if (inTree && ctrl) {
            m_edit->setFocus();
            return true;
        }
        return false;
    case Qt::Key_S:
        if (inEdit && ctrl) {
            SetFilterMode(m_filterMode == 1 ? 0 : 1);
            return true;
        }
        return false;
    case Qt::Key_F3:
        if (!inEdit && !inTree) {
            return false;
        }
        if (ctrl) {
            m_edit->setFocus();
            return true;
        }
        if (m_filterMode == 1) {
            return false;
        }
        if ((event->modifiers() & Qt::ShiftModifier) == 0) {
            FindNext(m_edit->text().toStdString(), false);
            return true;
        }
        FindNext(m_edit->text().toStdString(), true);
        return false;
    default:
        return false;
    }
}

bool CEntityTreeContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_edit || watched == m_tree)) {
        if (HandleKey(watched, static_cast<QKeyEvent*>(event))) {
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_edit) {
        m_tree->SetInactiveSelBkColor(kInactiveSelection);
        m_tree->viewport()->update();
    }
    return QWidget::eventFilter(watched, event);
}
