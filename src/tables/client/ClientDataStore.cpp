#include "tables/client/ClientDataStore.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DBDataStore.h"
#include "data/SqlWhereClause.h"
#include "entity/ColumnValue.h"
#include "entity/DBSchema.h"
#include "entity/EntityFactory.h"
#include "tables/accounts/TBLSystemSetting.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/servers/TBLClient.h"
#include "tables/servers/TBLXUN.h"

#include <cstdlib>
#include <vector>

namespace {

const std::string kClientStoreUserTable = "TBL_User";
const std::string kClientStoreClientTable = "TBL_Client";
const std::string kClientStoreCameraTable = "TBL_Camera";
const std::string kClientStoreGroupTable = "TBL_Camera_Group";
const std::string kClientStoreMemberTable = "TBL_Camera_Group_Camera_List";
const std::string kClientStoreXunTable = "TBL_Xun";
const std::string kClientStoreQelTable = "TBL_Qel";
const std::string kClientStoreQelDeviceTable = "TBL_QelDevice";

// The configuration tables whose rows carry a status row in memory, and that status table.
struct ClientStoreStatusPair {
    const char* table;
    const char* statusTable;
};
constexpr ClientStoreStatusPair kClientStoreStatusPairs[] = {
    {"TBL_Camera", "LTBL_DeviceStatus"},
    {"TBL_Xun", "LTBL_XunStatus"},
    {"TBL_QelDevice", "LTBL_QelDeviceStatus"},
    {"TBL_Qel", "LTBL_QelStatus"},
};

// A flag's text: its decimal number, 0 when empty.
bool ClientStoreFlagValue(const std::string& text)
{
    return !text.empty() && std::atoi(text.c_str()) != 0;
}

// Login kinds whose servers take the stored password as it is kept when passwords are stored encrypted.
bool ClientStoreKeepsStoredPassword(int32_t kind)
{
    return kind == 1 || kind == 3 || kind == 10000;
}

// Removes from the map every row the test refuses.
template <class Keep>
void ClientStoreKeepRows(EntityMap& rows, Keep keep)
{
    for (auto it = rows.begin(); it != rows.end();) {
        it = keep(it->first, it->second) ? std::next(it) : rows.erase(it);
    }
}

}  // namespace

CClientDataStore::CClientDataStore() = default;

CClientDataStore::~CClientDataStore() = default;

void CClientDataStore::SetDataService(IDataService* source)
{
    CDataStore::SetDataService(source);
    if (source != nullptr) {
        ReadSystemFlags(*source);
    }
}

void CClientDataStore::ReadSystemFlags(IDataService& source)
{
    static const char* const kKeys[] = {"PasswordEncrypted", "PasswordHashed", "SupportNewDeviceGroupPermission",
                                        "DBVersion"};
    for (const char* key : kKeys) {
        CSqlWhereClause where;
        where.AddFormat(CSqlWhereClause::kJoinAnd, 0, "`Category` = %d", kFlagCategory);
        where.AddFormat(CSqlWhereClause::kJoinAnd, 0, "`Key` = '%s'", key);
        auto row = std::dynamic_pointer_cast<CTBLSystemSetting>(
            source.FindEntity(CTBLSystemSetting::TableName(), where.GetWhereClause()));
        if (!row) {
            continue;  // the flag keeps its value
        }
        const std::string value = row->GetSetting();
        const std::string name = key;
        if (name == "PasswordEncrypted") {
            m_passwordEncrypted.store(ClientStoreFlagValue(value));
        } else if (name == "PasswordHashed") {
            m_passwordHashed.store(ClientStoreFlagValue(value));
        } else if (name == "SupportNewDeviceGroupPermission") {
            m_newDeviceGroupPermission.store(ClientStoreFlagValue(value));
        } else {
            std::lock_guard<std::mutex> hold(m_textLock);
            m_dbVersion = value;
        }
    }
}

std::string CClientDataStore::GetLabel()
{
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_label;
}

void CClientDataStore::SetLabel(const std::string& label)
{
    std::lock_guard<std::mutex> hold(m_textLock);
    m_label = label;
}

std::string CClientDataStore::GetDBVersion() const
{
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_dbVersion;
}

