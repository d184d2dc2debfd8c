#pragma once
// The management-server client: static request functions, no instances. Each call is given the server's
// address and port and the user's login id and password, builds one request, sends it, reads the reply and
// returns a plain result; failures are results with one log line, never exceptions.
//
// Process-wide settings, read once at the start of every call:
// - the authentication mode (2 Digest at start; 3 puts "id" and "password" in the query; 1 Basic), which the
//   application sets from its connection settings and which a login or database-information request that
//   succeeded stores;
// - the TLS switch;
// - whether the login may go in the query over plain HTTP. Without TLS whose peer is verified, a request that
//   would carry the login in its URL is not sent unless this is allowed: URLs end up in the logs of servers
//   and proxies. The refused-Digest fallback of the login follows the same rule and is logged when it happens.
//
// Texts are UTF-8 on the wire, in URLs percent-encoded.

#include "core/Util.h"
#include "data/DataAdapter.h"
#include "entity/EntityTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDBEntity;
class CDBSchema;
class CLocalDatabase;

// The outcome of a login.
struct CLoginResult {
    int32_t Success = 0;     // 1 when the server accepted the login
    int32_t ResultCode = 0;  // 0 on success, else one of the codes below
    int32_t UseAuthFailPolicy = 0;
    int32_t RemainTryCount = 0;
    int32_t UseDailyAuthFailPolicy = 0;
    int32_t RemainDailyTryCount = 0;
};

// Login result codes.
constexpr int32_t kLoginUnreachable = -1;      // no connection, or a reply that could not be read
constexpr int32_t kLoginNotSentInsecure = -2;  // not sent: the login would have gone in the URL over plain HTTP
constexpr int32_t kLoginRefused = 100;         // refused for another reason (policy fields may say more)

// The time-outs of the requests.
struct JovTimeouts {
    int loginS = 3;             // login, database information, sessions, hashed-password support
    int dataS = 30;             // schema, lists, count, find, add, update, delete, transactions
    int streamConnectMs = 2000; // the streamed list's connection
    int streamReadS = 3;        // each head and each page read of the streamed list
};

class CJovDataAdapter {
public:
    CJovDataAdapter() = delete;

    static constexpr int kAuthBasic = 1;
    static constexpr int kAuthDigest = 2;
    static constexpr int kAuthQuery = 3;

    // ---- Process-wide settings
    static int GetAuthMode();
    static void SetAuthMode(int mode);
    static bool GetUseSecure();
    static void SetUseSecure(bool secure);
    static bool GetAllowQueryLoginWithoutTls();
    static void SetAllowQueryLoginWithoutTls(bool allow);
    static JovTimeouts GetTimeouts();
    static void SetTimeouts(const JovTimeouts& timeouts);
    // The network adapters the login reports; none given: this computer's (CUtil::GetMacAddressList).
    using AdapterSource = std::function<std::vector<NetworkAdapterInfo>()>;
    static void SetAdapterSource(AdapterSource source);
    // Everything above back to its start value.
    static void ResetSettings();

    // ---- Login and database information
    // POST "/system/login.cgi?method=get" (+ "&" and the extra query) with the login body. See CLoginResult.
    static CLoginResult Login(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& extraQuery);
    // Plain GET "/system/support.cgi?function=hashpassword" without credentials: true when the reply's code
    // (an XML result code not 0 replaces the status) is 200.
    static bool GetSupportHashPassword(const std::string& address, uint16_t port);
    // GET "/system/databaseinfo.cgi?version=1.2&method=get": the entries, their passwords enciphered (kind 2).
    // Empty both for a reply without entries and for every failure.
    static std::vector<CLocalDatabase> GetDatabaseInformations(const std::string& address, uint16_t port,
                                                               const std::string& loginId,
                                                               const std::string& password);
    // The MAC-address list of the login body for these adapters (each MAC enciphered, Base64).
    static std::string BuildMacAddressList(const std::vector<NetworkAdapterInfo>& adapters);
    // The same for the adapter source's adapters.
    static std::string BuildMacAddressList();
    // The whole login body.
    static std::string BuildLoginBody();

