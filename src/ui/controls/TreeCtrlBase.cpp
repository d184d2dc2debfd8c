#include "ui/controls/TreeCtrlBase.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>
#include <unordered_map>

namespace {

constexpr int kLabelPadding = 2;  // either side of a label's text
constexpr int kImageGap = 2;      // after a state image and after an image

}  // namespace

// One item of a tree control.
struct CTreeNode {
    TreeItem id = kNoItem;
    CTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<CTreeNode>> children;
    int row = 0;
    std::string text;
    uintptr_t data = 0;
    int image = 0;
    int selectedImage = 0;
    uint32_t state = 0;  // TVIS_SELECTED and the state image index
    bool expanded = false;
};

// The items of a tree control as a Qt model of one column; the control draws them itself.
class CTreeItemModel : public QAbstractItemModel {
public:
    explicit CTreeItemModel(QObject* parent) : QAbstractItemModel(parent) { root.id = kRootItem; }
    using QAbstractItemModel::changePersistentIndexList;
    using QAbstractItemModel::persistentIndexList;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        const CTreeNode* node = NodeOf(parent);
        if (column != 0 || row < 0 || static_cast<size_t>(row) >= node->children.size()) {
            return {};
        }
        return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid()) {
            return {};
        }
        return IndexOf(static_cast<CTreeNode*>(child.internalPointer())->parent);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.column() > 0 ? 0 : static_cast<int>(NodeOf(parent)->children.size());
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.isValid() && role == Qt::DisplayRole) {
            return QString::fromStdString(NodeOf(index)->text);
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    const CTreeNode* NodeOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<const CTreeNode*>(index.internalPointer()) : &root;
    }
    CTreeNode* NodeOf(const QModelIndex& index)
    {
        return index.isValid() ? static_cast<CTreeNode*>(index.internalPointer()) : &root;
    }

    QModelIndex IndexOf(const CTreeNode* node) const
    {
        if (node == nullptr || node == &root) {
            return {};
        }
        return createIndex(node->row, 0, const_cast<CTreeNode*>(node));
    }

    CTreeNode* Find(TreeItem item)
    {
        if (item == kRootItem) {
            return &root;
        }
        const auto found = nodes.find(item);
        return found != nodes.end() ? found->second : nullptr;
    }
    const CTreeNode* Find(TreeItem item) const { return const_cast<CTreeItemModel*>(this)->Find(item); }

    CTreeNode* Insert(CTreeNode* parent, size_t position, const std::string& text)
    {
        position = std::min(position, parent->children.size());
        beginInsertRows(IndexOf(parent), static_cast<int>(position), static_cast<int>(position));
        auto node = std::make_unique<CTreeNode>();
        node->id = NextId();
        node->parent = parent;
        node->text = text;
        CTreeNode* added = node.get();
        parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(position), std::move(node));
        Renumber(parent, position);
        nodes[added->id] = added;
        endInsertRows();
        return added;
    }

    void Remove(CTreeNode* node)
    {
        CTreeNode* parent = node->parent;
        const int row = node->row;
        beginRemoveRows(IndexOf(parent), row, row);
        Forget(node);
        parent->children.erase(parent->children.begin() + row);
        Renumber(parent, static_cast<size_t>(row));
        endRemoveRows();
    }

    // Removes the children first..last of the parent.
    void RemoveRun(CTreeNode* parent, int first, int last)
    {
        beginRemoveRows(IndexOf(parent), first, last);
        for (int row = first; row <= last; ++row) {
            Forget(parent->children[static_cast<size_t>(row)].get());
        }
        parent->children.erase(parent->children.begin() + first, parent->children.begin() + last + 1);
        Renumber(parent, static_cast<size_t>(first));
        endRemoveRows();
    }

    void RemoveAll()
    {
        beginResetModel();
        root.children.clear();
        nodes.clear();
        endResetModel();
    }

    void Changed(const CTreeNode* node)
    {
        const QModelIndex index = IndexOf(node);
        if (index.isValid()) {
            emit dataChanged(index, index);
        }
    }

    CTreeNode root;
    std::unordered_map<TreeItem, CTreeNode*> nodes;

