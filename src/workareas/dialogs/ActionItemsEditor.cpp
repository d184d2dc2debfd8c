#include "workareas/dialogs/ActionItemsEditor.h"

#include "core/Log.h"
#include "data/IDCreater.h"

#include <algorithm>
#include <map>

namespace actionitems {

const char* const kTable = "TBL_ListItems";

}  // namespace actionitems

bool CActionItemsEditor::Load()
{
    // Read from the database afresh: another operator may have changed the list since.
    m_store.UnloadEntityList(actionitems::kTable);
    Fill();
    return true;
}

void CActionItemsEditor::Fill()
{
    // Nothing written here reaches the store before Save; every write is logged for it.
    m_working.SetDataService(&m_store);
    m_working.SetLocalOnly(true);
    m_working.Clear();
    m_working.StartChangeLog();
    // One item per place, in ItemOrder order; of two rows with the same order the one read later (the larger key)
    // takes the place, as in the alarm panel's choice.
    std::map<int32_t, int32_t> keysByOrder;
    for (const auto& [key, entity] : m_working.GetEntityList(actionitems::kTable)) {
        auto row = std::dynamic_pointer_cast<CTBLListItems>(entity);
        if (row && row->GetCategoryID() == kCategory) {
            keysByOrder[row->GetItemOrder()] = row->GetListItemID();
        }
    }
    m_keys.clear();
    for (const auto& [order, key] : keysByOrder) {
        m_keys.push_back(key);
    }
    Renumber(0);
}

std::shared_ptr<CTBLListItems> CActionItemsEditor::Row(size_t row)
{
    if (row >= m_keys.size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<CTBLListItems>(m_working.GetEntity(actionitems::kTable, m_keys[row]));
}

template <typename Change>
void CActionItemsEditor::UpdateRow(size_t row, Change change)
{
    const auto current = Row(row);
    const auto copy = current ? std::dynamic_pointer_cast<CTBLListItems>(current->Clone()) : nullptr;
    if (copy) {
        change(*copy);
        m_working.UpdateEntity(*copy, nullptr);
    }
}

std::string CActionItemsEditor::Text(size_t row)
{
    const auto item = Row(row);
    return item ? item->GetItemValue() : std::string();
}

int32_t CActionItemsEditor::Key(size_t row) const
{
    return row < m_keys.size() ? m_keys[row] : 0;
}

void CActionItemsEditor::Renumber(size_t from)
{
    for (size_t i = from; i < m_keys.size(); ++i) {
        const auto item = Row(i);
        const auto order = static_cast<int32_t>(i);
        if (item && item->GetItemOrder() != order) {
            UpdateRow(i, [order](CTBLListItems& row) { row.SetItemOrder(order); });
        }
    }
}

int CActionItemsEditor::Add(const std::string& text)
{
    if (text.empty()) {
        return kTextEmptyToAdd;
    }
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (Text(i) == text) {
            return kTextDuplicate;
        }
    }
    // A key of the table's temporary range until the database gives the row its own.
    CTBLListItems item;
    item.SetListItemID(CreateGlobalID(actionitems::kTable, true));
    item.SetCategoryID(kCategory);
    item.SetItemOrder(static_cast<int32_t>(m_keys.size()));
    item.SetItemValue(text);
    // Taken only when the working store holds the row afterwards: without its list (it could not be read) the
    // store keeps nothing, and the row would have no item behind it.
    if (!m_working.AddEntity(item) || !m_working.GetEntity(actionitems::kTable, item.GetListItemID())) {
        WriteLogLevel(ZEM_LOG_SITE("CDlgActionItems::OnBnAddClicked"), 1,
                      "ERROR - The new action item was not taken: the list could not be read.\r\n");
        return kTextAddRefused;
    }
    m_keys.push_back(item.GetListItemID());
    return 0;
}

int CActionItemsEditor::Modify(int row, const std::string& text)
{
    if (row < 0 || static_cast<size_t>(row) >= m_keys.size()) {
        return kTextNoRowToModify;
    }
    if (text.empty()) {
        return kTextEmptyToModify;
    }
    if (Text(static_cast<size_t>(row)) != text) {
        UpdateRow(static_cast<size_t>(row), [&text](CTBLListItems& item) { item.SetItemValue(text); });
    }
    return 0;
}

int CActionItemsEditor::Delete(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= m_keys.size()) {
        return kTextNoRowToDelete;
    }
    // A row added since the list was read leaves no trace in the log: it never reaches the database.
    if (const auto item = Row(static_cast<size_t>(row))) {
        m_working.DeleteEntity(*item);
    }
    m_keys.erase(m_keys.begin() + row);
    Renumber(static_cast<size_t>(row));
    return 0;
}

int CActionItemsEditor::Move(int row, int delta)
{
    if (row < 0 || static_cast<size_t>(row) >= m_keys.size()) {
        return kTextNoRowToMove;
    }
    const int other = row + delta;
    if (other < 0 || static_cast<size_t>(other) >= m_keys.size()) {
        return 0;
    }
    std::swap(m_keys[static_cast<size_t>(row)], m_keys[static_cast<size_t>(other)]);
    Renumber(static_cast<size_t>(std::min(row, other)));
    return 0;
}

bool CActionItemsEditor::Save()
{
    const std::vector<TransactionChange> changes = m_working.GetChangeLog();
    if (changes.empty()) {
        return true;
    }
    const int32_t transaction = m_store.CreateTransactionID();
    for (const TransactionChange& change : changes) {
        // A copy: the store gives an added row the database's key in place of the temporary one.
        const EntityPtr row = change.entity->Clone();
        bool ok = false;
        const char* what = "add";
        if (row) {
            switch (change.kind) {
            case kChangeAdded: ok = m_store.AddEntity(*row, transaction); break;
            case kChangeUpdated:
                what = "update";
                ok = m_store.UpdateEntity(*row, change.columns ? &*change.columns : nullptr, transaction);
                break;
            default:
                what = "delete";
                ok = m_store.DeleteEntity(*row, transaction);
                break;
            }
        }
        if (!ok) {
            WriteLogLevel(ZEM_LOG_SITE("CDlgActionItems::OnBnOkClicked"), 1,
                          "ERROR - Error raised when %s '%s:%d' entity\r\n", what, actionitems::kTable,
                          change.entity->GetKey());
            m_store.RollbackTransaction(transaction);
            return false;
        }
    }
    if (!m_store.CommitTransaction(transaction)) {
        m_store.RollbackTransaction(transaction);
        return false;
    }
    Fill();
    return true;
}
