#pragma once
// The cached store the client keeps of the configuration database. Beside what CDataStore does it knows:
//   - the installation's system flags, read from "TBL_SystemSettings" (category 1) when its source is set:
//     PasswordEncrypted and PasswordHashed (so it answers how passwords are stored, IStoredPasswordForm),
//     SupportNewDeviceGroupPermission and DBVersion;
//   - the logged-in user, whose permissions decide the working set: when the camera, recording-server,
//     camera-group, membership, analytics-device and analytics-server tables are loaded, the rows the user may
//     not see are left out, a status row is kept in memory for every configured row kept, and the servers get
//     the login, password and substitute address with which this client reaches them;
//   - this computer's row in "TBL_Client": found, added or refreshed at start-up, marked offline at exit;
//   - the management server the configuration came from (IManagementServerAddress), which the global load
//     writes after it opened the store.
//
// Working set, with a user (without one nothing is left out):
//   cameras             kept when permitted (the user's `camera_list`, or the granted "TBL_UserPermissions"
//                       rows of kind 3000 when the flag SupportNewDeviceGroupPermission is set), whatever the
//                       device kind; a camera of kinds Box, PTZ, Dome and Video Server must also belong to a
//                       camera group the user sees;
//   camera groups       kept when permitted (`camera_group_list`, or granted kind-4000 rows);
//   memberships         kept when the store has their camera and their group;
//   analytics devices   kept when their camera (`DeviceID`) is permitted.
// Recording servers and analytics servers are all kept. Analytics servers get credentials only from a user.
//
// With a user, the camera, membership and analytics-device tables are read from the database by the permitted
// cameras, so that rows the user may not see are neither sent nor built (the steps still check every row read).
// The steps run inside the load of their table, one load's steps at a time. Tables that refer to each other
// (cameras and memberships) see each other's rows as read while both load.

#include "data/DataStore.h"
#include "data/SystemSettingManager.h"
#include "tables/TableEntity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CTBLClient;
class CTBLUser;

