#pragma once
// Base of every table row: table questions, column values, change tracking with listeners, ownership by
// a data store, and serialisation of the columns.
//
// One name per operation is used throughout. Other spellings of the same operations, for readers who
// know them: IsKeyGenerated -> IsAutoIncrementKey; IsUncachedTable -> IsUncached; IsLocalTable ->
// IsLocalStatus; GetStoreID/SetStoreID and "integer tag" -> GetStoreNumber/SetStoreNumber;
// GetDisplayName -> GetDisplayText; GetInt64Key/SetInt64Key -> GetKey64/SetKey64. On IEntityTreeNode:
// GetNodeName -> GetNodeText; GetSortKey, GetNodeKey, GetNodeOrder -> GetNodeID; GetSortWeight,
// GetNodeSortOrder -> GetNodeSortWeight; IsMatch, MatchesFilter -> IsNodeMatched; GetParentEntities,
// GetNodeGroups -> GetParentNodes; GetChildEntities, GetNodeChildren -> GetChildNodes; GetNodeStatus ->
// GetNodeState.

#include "entity/ColumnValue.h"
#include "entity/EntityInterface.h"
#include "entity/EntityTypes.h"
#include "entity/KeyValueData.h"
#include "entity/NotifyPropertyChanged.h"
#include "entity/RelationInfo.h"
#include "entity/Serializable.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CLock;

// What an entity knows of the data store that owns it. The data stores implement it.
class IEntityOwner {
public:
    virtual int32_t GetStoreID() const = 0;

protected:
    virtual ~IEntityOwner() = default;
};

class CDBEntity : public INotifyPropertyChanged, public CSerializable {
public:
    CDBEntity() = default;
    // Copies the change record, the owner and the store number; the copy has its own locks and no
    // listeners. Derived classes copy their columns.
    CDBEntity(const CDBEntity& other);
    ~CDBEntity() override = default;

    // ---- Table questions
    // The table name, also the name the class is registered under in the entity factory.
    virtual const std::string& GetTableName() const = 0;
    // The key column's name; empty for a table without a key column.
    virtual const std::string& GetKeyColumnName() const;
    bool HasKeyColumn() const { return !GetKeyColumnName().empty(); }
    // Whether the database assigns the key on insert (the INSERT leaves the key column out and the
    // adapter stores the generated key with SetKey, or SetKey64 when HasInt64Key).
    virtual bool IsAutoIncrementKey() const { return false; }
    // Whether the row is addressed by two key columns, and those two columns as values.
    virtual bool HasCompositeKey() const { return false; }
    virtual CColumnValue GetCompositeKeyValue1() const { return {}; }
    virtual CColumnValue GetCompositeKeyValue2() const { return {}; }
    // Whether the stores keep the table's rows out of their caches.
    virtual bool IsUncached() const { return false; }
    // Whether this is a local status table, whose rows are never written to a database.
    virtual bool IsLocalStatus() const { return false; }
    // The child tables that refer to this table's key, in a fixed order.
    virtual const std::vector<CRelationInfo>& GetRelations() const;

    virtual int32_t GetKey() const { return 0; }
    virtual void SetKey(int32_t /*key*/) {}
    virtual bool HasInt64Key() const { return false; }
    // The base widens GetKey with its sign, and passes the low 32 bits to SetKey.
    virtual int64_t GetKey64() const { return GetKey(); }
    virtual void SetKey64(int64_t key) { SetKey(static_cast<int32_t>(key)); }

    // ---- Columns
    // Every column in column order as (name, text, kind).
    virtual std::vector<CColumnValue> GetColumnValues() const { return {}; }
    // Adds every (column name, text) pair of GetColumnValues to the record.
    void FillKeyValueData(CKeyValueData& record) const;
    // Takes each column from the record by its lower-case name and assigns it directly: no change is
    // recorded and no listener is told. A column whose key is absent keeps its value; a present but
    // empty value gives 0 or an empty text.
    virtual void SetColumnValues(const CKeyValueData& /*record*/) {}
    // Takes every column from texts in the order of GetColumnValues (count of them, at least as many as there
    // are columns), as SetColumnValues takes a row over the class's own column index: a reader of thousands of
    // rows hands its parsed texts over without copying them into a record first. False, with nothing done,
    // when the class does not take rows this way.
    virtual bool SetColumnTexts(const std::string_view* /*texts*/, size_t /*count*/) { return false; }
    // Copies this entity's column values into the target, which must be of the same class (false
    // otherwise). The target's listeners, owner and change record stay; nobody is told.
    virtual bool CopyColumnValues(CDBEntity& /*target*/) const { return false; }
    // A new entity of this table from the entity factory with this entity's values copied into it, and no
    // owner; none when no class is registered under the table name.
    virtual EntityPtr Clone() const;