void CClientDataStore::SetStoredLogin(int32_t kind, const std::string& loginID, const std::string& password)
{
    std::lock_guard<std::mutex> hold(m_textLock);
    m_storedLogin = StoredLogin{kind, loginID, password};
}

void CClientDataStore::SetDatabaseEntry(const std::string& name, int32_t number)
{
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        m_databaseEntryName = name;
    }
    m_databaseEntryNumber.store(number);
}

std::string CClientDataStore::GetDatabaseEntryName() const
{
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_databaseEntryName;
}

// ---- The user

void CClientDataStore::SetCurrentUserID(int32_t userID)
{
    if (m_currentUserID.exchange(userID) != userID) {
        Clear();
    }
}

std::shared_ptr<CTBLUser> CClientDataStore::GetCurrentUser()
{
    const int32_t userID = m_currentUserID.load();
    return userID > 0 ? std::dynamic_pointer_cast<CTBLUser>(GetEntity(kClientStoreUserTable, userID)) : nullptr;
}

void CClientDataStore::GetPermittedCameras(int32_t userKey, std::set<int32_t>& cameras)
{
    cameras.clear();
    if (auto user = std::dynamic_pointer_cast<CTBLUser>(GetEntity(kClientStoreUserTable, userKey))) {
        PermittedCameras(*user, cameras);
    }
}

void CClientDataStore::GetPermittedCameraGroups(int32_t userKey, std::set<int32_t>& groups)
{
    groups.clear();
    if (auto user = std::dynamic_pointer_cast<CTBLUser>(GetEntity(kClientStoreUserTable, userKey))) {
        PermittedCameraGroups(*user, groups);
    }
}

void CClientDataStore::PermittedCameras(const CTBLUser& user, std::set<int32_t>& cameras)
{
    if (GetSupportNewDeviceGroupPermission()) {
        for (const auto& [device, rowKey] : user.GetDevicePermissionMap()) {
            cameras.insert(device);
        }
        return;
    }
    const CNoList numbers = user.GetCameraNoList();
    cameras.insert(numbers.GetNumbers().begin(), numbers.GetNumbers().end());
}

void CClientDataStore::PermittedCameraGroups(const CTBLUser& user, std::set<int32_t>& groups)
{
    if (GetSupportNewDeviceGroupPermission()) {
        for (const auto& [group, rowKey] : user.GetDeviceGroupPermissionMap()) {
            groups.insert(group);
        }
        return;
    }
    const CNoList numbers = user.GetCameraGroupNoList();
    groups.insert(numbers.GetNumbers().begin(), numbers.GetNumbers().end());
}

std::shared_ptr<CTBLUser> CClientDataStore::FindUserByLoginID(const std::string& loginID)
{
    return FindFirstRowAs<CTBLUser>(GetEntityList(kClientStoreUserTable),
                                    [&loginID](const CTBLUser& user) { return user.GetId() == loginID; });
}

// ---- The working set

EntityMap CClientDataStore::StepRows(const std::string& table)
{
    auto loading = m_loadingRows.find(table);
    return loading != m_loadingRows.end() ? *loading->second : GetEntityList(table);
}

EntityPtr CClientDataStore::StepRow(const std::string& table, int32_t key)
{
    auto loading = m_loadingRows.find(table);
    if (loading == m_loadingRows.end()) {
        return GetEntity(table, key);
    }
    auto row = loading->second->find(key);
    return row == loading->second->end() ? nullptr : row->second;
}

std::shared_ptr<CTBLUser> CClientDataStore::StepUser()
{
    const int32_t userID = m_currentUserID.load();
    return userID > 0 ? std::dynamic_pointer_cast<CTBLUser>(StepRow(kClientStoreUserTable, userID)) : nullptr;
}

