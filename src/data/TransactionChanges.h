#pragma once
// The pending cache changes of store transactions: per transaction number, the ordered list of rows added,
// updated or deleted, merged as they arrive so that each row stands once in the form the commit applies.
//
// Merges (one row = same table name and same key):
//   update after an add or update  -> the earlier entry takes the new values and keeps its kind and place;
//                                     a partial update takes only its columns, and the entry's column list
//                                     grows by them (an entry without a list stays whole)
//   update after a delete          -> dropped
//   delete                         -> removes the row's earlier entries; nothing is appended when one of them
//                                     was an add (the row never reaches the cache), else one delete
//   add                            -> appended as it is
// Lists of different transaction numbers never merge.

#include "core/Lock.h"
#include "entity/EntityTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum TransactionChangeKind : int32_t {
    kChangeAdded = 0,
    kChangeUpdated = 1,
    kChangeDeleted = 2,
};

struct TransactionChange {
    int32_t kind = kChangeAdded;
    EntityPtr entity;
    // For an update: the columns written (names compared without case); none means every column.
    std::optional<std::vector<std::string>> columns;
};

class CTransactionChanges {
public:
    CTransactionChanges() = default;
    CTransactionChanges(const CTransactionChanges&) = delete;
    CTransactionChanges& operator=(const CTransactionChanges&) = delete;

    // Records a change under the number, merging as above. The list of the number exists from then on, even
    // when the merge leaves it empty. `columns` only counts for updates.
    void AddChange(int32_t transactionID, int32_t kind, const EntityPtr& entity,
                   const std::vector<std::string>* columns = nullptr);
    // A copy of the number's list (the entities shared); empty when the number has none.
    std::vector<TransactionChange> GetChanges(int32_t transactionID) const;
    bool HasChanges(int32_t transactionID) const;
    // Whether the number's list adds or updates the row.
    bool HoldsRow(int32_t transactionID, const std::string& table, int32_t key) const;
    void RemoveChanges(int32_t transactionID);
    void Clear();

    // Copies the listed columns of `source` into `target` (names compared without case); every column when
    // `columns` is none. Both must be of one table class.
    static void CopyColumns(const CDBEntity& source, CDBEntity& target, const std::vector<std::string>* columns);

private:
    mutable CLock m_lock;
    std::map<int32_t, std::vector<TransactionChange>> m_changes;
};
