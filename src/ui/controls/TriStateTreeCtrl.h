#pragma once
// The multi-selection tree with a three-state mark on every item: 0 unchecked, 1 checked, 2 partly checked
// (some descendants checked or partly checked). The mark is drawn as the item's own image from the tree's
// image strip, whose first three images are the unchecked, checked and partly checked pictures
// (skin::kTriStateChecks is such a strip); with fewer than two images in the strip there are no marks.
// Changing an item's mark gives it to all its descendants and recomputes every ancestor from its children.
// A click on the mark toggles it; a click on an already selected label toggles it too, as does a double
// click (which then neither expands nor collapses).

#include "ui/controls/TreeCtrlEx.h"

#include <vector>

class CTriStateTreeCtrl : public CTreeCtrlEx {
    Q_OBJECT
public:
    static constexpr int kUnchecked = 0;
    static constexpr int kChecked = 1;
    static constexpr int kPartlyChecked = 2;

    explicit CTriStateTreeCtrl(QWidget* parent = nullptr);

    // 0 for no item, or without a strip of at least two images.
    int GetCheckState(TreeItem item) const;
    // The mark in the item's state bits and as its image; false for no item or without the strip.
    bool SetCheckState(TreeItem item, int state);
    // The state on the item, its following siblings and all their descendants.
    void SetCheckStateRecursive(TreeItem item, int state);
    // The item from its children (all checked, or none: checked; some partly checked, or checked and
    // unchecked mixed: partly checked; else unchecked), then each ancestor the same way.
    void UpdateAncestorsCheckState(TreeItem item);
    // The item's descendants take the state and its ancestors are recomputed; the item's own mark is left.
    void PropagateCheckState(TreeItem item, int state, bool suspendRedraw);
    // Checked becomes unchecked, unchecked or partly checked becomes checked; then it propagates.
    void ToggleCheckState(TreeItem item);

    // Shows a check tree kept apart from any window (the class catalogue's CTriStateTreeModel, or any tree
    // with its walks and reads): the items with their texts, data and marks, the expanded items, the item
    // made visible, the selected item and whether the tree is enabled.
    template <class Model>
    void LoadModel(const Model& model);
    // Writes the marks back into the model the tree was loaded from (the same items, in the same order).
    template <class Model>
    void StoreChecks(Model& model) const;

signals:
    void checkStateChanged(TreeItem item);

protected:
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point) override;
    void OnLButtonDblClk(Qt::KeyboardModifiers modifiers, const QPoint& point) override;

private:
    bool HasMarks() const { return GetImageCount() >= 2; }

    template <class Model>
    void LoadLevel(const Model& model, typename Model::Item first, TreeItem parent, std::vector<TreeItem>& expanded,
                   TreeItem& visible, TreeItem& selected);
    template <class Model>
    void StoreLevel(Model& model, typename Model::Item modelFirst, TreeItem first) const;
};

template <class Model>
void CTriStateTreeCtrl::LoadModel(const Model& model)
{
    SetRedrawNested(false);
    DeleteAllItems();
    std::vector<TreeItem> expanded;
    TreeItem visible = kNoItem;
    TreeItem selected = kNoItem;
    LoadLevel(model, model.GetRootItem(), kRootItem, expanded, visible, selected);
    for (TreeItem item : expanded) {
        Expand(item, TVE_EXPAND);
    }
    if (visible != kNoItem) {
        EnsureVisible(visible);
    }
    ClearSelection();
    if (selected != kNoItem) {
        SelectItem(selected);
    }
    setEnabled(model.IsWindowEnabled());
    SetRedrawNested(true);
}

template <class Model>
void CTriStateTreeCtrl::LoadLevel(const Model& model, typename Model::Item first, TreeItem parent,
                                  std::vector<TreeItem>& expanded, TreeItem& visible, TreeItem& selected)
{
    for (auto at = first; at != Model::kNone; at = model.GetNextSiblingItem(at)) {
        const TreeItem item =
            InsertItemWithData(model.GetItemText(at), parent, static_cast<uintptr_t>(model.GetItemData(at)));
        if (model.HasCheckStates()) {
            SetCheckState(item, model.GetCheckState(at));
        }
        if (model.IsExpanded(at)) {
            expanded.push_back(item);
        }
        if (at == model.GetVisibleItem()) {
            visible = item;
        }
        if (at == model.GetSelectedItem()) {
            selected = item;
        }
        LoadLevel(model, model.GetChildItem(at), item, expanded, visible, selected);
    }
}

template <class Model>
void CTriStateTreeCtrl::StoreChecks(Model& model) const
{
    StoreLevel(model, model.GetRootItem(), GetRootItem());
}

template <class Model>
void CTriStateTreeCtrl::StoreLevel(Model& model, typename Model::Item modelFirst, TreeItem first) const
{
    auto at = modelFirst;
    for (TreeItem item = first; item != kNoItem && at != Model::kNone; item = GetNextSiblingItem(item)) {
        model.SetCheckState(at, GetCheckState(item));
        StoreLevel(model, model.GetChildItem(at), GetChildItem(item));
        at = model.GetNextSiblingItem(at);
    }
}