void CClientDataStore::OnEntityListLoaded(const std::string& table, EntityMap& rows)
{
    const bool withStep = table == kClientStoreCameraTable || table == kClientStoreQelDeviceTable ||
                          table == kClientStoreGroupTable || table == kClientStoreMemberTable ||
                          table == kClientStoreXunTable || table == kClientStoreQelTable;
    if (!withStep) {
        return;
    }
    // Seen by the steps of tables loaded from here on, further down this stack.
    m_loadingRows[table] = &rows;
    struct LoadingMark {
        std::map<std::string, EntityMap*>& loading;
        const std::string& table;
        ~LoadingMark() { loading.erase(table); }
    } mark{m_loadingRows, table};

    const std::shared_ptr<CTBLUser> user = StepUser();
    if (table == kClientStoreCameraTable) {
        if (user) {
            FilterCameras(rows, user);
        }
    } else if (table == kClientStoreQelDeviceTable) {
        if (user) {
            FilterQelDevices(rows, user);
        }
    } else if (table == kClientStoreGroupTable) {
        if (user) {
            FilterCameraGroups(rows, user);
        }
    } else if (table == kClientStoreMemberTable) {
        if (user) {
            FilterMemberships(rows);
        }
    } else if (table == kClientStoreXunTable || table == kClientStoreQelTable) {
        SetServerLogins(rows, user);
    }
    for (const ClientStoreStatusPair& pair : kClientStoreStatusPairs) {
        if (table == pair.table) {
            ReconcileStatus(pair.statusTable, rows);
        }
    }
}

void CClientDataStore::FilterCameras(EntityMap& rows, const std::shared_ptr<CTBLUser>& user)
{
    std::set<int32_t> permitted;
    PermittedCameras(*user, permitted);
    // Cameras of a group the store keeps: the memberships (being loaded, or cached) whose group it has.
    std::set<int32_t> grouped;
    const EntityMap groups = StepRows(kClientStoreGroupTable);
    for (const auto& [key, row] : StepRows(kClientStoreMemberTable)) {
        auto member = std::dynamic_pointer_cast<CTBLCameraList>(row);
        if (member && groups.count(member->GetCameraGroupNo()) != 0) {
            grouped.insert(member->GetCameraNo());
        }
    }
    std::set<int32_t> removed;
    ClientStoreKeepRows(rows, [&](int32_t key, const EntityPtr& row) {
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(row);
        const bool keep = permitted.count(key) != 0 &&
                          (!camera || !camera->IsCameraDeviceKind() || grouped.count(key) != 0);
        if (!keep) {
            removed.insert(key);
        }
        return keep;
    });
    // Memberships loaded further down this load saw every camera; those of the cameras left out go too, so the
    // memberships do not depend on which table was loaded first.
    if (removed.empty() || m_loadingRows.count(kClientStoreMemberTable) != 0) {
        return;
    }
    std::vector<int32_t> stale;
    for (const auto& [key, row] : GetEntityList(kClientStoreMemberTable)) {
        auto member = std::dynamic_pointer_cast<CTBLCameraList>(row);
        if (member && removed.count(member->GetCameraNo()) != 0) {
            stale.push_back(key);
        }
    }
    if (!stale.empty()) {
        EditCachedRows(kClientStoreMemberTable, [&](EntityMap& members) {
            for (int32_t key : stale) {
                members.erase(key);
            }
            return true;
        });
    }
}

void CClientDataStore::FilterQelDevices(EntityMap& rows, const std::shared_ptr<CTBLUser>& user)
{
    std::set<int32_t> permitted;
    PermittedCameras(*user, permitted);
    ClientStoreKeepRows(rows, [&](int32_t, const EntityPtr& row) {
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(row);
        return device && permitted.count(device->GetDeviceID()) != 0;
    });
}

void CClientDataStore::FilterCameraGroups(EntityMap& rows, const std::shared_ptr<CTBLUser>& user)
{
    std::set<int32_t> permitted;
    PermittedCameraGroups(*user, permitted);
    ClientStoreKeepRows(rows, [&](int32_t key, const EntityPtr&) { return permitted.count(key) != 0; });
}

void CClientDataStore::FilterMemberships(EntityMap& rows)
{
    ClientStoreKeepRows(rows, [&](int32_t, const EntityPtr& row) {
        auto member = std::dynamic_pointer_cast<CTBLCameraList>(row);
        return member && StepRow(kClientStoreCameraTable, member->GetCameraNo()) != nullptr &&
               StepRow(kClientStoreGroupTable, member->GetCameraGroupNo()) != nullptr;
    });
}

