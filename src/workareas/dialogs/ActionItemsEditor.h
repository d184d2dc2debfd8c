#pragma once
// The edits of the action-item list (the category 1 rows of TBL_ListItems) kept apart from the store until
// they are saved: add, modify, delete and move work on copies and are recorded; Save applies the recorded
// changes to the store in one transaction, or none of them.

#include "data/DataService.h"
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

    explicit CActionItemsEditor(IDataStore& store) : m_store(store) {}

    // Reads the rows afresh from the database: every category 1 row, ordered by ItemOrder and then by key
    // (rows of equal order are all shown), and numbers them 0, 1, 2, ... (a changed order is a change).
    bool Load();
    size_t Count() const { return m_items.size(); }
    std::string Text(size_t row) const;
    int32_t Key(size_t row) const;

    // Each answers the message text to show, or 0; `row` -1 means none selected.
    int Add(const std::string& text);
    int Modify(int row, const std::string& text);
    int Delete(int row);
    // -1 up, +1 down; the first row up and the last row down do nothing.
    int Move(int row, int delta);

    bool HasChanges() const { return !m_changes.empty(); }
    // Applies the changes in the order they were made within one transaction; false (logged, rolled back)
    // when one of them failed.
    bool Save();

private:
    enum Kind { kAdd, kUpdate, kDelete };
    struct Change {
        Kind kind;
        std::shared_ptr<CTBLListItems> item;
    };
    void RecordUpdate(const std::shared_ptr<CTBLListItems>& item);
    bool IsAdded(const std::shared_ptr<CTBLListItems>& item) const;
    void Renumber(size_t from);

    IDataStore& m_store;
    std::vector<std::shared_ptr<CTBLListItems>> m_items;
    std::vector<Change> m_changes;
};