    // ---- Ownership
    // The number of the data store the row belongs to or is meant for; 0 at construction.
    virtual int32_t GetStoreNumber() const { return m_storeNumber.load(std::memory_order_relaxed); }
    virtual void SetStoreNumber(int32_t number) { m_storeNumber.store(number, std::memory_order_relaxed); }
    // The owning data store, or none. Setting one also takes the store number from it.
    IEntityOwner* GetOwner() const { return m_owner.load(std::memory_order_acquire); }
    template <class T>
    T* GetOwnerAs() const
    {
        return dynamic_cast<T*>(GetOwner());
    }
    void SetOwner(IEntityOwner* owner);

    // One line naming the row in lists and log messages; empty in the base.
    virtual std::string GetDisplayText() const { return {}; }
    // The part implementing the named interface (exact, case-sensitive name), or none.
    virtual IEntityInterface* GetInterface(std::string_view /*name*/) { return nullptr; }

    // ---- Change tracking
    // The text of the column before its first change since the record was last cleared; "" when none.
    std::string GetOriginalValue(const std::string& name) const;
    bool IsColumnModified(const std::string& name) const;
    bool IsModified() const;
    void ClearModified();

    // ---- Serialisation: the node is named after the table; one value per column whose text is not
    // empty. Reading sets every column: a column missing from the node becomes 0 or empty, so a round
    // trip onto an existing entity is exact.
    std::string GetName() const override { return GetTableName(); }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

protected:
    // Assignment copies nothing of the base: the target keeps its listeners, owner and change record.
    CDBEntity& operator=(const CDBEntity&) { return *this; }

    // The column setters. When the new value equals the member nothing happens. Otherwise the member takes
    // the value (under the column lock when one is given), the old value's text is recorded under the name
    // unless the name is recorded already (the first old value stays), and every listener is told the name
    // after all locks are released.
    void SetProperty(const char* name, int32_t& member, int32_t value, CLock* columnLock = nullptr);
    void SetPropertyUInt(const char* name, uint32_t& member, uint32_t value, CLock* columnLock = nullptr);
    void SetPropertyInt64(const char* name, int64_t& member, int64_t value, CLock* columnLock = nullptr);
    // A NaN on either side always counts as a change.
    void SetPropertyFloat(const char* name, float& member, float value, CLock* columnLock = nullptr);
    void SetPropertyDouble(const char* name, double& member, double value, CLock* columnLock = nullptr);
    // Texts compare byte by byte, case included.
    void SetPropertyString(const char* name, std::string& member, const std::string& value,
                           CLock* columnLock = nullptr);
    // Files the mark under the name in the change record (replacing what was there), then tells every
    // listener the name after the lock is released: for changes that are no column's value (an entry of a
    // list added, updated or removed).
    void MarkChange(const std::string& name, const std::string& mark);

private:
    template <class T, class Format>
    void SetTracked(const char* name, T& member, const T& value, CLock* columnLock, Format format);
    void RecordChange(const char* name, std::string oldText);

    mutable std::mutex m_changeLock;
    // Column name -> text before its first change, ordered byte-wise.
    std::map<std::string, std::string> m_changes;
    std::atomic<IEntityOwner*> m_owner{nullptr};
    std::atomic<int32_t> m_storeNumber{0};
};

// The named part of an entity as its interface type, or none.
template <class T>
T* GetEntityInterface(CDBEntity& entity)
{
    return dynamic_cast<T*>(entity.GetInterface(T::kInterfaceName));
}