    // ---- Sessions
    // GET "/system/opensession.cgi?name=<name>&log=0&dataservice=1": true on 200 with an XML body, the key then
    // from "$Result$$SessionKey$" ("" when absent). Otherwise false, the key left as it was.
    static bool OpenSession(const std::string& address, uint16_t port, const std::string& loginId,
                            const std::string& password, const std::string& name, int unused,
                            std::string& sessionKey);
    // Plain GET "/system/closesession.cgi?sessionkey=<key>" without credentials: true on 200.
    static bool CloseSession(const std::string& address, uint16_t port, const std::string& sessionKey);

    // ---- Remote entity operations. Where and query texts go percent-encoded; a session key that is not empty
    // is appended to list, count and find URLs, always sent in transaction URLs and add/update/delete bodies.
    static bool GetDBSchema(const std::string& address, uint16_t port, const std::string& loginId,
                            const std::string& password, CDBSchema& schema);
    // The map is emptied first, so a failed list leaves it empty.
    static bool GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& table, const std::string& where,
                              EntityMap& entities, const std::string& sessionKey);
    static bool GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& table, const std::string& where,
                              EntityMap64& entities, const std::string& sessionKey);
    // The streamed list on a connection of its own (TLS per the switch): every 200 page's entities go to the
    // callback in order, whatever it answers; a 204 ends the list with true. A page that cannot be read ends it
    // with false, the entities already handed on staying where they went.
    static bool GetEntityListEx(const std::string& address, uint16_t port, const std::string& loginId,
                                const std::string& password, const std::string& table, const std::string& where,
                                const std::string& query, const EntityListCallback& callback, intptr_t userValue,
                                const std::string& sessionKey);
    static bool GetEntityCount(const std::string& address, uint16_t port, const std::string& loginId,
                               const std::string& password, const std::string& table, const std::string& where,
                               int32_t& count, const std::string& sessionKey);
    // True with the entity on 200, true without one (`entity` untouched) on 404.
    static bool FindEntity(const std::string& address, uint16_t port, const std::string& loginId,
                           const std::string& password, const std::string& table, int32_t entityId,
                           const std::string& where, const std::string& query, EntityPtr& entity,
                           const std::string& sessionKey);
    // The key the server gives is set on the entity. A table whose key the database generates needs one:
    // a reply without a key above 0 is a failure.
    static bool AddEntity(const std::string& address, uint16_t port, const std::string& loginId,
                          const std::string& password, CDBEntity& entity, const std::string& sessionKey);
    // `columns`: the changed columns, or none for every column.
    static bool UpdateEntity(const std::string& address, uint16_t port, const std::string& loginId,
                             const std::string& password, const std::vector<std::string>* columns, CDBEntity& entity,
                             const std::string& sessionKey);
    static bool DeleteEntity(const std::string& address, uint16_t port, const std::string& loginId,
                             const std::string& password, bool force, CDBEntity& entity,
                             const std::string& sessionKey);
    static bool BeginTrans(const std::string& address, uint16_t port, const std::string& loginId,
                           const std::string& password, const std::string& sessionKey);
    static bool CommitTrans(const std::string& address, uint16_t port, const std::string& loginId,
                            const std::string& password, const std::string& sessionKey);
    static bool RollbackTrans(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& sessionKey);

    // The JSON body of add, update and delete: members in byte order; id and password only when the mode is not
    // Digest; `fields` only with a column list; `force` only for a delete (force >= 0).
    static bool BuildEntityBody(const CDBEntity& entity, const std::vector<std::string>* columns, int force,
                                int authMode, const std::string& loginId, const std::string& password,
                                const std::string& sessionKey, std::string& body);
};