private:
    TreeItem NextId()
    {
        do {
            m_nextId = m_nextId + 1 >= kRootItem ? 1 : m_nextId + 1;
        } while (nodes.count(m_nextId) != 0);
        return m_nextId;
    }

    static void Renumber(CTreeNode* parent, size_t from)
    {
        for (size_t i = from; i < parent->children.size(); ++i) {
            parent->children[i]->row = static_cast<int>(i);
        }
    }

    void Forget(CTreeNode* node)
    {
        for (auto& child : node->children) {
            Forget(child.get());
        }
        nodes.erase(node->id);
    }

    TreeItem m_nextId = 0;
};

namespace {

class CTreeItemDelegate : public QStyledItemDelegate {
public:
    explicit CTreeItemDelegate(CTreeCtrlBase* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_tree->PaintItem(*painter, static_cast<const CTreeNode*>(index.internalPointer())->id, option.rect,
                          m_tree->hasFocus());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const TreeItem item = static_cast<const CTreeNode*>(index.internalPointer())->id;
        const int height = m_tree->ItemHeight();
        const CTreeCtrlBase::ItemLayout layout = m_tree->LayoutItem(item, QRect(0, 0, 100000, height));
        return QSize(layout.label.right() + 1, height);
    }

private:
    CTreeCtrlBase* m_tree;
};

}  // namespace

CTreeCtrlBase::CTreeCtrlBase(QWidget* parent) : QTreeView(parent)
{
    m_model = new CTreeItemModel(this);
    setModel(m_model);
    setItemDelegate(new CTreeItemDelegate(this));
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::NoSelection);  // the items' own state bits are the selection
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setItemsExpandable(false);  // expansion goes through Expand and its checks
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(true);
    setMouseTracking(true);
    setAutoScroll(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

CTreeCtrlBase::~CTreeCtrlBase() = default;

QModelIndex CTreeCtrlBase::IndexOf(TreeItem item) const
{
    return m_model->IndexOf(m_model->Find(item));
}

TreeItem CTreeCtrlBase::ItemOf(const QModelIndex& index) const
{
    return index.isValid() ? m_model->NodeOf(index)->id : kNoItem;
}

TreeItem CTreeCtrlBase::InsertItem(const std::string& text, TreeItem parent, TreeItem after)
{
    CTreeNode* parentNode = m_model->Find(parent == kNoItem ? kRootItem : parent);
    if (parentNode == nullptr) {
        return kNoItem;
    }
    size_t position = parentNode->children.size();
    if (after == kInsertFirst) {
        position = 0;
    } else if (const CTreeNode* sibling = m_model->Find(after); sibling != nullptr && sibling->parent == parentNode) {
        position = static_cast<size_t>(sibling->row) + 1;
    }
    CTreeNode* node = m_model->Insert(parentNode, position, text);
    if (m_checkBoxes) {
        node->state |= StateImageBits(1);
    }
    return node->id;
}

TreeItem CTreeCtrlBase::InsertItem(const std::string& text, int image, int selectedImage, TreeItem parent,
                                   TreeItem after)
{
    const TreeItem item = InsertItem(text, parent, after);
    if (item != kNoItem) {
        SetItemImage(item, image, selectedImage);
    }
    return item;
}

bool CTreeCtrlBase::DeleteItem(TreeItem item)
{
    if (item == kRootItem) {
        DeleteAllItems();
        return true;
    }
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr) {
        return false;
    }
    ReportDeleted(node);
    for (const CTreeNode* at = m_model->Find(m_caret); at != nullptr; at = at->parent) {
        if (at == node) {
            m_caret = kNoItem;
            break;
        }
    }
    m_model->Remove(node);
    return true;
}

void CTreeCtrlBase::OnDeleteItem(TreeItem /*item*/) {}

void CTreeCtrlBase::ReportDeleted(const CTreeNode* node)
{
    for (const auto& child : node->children) {
        ReportDeleted(child.get());
    }
    if (node != &m_model->root) {
        OnDeleteItem(node->id);
    }
}

