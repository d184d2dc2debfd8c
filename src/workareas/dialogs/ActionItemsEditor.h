#pragma once
// The edits of the action-item list (the category 1 rows of TBL_ListItems) kept apart from the store until
// they are saved. They are made on a working store over the store that writes nothing through and records
// every add, update and delete in its change log; Save applies the logged changes to the store in one
// transaction, or none of them.

#include "data/DataStore.h"
#include "tables/events/TBLListItems.h"

#include <memory>
#include <string>
#include <vector>

class CActionItemsEditor {
public:
    static constexpr int kCategory = 1;
    // The message text of a refused command, 0 when it was done.
    static constexpr int kTextNoRowToMove = 469;
    static constexpr int kTextNoRowToModify = 470;
    static constexpr int kTextNoRowToDelete = 471;
    static constexpr int kTextEmptyToAdd = 472;
    static constexpr int kTextEmptyToModify = 473;
    static constexpr int kTextSaveFailed = 475;
    static constexpr int kTextDuplicate = 476;
    static constexpr int kTextAddRefused = 541;  // the working store did not take the new item

    explicit CActionItemsEditor(IDataStore& store) : m_store(store) {}

    // Reads the rows afresh from the database: the category 1 rows in ItemOrder order, one per order (of rows of
    // equal order the larger key), and numbers them 0, 1, 2, ... (a changed order is a change).
    bool Load();
    size_t Count() const { return m_keys.size(); }
    std::string Text(size_t row);
    int32_t Key(size_t row) const;

    // Each answers the message text to show, or 0; `row` -1 means none selected. A row added since the list
    // was read carries a temporary (negative) key until it is saved; an add the working store refuses (the list
    // could not be read) adds no row.
    int Add(const std::string& text);
    int Modify(int row, const std::string& text);
    int Delete(int row);
    // -1 up, +1 down; the first row up and the last row down do nothing.
    int Move(int row, int delta);

    bool HasChanges() { return !m_working.GetChangeLog().empty(); }
    // Applies the logged changes in the order they were made within one transaction; false (logged, rolled
    // back) when one of them failed. After a save the list is read again from the store.
    bool Save();

private:
    // The working store read again through the store's cached rows, numbered, with an empty change log.
    void Fill();
    std::shared_ptr<CTBLListItems> Row(size_t row);
    // The row written back into the working store with the change made on a copy of it.
    template <typename Change>
    void UpdateRow(size_t row, Change change);
    void Renumber(size_t from);

    IDataStore& m_store;
    CDataStore m_working;
    // The keys of the rows in list order.
    std::vector<int32_t> m_keys;
};