std::string CClientDataStore::ServerPassword(const CTBLUser& user)
{
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        if (GetPasswordEncrypted() && ClientStoreKeepsStoredPassword(m_storedLogin.kind)) {
            return m_storedLogin.password;
        }
    }
    return user.GetPlainPassword();
}

void CClientDataStore::SetServerLogins(EntityMap& rows, const std::shared_ptr<CTBLUser>& user)
{
    // A server on the database's own computer is reached at the address the database was opened with.
    auto* database = dynamic_cast<CDBDataStore*>(GetDataService());
    const std::string databaseAddress = database != nullptr ? database->GetAddress() : std::string();
    StoredLogin login;
    if (user) {
        login.loginID = user->GetId();
        login.password = ServerPassword(*user);
    } else {
        std::lock_guard<std::mutex> hold(m_textLock);
        login = m_storedLogin;
    }
    for (const auto& [key, row] : rows) {
        if (auto xun = std::dynamic_pointer_cast<CTBLXUN>(row)) {
            xun->SetLoginID(login.loginID);
            xun->SetLoginPassword(login.password);
            if (database != nullptr && xun->IsLocalAddress()) {
                xun->SetSubstituteAddress(databaseAddress);
            }
        } else if (auto qel = std::dynamic_pointer_cast<CTBLQel>(row)) {
            // Analytics servers sign in as the logged-in user only: no user, no credentials.
            if (user) {
                qel->SetAccessUser(login.loginID);
                qel->SetAccessPassword(login.password);
            }
            if (database != nullptr && CTBLXUN::IsLocalAddress(qel->GetAddr())) {
                qel->SetLoopbackSubstitute(databaseAddress);
            }
        }
    }
}

void CClientDataStore::ReconcileStatus(const std::string& statusTable, const EntityMap& configured)
{
    const EntityMap existing = GetEntityList(statusTable);
    std::vector<EntityPtr> added;
    for (const auto& [key, row] : configured) {
        if (existing.count(key) != 0) {
            continue;
        }
        if (EntityPtr status = CreateEntity(statusTable)) {
            status->SetKey(key);
            status->SetOwner(this);
            added.push_back(std::move(status));
        }
    }
    std::vector<int32_t> removed;
    for (const auto& [key, row] : existing) {
        if (configured.count(key) == 0) {
            removed.push_back(key);
        }
    }
    if (added.empty() && removed.empty()) {
        return;
    }
    EditCachedRows(statusTable, [&](EntityMap& rows) {
        for (int32_t key : removed) {
            rows.erase(key);
        }
        for (const EntityPtr& status : added) {
            rows.emplace(status->GetKey(), status);  // a row filed meanwhile stays
        }
        return true;
    });
}

// ---- This client's row

std::shared_ptr<CTBLClient> CClientDataStore::FindClient(const CTBLUser& user, const std::string& address,
                                                         int32_t port, int32_t kind)
{
    CDBSchema& schema = GetDBSchema();
    const std::string adapterType = schema.GetAdapterType();
    // MariaDB compares texts without case; "binary" makes the name match byte for byte.
    const bool mariaDB = EqualsNoCase(adapterType, kAdapterTypeMariaDB);
    const SqlDialect dialect = EqualsNoCase(adapterType, kAdapterTypeSqlite) ? SqlDialect::SQLite : SqlDialect::MariaDB;
    const char* nameColumn = mariaDB ? "binary name" : "name";
    const std::string name = CColumnValue::QuoteSqlText(user.GetId(), dialect);
    const std::string addr = CColumnValue::QuoteSqlText(address, dialect);
    std::shared_ptr<CDBTableSchema> table = schema.GetTable(kClientStoreClientTable);
    std::string condition;
    if (table && table->HasColumn("userid")) {
        condition = FormatText("WHERE (UserID=%d OR %s=%s) AND addr=%s AND kind=%d AND IsDeleted=0", user.GetNo(),
                               nameColumn, name.c_str(), addr.c_str(), kind);
    } else if (table && table->HasColumn("isdeleted")) {
        condition = FormatText("WHERE %s=%s AND addr=%s AND kind=%d AND IsDeleted=0", nameColumn, name.c_str(),
                               addr.c_str(), kind);
    } else {
        condition = FormatText("WHERE %s=%s AND addr=%s AND web_port=%d AND kind=%d", nameColumn, name.c_str(),
                               addr.c_str(), port, kind);
    }
    EntityMap rows;
    if (!QueryEntityList(kClientStoreClientTable, condition, rows)) {
        return nullptr;
    }
    return FirstRowAs<CTBLClient>(rows);
}

