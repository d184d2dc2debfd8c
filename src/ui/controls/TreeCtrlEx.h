#pragma once
// The client's tree: the base of the tri-state check tree and of the entity tree, used directly by panels.
// Beside the platform tree's behaviour it offers
// - multi-selection in the manner of a file explorer: the selection is the set of items in the selected
//   state, independent of the caret; Ctrl+click toggles, Shift+click and Shift+arrow select a range from
//   an anchor, a plain click selects one item;
// - a subtree mode, in which selecting or deselecting an item does the same to all its descendants and a
//   parent counts as selected exactly when its whole subtree is;
// - check box propagation (checking an item checks its descendants and updates its ancestors);
// - colours of selected items by role: 1 text and 2 background with the focus, 3 and 4 without;
// - an image strip from one skin image, nested suspension of redrawing, and permissions to expand and
//   collapse;
// - walks of the items in pre-order (the display order when everything is expanded).

#include "ui/controls/TreeCtrlBase.h"

#include <map>

class CTreeCtrlEx : public CTreeCtrlBase {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);

    // Image count, anchor, range end, redraw suspension and subtree mode to 0, both permissions on.
    int ResetMembers();
    // Cuts the skin image into images `imageWidth` wide (drawn with the image's own transparency); false
    // when it does not load (the image count stays).
    bool SetImageStrip(int resourceId, int imageWidth, int growCount);
    using CTreeCtrlBase::SetImageStrip;
    void SetInactiveSelBkColor(ColorRef colour) { SetSelColor(4, colour); }
    void SetSelColor(int role, ColorRef colour);
    void SetSubtreeMode(bool on) { m_subtreeMode = on; }
    bool GetSubtreeMode() const { return m_subtreeMode; }
    void AllowCollapse(bool allow) { m_collapseAllowed = allow; }
    void AllowExpand(bool allow) { m_expandAllowed = allow; }
    TreeItem GetAnchor() const { return m_anchor; }
    TreeItem GetRangeEnd() const { return m_rangeEnd; }

    // Inserted as the last child; image and selected image set when the index is 0 or more; the item data
    // set when not 0.
    TreeItem InsertItemWithImage(const std::string& text, int image, TreeItem parent, uintptr_t data,
                                 TreeItem after = kInsertLast);
    TreeItem InsertItemWithData(const std::string& text, TreeItem parent, uintptr_t data);
    // The first top-level item of that text (compared byte by byte).
    TreeItem FindRootItem(const std::string& text) const;
    // The caret item's text; false (text untouched) without a caret item.
    bool GetSelectedText(std::string& text) const;

    // The pre-order successor of the item that still lies below the root (null root: the whole tree; the
    // tree's own root handle as the item gives the first top-level item).
    TreeItem GetNextInSubtree(TreeItem item, TreeItem root) const;
    std::vector<TreeItem> GetSubtreeItems(TreeItem root) const;
    // The pre-order predecessor: the last descendant of the previous sibling, or the parent.
    TreeItem GetPrevItem(TreeItem item) const;
    TreeItem GetLastItem() const;
    // Position in pre-order over the whole tree, collapsed items included; -1 when not in the tree.
    int GetItemIndex(TreeItem item) const;
    int GetItemLevel(TreeItem item) const;

    // Clears the selected state of every visible item.
    void ClearSelection();
    std::vector<TreeItem> GetSelectedItems() const;
    bool IsItemSelected(TreeItem item) const { return GetItemState(item, TVIS_SELECTED) != 0; }
    void SetItemSelected(TreeItem item, bool selected);
    // Selects the visible items from the earlier to the later of the two, both included.
    void SelectRange(TreeItem a, TreeItem b);
    // The state on every item below the item, then on the item itself; the caret is removed first so that
    // it does not change the states afterwards.
    void SetSubtreeSelection(TreeItem item, bool selected);
    void SelectRangeWithSubtrees(TreeItem a, TreeItem b, bool select);
    bool IsSubtreeSelected(TreeItem item) const;

    // Checks (or unchecks) every descendant and updates the ancestors, counting the item as holding the
    // check already (its own box is the caller's).
    void SetCheckPropagate(TreeItem item, bool check);
    // The check on the item, its following siblings and all their descendants.
    void SetCheckRecursive(TreeItem item, bool check);
    // Upwards from the item: an item whose children all hold the check gets it and the walk goes on;
    // otherwise it is unchecked and the walk stops.
    void UpdateAncestorsCheck(TreeItem item, bool check, TreeItem countAsMatching);

    // Nested: suspending (false) twice needs resuming (true) twice before the tree redraws.
    virtual void SetRedrawNested(bool resume);
    int GetRedrawSuspension() const { return m_suspension; }

protected:
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point) override;
    void OnClick(Qt::KeyboardModifiers modifiers, const QPoint& point) override;
    void OnRButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point) override;
    void OnKeyDown(QKeyEvent* event) override;
    bool OnItemExpanding(TreeItem item, bool expand) override;
    void OnItemExpanded(TreeItem item, bool expanded) override;
    void OnCustomDraw(TreeItem item, bool hasFocus, QColor& text, QColor& background) const override;

    // Removes the caret, leaving every item's selected state as it was.
    void RemoveCaretKeepingStates();
    // Deselects every selected item and all items below each (the caret removed first).
    void DeselectAllWithSubtrees();
    void UpdateParentSelection(TreeItem item);

    TreeItem m_anchor = kNoItem;
    TreeItem m_rangeEnd = kNoItem;
    bool m_collapseAllowed = true;
    bool m_expandAllowed = true;
    int m_suspension = 0;
    bool m_subtreeMode = false;
    std::map<int, ColorRef> m_roles;
};