void CTreeCtrlBase::DeleteItems(const std::vector<TreeItem>& items)
{
    // By parent, from the last row up, so that the rows still to remove keep their numbers.
    std::vector<std::pair<CTreeNode*, int>> rows;
    for (TreeItem item : items) {
        if (item == kRootItem) {
            DeleteAllItems();
            return;
        }
        if (CTreeNode* node = m_model->Find(item)) {
            rows.emplace_back(node->parent, node->row);
        }
    }
    const auto order = [](const std::pair<CTreeNode*, int>& a, const std::pair<CTreeNode*, int>& b) {
        return a.first != b.first ? std::less<CTreeNode*>()(a.first, b.first) : a.second > b.second;
    };
    std::sort(rows.begin(), rows.end(), order);
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const auto& [parent, row] : rows) {
        ReportDeleted(parent->children[static_cast<size_t>(row)].get());
    }
    for (const CTreeNode* at = m_model->Find(m_caret); at != nullptr; at = at->parent) {
        if (std::binary_search(rows.begin(), rows.end(), std::make_pair(at->parent, at->row), order)) {
            m_caret = kNoItem;
            break;
        }
    }
    for (size_t at = 0; at < rows.size();) {
        // A run: the same parent, rows going down by one.
        size_t end = at + 1;
        while (end < rows.size() && rows[end].first == rows[at].first && rows[end].second == rows[end - 1].second - 1) {
            ++end;
        }
        m_model->RemoveRun(rows[at].first, rows[end - 1].second, rows[at].second);
        at = end;
    }
}

bool CTreeCtrlBase::SortChildren(TreeItem item, const std::function<bool(TreeItem, TreeItem)>& less)
{
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr) {
        return false;
    }
    // Persistent indexes (the view's expansion and current index) follow their items.
    emit m_model->layoutAboutToBeChanged();
    const QModelIndexList before = m_model->persistentIndexList();
    std::vector<CTreeNode*> moved;
    for (const QModelIndex& index : before) {
        moved.push_back(static_cast<CTreeNode*>(index.internalPointer()));
    }
    std::stable_sort(node->children.begin(), node->children.end(),
                     [&less](const std::unique_ptr<CTreeNode>& a, const std::unique_ptr<CTreeNode>& b) {
                         return less(a->id, b->id);
                     });
    for (size_t row = 0; row < node->children.size(); ++row) {
        node->children[row]->row = static_cast<int>(row);
    }
    QModelIndexList after;
    for (CTreeNode* at : moved) {
        after.push_back(m_model->IndexOf(at));
    }
    m_model->changePersistentIndexList(before, after);
    emit m_model->layoutChanged();
    return true;
}

void CTreeCtrlBase::DeleteAllItems()
{
    ReportDeleted(&m_model->root);
    m_caret = kNoItem;
    m_model->RemoveAll();
}

bool CTreeCtrlBase::IsItem(TreeItem item) const
{
    return item != kRootItem && m_model->Find(item) != nullptr;
}

int CTreeCtrlBase::GetCount() const
{
    return static_cast<int>(m_model->nodes.size());
}

std::string CTreeCtrlBase::GetItemText(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    return node != nullptr && item != kRootItem ? node->text : std::string();
}

bool CTreeCtrlBase::SetItemText(TreeItem item, const std::string& text)
{
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    node->text = text;
    m_model->Changed(node);
    return true;
}

uintptr_t CTreeCtrlBase::GetItemData(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    return node != nullptr ? node->data : 0;
}

bool CTreeCtrlBase::SetItemData(TreeItem item, uintptr_t data)
{
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    node->data = data;
    return true;
}

bool CTreeCtrlBase::GetItemImage(TreeItem item, int& image, int& selectedImage) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    image = node->image;
    selectedImage = node->selectedImage;
    return true;
}

bool CTreeCtrlBase::SetItemImage(TreeItem item, int image, int selectedImage)
{
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    node->image = image;
    node->selectedImage = selectedImage;
    m_model->Changed(node);
    return true;
}

uint32_t CTreeCtrlBase::GetItemState(TreeItem item, uint32_t mask) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return 0;
    }
    return (node->state | (node->expanded ? TVIS_EXPANDED : 0)) & mask;
}