std::shared_ptr<CTBLClient> CClientDataStore::FindOwnClient(const std::string& address, int32_t port)
{
    std::shared_ptr<CTBLUser> user = GetCurrentUser();
    return user ? FindClient(*user, address, port, CTBLClient::kKindOperatorClient) : nullptr;
}

void CClientDataStore::FollowClientRow(const CTBLClient& row, bool added)
{
    // The writes above went straight to the database; readers of the cached table (the user log writer's
    // client number among them) see the row from now on.
    if (!added && GetEntity(kClientStoreClientTable, row.GetKey()) != nullptr) {
        OnDataUpdated(row);
    } else {
        OnDataAdded(row);
    }
}

bool CClientDataStore::UpdateClient(const CTBLUser& user, const std::string& address, int32_t port, int32_t kind,
                                    const std::string& version)
{
    IDataService* source = GetDataService();
    if (source == nullptr) {
        return false;
    }
    if (std::shared_ptr<CTBLClient> found = FindClient(user, address, port, kind)) {
        CTBLClient row(*found);
        row.SetWebPort(port);
        row.SetIsOnline(1);
        row.UpdateAccessTime();
        row.SetVersion(version);
        row.SetNameColumn(user.GetId());
        if (!source->UpdateEntity(row, kNoTransaction)) {
            WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::UpdateClient"), 1,
                          "ERROR - Error raised when update client(%d).\r\n", row.GetKey());
            return false;
        }
        FollowClientRow(row, false);
        return true;
    }
    CTBLClient row;
    row.SetUserID(user.GetNo());
    row.SetNameColumn(user.GetId());
    row.SetAddr(address);
    row.SetWebPort(port);
    row.SetKind(kind);
    row.SetIsOnline(1);
    row.UpdateAccessTime();
    row.SetVersion(version);
    if (!source->AddEntity(row, kNoTransaction)) {
        WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::UpdateClient"), 1,
                      "ERROR - Error raised when add client(%s, %s, %d, %d).\r\n", user.GetId().c_str(),
                      address.c_str(), port, kind);
        return false;
    }
    FollowClientRow(row, true);
    return true;
}

bool CClientDataStore::UpdateOwnClient(const std::string& address, int32_t port, int32_t kind,
                                       const std::string& version)
{
    std::shared_ptr<CTBLUser> user = GetCurrentUser();
    return user && UpdateClient(*user, address, port, kind, version);
}

bool CClientDataStore::DeleteClient(const std::string& address, int32_t port)
{
    std::shared_ptr<CTBLUser> user = GetCurrentUser();
    IDataService* source = GetDataService();
    if (!user || source == nullptr) {
        return false;
    }
    std::shared_ptr<CTBLClient> found = FindClient(*user, address, port, CTBLClient::kKindOperatorClient);
    if (!found) {
        WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::DeleteClient"), 1,
                      "ERROR - Can't find client information. (%s, %s, %d, %d)\r\n", user->GetId().c_str(),
                      address.c_str(), port, CTBLClient::kKindOperatorClient);
        return false;
    }
    CTBLClient row(*found);
    row.SetIsOnline(0);
    std::shared_ptr<CDBTableSchema> table = GetDBSchema().GetTable(kClientStoreClientTable);
    if (table && table->HasColumn("isdeleted")) {
        // Kept, marked offline: other programs count the clients that were here.
        if (!source->UpdateEntity(row, kNoTransaction)) {
            WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::DeleteClient"), 1,
                          "ERROR - Error raised when update client(%d).\r\n", row.GetKey());
            return false;
        }
        FollowClientRow(row, false);
        return true;
    }
    if (!source->DeleteEntity(row, kNoTransaction)) {
        WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::DeleteClient"), 1,
                      "ERROR - Error raised when delete client(%d).\r\n", row.GetKey());
        return false;
    }
    OnDataDeleted(row);
    return true;
}
