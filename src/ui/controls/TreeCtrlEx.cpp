#include "ui/controls/TreeCtrlEx.h"

#include <QKeyEvent>

#include <algorithm>
#include <unordered_map>

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : CTreeCtrlBase(parent)
{
}

int CTreeCtrlEx::ResetMembers()
{
    SetImageStrip(ui_util::CBitmapDC(), 0);
    m_anchor = m_rangeEnd = kNoItem;
    m_suspension = 0;
    m_subtreeMode = false;
    m_collapseAllowed = m_expandAllowed = true;
    return 0;
}

bool CTreeCtrlEx::SetImageStrip(int resourceId, int imageWidth, int /*growCount*/)
{
    const ui_util::CBitmapDC strip(resourceId);
    if (strip.IsEmpty() || imageWidth <= 0) {
        return false;
    }
    CTreeCtrlBase::SetImageStrip(strip, imageWidth);
    return true;
}

void CTreeCtrlEx::SetSelColor(int role, ColorRef colour)
{
    m_roles[role] = colour;
    viewport()->update();
}

TreeItem CTreeCtrlEx::InsertItemWithImage(const std::string& text, int image, TreeItem parent, uintptr_t data,
                                          TreeItem after)
{
    const TreeItem item = InsertItem(text, parent == kNoItem ? kRootItem : parent, after);
    if (item == kNoItem) {
        return kNoItem;
    }
    if (image >= 0) {
        SetItemImage(item, image, image);
    }
    if (data != 0) {
        SetItemData(item, data);
    }
    return item;
}

TreeItem CTreeCtrlEx::InsertItemWithData(const std::string& text, TreeItem parent, uintptr_t data)
{
    return InsertItemWithImage(text, -1, parent, data);
}

TreeItem CTreeCtrlEx::FindRootItem(const std::string& text) const
{
    for (TreeItem item = GetRootItem(); item != kNoItem; item = GetNextSiblingItem(item)) {
        if (GetItemText(item) == text) {
            return item;
        }
    }
    return kNoItem;
}

bool CTreeCtrlEx::GetSelectedText(std::string& text) const
{
    if (GetSelectedItem() == kNoItem) {
        return false;
    }
    text = GetItemText(GetSelectedItem());
    return true;
}

TreeItem CTreeCtrlEx::GetNextInSubtree(TreeItem item, TreeItem root) const
{
    if (item == kRootItem) {
        return GetRootItem();
    }
    if (!IsItem(item)) {
        return kNoItem;
    }
    if (const TreeItem child = GetChildItem(item); child != kNoItem) {
        return child == root ? kNoItem : child;
    }
    for (TreeItem at = item; at != kNoItem; at = GetParentItem(at)) {
        if (at == root) {
            return kNoItem;
        }
        if (const TreeItem next = GetNextSiblingItem(at); next != kNoItem) {
            return next == root ? kNoItem : next;
        }
    }
    return kNoItem;
}

std::vector<TreeItem> CTreeCtrlEx::GetSubtreeItems(TreeItem root) const
{
    std::vector<TreeItem> items;
    for (TreeItem at = GetNextInSubtree(root, root); at != kNoItem; at = GetNextInSubtree(at, root)) {
        items.push_back(at);
    }
    return items;
}

TreeItem CTreeCtrlEx::GetPrevItem(TreeItem item) const
{
    TreeItem at = GetPrevSiblingItem(item);
    if (at == kNoItem) {
        return GetParentItem(item);
    }
    for (TreeItem child = GetChildItem(at); child != kNoItem; child = GetChildItem(at)) {
        at = child;
        for (TreeItem next = GetNextSiblingItem(at); next != kNoItem; next = GetNextSiblingItem(at)) {
            at = next;
        }
    }
    return at;
}

TreeItem CTreeCtrlEx::GetLastItem() const
{
    TreeItem at = GetRootItem();
    while (at != kNoItem) {
        for (TreeItem next = GetNextSiblingItem(at); next != kNoItem; next = GetNextSiblingItem(at)) {
            at = next;
        }
        const TreeItem child = GetChildItem(at);
        if (child == kNoItem) {
            break;
        }
        at = child;
    }
    return at;
}

int CTreeCtrlEx::GetItemIndex(TreeItem item) const
{
    int index = 0;
    for (TreeItem at = GetRootItem(); at != kNoItem; at = GetNextInSubtree(at, kNoItem), ++index) {
        if (at == item) {
            return index;
        }
    }
    return -1;
}

int CTreeCtrlEx::GetItemLevel(TreeItem item) const
{
    int level = 0;
    for (TreeItem at = GetParentItem(item); at != kNoItem; at = GetParentItem(at)) {
        ++level;
    }
    return level;
}

