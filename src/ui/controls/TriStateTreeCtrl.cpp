#include "ui/controls/TriStateTreeCtrl.h"

CTriStateTreeCtrl::CTriStateTreeCtrl(QWidget* parent) : CTreeCtrlEx(parent)
{
    ResetMembers();
}

int CTriStateTreeCtrl::GetCheckState(TreeItem item) const
{
    if (!IsItem(item) || !HasMarks()) {
        return kUnchecked;
    }
    return static_cast<int>(GetItemState(item, TVIS_STATEIMAGEMASK) >> 12);
}

bool CTriStateTreeCtrl::SetCheckState(TreeItem item, int state)
{
    if (!IsItem(item) || !HasMarks()) {
        return false;
    }
    SetItemState(item, StateImageBits(static_cast<uint32_t>(state)), TVIS_STATEIMAGEMASK);
    SetItemImage(item, state, state);
    return true;
}

void CTriStateTreeCtrl::SetCheckStateRecursive(TreeItem item, int state)
{
    for (TreeItem at = item; at != kNoItem; at = GetNextSiblingItem(at)) {
        SetCheckState(at, state);
        SetCheckStateRecursive(GetChildItem(at), state);
    }
}

void CTriStateTreeCtrl::UpdateAncestorsCheckState(TreeItem item)
{
    for (TreeItem at = item; at != kNoItem; at = GetParentItem(at)) {
        int unchecked = 0, partly = 0, checked = 0;
        for (TreeItem child = GetChildItem(at); child != kNoItem; child = GetNextSiblingItem(child)) {
            switch (GetCheckState(child)) {
            case kUnchecked:
                ++unchecked;
                break;
            case kPartlyChecked:
                ++partly;
                break;
            case kChecked:
                ++checked;
                break;
            default:
                break;
            }
        }
        const int state = unchecked == 0 && partly == 0                      ? kChecked
                          : partly > 0 || (unchecked > 0 && checked > 0) ? kPartlyChecked
                                                                             : kUnchecked;
        SetCheckState(at, state);
    }
}

void CTriStateTreeCtrl::PropagateCheckState(TreeItem item, int state, bool suspendRedraw)
{
    if (suspendRedraw) {
        SetRedrawNested(false);
    }
    SetCheckStateRecursive(GetChildItem(item), state);
    UpdateAncestorsCheckState(GetParentItem(item));
    if (suspendRedraw) {
        SetRedrawNested(true);
    }
}

void CTriStateTreeCtrl::ToggleCheckState(TreeItem item)
{
    const int current = GetCheckState(item);
    const int state = current == kUnchecked || current == kPartlyChecked ? kChecked
                      : current == kChecked                           ? kUnchecked
                                                                      : current;
    SetCheckState(item, state);
    PropagateCheckState(item, state, true);
    emit checkStateChanged(item);
}

void CTriStateTreeCtrl::OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    if (flags & TVHT_ONITEMICON) {
        SetRedrawNested(false);
        CTreeCtrlEx::OnLButtonDown(modifiers, point);
        if (HasMarks() && item != kNoItem) {
            ToggleCheckState(item);
        }
        SetRedrawNested(true);
    } else if (flags & TVHT_ONITEMLABEL) {
        SetRedrawNested(false);
        const bool wasSelected = IsItemSelected(item);
        CTreeCtrlEx::OnLButtonDown(modifiers, point);
        if (HasMarks() && item != kNoItem && wasSelected && IsItemSelected(item)) {
            ToggleCheckState(item);
        }
        SetRedrawNested(true);
    } else {
        CTreeCtrlEx::OnLButtonDown(modifiers, point);
    }
}

void CTriStateTreeCtrl::OnLButtonDblClk(Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    uint32_t flags = 0;
    const TreeItem item = HitTest(point, &flags);
    if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
        SetRedrawNested(false);
        if (HasMarks() && item != kNoItem) {
            ToggleCheckState(item);
        }
        SetRedrawNested(true);
        return;  // consumed: the item keeps its expansion
    }
    CTreeCtrlEx::OnLButtonDblClk(modifiers, point);
}
