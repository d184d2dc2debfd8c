#include "workareas/dialogs/ActionItemsEditor.h"

#include "core/Log.h"

#include <algorithm>

namespace actionitems {

const char* const kTable = "TBL_ListItems";

std::shared_ptr<CTBLListItems> CopyItem(const CTBLListItems& row)
{
    auto item = std::make_shared<CTBLListItems>();
    item->SetListItemID(row.GetListItemID());
    item->SetCategoryID(row.GetCategoryID());
    item->SetItemOrder(row.GetItemOrder());
    item->SetItemValue(row.GetItemValue());
    return item;
}

}  // namespace actionitems

bool CActionItemsEditor::Load()
{
    m_items.clear();
    m_changes.clear();
    // Read from the database afresh: another operator may have changed the list since.
    m_store.UnloadEntityList(actionitems::kTable);
    m_store.LoadEntityList(actionitems::kTable);
    for (const auto& [key, entity] : m_store.GetEntityList(actionitems::kTable)) {
        auto row = std::dynamic_pointer_cast<CTBLListItems>(entity);
        if (row && row->GetCategoryID() == kCategory) {
            m_items.push_back(actionitems::CopyItem(*row));
        }
    }
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        return a->GetItemOrder() != b->GetItemOrder() ? a->GetItemOrder() < b->GetItemOrder()
                                                      : a->GetListItemID() < b->GetListItemID();
    });
    Renumber(0);
    return true;
}

std::string CActionItemsEditor::Text(size_t row) const
{
    return row < m_items.size() ? m_items[row]->GetItemValue() : std::string();
}

int32_t CActionItemsEditor::Key(size_t row) const
{
    return row < m_items.size() ? m_items[row]->GetListItemID() : 0;
}

bool CActionItemsEditor::IsAdded(const std::shared_ptr<CTBLListItems>& item) const
{
    return std::any_of(m_changes.begin(), m_changes.end(),
                       [&](const Change& c) { return c.kind == kAdd && c.item == item; });
}

void CActionItemsEditor::RecordUpdate(const std::shared_ptr<CTBLListItems>& item)
{
    // An added row is written whole when it is saved; an updated one once.
    const bool known = std::any_of(m_changes.begin(), m_changes.end(), [&](const Change& c) {
        return (c.kind == kAdd || c.kind == kUpdate) && c.item == item;
    });
    if (!known) {
        m_changes.push_back({kUpdate, item});
    }
}

void CActionItemsEditor::Renumber(size_t from)
{
    for (size_t i = from; i < m_items.size(); ++i) {
        if (m_items[i]->GetItemOrder() != static_cast<int32_t>(i)) {
            m_items[i]->SetItemOrder(static_cast<int32_t>(i));
            RecordUpdate(m_items[i]);
        }
    }
}

int CActionItemsEditor::Add(const std::string& text)
{
    if (text.empty()) {
        return kTextEmptyToAdd;
    }
    if (std::any_of(m_items.begin(), m_items.end(), [&](const auto& item) { return item->GetItemValue() == text; })) {
        return kTextDuplicate;
    }
    auto item = std::make_shared<CTBLListItems>();
    item->SetListItemID(0);  // the database gives the key
    item->SetCategoryID(kCategory);
    item->SetItemOrder(static_cast<int32_t>(m_items.size()));
    item->SetItemValue(text);
    m_items.push_back(item);
    m_changes.push_back({kAdd, item});
    return 0;
}

int CActionItemsEditor::Modify(int row, const std::string& text)
{
    if (row < 0 || static_cast<size_t>(row) >= m_items.size()) {
        return kTextNoRowToModify;
    }
    if (text.empty()) {
        return kTextEmptyToModify;
    }
    const auto& item = m_items[static_cast<size_t>(row)];
    if (item->GetItemValue() != text) {
        item->SetItemValue(text);
        RecordUpdate(item);
    }
    return 0;
}

int CActionItemsEditor::Delete(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= m_items.size()) {
        return kTextNoRowToDelete;
    }
    const auto item = m_items[static_cast<size_t>(row)];
    m_items.erase(m_items.begin() + row);
    if (IsAdded(item)) {
        // Never stored: its add goes, nothing reaches the database.
        m_changes.erase(std::remove_if(m_changes.begin(), m_changes.end(),
                                       [&](const Change& c) { return c.item == item; }),
                        m_changes.end());
    } else {
        m_changes.erase(std::remove_if(m_changes.begin(), m_changes.end(),
                                       [&](const Change& c) { return c.item == item; }),
                        m_changes.end());
        m_changes.push_back({kDelete, item});
    }
    Renumber(static_cast<size_t>(row));
    return 0;
}

int CActionItemsEditor::Move(int row, int delta)
{
    if (row < 0 || static_cast<size_t>(row) >= m_items.size()) {
        return kTextNoRowToMove;
    }
    const int other = row + delta;
    if (other < 0 || static_cast<size_t>(other) >= m_items.size()) {
        return 0;
    }
    std::swap(m_items[static_cast<size_t>(row)], m_items[static_cast<size_t>(other)]);
    Renumber(static_cast<size_t>(std::min(row, other)));
    return 0;
}

bool CActionItemsEditor::Save()
{
    if (m_changes.empty()) {
        return true;
    }
    const int32_t transaction = m_store.CreateTransactionID();
    for (const Change& change : m_changes) {
        CTBLListItems& item = *change.item;
        bool ok = false;
        const char* what = "add";
        switch (change.kind) {
        case kAdd: ok = m_store.AddEntity(item, transaction); break;
        case kUpdate:
            what = "update";
            ok = m_store.UpdateEntity(item, nullptr, transaction);
            break;
        case kDelete:
            what = "delete";
            ok = m_store.DeleteEntityEx(item, true, transaction);
            break;
        }
        if (!ok) {
            WriteLogLevel(ZEM_LOG_SITE("CDlgActionItems::OnBnOkClicked"), 1,
                          "ERROR - Error raised when %s '%s:%d' entity\r\n", what, actionitems::kTable,
                          item.GetListItemID());
            m_store.RollbackTransaction(transaction);
            return false;
        }
    }
    if (!m_store.CommitTransaction(transaction)) {
        m_store.RollbackTransaction(transaction);
        return false;
    }
    m_changes.clear();
    return true;
}