bool CTreeCtrlBase::SetItemState(TreeItem item, uint32_t state, uint32_t mask)
{
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    mask &= ~TVIS_EXPANDED;
    const uint32_t changed = (node->state & ~mask) | (state & mask);
    if (changed != node->state) {
        node->state = changed;
        m_model->Changed(node);
    }
    return true;
}

TreeItem CTreeCtrlBase::GetRootItem() const
{
    return m_model->root.children.empty() ? kNoItem : m_model->root.children.front()->id;
}

TreeItem CTreeCtrlBase::GetParentItem(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || node->parent == nullptr || node->parent == &m_model->root) {
        return kNoItem;
    }
    return node->parent->id;
}

TreeItem CTreeCtrlBase::GetChildItem(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    return node != nullptr && !node->children.empty() ? node->children.front()->id : kNoItem;
}

TreeItem CTreeCtrlBase::GetNextSiblingItem(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || node->parent == nullptr) {
        return kNoItem;
    }
    const size_t next = static_cast<size_t>(node->row) + 1;
    return next < node->parent->children.size() ? node->parent->children[next]->id : kNoItem;
}

TreeItem CTreeCtrlBase::GetPrevSiblingItem(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || node->parent == nullptr || node->row == 0) {
        return kNoItem;
    }
    return node->parent->children[static_cast<size_t>(node->row) - 1]->id;
}

bool CTreeCtrlBase::ItemHasChildren(TreeItem item) const
{
    return GetChildItem(item) != kNoItem;
}

TreeItem CTreeCtrlBase::GetFirstVisibleItem() const
{
    return GetRootItem();
}

TreeItem CTreeCtrlBase::GetNextVisibleItem(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem || !IsItemVisible(item)) {
        return kNoItem;
    }
    if (node->expanded && !node->children.empty()) {
        return node->children.front()->id;
    }
    for (const CTreeNode* at = node; at != nullptr && at != &m_model->root; at = at->parent) {
        const size_t next = static_cast<size_t>(at->row) + 1;
        if (next < at->parent->children.size()) {
            return at->parent->children[next]->id;
        }
    }
    return kNoItem;
}

TreeItem CTreeCtrlBase::GetPrevVisibleItem(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem || !IsItemVisible(item)) {
        return kNoItem;
    }
    if (node->row == 0) {
        return node->parent == &m_model->root ? kNoItem : node->parent->id;
    }
    const CTreeNode* at = node->parent->children[static_cast<size_t>(node->row) - 1].get();
    while (at->expanded && !at->children.empty()) {
        at = at->children.back().get();
    }
    return at->id;
}

bool CTreeCtrlBase::IsItemVisible(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    for (const CTreeNode* at = node->parent; at != &m_model->root; at = at->parent) {
        if (!at->expanded) {
            return false;
        }
    }
    return true;
}

bool CTreeCtrlBase::Expand(TreeItem item, int action)
{
    CTreeNode* node = m_model->Find(item);
    if (node == nullptr || item == kRootItem) {
        return false;
    }
    const bool expand = action == TVE_EXPAND ? true : action == TVE_COLLAPSE ? false : !node->expanded;
    if (expand == node->expanded || (expand && node->children.empty()) || !OnItemExpanding(item, expand)) {
        return false;
    }
    node->expanded = expand;
    setExpanded(IndexOf(item), expand);
    if (!expand) {
        // The caret does not stay hidden inside a collapsed branch: it comes up to the collapsed item.
        for (const CTreeNode* at = m_model->Find(m_caret); at != nullptr && at != &m_model->root; at = at->parent) {
            if (at->parent == node) {
                SelectItem(item);
                break;
            }
        }
    }
    OnItemExpanded(item, expand);
    emit itemExpanded(item, expand);
    return true;
}

bool CTreeCtrlBase::IsExpanded(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    return node != nullptr && node->expanded;
}

void CTreeCtrlBase::EnsureVisible(TreeItem item)
{
    std::vector<TreeItem> ancestors;
    for (TreeItem at = GetParentItem(item); at != kNoItem; at = GetParentItem(at)) {
        ancestors.push_back(at);
    }
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        Expand(*it, TVE_EXPAND);
    }
    if (IsItem(item)) {
        scrollTo(IndexOf(item));
    }
}