void CTreeCtrlEx::SetItemSelected(TreeItem item, bool selected)
{
    SetItemState(item, selected ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

void CTreeCtrlEx::ClearSelection()
{
    for (TreeItem at = GetFirstVisibleItem(); at != kNoItem; at = GetNextVisibleItem(at)) {
        SetItemSelected(at, false);
    }
}

std::vector<TreeItem> CTreeCtrlEx::GetSelectedItems() const
{
    std::vector<TreeItem> items;
    for (TreeItem at = GetFirstVisibleItem(); at != kNoItem; at = GetNextVisibleItem(at)) {
        if (IsItemSelected(at)) {
            items.push_back(at);
        }
    }
    return items;
}

namespace {

// The visible items whose pre-order position lies between those of a and b, both included.
std::vector<TreeItem> VisibleItemsBetween(const CTreeCtrlEx& tree, TreeItem a, TreeItem b)
{
    std::unordered_map<TreeItem, int> position;
    int index = 0;
    for (TreeItem at = tree.GetRootItem(); at != kNoItem; at = tree.GetNextInSubtree(at, kNoItem)) {
        position[at] = index++;
    }
    const auto pa = position.find(a);
    const auto pb = position.find(b);
    if (pa == position.end() || pb == position.end()) {
        return {};
    }
    const int low = std::min(pa->second, pb->second);
    const int high = std::max(pa->second, pb->second);
    std::vector<TreeItem> items;
    for (TreeItem at = tree.GetFirstVisibleItem(); at != kNoItem; at = tree.GetNextVisibleItem(at)) {
        if (position[at] >= low && position[at] <= high) {
            items.push_back(at);
        }
    }
    return items;
}

}  // namespace

void CTreeCtrlEx::SelectRange(TreeItem a, TreeItem b)
{
    for (TreeItem item : VisibleItemsBetween(*this, a, b)) {
        SetItemSelected(item, true);
    }
}

void CTreeCtrlEx::SetSubtreeSelection(TreeItem item, bool selected)
{
    for (TreeItem below : GetSubtreeItems(item)) {
        SelectItem(kNoItem);
        SetItemSelected(below, selected);
    }
    if (item != kRootItem && IsItem(item)) {
        SelectItem(kNoItem);
        SetItemSelected(item, selected);
    }
}

void CTreeCtrlEx::SelectRangeWithSubtrees(TreeItem a, TreeItem b, bool select)
{
    for (TreeItem item : VisibleItemsBetween(*this, a, b)) {
        SetSubtreeSelection(item, select);
        UpdateParentSelection(item);
    }
}

bool CTreeCtrlEx::IsSubtreeSelected(TreeItem item) const
{
    for (TreeItem below : GetSubtreeItems(item)) {
        if (!IsItemSelected(below)) {
            return false;
        }
    }
    return true;
}

void CTreeCtrlEx::UpdateParentSelection(TreeItem item)
{
    const TreeItem parent = GetParentItem(item);
    if (parent != kNoItem) {
        SetItemSelected(parent, IsSubtreeSelected(parent));
    }
}

void CTreeCtrlEx::RemoveCaretKeepingStates()
{
    SetCaretKeepingStates(kNoItem);
}

void CTreeCtrlEx::DeselectAllWithSubtrees()
{
    for (TreeItem item : GetSubtreeItems(kRootItem)) {
        if (IsItemSelected(item)) {
            SetSubtreeSelection(item, false);
        }
    }
}

void CTreeCtrlEx::SetCheckPropagate(TreeItem item, bool check)
{
    SetCheckRecursive(GetChildItem(item), check);
    UpdateAncestorsCheck(GetParentItem(item), check, item);
}

void CTreeCtrlEx::SetCheckRecursive(TreeItem item, bool check)
{
    for (TreeItem at = item; at != kNoItem; at = GetNextSiblingItem(at)) {
        SetCheck(at, check);
        SetCheckRecursive(GetChildItem(at), check);
    }
}

void CTreeCtrlEx::UpdateAncestorsCheck(TreeItem item, bool check, TreeItem countAsMatching)
{
    for (TreeItem at = item; at != kNoItem; at = GetParentItem(at)) {
        bool all = true;
        for (TreeItem child = GetChildItem(at); child != kNoItem && all; child = GetNextSiblingItem(child)) {
            all = child == countAsMatching || GetCheck(child) == check;
        }
        if (!all) {
            SetCheck(at, false);
            return;
        }
        SetCheck(at, check);
    }
}

void CTreeCtrlEx::SetRedrawNested(bool resume)
{
    if (!resume) {
        if (++m_suspension == 1) {
            setUpdatesEnabled(false);
        }
        return;
    }
    const int before = m_suspension;
    m_suspension = std::max(0, m_suspension - 1);
    if (before <= 1) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

void CTreeCtrlEx::OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    setFocus(Qt::MouseFocusReason);
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (item != kNoItem && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) {
        if (control && m_subtreeMode) {
            SetRedrawNested(false);
            RemoveCaretKeepingStates();
            SetSubtreeSelection(item, !IsItemSelected(item));
            UpdateParentSelection(item);
            SetRedrawNested(true);
            m_anchor = m_rangeEnd = kNoItem;
            return;  // the caret stays away
        }
        if (control) {
            SetItemSelected(item, !IsItemSelected(item));
            SetCaretKeepingStates(item);
            m_anchor = m_rangeEnd = kNoItem;
        } else if (shift) {
            if (m_anchor == kNoItem) {
                m_anchor = GetSelectedItem() != kNoItem ? GetSelectedItem() : GetRootItem();
            }
            if (m_subtreeMode) {
                SetRedrawNested(false);
                if (m_rangeEnd != kNoItem) {
                    SelectRangeWithSubtrees(m_anchor, m_rangeEnd, false);
                }
                SelectRangeWithSubtrees(m_anchor, item, true);
                SetRedrawNested(true);
            } else {
                ClearSelection();
                SelectItem(item);
                SelectRange(m_anchor, item);
            }
            m_rangeEnd = item;
        } else if (m_subtreeMode) {
            SetRedrawNested(false);
            DeselectAllWithSubtrees();
            SetSubtreeSelection(item, true);
            UpdateParentSelection(item);
            SetRedrawNested(true);
        } else if (IsItemSelected(item)) {
            // The multi-selection survives the press, so that it can be dragged.
            SetCaretKeepingStates(item);
        } else {
            ClearSelection();
            m_anchor = m_rangeEnd = kNoItem;
        }
    } else if (item != kNoItem && (flags & TVHT_ONITEMSTATEICON) && HasCheckBoxes()) {
        SetCheckPropagate(item, !GetCheck(item));
        ClearSelection();
        SetItemSelected(item, true);
    } else if (item == kNoItem || !(flags & (TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON))) {
        ClearSelection();
        m_anchor = m_rangeEnd = kNoItem;
    }
    DefaultLButtonDown(point);
}

void CTreeCtrlEx::OnClick(Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        return;
    }
    uint32_t flags = 0;
    if (HitTest(point, &flags) == kNoItem) {
        return;
    }
    if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
        ClearSelection();
        m_anchor = m_rangeEnd = kNoItem;
        const TreeItem caret = GetSelectedItem();
        SetCaretKeepingStates(caret);
        SetItemSelected(caret, true);
    } else if (!(flags & (TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON))) {
        ClearSelection();
        m_anchor = m_rangeEnd = kNoItem;
    }
}

