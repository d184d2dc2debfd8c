#pragma once
// What the local status tables ("LTBL_" tables) share beyond their generated column layers.
//
// A status row holds the live state of one configured row (camera, recording server, storage volume,
// analytics server, graphics card, analytics device). Rows live in the data stores like other rows but only in
// memory: the layers answer IsLocalStatus, so the database data service writes none of them and lists none of
// their tables. Status handlers write the rows from their own threads while the user interface reads them:
// the layer's column lock guards every column, setters tell their listeners after releasing it, and a copy
// holds the column locks of both rows, taken in address order, so two copies in opposite directions cannot
// wait on each other.

#include "core/Lock.h"
#include "entity/DBEntity.h"
#include "entity/LogicalStatusEntity.h"

#include <functional>
#include <typeinfo>
#include <string_view>

// Holds two column locks for the life of a block, the lower address first; one lock when both are the same.
class CColumnLockPair {
public:
    CColumnLockPair(CLock& a, CLock& b)
        : m_first(std::less<CLock*>()(&a, &b) ? a : b), m_second(std::less<CLock*>()(&a, &b) ? b : a)
    {
        m_first.Lock();
        if (&m_second != &m_first) {
            m_second.Lock();
        }
    }
    ~CColumnLockPair()
    {
        if (&m_second != &m_first) {
            m_second.Unlock();
        }
        m_first.Unlock();
    }
    CColumnLockPair(const CColumnLockPair&) = delete;
    CColumnLockPair& operator=(const CColumnLockPair&) = delete;

private:
    CLock& m_first;
    CLock& m_second;
};

// The entity class part every status table shares, over its generated layer: the ILogicalStatusEntity part
// (the derived class says which column names the configured row) and the copy under both column locks.
template <class Layer>
class CLocalStatusEntity : public Layer, public ILogicalStatusEntity {
public:
    // "ILogicalStatusEntity" (exactly) gives the ILogicalStatusEntity part; every other name gives none.
    IEntityInterface* GetInterface(std::string_view name) override
    {
        return name == ILogicalStatusEntity::kInterfaceName ? static_cast<ILogicalStatusEntity*>(this) : nullptr;
    }

    // Copies the columns and the run-time members into a row of the same class, with both rows' column locks
    // held; nothing is recorded and nobody is told. False for a row of another class.
    bool CopyColumnValues(CDBEntity& target) const override
    {
        auto* other = dynamic_cast<CLocalStatusEntity*>(&target);
        if (other == nullptr || typeid(*other) != typeid(*this)) {
            return false;
        }
        if (other == this) {
            return true;
        }
        CColumnLockPair both(this->ColumnLock(), other->ColumnLock());
        if (!Layer::CopyColumnValues(target)) {
            return false;
        }
        CopyRunTimeMembers(*other);
        return true;
    }

protected:
    // Copies the members that are not columns; called with both column locks held.
    virtual void CopyRunTimeMembers(CLocalStatusEntity& /*target*/) const {}
};
