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

#include <algorithm>
#include <functional>
#include <utility>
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

// A flag's text read as a decimal number (empty: 0).
bool ClientStoreFlagValue(const std::string& text)
{
    return CColumnValue::ParseInt(text) != 0;
}

// Login kinds whose servers take the stored password as it is kept when passwords are stored encrypted.
bool ClientStoreKeepsStoredPassword(int32_t kind)
{
    return kind == 1 || kind == 3 || kind == 10000;
}

// Key sets of the working-set steps: ascending keys, each once, searched by bisection (one allocation where a
// std::set makes one per key; the steps run inside table loads).
std::vector<int32_t> ClientStoreSorted(std::vector<int32_t> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<int32_t> ClientStoreKeysOf(const std::map<int32_t, int32_t>& map)
{
    std::vector<int32_t> keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

bool ClientStoreHas(const std::vector<int32_t>& keys, int32_t key)
{
    return std::binary_search(keys.begin(), keys.end(), key);
}

// Whether the row is a camera of a kind that must belong to a camera group the user sees.
bool ClientStoreNeedsGroup(const CDBEntity& row)
{
    auto* camera = dynamic_cast<const CTBLCamera*>(&row);
    return camera != nullptr && camera->IsCameraDeviceKind();
}

// At most this many permitted keys are listed in a load's condition (a longer list loads the whole table).
constexpr size_t kClientStoreMaxConditionKeys = 20000;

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

std::unique_ptr<CDataStore> CClientDataStore::MakeReloadStore()
{
    auto store = std::make_unique<CClientDataStore>();
    // The flags as this store has them (not read again), so that both stores judge permissions alike.
    store->CDataStore::SetDataService(GetDataService());
    store->SetLocalOnly(IsLocalOnly());
    store->m_passwordEncrypted.store(m_passwordEncrypted.load());
    store->m_passwordHashed.store(m_passwordHashed.load());
    store->m_newDeviceGroupPermission.store(m_newDeviceGroupPermission.load());
    store->m_currentUserID.store(m_currentUserID.load());
    store->m_databaseEntryNumber.store(m_databaseEntryNumber.load());
    std::lock_guard<std::mutex> hold(m_textLock);
    store->m_dbVersion = m_dbVersion;
    store->m_label = m_label;
    store->m_databaseEntryName = m_databaseEntryName;
    store->m_managementServerAddress = m_managementServerAddress;
    store->m_managementServerPort = m_managementServerPort;
    store->m_storedLogin = m_storedLogin;
    return store;
}

void CClientDataStore::ReadSystemFlags(IDataService& source)
{
    // One statement for the four settings; of rows of one key, the lowest key counts.
    CSqlWhereClause where;
    where.AddFormat(CSqlWhereClause::kJoinAnd, 0, "`Category` = %d", kFlagCategory);
    where.AddFormat(CSqlWhereClause::kJoinAnd, 0,
                    "`Key` IN ('PasswordEncrypted', 'PasswordHashed', 'SupportNewDeviceGroupPermission', 'DBVersion')");
    EntityMap rows;
    if (!source.QueryEntityList(CTBLSystemSetting::TableName(), "WHERE " + where.GetWhereClause(), rows)) {
        return;  // the flags keep their values
    }
    std::set<std::string> seen;
    for (const auto& [key, row] : rows) {
        auto* setting = dynamic_cast<CTBLSystemSetting*>(row.get());
        if (setting == nullptr) {
            continue;
        }
        const std::string name = LowerText(setting->GetKeyColumn());
        if (!seen.insert(name).second) {
            continue;
        }
        const std::string value = setting->GetSetting();
        if (name == "passwordencrypted") {
            m_passwordEncrypted.store(ClientStoreFlagValue(value));
        } else if (name == "passwordhashed") {
            m_passwordHashed.store(ClientStoreFlagValue(value));
        } else if (name == "supportnewdevicegrouppermission") {
            m_newDeviceGroupPermission.store(ClientStoreFlagValue(value));
        } else if (name == "dbversion") {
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

std::string CClientDataStore::GetManagementServerAddress()
{
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_managementServerAddress;
}

int32_t CClientDataStore::GetManagementServerPort()
{
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_managementServerPort;
}

void CClientDataStore::SetManagementServer(const std::string& address, int32_t port)
{
    std::lock_guard<std::mutex> hold(m_textLock);
    m_managementServerAddress = address;
    m_managementServerPort = port;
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
        const std::vector<int32_t> keys = PermittedCameras(*user);
        cameras.insert(keys.begin(), keys.end());
    }
}

void CClientDataStore::GetPermittedCameraGroups(int32_t userKey, std::set<int32_t>& groups)
{
    groups.clear();
    if (auto user = std::dynamic_pointer_cast<CTBLUser>(GetEntity(kClientStoreUserTable, userKey))) {
        const std::vector<int32_t> keys = PermittedCameraGroups(*user);
        groups.insert(keys.begin(), keys.end());
    }
}

std::vector<int32_t> CClientDataStore::PermittedCameras(const CTBLUser& user)
{
    if (GetSupportNewDeviceGroupPermission()) {
        return ClientStoreKeysOf(user.GetDevicePermissionMap());
    }
    // A load reads the list several times (each table's condition and step): parsed once per text.
    std::string list = user.GetCameraList();
    std::lock_guard<std::mutex> hold(m_permittedLock);
    if (list != m_permittedList) {
        m_permittedCameras = ClientStoreSorted(CTBLUser::ParseKeyList(list));
        m_permittedList = std::move(list);
    }
    return m_permittedCameras;
}

std::vector<int32_t> CClientDataStore::PermittedCameraGroups(const CTBLUser& user)
{
    if (GetSupportNewDeviceGroupPermission()) {
        return ClientStoreKeysOf(user.GetDeviceGroupPermissionMap());
    }
    return ClientStoreSorted(CTBLUser::ParseKeyList(user.GetCameraGroupList()));
}

std::shared_ptr<CTBLUser> CClientDataStore::FindUserByLoginID(const std::string& loginID)
{
    return FindFirstRowAs<CTBLUser>(GetEntityList(kClientStoreUserTable),
                                    [&loginID](const CTBLUser& user) { return user.GetId() == loginID; });
}

// ---- The working set

void CClientDataStore::StepRows(const std::string& table, const std::function<void(const EntityMap& rows)>& read)
{
    // Cached, or being loaded with its rows read (as they came); a table not there yet reads as none, and the
    // steps run again once it is.
    if (!ReadCachedRows(table, read)) {
        read(EntityMap());
    }
}

std::vector<int32_t> CClientDataStore::StepKeys(const std::string& table)
{
    std::vector<int32_t> keys;
    StepRows(table, [&keys](const EntityMap& rows) {
        keys.reserve(rows.size());
        for (const auto& [key, row] : rows) {
            keys.push_back(key);  // ascending, as the map
        }
    });
    return keys;
}

bool CClientDataStore::HasLoadSteps(const std::string& table)
{
    return table == kClientStoreCameraTable || table == kClientStoreQelDeviceTable || table == kClientStoreGroupTable ||
           table == kClientStoreMemberTable || table == kClientStoreXunTable || table == kClientStoreQelTable;
}

void CClientDataStore::OnEntityListLoaded(const std::string& table, EntityMap& rows)
{
    if (!HasLoadSteps(table)) {
        return;
    }
    const std::shared_ptr<CTBLUser> user = GetCurrentUser();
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

SqlCondition CClientDataStore::LoadCondition(const std::string& table)
{
    // The column of each table that names the camera; the steps drop the rows of cameras not permitted.
    const char* column = nullptr;
    if (table == kClientStoreCameraTable) {
        column = "no";
    } else if (table == kClientStoreMemberTable) {
        column = "camera_no";
    } else if (table == kClientStoreQelDeviceTable) {
        column = "deviceid";
    } else {
        return std::nullopt;
    }
    const std::shared_ptr<CTBLUser> user = GetCurrentUser();
    const std::shared_ptr<CDBTableSchema> schema = user ? GetDBSchema().GetTable(table) : nullptr;
    if (!schema || !schema->HasColumn(column)) {
        return std::nullopt;
    }
    const std::vector<int32_t> permitted = PermittedCameras(*user);
    if (permitted.size() > kClientStoreMaxConditionKeys) {
        return std::nullopt;
    }
    // The rows a load without a condition reads (not marked deleted), of the permitted cameras.
    std::string condition = "WHERE ";
    if (schema->HasColumn("isdeleted")) {
        condition += '(';
        condition += kSqlNotDeleted;
        condition += ") AND ";
    }
    if (permitted.empty()) {
        return condition + "1 = 0";
    }
    condition.reserve(condition.size() + 20 + permitted.size() * 7);
    condition += '`';
    condition += column;
    condition += "` IN (";
    for (size_t i = 0; i < permitted.size(); ++i) {
        if (i != 0) {
            condition += ',';
        }
        condition += std::to_string(permitted[i]);
    }
    condition += ')';
    return condition;
}

void CClientDataStore::FilterCameras(EntityMap& rows, const std::shared_ptr<CTBLUser>& user)
{
    const std::vector<int32_t> permitted = PermittedCameras(*user);
    // Cameras of a group the store keeps: the memberships (being loaded, or cached) whose group it has.
    const std::vector<int32_t> groups = StepKeys(kClientStoreGroupTable);
    std::vector<int32_t> grouped;
    StepRows(kClientStoreMemberTable, [&](const EntityMap& members) {
        grouped.reserve(members.size());
        for (const auto& [key, row] : members) {
            auto* member = dynamic_cast<CTBLCameraList*>(row.get());
            if (member != nullptr && ClientStoreHas(groups, member->GetCameraGroupNo())) {
                grouped.push_back(member->GetCameraNo());
            }
        }
    });
    grouped = ClientStoreSorted(std::move(grouped));
    std::vector<int32_t> removed;
    ClientStoreKeepRows(rows, [&](int32_t key, const EntityPtr& row) {
        // The row is read only for a camera in no group the store keeps.
        const bool keep = ClientStoreHas(permitted, key) &&
                          (ClientStoreHas(grouped, key) || !ClientStoreNeedsGroup(*row));
        if (!keep) {
            removed.push_back(key);  // ascending, as the map
        }
        return keep;
    });
    // Memberships filed before these cameras saw every camera; those of the cameras left out go too, so the
    // memberships do not depend on which table was loaded first. Memberships still loading see these cameras.
    if (removed.empty() || IsLoading(kClientStoreMemberTable)) {
        return;
    }
    // Not being loaded, so the step above found them cached.
    std::vector<int32_t> stale;
    StepRows(kClientStoreMemberTable, [&](const EntityMap& members) {
        for (const auto& [key, row] : members) {
            auto* member = dynamic_cast<CTBLCameraList*>(row.get());
            if (member != nullptr && ClientStoreHas(removed, member->GetCameraNo())) {
                stale.push_back(key);
            }
        }
    });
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
    const std::vector<int32_t> permitted = PermittedCameras(*user);
    ClientStoreKeepRows(rows, [&](int32_t, const EntityPtr& row) {
        auto* device = dynamic_cast<CTBLQelDevice*>(row.get());
        return device != nullptr && ClientStoreHas(permitted, device->GetDeviceID());
    });
}

void CClientDataStore::FilterCameraGroups(EntityMap& rows, const std::shared_ptr<CTBLUser>& user)
{
    const std::vector<int32_t> permitted = PermittedCameraGroups(*user);
    ClientStoreKeepRows(rows, [&](int32_t key, const EntityPtr&) { return ClientStoreHas(permitted, key); });
}

void CClientDataStore::FilterMemberships(EntityMap& rows)
{
    // One look at each table rather than a store lookup per row.
    const std::vector<int32_t> cameras = StepKeys(kClientStoreCameraTable);
    const std::vector<int32_t> groups = StepKeys(kClientStoreGroupTable);
    ClientStoreKeepRows(rows, [&](int32_t, const EntityPtr& row) {
        auto* member = dynamic_cast<CTBLCameraList*>(row.get());
        return member != nullptr && ClientStoreHas(cameras, member->GetCameraNo()) &&
               ClientStoreHas(groups, member->GetCameraGroupNo());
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
    // Status tables are not read from the database: one without an entry gets an empty list here, in the step,
    // rather than through a load that would end the step's run and make it again.
    FileEmptyList(statusTable);
    // Both lists ascend by key: one walk over the two finds the configured rows without a status row and
    // whether status rows without a configured row are left.
    std::vector<int32_t> missing;
    bool stale = false;
    const auto walk = [&](const EntityMap& existing) {
        auto it = existing.begin();
        for (const auto& [key, row] : configured) {
            for (; it != existing.end() && it->first < key; ++it) {
                stale = true;
            }
            if (it != existing.end() && it->first == key) {
                ++it;
            } else {
                missing.push_back(key);
            }
        }
        stale = stale || it != existing.end();
    };
    if (!ReadCachedRows(statusTable, walk)) {
        walk(EntityMap());
    }
    if (missing.empty() && !stale) {
        return;
    }
    // Made outside the cache's locks, the table's creator looked up once.
    std::vector<std::pair<int32_t, EntityPtr>> added;
    if (const EntityCreator create = missing.empty() ? nullptr : FindEntityCreator(statusTable)) {
        added.reserve(missing.size());
        for (int32_t key : missing) {
            if (EntityPtr status = create()) {
                status->SetKey(key);
                status->SetOwner(this);
                added.emplace_back(key, std::move(status));
            }
        }
    }
    if (added.empty() && !stale) {
        return;
    }
    EditCachedRows(statusTable, [&](EntityMap& rows) {
        // The same walk over the rows as they are now: a status row filed meanwhile stays, one without a
        // configured row goes, each new row is put in front of the first row of a higher key.
        auto it = rows.begin();
        auto next = added.begin();
        for (const auto& [key, row] : configured) {
            while (it != rows.end() && it->first < key) {
                it = rows.erase(it);
            }
            if (it != rows.end() && it->first == key) {
                ++it;
            } else if (next != added.end() && next->first == key) {
                rows.emplace_hint(it, key, std::move(next->second));
            }
            if (next != added.end() && next->first == key) {
                ++next;
            }
        }
        rows.erase(it, rows.end());
        // Made and dropped in the cache alone: no source call, and no version change.
        return false;
    });
}

// ---- This client's row

std::shared_ptr<CTBLClient> CClientDataStore::FindClient(const CTBLUser& user, const std::string& address,
                                                         int32_t port, int32_t kind)
{
    std::shared_ptr<CTBLClient> found;
    LookUpClient(user, address, port, kind, found);
    return found;
}

bool CClientDataStore::LookUpClient(const CTBLUser& user, const std::string& address, int32_t port, int32_t kind,
                                    std::shared_ptr<CTBLClient>& found)
{
    found = nullptr;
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
        return false;
    }
    found = FirstRowAs<CTBLClient>(rows);
    return true;
}

std::shared_ptr<CTBLClient> CClientDataStore::FindOwnClient(const std::string& address, int32_t port)
{
    std::shared_ptr<CTBLUser> user = GetCurrentUser();
    return user ? FindClient(*user, address, port, CTBLClient::kKindOperatorClient) : nullptr;
}

bool CClientDataStore::UpdateClientRow(IDataService& source, CTBLClient& row, const char* function)
{
    if (!source.UpdateEntity(row, kNoTransaction)) {
        WriteLogLevel(LogSite{__FILE__, function, __LINE__, nullptr}, 1,
                      "ERROR - Error raised when update client(%d).\r\n", row.GetKey());
        return false;
    }
    FollowClientRow(row, false);
    return true;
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
    std::shared_ptr<CTBLClient> found;
    if (!LookUpClient(user, address, port, kind, found)) {
        // Not known to be missing: a row added now would stand beside the one the source could not list.
        WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::UpdateClient"), 1,
                      "ERROR - Can't look the client up; nothing is written. (%s, %s, %d, %d)\r\n",
                      user.GetId().c_str(), address.c_str(), port, kind);
        return false;
    }
    if (found) {
        CTBLClient row(*found);
        row.SetWebPort(port);
        row.SetIsOnline(1);
        row.UpdateAccessTime();
        row.SetVersion(version);
        row.SetNameColumn(user.GetId());
        return UpdateClientRow(*source, row, "CClientDataStore::UpdateClient");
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
        return UpdateClientRow(*source, row, "CClientDataStore::DeleteClient");
    }
    if (!source->DeleteEntity(row, kNoTransaction)) {
        WriteLogLevel(ZEM_LOG_SITE("CClientDataStore::DeleteClient"), 1,
                      "ERROR - Error raised when delete client(%d).\r\n", row.GetKey());
        return false;
    }
    OnDataDeleted(row);
    return true;
}
