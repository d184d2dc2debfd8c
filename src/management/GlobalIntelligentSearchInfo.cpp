#include "management/GlobalIntelligentSearchInfo.h"

#include "core/TextUtil.h"
#include "data/DataAdapter.h"
#include "local/GlobalLocalInfo.h"
#include "tables/events/TBLAffiliatedInstitution.h"
#include "tables/events/TBLDepartment.h"
#include "tables/events/TBLStatute.h"

#include <cstdio>

namespace {

const char* const kInstitutions = "TBL_AffiliatedInstitution";
const char* const kDepartments = "TBL_Department";
const char* const kStatutes = "TBL_Statute";

// The Name column of the three code tables.
std::string NameOf(const CDBEntity& row)
{
    if (auto* r = dynamic_cast<const CTBLAffiliatedInstitution*>(&row)) {
        return r->GetNameColumn();
    }
    if (auto* r = dynamic_cast<const CTBLDepartment*>(&row)) {
        return r->GetNameColumn();
    }
    if (auto* r = dynamic_cast<const CTBLStatute*>(&row)) {
        return r->GetNameColumn();
    }
    return std::string();
}

int32_t KeyOrNone(const EntityPtr& row)
{
    return row ? row->GetKey() : -1;
}

}  // namespace

std::vector<std::string> CGlobalIntelligentSearchInfo::NamesOf(const std::string& table) const
{
    std::vector<std::string> names;
    for (const EntityPtr& row : ListOf<CDBEntity>(table)) {
        names.push_back(NameOf(*row));
    }
    return names;
}

EntityPtr CGlobalIntelligentSearchInfo::FindByName(const std::string& table, const std::string& name) const
{
    for (EntityPtr& row : ListOf<CDBEntity>(table)) {
        if (EqualsNoCase(NameOf(*row), name)) {
            return row;
        }
    }
    return nullptr;
}

bool CGlobalIntelligentSearchInfo::AddNamed(EntityPtr entity, const std::string& name)
{
    IDataStore* store = GetStore();
    if (store == nullptr) {
        return false;
    }
    if (auto* r = dynamic_cast<CTBLAffiliatedInstitution*>(entity.get())) {
        r->SetNameColumn(name);
    } else if (auto* d = dynamic_cast<CTBLDepartment*>(entity.get())) {
        d->SetNameColumn(name);
    } else if (auto* s = dynamic_cast<CTBLStatute*>(entity.get())) {
        s->SetNameColumn(name);
    }
    return store->AddEntity(*entity);
}

std::vector<std::string> CGlobalIntelligentSearchInfo::GetAffiliatedInstitutionNames() const
{
    return NamesOf(kInstitutions);
}

std::vector<std::string> CGlobalIntelligentSearchInfo::GetDepartmentNames() const
{
    return NamesOf(kDepartments);
}

std::vector<std::string> CGlobalIntelligentSearchInfo::GetStatuteNames() const
{
    return NamesOf(kStatutes);
}

EntityPtr CGlobalIntelligentSearchInfo::FindAffiliatedInstitution(const std::string& name) const
{
    return FindByName(kInstitutions, name);
}

EntityPtr CGlobalIntelligentSearchInfo::FindDepartment(const std::string& name) const
{
    return FindByName(kDepartments, name);
}

EntityPtr CGlobalIntelligentSearchInfo::FindStatute(const std::string& name) const
{
    return FindByName(kStatutes, name);
}

int32_t CGlobalIntelligentSearchInfo::GetAffiliatedInstitutionID(const std::string& name) const
{
    return KeyOrNone(FindAffiliatedInstitution(name));
}

int32_t CGlobalIntelligentSearchInfo::GetDepartmentID(const std::string& name) const
{
    return KeyOrNone(FindDepartment(name));
}

int32_t CGlobalIntelligentSearchInfo::GetStatuteID(const std::string& name) const
{
    return KeyOrNone(FindStatute(name));
}

bool CGlobalIntelligentSearchInfo::AddAffiliatedInstitution(const std::string& name)
{
    return AddNamed(std::make_shared<CTBLAffiliatedInstitution>(), name);
}

bool CGlobalIntelligentSearchInfo::AddDepartment(const std::string& name)
{
    return AddNamed(std::make_shared<CTBLDepartment>(), name);
}

bool CGlobalIntelligentSearchInfo::AddStatute(const std::string& name)
{
    return AddNamed(std::make_shared<CTBLStatute>(), name);
}

std::vector<std::shared_ptr<CTBLIntelligentSearchEventResult>> CGlobalIntelligentSearchInfo::GetEventResultList() const
{
    return ListOf<CTBLIntelligentSearchEventResult>("TBL_IntelligentSearchEventResult");
}

