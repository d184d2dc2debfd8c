#include "data/TransactionChanges.h"

#include "core/TextUtil.h"
#include "entity/DBEntity.h"
#include "entity/KeyValueData.h"

#include <algorithm>

namespace {

bool ChangesSameRow(const CDBEntity& a, const CDBEntity& b)
{
    return a.GetKey() == b.GetKey() && a.GetTableName() == b.GetTableName();
}

bool ChangesListed(const std::vector<std::string>& columns, const std::string& name)
{
    return std::any_of(columns.begin(), columns.end(),
                       [&](const std::string& listed) { return EqualsNoCase(listed, name); });
}

}  // namespace

void CTransactionChanges::CopyColumns(const CDBEntity& source, CDBEntity& target,
                                      const std::vector<std::string>* columns)
{
    if (columns == nullptr) {
        source.CopyColumnValues(target);
        return;
    }
    CKeyValueData record;
    for (const CColumnValue& value : source.GetColumnValues()) {
        if (ChangesListed(*columns, value.GetName())) {
            record.Add(LowerText(value.GetName()), value.GetValue());
        }
    }
    target.SetColumnValues(record);
}

void CTransactionChanges::AddChange(int32_t transactionID, int32_t kind, const EntityPtr& entity,
                                    const std::vector<std::string>* columns)
{
    if (!entity) {
        return;
    }
    CScopedLock lock(m_lock);
    std::vector<TransactionChange>& list = m_changes[transactionID];
    if (kind == kChangeUpdated) {
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const TransactionChange& change) { return ChangesSameRow(*change.entity, *entity); });
        if (same == list.end()) {
            TransactionChange change{kChangeUpdated, entity, std::nullopt};
            if (columns != nullptr) {
                change.columns = *columns;
            }
            list.push_back(std::move(change));
            return;
        }
        if (same->kind == kChangeDeleted) {
            return;  // the row is gone within the transaction
        }
        CopyColumns(*entity, *same->entity, columns);
        if (same->kind == kChangeUpdated && same->columns) {
            if (columns == nullptr) {
                same->columns.reset();
            } else {
                for (const std::string& name : *columns) {
                    if (!ChangesListed(*same->columns, name)) {
                        same->columns->push_back(name);
                    }
                }
            }
        }
        return;
    }
    if (kind == kChangeDeleted) {
        bool wasAdded = false;
        std::erase_if(list, [&](const TransactionChange& change) {
            if (!ChangesSameRow(*change.entity, *entity)) {
                return false;
            }
            wasAdded = wasAdded || change.kind == kChangeAdded;
            return true;
        });
        if (!wasAdded) {
            list.push_back(TransactionChange{kChangeDeleted, entity, std::nullopt});
        }
        return;
    }
    list.push_back(TransactionChange{kind, entity, std::nullopt});
}

std::vector<TransactionChange> CTransactionChanges::GetChanges(int32_t transactionID) const
{
    CScopedLock lock(m_lock);
    auto it = m_changes.find(transactionID);
    return it == m_changes.end() ? std::vector<TransactionChange>() : it->second;
}

bool CTransactionChanges::HasChanges(int32_t transactionID) const
{
    CScopedLock lock(m_lock);
    return m_changes.count(transactionID) != 0;
}

bool CTransactionChanges::HoldsRow(int32_t transactionID, const std::string& table, int32_t key) const
{
    CScopedLock lock(m_lock);
    auto it = m_changes.find(transactionID);
    if (it == m_changes.end()) {
        return false;
    }
    for (const TransactionChange& change : it->second) {
        if (change.kind != kChangeDeleted && change.entity->GetKey() == key && change.entity->GetTableName() == table) {
            return true;
        }
    }
    return false;
}

void CTransactionChanges::RemoveChanges(int32_t transactionID)
{
    CScopedLock lock(m_lock);
    m_changes.erase(transactionID);
}

void CTransactionChanges::Clear()
{
    CScopedLock lock(m_lock);
    m_changes.clear();
}