class CClientDataStore : public CDataStore,
                         public IStoredPasswordForm,
                         public IDeviceGroupPermissionFlag,
                         public IManagementServerAddress {
public:
    // The category of the system flags in "TBL_SystemSettings".
    static constexpr int32_t kFlagCategory = 1;

    CClientDataStore();
    ~CClientDataStore() override;

    // Sets the source and, when there is one, reads the system flags from it (a flag without a row keeps its
    // value).
    void SetDataService(IDataService* source) override;

    std::string GetTypeName() override { return "ClientDataStore"; }
    std::string GetLabel() override;
    void SetLabel(const std::string& label);

    // ---- System flags
    bool GetPasswordEncrypted() override { return m_passwordEncrypted.load(); }
    void SetPasswordEncrypted(bool encrypted) { m_passwordEncrypted.store(encrypted); }
    bool GetPasswordHashed() override { return m_passwordHashed.load(); }
    void SetPasswordHashed(bool hashed) { m_passwordHashed.store(hashed); }
    bool GetSupportNewDeviceGroupPermission() override { return m_newDeviceGroupPermission.load(); }
    // "DBVersion"; empty until read.
    std::string GetDBVersion() const;

    // ---- The logged-in user
    // A different user drops every cached table, so the next reads load that user's working set.
    void SetCurrentUserID(int32_t userID);
    int32_t GetCurrentUserID() const { return m_currentUserID.load(); }
    // The cached "TBL_User" row of the current user; none without one.
    std::shared_ptr<CTBLUser> GetCurrentUser();
    // The cameras and camera groups the user may see (see the top of the file); emptied first.
    void GetPermittedCameras(int32_t userKey, std::set<int32_t>& cameras);
    void GetPermittedCameraGroups(int32_t userKey, std::set<int32_t>& groups);
    // The first cached user (lowest key) whose `id` equals the text byte for byte.
    std::shared_ptr<CTBLUser> FindUserByLoginID(const std::string& loginID);

    // The credentials the recording servers get when no user is logged in, and with a user whose passwords
    // the database keeps encrypted when the login kind is 1, 3 or 10000 (the password as stored then).
    void SetStoredLogin(int32_t kind, const std::string& loginID, const std::string& password);

    // The database entry this store was opened from, as the global database information records it.
    void SetDatabaseEntry(const std::string& name, int32_t number);
    std::string GetDatabaseEntryName() const;
    int32_t GetDatabaseEntryNumber() const { return m_databaseEntryNumber.load(); }

    // ---- The management server; empty and 0 until the global load sets them.
    std::string GetManagementServerAddress() override;
    int32_t GetManagementServerPort() override;
    void SetManagementServer(const std::string& address, int32_t port) override;

    // ---- This client's row in "TBL_Client"
    // The row of the user at the address (by the user's key or login name, binary compared on MariaDB) of the
    // kind, not deleted; where the table has neither UserID nor IsDeleted, by name, address, port and kind. The
    // lowest key when several match; none when there is none.
    std::shared_ptr<CTBLClient> FindClient(const CTBLUser& user, const std::string& address, int32_t port,
                                           int32_t kind);
    // FindClient with the current user and kind 5; none without a current user.
    std::shared_ptr<CTBLClient> FindOwnClient(const std::string& address, int32_t port);
    // Updates the user's row (port, online, access time now, version, name) or adds one; the cached
    // "TBL_Client" follows. False with a log line when the database refuses, or cannot list the table (nothing is
    // added then: the row may be there).
    bool UpdateClient(const CTBLUser& user, const std::string& address, int32_t port, int32_t kind,
                      const std::string& version);
    // UpdateClient with the current user; false without one.
    bool UpdateOwnClient(const std::string& address, int32_t port, int32_t kind, const std::string& version);
    // Marks this client's row offline (or deletes it where the table has no IsDeleted column). False without a
    // current user, without a row, or when the database refuses.
    bool DeleteClient(const std::string& address, int32_t port);

protected:
    void OnEntityListLoaded(const std::string& table, EntityMap& rows) override;
    // The tables of the working set's steps below.
    bool HasLoadSteps(const std::string& table) override;
    // A client store on the same source with this one's user, flags and logins: a reload makes the user's
    // working set as a load here would.
    std::unique_ptr<CDataStore> MakeReloadStore() override;
    // With a user, cameras, memberships and analytics devices are read by the user's permitted cameras only.
    SqlCondition LoadCondition(const std::string& table) override;

private:
    struct StoredLogin {
        int32_t kind = 0;
        std::string loginID;
        std::string password;
    };

    void ReadSystemFlags(IDataService& source);
    // FindClient's row into `found` (none when there is none); false when the source could not list the table.
    bool LookUpClient(const CTBLUser& user, const std::string& address, int32_t port, int32_t kind,
                      std::shared_ptr<CTBLClient>& found);
    // Reads the rows of a table from a step: the cached ones, read in place, or those a load under way read, as
    // they came; none when the table is not there yet (the steps then run again once it is).
    void StepRows(const std::string& table, const std::function<void(const EntityMap& rows)>& read);
    // The keys of StepRows' rows, ascending.
    std::vector<int32_t> StepKeys(const std::string& table);

    void FilterCameras(EntityMap& rows, const std::shared_ptr<CTBLUser>& user);
    void FilterQelDevices(EntityMap& rows, const std::shared_ptr<CTBLUser>& user);
    void FilterCameraGroups(EntityMap& rows, const std::shared_ptr<CTBLUser>& user);
    void FilterMemberships(EntityMap& rows);
    void SetServerLogins(EntityMap& rows, const std::shared_ptr<CTBLUser>& user);
    // The permitted keys, ascending.
    std::vector<int32_t> PermittedCameras(const CTBLUser& user);
    std::vector<int32_t> PermittedCameraGroups(const CTBLUser& user);
    // Keeps one status row of the status table per row of `configured` (a new row keyed like the configured one
    // where there is none) and drops the other status rows.
    void ReconcileStatus(const std::string& statusTable, const EntityMap& configured);
    // The password the servers get with the user.
    std::string ServerPassword(const CTBLUser& user);
    // Writes the changed client row's cache side after the database took it.
    void FollowClientRow(const CTBLClient& row, bool added);
    // Writes the whole row through the source, then to the cache; false with a log line under the function.
    bool UpdateClientRow(IDataService& source, CTBLClient& row, const char* function);

    std::atomic<int32_t> m_currentUserID{0};
    std::atomic<bool> m_passwordEncrypted{false};
    std::atomic<bool> m_passwordHashed{false};
    std::atomic<bool> m_newDeviceGroupPermission{false};
    std::atomic<int32_t> m_databaseEntryNumber{0};

    mutable std::mutex m_textLock;  // the texts below
    std::string m_dbVersion;
    std::string m_label;
    std::string m_databaseEntryName;
    std::string m_managementServerAddress;
    int32_t m_managementServerPort = 0;
    StoredLogin m_storedLogin;

    std::mutex m_permittedLock;  // the two below
    // The last `camera_list` text PermittedCameras parsed, and its keys, ascending (an empty text has none).
    std::string m_permittedList;
    std::vector<int32_t> m_permittedCameras;
};