std::vector<std::shared_ptr<CTBLIntelligentSearchUnuseReason>> CGlobalIntelligentSearchInfo::GetUnuseReasonList() const
{
    return ListOf<CTBLIntelligentSearchUnuseReason>("TBL_IntelligentSearchUnuseReason");
}

std::shared_ptr<CTBLIntelligentSearchEventResult> CGlobalIntelligentSearchInfo::GetEventResult(int32_t resultID) const
{
    IDataStore* store = GetStore();
    if (store == nullptr) {
        return nullptr;
    }
    char predicate[96];
    std::snprintf(predicate, sizeof(predicate), "%s = '%d'", "SearchEventResultID", resultID);
    return std::dynamic_pointer_cast<CTBLIntelligentSearchEventResult>(
        store->FindEntity("TBL_IntelligentSearchEventResult", predicate));
}

std::shared_ptr<CTBLIntelligentSearchUnuseReason> CGlobalIntelligentSearchInfo::GetUnuseReason(int32_t reasonID) const
{
    IDataStore* store = GetStore();
    if (store == nullptr) {
        return nullptr;
    }
    char predicate[96];
    std::snprintf(predicate, sizeof(predicate), "%s = '%d'", "IntelligentSearchUnuseReasonID", reasonID);
    return std::dynamic_pointer_cast<CTBLIntelligentSearchUnuseReason>(
        store->FindEntity("TBL_IntelligentSearchUnuseReason", predicate));
}

CTBLIntelligentSearchReason CGlobalIntelligentSearchInfo::GetCurrentReason() const
{
    std::lock_guard guard(m_currentLock);
    return m_currentReason;
}

CTBLIntelligentSearchEventResult CGlobalIntelligentSearchInfo::GetCurrentEventResult() const
{
    std::lock_guard guard(m_currentLock);
    return m_currentEventResult;
}

CTBLIntelligentSearchUnuseReason CGlobalIntelligentSearchInfo::GetCurrentUnuseReason() const
{
    std::lock_guard guard(m_currentLock);
    return m_currentUnuseReason;
}

void CGlobalIntelligentSearchInfo::SetCurrentEventResult(const CTBLIntelligentSearchEventResult& result)
{
    std::lock_guard guard(m_currentLock);
    m_currentEventResult = result;
}

void CGlobalIntelligentSearchInfo::SetCurrentReason(const CTBLIntelligentSearchReason& reason)
{
    std::lock_guard guard(m_currentLock);
    m_currentReason = reason;
}

void CGlobalIntelligentSearchInfo::SetCurrentUnuseReason(const CTBLIntelligentSearchUnuseReason& reason)
{
    std::lock_guard guard(m_currentLock);
    m_currentUnuseReason = reason;
}

int32_t CGlobalIntelligentSearchInfo::AddSearchReason(CTBLIntelligentSearchReason& reason)
{
    const int32_t key = AddEntity(&reason);
    SetCurrentReason(reason);
    return key;
}

int32_t CGlobalIntelligentSearchInfo::AddEventResult(CTBLIntelligentSearchEventResult& result)
{
    const int32_t key = AddEntity(&result);
    SetCurrentEventResult(result);
    return key;
}

int32_t CGlobalIntelligentSearchInfo::AddUnuseReason(CTBLIntelligentSearchUnuseReason& reason)
{
    const int32_t key = AddEntity(&reason);
    SetCurrentUnuseReason(reason);
    return key;
}

int32_t CGlobalIntelligentSearchInfo::AddEntity(CDBEntity* entity)
{
    return entity != nullptr && WriteDirect(*entity, true) ? entity->GetKey() : -1;
}

bool CGlobalIntelligentSearchInfo::SaveEntity(CDBEntity* entity)
{
    return entity != nullptr && WriteDirect(*entity, false);
}

bool CGlobalIntelligentSearchInfo::WriteDirect(CDBEntity& entity, bool insert)
{
    const LocalDBConnection connection = CGlobalLocalInfo::GetInstance().Values()->MainDBConnection;
    DataAdapterPtr adapter = CreateDataAdapter(connection.Kind);
    if (!adapter) {
        return false;
    }
    bool written = false;
    if (adapter->Open(connection.Address, static_cast<int32_t>(connection.Port), connection.DBName, connection.Login,
                      connection.Password) &&
        adapter->BeginTrans()) {
        const bool done = insert ? adapter->AddEntity(entity) : adapter->UpdateEntity(entity, nullptr);
        if (done) {
            written = adapter->CommitTrans();
        } else {
            adapter->RollbackTrans();
        }
    }
    ReleaseDataAdapter(adapter);
    if (written) {
        if (IDataStore* store = GetStore()) {
            store->UnloadEntityList(entity.GetTableName());
        }
    }
    return written;
}
