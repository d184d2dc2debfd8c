#pragma once
// A tree of checkable items as a plain model: text, item data and a check state per item (0 unchecked,
// 1 checked, 2 partly checked), with the expanded, visible, selected and enabled state a tree window
// shows. The class catalogue fills it; a window of the user interface renders it and writes the
// operator's checks back.

#include <cstdint>
#include <string>
#include <vector>

class CTriStateTreeModel {
public:
    // An item handle; kNone is no item (and, as a parent, the top level).
    using Item = int32_t;
    static constexpr Item kNone = 0;

    static constexpr int kUnchecked = 0;
    static constexpr int kChecked = 1;
    static constexpr int kPartlyChecked = 2;

    // Removes every item; the handles given out before become invalid.
    void DeleteAllItems();
    // Appends an item as the last child of `parent` (the top level for kNone); its state is unchecked.
    // kNone when the parent is not an item.
    Item InsertItem(const std::string& text, Item parent = kNone, int64_t data = 0);

    bool IsItem(Item item) const { return item > 0 && static_cast<size_t>(item) <= m_items.size(); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::string& GetItemText(Item item) const;
    void SetItemText(Item item, const std::string& text);
    int64_t GetItemData(Item item) const;

    Item GetParentItem(Item item) const;
    Item GetChildItem(Item item) const;  // the first child; kNone for the top level's first item
    Item GetNextSiblingItem(Item item) const;
    Item GetRootItem() const;  // the first top-level item
    bool ItemHasChildren(Item item) const;
    // The pre-order successor in the whole tree (the first top-level item for kNone); kNone after the last.
    Item GetNextInSubtree(Item item) const;

    // Whether items carry check states at all (a tree window without check boxes has none); on by default.
    bool HasCheckStates() const { return m_checkStates; }
    void SetCheckStates(bool on) { m_checkStates = on; }
    int GetCheckState(Item item) const;
    // Ignored without check states.
    void SetCheckState(Item item, int state);
    // The state on the item, its following siblings and all their descendants.
    void SetCheckStateRecursive(Item item, int state);
    // The item's state from its children (all checked: checked; any partly checked, or checked and
    // unchecked mixed: partly checked; else unchecked), then the same for each ancestor.
    void UpdateAncestorsCheckState(Item item);

    void Expand(Item item);
    bool IsExpanded(Item item) const;
    // The item made visible last: its ancestors are expanded.
    void EnsureVisible(Item item);
    Item GetVisibleItem() const { return m_visible; }
    void SelectItem(Item item) { m_selected = IsItem(item) ? item : kNone; }
    Item GetSelectedItem() const { return m_selected; }
    void ClearSelection() { m_selected = kNone; }
    void EnableWindow(bool enable) { m_enabled = enable; }
    bool IsWindowEnabled() const { return m_enabled; }

private:
    struct Node {
        std::string text;
        int64_t data = 0;
        int state = kUnchecked;
        bool expanded = false;
        Item parent = kNone;
        Item firstChild = kNone;
        Item lastChild = kNone;
        Item next = kNone;
    };
    Node* Find(Item item);
    const Node* Find(Item item) const;

    std::vector<Node> m_items;  // handle n is m_items[n - 1]
    Item m_firstTop = kNone;
    Item m_lastTop = kNone;
    bool m_checkStates = true;
    Item m_visible = kNone;
    Item m_selected = kNone;
    bool m_enabled = true;
};
