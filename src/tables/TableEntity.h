#pragma once
// What every table class shares beyond its generated column layer (entitygen.py writes the layer: columns,
// kinds, defaults, key, relations, fill, copy and the column lock).
//
// A table class is CTBL<name> over CTBL<name>Base, described by <name>.table beside its header; the folder's
// registration (RegisterTableEntities, generated) files every class with the entity factory. The classes
// reach other rows only through the store that owns them (CDBEntity::GetOwner as IDataStore): a row that no
// store owns finds nothing and answers with empty results. The helpers below are those lookups, typed, plus
// the few answers several tables give alike.

#include "core/SystemTime.h"
#include "data/DataService.h"
#include "entity/DBEntity.h"
#include "entity/EntityTreeNode.h"
#include "entity/EntityTypes.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// The data store that owns the row, or none.
IDataStore* GetOwnerStore(const CDBEntity& entity);

// The row of `table` under `key` in the owning store, when it is of class T. None without an owning store,
// for key 0 (no reference; the store is not asked), for an unknown key and for a row of another class.
EntityPtr GetOwnedRow(const CDBEntity& entity, const std::string& table, int32_t key);
template <class T>
std::shared_ptr<T> GetOwnedRowAs(const CDBEntity& entity, const std::string& table, int32_t key)
{
    return std::dynamic_pointer_cast<T>(GetOwnedRow(entity, table, key));
}

// The rows of the child table whose link column holds this row's key, by key (the owning store's related
// rows of the row's own table and key). Empty without an owning store.
EntityMap GetChildRows(const CDBEntity& entity, const std::string& childTable, const std::string& linkColumn);

// The first row (lowest key) of the map that is of class T and passes the test; none when there is none.
template <class T, class Test>
std::shared_ptr<T> FindFirstRowAs(const EntityMap& rows, Test test)
{
    for (const auto& [key, row] : rows) {
        if (auto typed = std::dynamic_pointer_cast<T>(row); typed && test(*typed)) {
            return typed;
        }
    }
    return nullptr;
}
// The first row (lowest key) when it is of class T; none when the map is empty or that row is of another class.
template <class T>
std::shared_ptr<T> FirstRowAs(const EntityMap& rows)
{
    return rows.empty() ? nullptr : std::dynamic_pointer_cast<T>(rows.begin()->second);
}

// The entity's tree-node part (the interface handed out for "IEntityTreeNode"); none for a null entity or one
// that shows in no tree.
IEntityTreeNode* GetEntityTreeNode(CDBEntity* entity);

// What a cache a row keeps was built from: the owning store, the row's key and the sum of the store's versions
// of the tables the cache read (versions never decrease, so the sum moves whenever one of them does). A cache
// whose stamp differs from the current one is out of date.
struct RowCacheStamp {
    const IDataStore* store = nullptr;
    int32_t key = 0;
    int64_t versions = 0;
    bool operator==(const RowCacheStamp&) const = default;
};
// The current stamp of the row in the store over the tables. Read it before the rows the cache is built from,
// so a change made meanwhile makes the next stamp differ.
RowCacheStamp GetRowCacheStamp(const CDBEntity& row, IDataStore& store,
                               std::initializer_list<std::string_view> tables);

// The entity tree's text filter: whether a lower-case copy of the text contains the term, byte by byte. The
// term is not converted (the tree passes it in lower case); an empty term is contained in every text.
bool ContainsFilterText(std::string_view text, std::string_view term);

// The form in which the database keeps passwords, known to the client's own store (its system flags
// PasswordEncrypted and PasswordHashed). A store that knows it implements this.
class IStoredPasswordForm {
public:
    virtual bool GetPasswordEncrypted() = 0;
    // Whether user passwords are kept as hashes, which have no plain form.
    virtual bool GetPasswordHashed() { return false; }

protected:
    virtual ~IStoredPasswordForm() = default;
};

// The management server the configuration came from, which the client's own store is told after the global
// load (empty and 0 until then). A store that keeps it implements this.
class IManagementServerAddress {
public:
    virtual std::string GetManagementServerAddress() = 0;
    virtual int32_t GetManagementServerPort() = 0;
    virtual void SetManagementServer(const std::string& address, int32_t port) = 0;

protected:
    virtual ~IManagementServerAddress() = default;
};

// The first store that knows the stored password form: the owning store, or a store it stands on (a staging
// store over the client's own store). None without an owning store or when none knows.
IStoredPasswordForm* FindStoredPasswordForm(const CDBEntity& entity);

// The plain text of a password column of the row. The text is deciphered (AriaDecryptString) unless the
// database keeps passwords in the clear; that is asked of the owning store, or of the stores it stands on (a
// staging store over the client's own store), the first that knows. When none knows, the text is deciphered.
// A row without an owning store gets the text as stored.
std::string GetPlainStoredPassword(const CDBEntity& entity, const std::string& stored);

// A stored date-time text ("Y-M-D h:m:s[.ms]") as fields, those the text does not give 0; false, and `time`
// unchanged, when the text does not read so.
bool ReadStoredDateTime(const std::string& text, SystemTime& time);
// The same, true only when the fields are a calendar time of the year 1900 or later.
bool ReadStoredCalendarTime(const std::string& text, SystemTime& time);

// Seconds since 1970-01-01 UTC, from the system clock.
int64_t GetCurrentUnixTime();

// The connection-lost state that cameras and recording servers show in the tree: a flag with the time it
// last turned on. The state counts as abnormal once the loss is more than kHoldSeconds old (or when the clock
// stands before the time of loss); during the first seconds a short drop is not shown. Safe to use from any
// thread.
class CConnectionLostState {
public:
    static constexpr int64_t kHoldSeconds = 5;

    CConnectionLostState() = default;
    CConnectionLostState(const CConnectionLostState& other) { *this = other; }
    CConnectionLostState& operator=(const CConnectionLostState& other);

    bool IsLost() const { return m_lost.load(); }
    int64_t GetLostTime() const { return m_lostTime.load(); }
    // A change of the flag; turning it on stamps the time of loss with `now`.
    void SetLost(bool lost, int64_t now);
    void SetLostTime(int64_t time) { m_lostTime.store(time); }
    // Whether the state shows as abnormal at `now`.
    bool IsAbnormalAt(int64_t now) const;

private:
    std::atomic<bool> m_lost{false};
    std::atomic<int64_t> m_lostTime{0};
};
