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

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDBEntity;
class CDBSchema;
class CLocalDatabase;
class CTBLApplication;
class CTBLClient;
class CTBLResource;
class IDataStore;

// One computer to register for a user: the MAC address goes enciphered (Base64, EncType 1) as the login
// sends its items; the caller fills it in.
struct MacRegistrationItem {
    int32_t EncType = 1;
    std::string IPAddress;
    std::string MACAddress;
    std::string DeviceName;
    std::string Description;
};

// Dotted version texts compared field by field as numbers (a field's leading digits; none, or a missing field,
// is 0): 1 when a is the higher version, -1 when b is, 0 when equal ("1.2" equals "1.2.0").
int CompareVersion(const std::string& a, const std::string& b);

// The application kind of this client in TBL_Applications and in the upgrade request.
constexpr int32_t kApplicationKindClient = 5;

// The outcome of a login.
struct CLoginResult {
    int32_t Success = 0;     // 1 when the server accepted the login
    int32_t ResultCode = 0;  // 0 on success, else one of the codes below
    int32_t UseAuthFailPolicy = 0;
    int32_t RemainTryCount = 0;
    int32_t UseDailyAuthFailPolicy = 0;
    int32_t RemainDailyTryCount = 0;
    int32_t HttpStatus = 0;  // the status of the server's reply; 0 when it gave none
};

// How the server met a request that reports it: the HTTP status of its reply, or one of these.
constexpr int kJovNoReply = -1;  // no connection, a reply cut short, or one without a readable status
constexpr int kJovNotSent = -2;  // not sent (the login would have gone in the URL over plain HTTP)
// Whether the server did not answer a request: no reply, or a status saying that it cannot serve it now rather
// than anything about the request: a 5xx, 408 (it gave up waiting for the request) or 429 (too many requests).
// Asked again later, such a request may well be answered.
bool IsJovUnanswered(int status);

// What the callers of GetDatabaseInformations record when it gave no entry: as the thread's last error, with
// the status of the request as its code.
constexpr const char* kJovNoDatabaseText = "DB list size is 0!";

// Login result codes.
constexpr int32_t kLoginUnreachable = -1;      // no connection, or a reply that could not be read of a status
                                               // that refuses nothing (IsJovUnanswered)
constexpr int32_t kLoginNotSentInsecure = -2;  // not sent: the login would have gone in the URL over plain HTTP
constexpr int32_t kLoginRefused = 100;         // refused for another reason (policy fields may say more), also
                                               // by a refusing status whose reply could not be read

// The time-outs of the requests.
struct JovTimeouts {
    int loginS = 3;             // login, database information, sessions, hashed-password support
    int dataS = 30;             // schema, lists, count, find, add, update, delete, transactions
    int streamConnectMs = 2000; // the streamed list's connection
    int streamReadS = 3;        // each head and each page read of the streamed list
    int streamListS = 600;      // the streamed list as a whole (also ended earlier by CThreadWorkDeadline and by
                                // its thread's stop)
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
    // Whether a login may travel in the URL over plain HTTP (off unless the installation's buyer.xml sets
    // Functions|AllowLoginInUrlWithoutTls; start-up applies it).
    static bool GetAllowQueryLoginWithoutTls();
    static void SetAllowQueryLoginWithoutTls(bool allow);
    static JovTimeouts GetTimeouts();
    static void SetTimeouts(const JovTimeouts& timeouts);
    // The network adapters the login reports; none given: this computer's (CUtil::GetMacAddressList).
    using AdapterSource = std::function<std::vector<NetworkAdapterInfo>()>;
    static void SetAdapterSource(AdapterSource source);
    // The adapter source's adapters (this computer's when none is set).
    static std::vector<NetworkAdapterInfo> GetNetworkAdapters();
    // Everything above back to its start value.
    static void ResetSettings();