void CTreeCtrlEx::OnRButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    const bool onItem = flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON);
    if (item != kNoItem && onItem && IsItemSelected(item)) {
        SetCaretKeepingStates(item);
    } else {
        ClearSelection();
        m_anchor = m_rangeEnd = kNoItem;
    }
    CTreeCtrlBase::OnRButtonDown(modifiers, point);
}

void CTreeCtrlEx::OnKeyDown(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control) {
        DefaultKeyDown(event);
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const TreeItem caret = GetSelectedItem();
    if (key == Qt::Key_Space && caret != kNoItem) {
        if (HasCheckBoxes()) {
            SetCheckPropagate(caret, !GetCheck(caret));
        } else {
            SetItemSelected(caret, true);
            setFocus();
        }
        DefaultKeyDown(event);
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (control || shift)) {
        setFocus();
        const TreeItem current = caret != kNoItem ? caret : GetRootItem();
        const TreeItem neighbour = key == Qt::Key_Up ? GetPrevVisibleItem(current) : GetNextVisibleItem(current);
        const TreeItem target = neighbour != kNoItem ? neighbour : current;
        if (m_anchor == kNoItem) {
            m_anchor = current;
        }
        if (control) {
            m_rangeEnd = kNoItem;
            SetCaretKeepingStates(target);
            DefaultKeyDown(event);
            return;
        }
        ClearSelection();
        m_rangeEnd = target;
        SetCaretKeepingStates(target);
        SelectRange(m_anchor, m_rangeEnd);
        event->accept();
        return;
    }
    ClearSelection();
    m_anchor = m_rangeEnd = kNoItem;
    DefaultKeyDown(event);
}

bool CTreeCtrlEx::OnItemExpanding(TreeItem, bool expand)
{
    return expand ? m_expandAllowed : m_collapseAllowed;
}

void CTreeCtrlEx::OnItemExpanded(TreeItem item, bool expanded)
{
    if (!expanded) {
        return;
    }
    if (m_subtreeMode && IsItemSelected(item)) {
        SetSubtreeSelection(item, true);
        return;
    }
    for (TreeItem below : GetSubtreeItems(item)) {
        SetItemSelected(below, false);
    }
}

void CTreeCtrlEx::OnCustomDraw(TreeItem, bool hasFocus, QColor& text, QColor& background) const
{
    const int textRole = hasFocus ? 1 : 3;
    const int backRole = hasFocus ? 2 : 4;
    if (const auto found = m_roles.find(textRole); found != m_roles.end()) {
        text = ColorFromRef(found->second);
    }
    if (const auto found = m_roles.find(backRole); found != m_roles.end()) {
        background = ColorFromRef(found->second);
    }
}
