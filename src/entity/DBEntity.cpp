#include "entity/DBEntity.h"

#include "core/Lock.h"
#include "entity/EntityFactory.h"
#include "entity/SerializationInfo.h"
#include "core/TextUtil.h"

#include <cmath>

CDBEntity::CDBEntity(const CDBEntity& other)
    : INotifyPropertyChanged(other), CSerializable(other), m_owner(other.GetOwner()),
      m_storeNumber(other.m_storeNumber.load(std::memory_order_relaxed))
{
    std::lock_guard<std::mutex> lock(other.m_changeLock);
    m_changes = other.m_changes;
}

const std::string& CDBEntity::GetKeyColumnName() const
{
    static const std::string none;
    return none;
}

const std::vector<CRelationInfo>& CDBEntity::GetRelations() const
{
    static const std::vector<CRelationInfo> none;
    return none;
}

void CDBEntity::FillKeyValueData(CKeyValueData& record) const
{
    for (CColumnValue& value : GetColumnValues()) {
        record.Add(value.GetName(), value.GetValue());
    }
}

EntityPtr CDBEntity::Clone() const
{
    EntityPtr clone = CreateEntity(GetTableName());
    if (clone && !CopyColumnValues(*clone)) {
        return nullptr;
    }
    return clone;
}

void CDBEntity::SetOwner(IEntityOwner* owner)
{
    m_owner.store(owner, std::memory_order_release);
    if (owner != nullptr) {
        SetStoreNumber(owner->GetStoreID());
    }
}

std::string CDBEntity::GetOriginalValue(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_changeLock);
    auto it = m_changes.find(name);
    return it == m_changes.end() ? std::string() : it->second;
}

bool CDBEntity::IsColumnModified(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_changeLock);
    return m_changes.count(name) != 0;
}

bool CDBEntity::IsModified() const
{
    std::lock_guard<std::mutex> lock(m_changeLock);
    return !m_changes.empty();
}

void CDBEntity::ClearModified()
{
    std::lock_guard<std::mutex> lock(m_changeLock);
    m_changes.clear();
}

void CDBEntity::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    for (CColumnValue& value : GetColumnValues()) {
        if (!value.GetValue().empty()) {
            node.AddValue(value.GetName(), value.GetValue());
        }
    }
}

void CDBEntity::Deserialize(const CSerializationInfo& node)
{
    CKeyValueData record;
    for (const CColumnValue& value : GetColumnValues()) {
        std::string key = LowerText(value.GetName());
        int index = node.FindValueIndex(key);
        record.Add(std::move(key), index < 0 ? std::string() : node.GetValueText(index));
    }
    SetColumnValues(record);
}

void CDBEntity::RecordChange(const char* name, std::string oldText)
{
    {
        std::lock_guard<std::mutex> lock(m_changeLock);
        m_changes.try_emplace(name, std::move(oldText));
    }
    NotifyPropertyChanged(name);
}

void CDBEntity::MarkChange(const std::string& name, const std::string& mark)
{
    {
        std::lock_guard<std::mutex> lock(m_changeLock);
        m_changes[name] = mark;
    }
    NotifyPropertyChanged(name);
}

template <class T, class Format>
void CDBEntity::SetTracked(const char* name, T& member, const T& value, CLock* columnLock, Format format)
{
    T old{};
    {
        std::unique_lock<CLock> guard;
        if (columnLock != nullptr) {
            guard = std::unique_lock<CLock>(*columnLock);
        }
        if (member == value) {  // never true when either side is NaN
            return;
        }
        old = std::move(member);
        member = value;
    }
    RecordChange(name, format(old));
}

void CDBEntity::SetProperty(const char* name, int32_t& member, int32_t value, CLock* columnLock)
{
    SetTracked(name, member, value, columnLock, &CColumnValue::FormatInt);
}

void CDBEntity::SetPropertyUInt(const char* name, uint32_t& member, uint32_t value, CLock* columnLock)
{
    SetTracked(name, member, value, columnLock, &CColumnValue::FormatUInt);
}

void CDBEntity::SetPropertyInt64(const char* name, int64_t& member, int64_t value, CLock* columnLock)
{
    SetTracked(name, member, value, columnLock, &CColumnValue::FormatInt64);
}

void CDBEntity::SetPropertyFloat(const char* name, float& member, float value, CLock* columnLock)
{
    SetTracked(name, member, value, columnLock, &CColumnValue::FormatFloat);
}

void CDBEntity::SetPropertyDouble(const char* name, double& member, double value, CLock* columnLock)
{
    SetTracked(name, member, value, columnLock, &CColumnValue::FormatDouble);
}

void CDBEntity::SetPropertyString(const char* name, std::string& member, const std::string& value,
                                  CLock* columnLock)
{
    SetTracked(name, member, value, columnLock, [](std::string& old) { return std::move(old); });
}