    // ---- Login and database information
    // POST "/system/login.cgi?method=get" (+ "&" and the extra query) with the login body. See CLoginResult.
    static CLoginResult Login(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& extraQuery);
    // Plain GET "/system/support.cgi?function=hashpassword" without credentials: true when the reply's code
    // (an XML result code not 0 replaces the status) is 200.
    static bool GetSupportHashPassword(const std::string& address, uint16_t port);
    // The same; `status` (when given) gets how the server met the request (see kJovNoReply), so that a server
    // that did not answer is told from one that said no.
    static bool GetSupportHashPassword(const std::string& address, uint16_t port, int* status);
    // GET "/system/databaseinfo.cgi?version=1.2&method=get": the entries, their passwords enciphered (kind 2).
    // Empty both for a reply without entries and for every failure.
    static std::vector<CLocalDatabase> GetDatabaseInformations(const std::string& address, uint16_t port,
                                                               const std::string& loginId,
                                                               const std::string& password);
    // The same; `status` (when given) gets how the server met the request (see kJovNoReply).
    static std::vector<CLocalDatabase> GetDatabaseInformations(const std::string& address, uint16_t port,
                                                               const std::string& loginId,
                                                               const std::string& password, int* status);
    // The MAC-address list of the login body for these adapters (each MAC enciphered, Base64).
    static std::string BuildMacAddressList(const std::vector<NetworkAdapterInfo>& adapters);
    // The same for the adapter source's adapters.
    static std::string BuildMacAddressList();
    // The whole login body.
    static std::string BuildLoginBody();

    // ---- Sessions
    // GET "/system/opensession.cgi?name=<name>&log=0&dataservice=1": true on 200 with an XML body, the key then
    // from "$Result$$SessionKey$" ("" when absent). Otherwise false, the key left as it was. `status` (when
    // given) gets how the server met the request (see kJovNoReply).
    static bool OpenSession(const std::string& address, uint16_t port, const std::string& loginId,
                            const std::string& password, const std::string& name, int unused,
                            std::string& sessionKey, int* status = nullptr);
    // Plain GET "/system/closesession.cgi?sessionkey=<key>" without credentials: true on 200.
    static bool CloseSession(const std::string& address, uint16_t port, const std::string& sessionKey);

