#include "analytics/catalogues/TriStateTreeModel.h"

CTriStateTreeModel::Node* CTriStateTreeModel::Find(Item item)
{
    return IsItem(item) ? &m_items[static_cast<size_t>(item) - 1] : nullptr;
}

const CTriStateTreeModel::Node* CTriStateTreeModel::Find(Item item) const
{
    return IsItem(item) ? &m_items[static_cast<size_t>(item) - 1] : nullptr;
}

void CTriStateTreeModel::DeleteAllItems()
{
    m_items.clear();
    m_firstTop = m_lastTop = kNone;
    m_visible = m_selected = kNone;
}

CTriStateTreeModel::Item CTriStateTreeModel::InsertItem(const std::string& text, Item parent, int64_t data)
{
    if (parent != kNone && !IsItem(parent)) {
        return kNone;
    }
    Node node;
    node.text = text;
    node.data = data;
    node.parent = parent;
    m_items.push_back(std::move(node));
    const Item item = static_cast<Item>(m_items.size());
    Item& first = parent == kNone ? m_firstTop : Find(parent)->firstChild;
    Item& last = parent == kNone ? m_lastTop : Find(parent)->lastChild;
    if (last != kNone) {
        Find(last)->next = item;
    } else {
        first = item;
    }
    last = item;
    return item;
}

const std::string& CTriStateTreeModel::GetItemText(Item item) const
{
    static const std::string kEmpty;
    const Node* node = Find(item);
    return node != nullptr ? node->text : kEmpty;
}

void CTriStateTreeModel::SetItemText(Item item, const std::string& text)
{
    if (Node* node = Find(item)) {
        node->text = text;
    }
}

int64_t CTriStateTreeModel::GetItemData(Item item) const
{
    const Node* node = Find(item);
    return node != nullptr ? node->data : 0;
}

CTriStateTreeModel::Item CTriStateTreeModel::GetParentItem(Item item) const
{
    const Node* node = Find(item);
    return node != nullptr ? node->parent : kNone;
}

CTriStateTreeModel::Item CTriStateTreeModel::GetChildItem(Item item) const
{
    const Node* node = Find(item);
    return node != nullptr ? node->firstChild : kNone;
}

CTriStateTreeModel::Item CTriStateTreeModel::GetNextSiblingItem(Item item) const
{
    const Node* node = Find(item);
    return node != nullptr ? node->next : kNone;
}

CTriStateTreeModel::Item CTriStateTreeModel::GetRootItem() const
{
    return m_firstTop;
}

bool CTriStateTreeModel::ItemHasChildren(Item item) const
{
    return GetChildItem(item) != kNone;
}

CTriStateTreeModel::Item CTriStateTreeModel::GetNextInSubtree(Item item) const
{
    if (item == kNone) {
        return m_firstTop;
    }
    if (Item child = GetChildItem(item); child != kNone) {
        return child;
    }
    for (Item at = item; at != kNone; at = GetParentItem(at)) {
        if (Item next = GetNextSiblingItem(at); next != kNone) {
            return next;
        }
    }
    return kNone;
}

int CTriStateTreeModel::GetCheckState(Item item) const
{
    const Node* node = Find(item);
    return node != nullptr && m_checkStates ? node->state : kUnchecked;
}

void CTriStateTreeModel::SetCheckState(Item item, int state)
{
    Node* node = Find(item);
    if (node != nullptr && m_checkStates && state >= kUnchecked && state <= kPartlyChecked) {
        node->state = state;
    }
}

void CTriStateTreeModel::SetCheckStateRecursive(Item item, int state)
{
    for (Item at = item; at != kNone; at = GetNextSiblingItem(at)) {
        SetCheckState(at, state);
        SetCheckStateRecursive(GetChildItem(at), state);
    }
}

void CTriStateTreeModel::UpdateAncestorsCheckState(Item item)
{
    for (Item at = item; at != kNone; at = GetParentItem(at)) {
        bool anyChecked = false, anyUnchecked = false, anyPartly = false;
        for (Item child = GetChildItem(at); child != kNone; child = GetNextSiblingItem(child)) {
            switch (GetCheckState(child)) {
            case kChecked:
                anyChecked = true;
                break;
            case kPartlyChecked:
                anyPartly = true;
                break;
            default:
                anyUnchecked = true;
                break;
            }
        }
        if (!anyChecked && !anyUnchecked && !anyPartly) {
            continue;  // no children: nothing to derive the state from
        }
        SetCheckState(at, anyPartly || (anyChecked && anyUnchecked) ? kPartlyChecked
                          : anyChecked                              ? kChecked
                                                                    : kUnchecked);
    }
}

void CTriStateTreeModel::Expand(Item item)
{
    if (Node* node = Find(item)) {
        node->expanded = true;
    }
}

bool CTriStateTreeModel::IsExpanded(Item item) const
{
    const Node* node = Find(item);
    return node != nullptr && node->expanded;
}

void CTriStateTreeModel::EnsureVisible(Item item)
{
    if (!IsItem(item)) {
        return;
    }
    for (Item at = GetParentItem(item); at != kNone; at = GetParentItem(at)) {
        Expand(at);
    }
    m_visible = item;
}
