#include "tables/TableEntity.h"

#include "core/DateTime.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "entity/ClientDataBase.h"

#include <chrono>

IDataStore* GetOwnerStore(const CDBEntity& entity)
{
    return entity.GetOwnerAs<IDataStore>();
}

EntityPtr GetOwnedRow(const CDBEntity& entity, const std::string& table, int32_t key)
{
    IDataStore* store = GetOwnerStore(entity);
    if (store == nullptr || key == 0) {
        return nullptr;
    }
    return store->GetEntity(table, key);
}

EntityMap GetChildRows(const CDBEntity& entity, const std::string& childTable, const std::string& linkColumn)
{
    IDataStore* store = GetOwnerStore(entity);
    if (store == nullptr) {
        return {};
    }
    return store->GetRelatedEntities(entity.GetTableName(), entity.GetKey(), childTable, linkColumn);
}

IStoredPasswordForm* FindStoredPasswordForm(const CDBEntity& entity)
{
    IDataStore* store = GetOwnerStore(entity);
    // Staging stores stand on other stores; the chain is short, the bound only guards against a loop.
    for (int depth = 0; store != nullptr && depth < 16; ++depth) {
        if (auto* form = dynamic_cast<IStoredPasswordForm*>(store)) {
            return form;
        }
        store = dynamic_cast<IDataStore*>(store->GetDataService());
    }
    return nullptr;
}

std::string GetPlainStoredPassword(const CDBEntity& entity, const std::string& stored)
{
    if (GetOwnerStore(entity) == nullptr) {
        return stored;
    }
    IStoredPasswordForm* form = FindStoredPasswordForm(entity);
    return form == nullptr || form->GetPasswordEncrypted() ? AriaDecryptString(stored) : stored;
}

IEntityTreeNode* GetEntityTreeNode(CDBEntity* entity)
{
    return entity == nullptr ? nullptr : GetEntityInterface<IEntityTreeNode>(*entity);
}

RowCacheStamp GetRowCacheStamp(const CDBEntity& row, IDataStore& store, std::initializer_list<std::string_view> tables)
{
    RowCacheStamp stamp{&store, row.GetKey(), 0};
    for (std::string_view table : tables) {
        stamp.versions += store.GetTableVersion(std::string(table));
    }
    return stamp;
}

bool ContainsFilterText(std::string_view text, std::string_view term)
{
    return LowerText(text).find(term) != std::string::npos;
}

bool ReadStoredDateTime(const std::string& text, SystemTime& time)
{
    SystemTime parsed{};
    if (!CClientDataBase::ParseDateRange(text, parsed)) {
        return false;
    }
    time = parsed;
    return true;
}

bool ReadStoredCalendarTime(const std::string& text, SystemTime& time)
{
    SystemTime parsed{};
    if (!ReadStoredDateTime(text, parsed) || parsed.wYear < 1900 || !IsCalendarTime(parsed)) {
        return false;
    }
    time = parsed;
    return true;
}

int64_t GetCurrentUnixTime()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

CConnectionLostState& CConnectionLostState::operator=(const CConnectionLostState& other)
{
    // The time first, so a reader that sees the flag also sees its time.
    m_lostTime.store(other.m_lostTime.load());
    m_lost.store(other.m_lost.load());
    return *this;
}

void CConnectionLostState::SetLost(bool lost, int64_t now)
{
    if (lost && !m_lost.load()) {
        m_lostTime.store(now);
    }
    m_lost.store(lost);
}

bool CConnectionLostState::IsAbnormalAt(int64_t now) const
{
    if (!m_lost.load()) {
        return false;
    }
    const int64_t since = m_lostTime.load();
    return now < since || now - since > kHoldSeconds;
}