    // ---- Remote entity operations. Where and query texts go percent-encoded; a session key that is not empty
    // is appended to list, count and find URLs, always sent in transaction URLs and add/update/delete bodies.
    static bool GetDBSchema(const std::string& address, uint16_t port, const std::string& loginId,
                            const std::string& password, CDBSchema& schema);
    // The map is emptied first, so a failed list leaves it empty. `status` (when given), here and for the count
    // and the find: how the server met the request (see kJovNoReply).
    static bool GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& table, const std::string& where,
                              EntityMap& entities, const std::string& sessionKey, int* status = nullptr);
    static bool GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                              const std::string& password, const std::string& table, const std::string& where,
                              EntityMap64& entities, const std::string& sessionKey, int* status = nullptr);
    // The streamed list on a connection of its own (TLS per the switch): every 200 page's entities go to the
    // callback in order until it answers false (the list then ends with true, read no further); a 204 ends the
    // list with true. A page that cannot be read, or a list past its bounds (JovReadPages), ends it with false,
    // the entities already handed on staying where they went.
    static bool GetEntityListEx(const std::string& address, uint16_t port, const std::string& loginId,
                                const std::string& password, const std::string& table, const std::string& where,
                                const std::string& query, const EntityListCallback& callback, intptr_t userValue,
                                const std::string& sessionKey);
    static bool GetEntityCount(const std::string& address, uint16_t port, const std::string& loginId,
                               const std::string& password, const std::string& table, const std::string& where,
                               int32_t& count, const std::string& sessionKey, int* status = nullptr);
    // True with the entity on 200, true without one (`entity` untouched) on 404.
    static bool FindEntity(const std::string& address, uint16_t port, const std::string& loginId,
                           const std::string& password, const std::string& table, int32_t entityId,
                           const std::string& where, const std::string& query, EntityPtr& entity,
                           const std::string& sessionKey, int* status = nullptr);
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

    // ---- File store, upgrades, registration requests
    // GET "/filestore/upgrade_information.cgi?appkind=..&platform=..&webport=..&version=..": on 200 a new
    // application read from the XML body (elements named after the columns), true; on 404 true with
    // `application` untouched (nothing newer). False on anything else (a body that cannot be read empties it).
    static bool GetNewApplication(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, int32_t applicationKind, int32_t platformType,
                                  int32_t webPort, const std::string& version,
                                  std::shared_ptr<CTBLApplication>& application);
    // The TBL_Applications row of the kind and platform to upgrade to: the highest version above the running
    // one, never an older one (the lowest key among equal versions); none when no row is newer.
    static std::shared_ptr<CTBLApplication> FindApplication(IDataStore& store, int32_t applicationKind,
                                                            const std::string& version, int32_t platformType);
    // The package of the application row (its resource) downloaded into the folder; "" on failure.
    static std::string DownloadApplication(IDataStore& store, int32_t userKey, int32_t applicationId,
                                           const std::string& folder);
    // The resource downloaded into the folder from the store's management server (GetServerAddress; a
    // loopback address there means the configuration database's host), with the login of the user row.
    static std::string DownloadFile(IDataStore& store, int32_t userKey, int32_t resourceId,
                                    const std::string& folder);
    // The resumable download of the resource into "<folder>/<FileName>": a partial file is continued from its
    // size ("position"), in pieces of at most 102400 bytes written as they arrive; `progress` (when given)
    // counts the bytes this call wrote. The file is complete when it has FileSize bytes and, when the row has
    // a FileHash, its SHA-256 (hex, either case) matches: a complete file is returned without a request, a
    // file that does not match is downloaded again from the start, and a download whose result does not
    // match is deleted. A FileName that is not a plain file name ("/", "\", "..") is refused. The local path,
    // or "" on failure (the bytes written stay, and the next call resumes from them).
    static std::string DownloadFile(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const CTBLResource& resource,
                                    const std::string& folder, std::atomic<int64_t>* progress);
    // Whether the file at the path has the resource's size and (when it names one) SHA-256.
    static bool IsResourceFileComplete(const std::string& path, const CTBLResource& resource);
    // POST "/auth/macreg.cgi?" with the registration body: true exactly when the status is 200. False at once
    // without an item.
    static bool RequestMacRegistration(const std::string& address, uint16_t port, const std::string& loginId,
                                       const std::string& password, const MacRegistrationItem* item);
    // The registration body; every text XML-escaped.
    static std::string BuildMacRegistrationBody(const std::string& loginId, const MacRegistrationItem& item);
    // GET "/qel/setdeviceuse.cgi?deviceid=<id>&use=0": the reply's status, -1 without a connection.
    static int SetQelDeviceUse(const std::string& address, uint16_t port, const std::string& loginId,
                               const std::string& password, int32_t deviceId);
    // The management server of the store: the address and port its client store was given at the load, else
    // those of the server row FindServerClient picks (outside address and port when set). False when neither
    // gives one.
    static bool GetServerAddress(IDataStore& store, std::string& address, int32_t& port);
    // The active TBL_Client row of a management server (kinds by the system setting 'ServerKind' of category
    // 3: "JOV" 1002, "NVR" 1001, "DUVEN" 1003; without that row 1002, 1001, 1003 and 6), with an address; a
    // later row with a non-zero Detail1 wins over an earlier one. The row last chosen for the store is kept
    // process-wide and used again while it is active. None when no row qualifies.
    static std::shared_ptr<CTBLClient> FindServerClient(IDataStore& store);
    // The address of the database the store stands on; "127.0.0.1" for a database file (it lies on this computer)
    // and for a store on another source.
    static std::string GetDatabaseAddress(IDataStore& store);
    // Forgets the server rows FindServerClient kept.
    static void ResetServerClientCache();

    // The JSON body of add, update and delete: members in byte order; id and password only when the mode is not
    // Digest; `fields` only with a column list; `force` only for a delete (force >= 0).
    static bool BuildEntityBody(const CDBEntity& entity, const std::vector<std::string>* columns, int force,
                                int authMode, const std::string& loginId, const std::string& password,
                                const std::string& sessionKey, std::string& body);
};