bool CTreeCtrlBase::SelectItem(TreeItem item)
{
    if (item != kNoItem && !IsItem(item)) {
        return false;
    }
    if (item == m_caret) {
        return true;
    }
    const TreeItem previous = m_caret;
    if (previous != kNoItem) {
        SetItemState(previous, 0, TVIS_SELECTED);
    }
    m_caret = item;
    if (item != kNoItem) {
        EnsureVisible(item);  // first: expanding may change the states below the expanded items
        SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    }
    SyncCurrent();
    emit caretChanged(previous, item);
    return true;
}

void CTreeCtrlBase::SetCaretKeepingStates(TreeItem item)
{
    if (item != kNoItem && !IsItem(item)) {
        return;
    }
    const TreeItem previous = m_caret;
    m_caret = item;
    SyncCurrent();
    if (previous != item) {
        emit caretChanged(previous, item);
    }
}

void CTreeCtrlBase::ResetExpansionAndSelection()
{
    for (auto& [id, node] : m_model->nodes) {
        node->expanded = false;
        node->state &= ~TVIS_SELECTED;
    }
    collapseAll();
    m_caret = kNoItem;
    SyncCurrent();
}

void CTreeCtrlBase::SyncCurrent()
{
    const QModelIndex index = IndexOf(m_caret);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void CTreeCtrlBase::SetCheckBoxes(bool on)
{
    m_checkBoxes = on;
    if (on) {
        for (auto& [id, node] : m_model->nodes) {
            if ((node->state & TVIS_STATEIMAGEMASK) == 0) {
                node->state |= StateImageBits(1);
            }
        }
    }
    viewport()->update();
}

bool CTreeCtrlBase::GetCheck(TreeItem item) const
{
    return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool CTreeCtrlBase::SetCheck(TreeItem item, bool checked)
{
    return SetItemState(item, StateImageBits(checked ? 2 : 1), TVIS_STATEIMAGEMASK);
}

void CTreeCtrlBase::ToggleCheckBox(TreeItem item)
{
    const uint32_t index = GetItemState(item, TVIS_STATEIMAGEMASK) >> 12;
    SetCheck(item, index != 2);
    emit checkToggled(item);
}

namespace {

std::vector<ui_util::CBitmapDC> CutStrip(const ui_util::CBitmapDC& strip, int imageWidth)
{
    std::vector<ui_util::CBitmapDC> images;
    const int count = imageWidth > 0 && !strip.IsEmpty() ? strip.Width() / imageWidth : 0;
    for (int i = 0; i < count; ++i) {
        images.emplace_back().CreateFromPiece(strip, i * imageWidth, imageWidth, strip.Height());
    }
    return images;
}

}  // namespace

void CTreeCtrlBase::SetImageStrip(const ui_util::CBitmapDC& strip, int imageWidth)
{
    m_images = CutStrip(strip, imageWidth);
    m_imageWidth = imageWidth;
    doItemsLayout();
}

int CTreeCtrlBase::AddImage(const ui_util::CBitmapDC& image)
{
    m_images.push_back(image);
    doItemsLayout();
    return static_cast<int>(m_images.size()) - 1;
}

void CTreeCtrlBase::RemoveImagesFrom(int index)
{
    if (index >= 0 && index < static_cast<int>(m_images.size())) {
        m_images.resize(static_cast<size_t>(index));
        doItemsLayout();
    }
}

void CTreeCtrlBase::SetStateImageStrip(const ui_util::CBitmapDC& strip, int imageWidth)
{
    m_stateImages = CutStrip(strip, imageWidth);
    m_stateWidth = imageWidth;
    doItemsLayout();
}

int CTreeCtrlBase::ItemHeight() const
{
    int height = std::max(16, fontMetrics().height() + 2);
    if (!m_images.empty()) {
        height = std::max(height, m_images.front().Height());
    }
    if (!m_stateImages.empty()) {
        height = std::max(height, m_stateImages.front().Height());
    }
    return height;
}

CTreeCtrlBase::ItemLayout CTreeCtrlBase::LayoutItem(TreeItem item, const QRect& cell) const
{
    ItemLayout layout;
    int x = cell.left();
    if (!m_stateImages.empty() || m_checkBoxes) {
        const int width = !m_stateImages.empty() ? m_stateWidth : style()->pixelMetric(QStyle::PM_IndicatorWidth);
        const int height =
            !m_stateImages.empty() ? m_stateImages.front().Height() : style()->pixelMetric(QStyle::PM_IndicatorHeight);
        layout.stateImage = QRect(x, cell.top() + (cell.height() - height) / 2, width, height);
        x += width + kImageGap;
    }
    if (!m_images.empty()) {
        const int height = m_images.front().Height();
        layout.image = QRect(x, cell.top() + (cell.height() - height) / 2, m_imageWidth, height);
        x += m_imageWidth + kImageGap;
    }
    const int textWidth = fontMetrics().horizontalAdvance(QString::fromStdString(GetItemText(item)));
    layout.label = QRect(x, cell.top(), textWidth + 2 * kLabelPadding, cell.height());
    return layout;
}

void CTreeCtrlBase::PaintItem(QPainter& painter, TreeItem item, const QRect& cell, bool hasFocus) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr) {
        return;
    }
    const ItemLayout layout = LayoutItem(item, cell);
    const uint32_t stateIndex = (node->state & TVIS_STATEIMAGEMASK) >> 12;
    if (!layout.stateImage.isEmpty() && stateIndex > 0) {
        if (!m_stateImages.empty()) {
            if (stateIndex < m_stateImages.size()) {
                m_stateImages[stateIndex].Draw(painter, layout.stateImage.left(), layout.stateImage.top());
            }
        } else {
            QStyleOptionButton box;
            box.rect = layout.stateImage;
            box.state = QStyle::State_Enabled | (stateIndex == 2   ? QStyle::State_On
                                                 : stateIndex == 3 ? QStyle::State_NoChange
                                                                   : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
        }
    }
    const bool selected = node->state & TVIS_SELECTED;
    if (!layout.image.isEmpty()) {
        const int image = selected ? node->selectedImage : node->image;
        if (image >= 0 && static_cast<size_t>(image) < m_images.size()) {
            m_images[static_cast<size_t>(image)].Draw(painter, layout.image.left(), layout.image.top());
        }
    }
    QColor text = palette().color(QPalette::Active, QPalette::Text);
    QColor background = palette().color(QPalette::Active, QPalette::Highlight);
    if (selected) {
        // Without the focus, selected items stay marked in the quieter colours of a platform tree.
        if (hasFocus) {
            text = palette().color(QPalette::Active, QPalette::HighlightedText);
        } else {
            background = palette().color(QPalette::Inactive, QPalette::Button);
        }
        OnCustomDraw(item, hasFocus, text, background);
        painter.fillRect(layout.label, background);
    }
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(layout.label.adjusted(kLabelPadding, 0, -kLabelPadding, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(node->text));
    if (hasFocus && item == m_caret) {
        QStyleOptionFocusRect focus;
        focus.rect = layout.label;
        focus.state = QStyle::State_Enabled | QStyle::State_HasFocus;
        focus.backgroundColor = selected ? background : palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

TreeItem CTreeCtrlBase::HitTest(const QPoint& point, uint32_t* flags) const
{
    uint32_t where = TVHT_NOWHERE;
    TreeItem item = kNoItem;
    // A point outside the view (a held mouse reports those) is on no item, as the platform tree says.
    const QRect client = viewport()->rect();
    const QModelIndex index = client.contains(point) ? indexAt(point) : QModelIndex();
    if (!client.contains(point)) {
        where = (point.y() < client.top() ? TVHT_ABOVE : point.y() > client.bottom() ? TVHT_BELOW : 0) |
                (point.x() < client.left() ? TVHT_TOLEFT : point.x() > client.right() ? TVHT_TORIGHT : 0);
    } else if (index.isValid()) {
        item = ItemOf(index);
        const QRect cell = visualRect(index);
        if (point.x() < cell.left()) {
            const bool onButton = point.x() >= cell.left() - indentation() && ItemHasChildren(item) &&
                                  (rootIsDecorated() || GetParentItem(item) != kNoItem);
            where = onButton ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
        } else {
            const ItemLayout layout = LayoutItem(item, cell);
            if (!layout.stateImage.isEmpty() && point.x() <= layout.stateImage.right() + kImageGap) {
                where = TVHT_ONITEMSTATEICON;
            } else if (!layout.image.isEmpty() && point.x() <= layout.image.right() + kImageGap) {
                where = TVHT_ONITEMICON;
            } else if (point.x() <= layout.label.right()) {
                where = TVHT_ONITEMLABEL;
            } else {
                where = TVHT_ONITEMRIGHT;
            }
        }
    }
    if (flags != nullptr) {
        *flags = where;
    }
    return item;
}

QRect CTreeCtrlBase::GetItemRect(TreeItem item, bool labelOnly) const
{
    if (!IsItemVisible(item)) {
        return {};
    }
    const QRect cell = visualRect(IndexOf(item));
    return labelOnly ? LayoutItem(item, cell).label : cell;
}

TreeItem CTreeCtrlBase::GetFirstItemInView() const
{
    return ItemOf(indexAt(QPoint(0, 0)));
}

QPixmap CTreeCtrlBase::CreateDragImage(TreeItem item) const
{
    const CTreeNode* node = m_model->Find(item);
    if (node == nullptr || !IsItemVisible(item)) {
        return {};
    }
    const ItemLayout layout = LayoutItem(item, visualRect(IndexOf(item)));
    const QRect area = layout.image.isEmpty() ? layout.label : layout.image.united(layout.label);
    if (area.isEmpty()) {
        return {};
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(area.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.translate(-area.topLeft());
    if (!layout.image.isEmpty() && node->image >= 0 && static_cast<size_t>(node->image) < m_images.size()) {
        m_images[static_cast<size_t>(node->image)].Draw(painter, layout.image.left(), layout.image.top());
    }
    painter.setPen(palette().color(QPalette::Active, QPalette::Text));
    painter.setFont(font());
    painter.drawText(layout.label.adjusted(kLabelPadding, 0, -kLabelPadding, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(node->text));
    return picture;
}

int CTreeCtrlBase::VisibleRowCount() const
{
    const QModelIndex first = indexAt(QPoint(0, 0));
    const int height = first.isValid() ? std::max(1, visualRect(first).height()) : 16;
    return std::max(1, viewport()->height() / height);
}

void CTreeCtrlBase::OnLButtonDown(Qt::KeyboardModifiers, const QPoint& point)
{
    DefaultLButtonDown(point);
}

void CTreeCtrlBase::OnLButtonDblClk(Qt::KeyboardModifiers, const QPoint& point)
{
    DefaultLButtonDblClk(point);
}

void CTreeCtrlBase::OnRButtonDown(Qt::KeyboardModifiers, const QPoint& point)
{
    emit rightClicked(HitTest(point));
}

void CTreeCtrlBase::OnClick(Qt::KeyboardModifiers, const QPoint&)
{
}

void CTreeCtrlBase::OnKeyDown(QKeyEvent* event)
{
    DefaultKeyDown(event);
}

bool CTreeCtrlBase::OnItemExpanding(TreeItem, bool)
{
    return true;
}

void CTreeCtrlBase::OnItemExpanded(TreeItem, bool)
{
}

void CTreeCtrlBase::OnCustomDraw(TreeItem, bool, QColor&, QColor&) const
{
}

void CTreeCtrlBase::PaintTree(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
}

void CTreeCtrlBase::DefaultLButtonDown(const QPoint& point)
{
    setFocus(Qt::MouseFocusReason);
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    if (item == kNoItem) {
        return;
    }
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE);
    } else if (flags & TVHT_ONITEMSTATEICON) {
        if (m_checkBoxes) {
            ToggleCheckBox(item);
        }
    } else if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
        const TreeItem previous = m_caret;
        SelectItem(item);
        if (m_singleExpand) {
            bool ancestor = false;
            for (TreeItem at = GetParentItem(item); at != kNoItem; at = GetParentItem(at)) {
                ancestor = ancestor || at == previous;
            }
            if (previous != kNoItem && previous != item && !ancestor && IsItem(previous)) {
                Expand(previous, TVE_COLLAPSE);
            }
            Expand(item, TVE_EXPAND);
        }
    }
}

void CTreeCtrlBase::DefaultLButtonDblClk(const QPoint& point)
{
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    if (item == kNoItem) {
        return;
    }
    const bool handled = m_doubleClickHandler && m_doubleClickHandler(item, flags);
    if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
        emit doubleClicked(item);
        if (!handled) {
            Expand(item, TVE_TOGGLE);
        }
    }
}

void CTreeCtrlBase::DefaultKeyDown(QKeyEvent* event)
{
    const TreeItem caret = m_caret;
    const bool control = event->modifiers() & Qt::ControlModifier;
    TreeItem target = kNoItem;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (control) {
            // Scrolls without moving the caret.
            verticalScrollBar()->setValue(verticalScrollBar()->value() + (event->key() == Qt::Key_Up ? -1 : 1));
            break;
        }
        target = caret == kNoItem                  ? GetFirstVisibleItem()
                 : event->key() == Qt::Key_Up ? GetPrevVisibleItem(caret)
                                                   : GetNextVisibleItem(caret);
        break;
    case Qt::Key_Home:
        target = GetFirstVisibleItem();
        break;
    case Qt::Key_End:
        for (TreeItem at = GetFirstVisibleItem(); at != kNoItem; at = GetNextVisibleItem(at)) {
            target = at;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        target = caret == kNoItem ? GetFirstVisibleItem() : caret;
        for (int step = 1; step < VisibleRowCount(); ++step) {
            const TreeItem next =
                event->key() == Qt::Key_PageUp ? GetPrevVisibleItem(target) : GetNextVisibleItem(target);
            if (next == kNoItem) {
                break;
            }
            target = next;
        }
        break;
    }
    case Qt::Key_Left:
        if (caret != kNoItem) {
            if (IsExpanded(caret)) {
                Expand(caret, TVE_COLLAPSE);
            } else {
                target = GetParentItem(caret);
            }
        }
        break;
    case Qt::Key_Right:
        if (caret != kNoItem && ItemHasChildren(caret)) {
            if (!IsExpanded(caret)) {
                Expand(caret, TVE_EXPAND);
            } else {
                target = GetChildItem(caret);
            }
        }
        break;
    case Qt::Key_Plus:
        Expand(caret, TVE_EXPAND);
        break;
    case Qt::Key_Minus:
        Expand(caret, TVE_COLLAPSE);
        break;
    case Qt::Key_Space:
        if (m_checkBoxes && caret != kNoItem) {
            ToggleCheckBox(caret);
        }
        break;
    default:
        event->ignore();
        return;
    }
    if (target != kNoItem) {
        SelectItem(target);
    }
    event->accept();
}

void CTreeCtrlBase::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_afterDoubleClick = false;
        m_pressPoint = point;
        OnLButtonDown(event->modifiers(), point);
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(event->modifiers(), point);
    }
    event->accept();
}

void CTreeCtrlBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    const QPoint point = event->position().toPoint();
    if (!m_afterDoubleClick && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
        OnClick(event->modifiers(), point);
        emit clicked();
    }
    event->accept();
}

void CTreeCtrlBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_afterDoubleClick = true;
        OnLButtonDblClk(event->modifiers(), event->position().toPoint());
    }
    event->accept();
}

void CTreeCtrlBase::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->update();
    event->accept();
}

void CTreeCtrlBase::keyPressEvent(QKeyEvent* event)
{
    OnKeyDown(event);
}

void CTreeCtrlBase::paintEvent(QPaintEvent* event)
{
    PaintTree(event);
}

void CTreeCtrlBase::focusInEvent(QFocusEvent* event)
{
    // Not the item view's own: it would make the first row current, and the caret is this tree's.
    QWidget::focusInEvent(event);
    viewport()->update();
}

void CTreeCtrlBase::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    viewport()->update();
}
