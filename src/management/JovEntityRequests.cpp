// Sessions and the remote entity operations of CJovDataAdapter.

#include "management/JovDataAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/ColumnValue.h"
#include "entity/DBEntity.h"
#include "entity/DBSchema.h"
#include "entity/JsonSerializer.h"
#include "management/JovRequest.h"
#include "net/MyHttp.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

// A GET or POST with the call's mode that should be answered 200. False after the line of what went wrong.
bool JovExchange(const JovCall& call, const std::string& path, const std::string* body, int timeoutS,
                 CHttpResult& reply)
{
    if (!call.MayUseMode(call.authMode)) {
        return false;
    }
    CHttpServerInfo target = call.Target(call.authMode);
    if (JovSend(call, target, path, body, timeoutS, false, reply) != JovSent::Replied) {
        return false;
    }
    if (reply.GetHttpStatus() != 200) {
        JovLogStatus(call, reply.GetHttpStatus());
        return false;
    }
    return true;
}

std::string JovListPath(const char* cgi, const std::string& table, const std::string& where)
{
    return std::string("/data/") + cgi + "?tablename=" + UrlEncodeText(table) + "&where=" + UrlEncodeText(where);
}

template <class Map>
bool JovGetEntityList(JovCall call, const std::string& table, const std::string& where, bool id64, Map& entities,
                      const std::string& sessionKey)
{
    entities.clear();
    const std::string path =
        JovListPath("getentitylist.cgi", table, where) + (id64 ? "&id64=1" : "") + JovSessionKeyQuery(sessionKey);
    CHttpResult reply;
    if (!JovExchange(call, path, nullptr, call.timeouts.dataS, reply)) {
        return false;
    }
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), table, entities)) {
        entities.clear();
        JovLogError(call, "Error raised when deserialize data");
        return false;
    }
    return true;
}

bool JovTransaction(const char* function, const char* cgi, const std::string& address, uint16_t port,
                    const std::string& loginId, const std::string& password, const std::string& sessionKey)
{
    JovCall call(function, address, port, loginId, password);
    CHttpResult reply;
    return JovExchange(call, std::string("/data/") + cgi + "?sessionkey=" + UrlEncodeText(sessionKey), nullptr,
                       call.timeouts.dataS, reply);
}

bool JovPostEntity(JovCall call, const char* cgi, const CDBEntity& entity, const std::vector<std::string>* columns,
                   int force, const std::string& sessionKey, CHttpResult& reply)
{
    std::string body;
    if (!CJovDataAdapter::BuildEntityBody(entity, columns, force, call.authMode, call.loginId, call.password,
                                          sessionKey, body)) {
        WriteLogLevel(call.Site(__FILE__, __LINE__), 1, "ERROR - Error raised when serialize key values.\r\n");
        return false;
    }
    return JovExchange(call, std::string("/data/") + cgi, &body, call.timeouts.dataS, reply);
}

// Reads exactly `length` bytes, each read waiting up to readMs and all of them together up to totalMs. The bytes
// are received straight into the body, as many as have come per read (a page is hundreds of kilobytes: a small
// piece buffer copied from meant ten reads and a copy per page).
bool JovReadBody(CSecureSock& conn, std::string& body, int64_t length, int readMs, int totalMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    // The length is the peer's word: the body grows with what really arrives, a step at a time.
    constexpr size_t kStep = size_t{1} << 20;
    const size_t total = static_cast<size_t>(length);
    size_t got = 0;
    body.clear();
    while (got < total) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            body.resize(got);
            return false;
        }
        if (body.size() == got) {
            body.resize(got + std::min(total - got, kStep));
        }
        const int want = static_cast<int>(body.size() - got);  // at most a step
        const int n = conn.Recv(body.data() + got, want, 0, std::min<int>(readMs, static_cast<int>(left.count())));
        if (n <= 0) {
            body.resize(got);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool JovReadPages(const JovCall& call, CSecureSock& conn, const std::string& table,
                  const EntityListCallback& callback, intptr_t userValue)
{
    const int readS = call.timeouts.streamReadS;
    // One buffer for every page: a fresh one per page of hundreds of kilobytes is mapped and faulted in anew.
    std::string page;
    for (;;) {
        std::string head;
        if (conn.RecvHeader(head, readS) <= 0) {
            JovLogError(call, "Error raised when receive response message");
            return false;
        }
        const CSimpleHttpParser parser(head);
        const int status = parser.GetStatusCode();
        if (status == 204) {
            return true;
        }
        if (status != 200) {
            JovLogStatus(call, status);
            return false;
        }
        const int64_t length = parser.GetContentLength();
        if (length < 0 || length > CMyHttp::kDefaultMaxBodySize ||
            !JovReadBody(conn, page, length, readS * 1000, call.timeouts.dataS * 1000)) {
            JovLogError(call, "Error raised when receive response message");
            return false;
        }
        EntityList entities;
        if (!CJsonSerializer::Deserialize(page, table, entities)) {
            JovLogError(call, "Error raised when deserialize data");
            return false;
        }
        page.clear();
        for (const EntityPtr& entity : entities) {
            // The callback cannot shorten the list: its answer is not asked.
            callback(entity, userValue);
        }
    }
}

bool CJovDataAdapter::OpenSession(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, const std::string& name, int /*unused*/,
                                  std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::OpenSession", address, port, loginId, password);
    CHttpResult reply;
    if (!JovExchange(call, "/system/opensession.cgi?name=" + UrlEncodeText(name) + "&log=0&dataservice=1", nullptr,
                     call.timeouts.loginS, reply)) {
        return false;
    }
    CXmlCfg xml;
    if (!xml.ToCfg(reply.GetBody())) {
        JovLogError(call, "Error raised when parsing response data.");
        return false;
    }
    sessionKey = xml.GetValue("$Result$$SessionKey$");
    return true;
}

bool CJovDataAdapter::CloseSession(const std::string& address, uint16_t port, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::CloseSession", address, port, std::string(), std::string());
    CHttpServerInfo target = call.PlainTarget();
    CHttpResult reply;
    if (JovSend(call, target, "/system/closesession.cgi?sessionkey=" + UrlEncodeText(sessionKey), nullptr,
                call.timeouts.loginS, false, reply) != JovSent::Replied) {
        return false;
    }
    if (reply.GetHttpStatus() != 200) {
        JovLogStatus(call, reply.GetHttpStatus());
        return false;
    }
    return true;
}

bool CJovDataAdapter::GetDBSchema(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, CDBSchema& schema)
{
    JovCall call("CJovDataAdapter::GetDBSchema", address, port, loginId, password);
    CHttpResult reply;
    if (!JovExchange(call, "/data/getdbschema.cgi?", nullptr, call.timeouts.dataS, reply)) {
        return false;
    }
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), schema)) {
        JovLogError(call, "Error riased while deserialize schema data.");
        return false;
    }
    return true;
}

bool CJovDataAdapter::GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& table, const std::string& where,
                                    EntityMap& entities, const std::string& sessionKey)
{
    return JovGetEntityList(JovCall("CJovDataAdapter::GetEntityList", address, port, loginId, password), table, where,
                            false, entities, sessionKey);
}

bool CJovDataAdapter::GetEntityList(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& table, const std::string& where,
                                    EntityMap64& entities, const std::string& sessionKey)
{
    return JovGetEntityList(JovCall("CJovDataAdapter::GetEntityList", address, port, loginId, password), table, where,
                            true, entities, sessionKey);
}

bool CJovDataAdapter::GetEntityListEx(const std::string& address, uint16_t port, const std::string& loginId,
                                      const std::string& password, const std::string& table,
                                      const std::string& where, const std::string& query,
                                      const EntityListCallback& callback, intptr_t userValue,
                                      const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::GetEntityListEx", address, port, loginId, password);
    if (!call.MayUseMode(call.authMode)) {
        return false;
    }
    const std::string path = JovListPath("getentitylistex.cgi", table, where) + "&query=" + UrlEncodeText(query) +
                             JovSessionKeyQuery(sessionKey);
    // The list carries the login and the session key: it takes TLS whenever the other requests do.
    CSecureSock conn(call.secure);
    if (!conn.Connect(address, port, call.timeouts.streamConnectMs)) {
        JovLogError(call, "Error raised when connecting to the server");
        return false;
    }
    CHttpServerInfo target = call.Target(call.authMode);
    if (target.SendGetRequest(conn, path, call.timeouts.dataS) == 0 || !conn.IsOpen()) {
        JovLogError(call, "Error raised when request message");
        conn.Close();
        return false;
    }
    const bool complete = JovReadPages(call, conn, table, callback, userValue);
    conn.Close();
    return complete;
}

bool CJovDataAdapter::GetEntityCount(const std::string& address, uint16_t port, const std::string& loginId,
                                     const std::string& password, const std::string& table, const std::string& where,
                                     int32_t& count, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::GetEntityCount", address, port, loginId, password);
    count = 0;
    CHttpResult reply;
    if (!JovExchange(call, JovListPath("getentitycount.cgi", table, where) + JovSessionKeyQuery(sessionKey), nullptr,
                     call.timeouts.dataS, reply)) {
        return false;
    }
    std::string value;
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), value)) {
        JovLogError(call, "Error raised when deserialize data");
        return false;
    }
    count = CColumnValue::ParseInt(value);
    return true;
}

bool CJovDataAdapter::FindEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                 const std::string& password, const std::string& table, int32_t entityId,
                                 const std::string& where, const std::string& query, EntityPtr& entity,
                                 const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::FindEntity", address, port, loginId, password);
    if (!call.MayUseMode(call.authMode)) {
        return false;
    }
    const std::string path = FormatText("/data/findentity.cgi?tablename=%s&entityid=%d&where=%s&query=%s&datatype=1",
                                        UrlEncodeText(table).c_str(), entityId, UrlEncodeText(where).c_str(),
                                        UrlEncodeText(query).c_str()) +
                             JovSessionKeyQuery(sessionKey);
    CHttpServerInfo target = call.Target(call.authMode);
    CHttpResult reply;
    if (JovSend(call, target, path, nullptr, call.timeouts.dataS, false, reply) != JovSent::Replied) {
        return false;
    }
    if (reply.GetHttpStatus() == 404) {
        return true;
    }
    if (reply.GetHttpStatus() != 200) {
        JovLogStatus(call, reply.GetHttpStatus());
        return false;
    }
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), table, entity)) {
        JovLogError(call, "Error raised when deserialize data");
        return false;
    }
    return true;
}

bool CJovDataAdapter::AddEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                const std::string& password, CDBEntity& entity, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::AddEntity", address, port, loginId, password);
    CHttpResult reply;
    if (!JovPostEntity(call, "addentity.cgi", entity, nullptr, -1, sessionKey, reply)) {
        return false;
    }
    std::string value;
    if (!reply.GetBody().empty() && !CJsonSerializer::Deserialize(reply.GetBody(), value)) {
        value.clear();
    }
    const int64_t key = CColumnValue::ParseInt64(value);
    if (key <= 0) {
        // A generated key must come back, or later updates and deletes would address row 0.
        if (entity.IsAutoIncrementKey()) {
            JovLogError(call, "The server gave no key for the added entity.");
            return false;
        }
        return true;
    }
    if (entity.HasInt64Key()) {
        entity.SetKey64(key);
    } else {
        entity.SetKey(static_cast<int32_t>(key));
    }
    return true;
}

bool CJovDataAdapter::UpdateEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                   const std::string& password, const std::vector<std::string>* columns,
                                   CDBEntity& entity, const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::UpdateEntity", address, port, loginId, password);
    CHttpResult reply;
    return JovPostEntity(call, "updateentity.cgi", entity, columns, -1, sessionKey, reply);
}

bool CJovDataAdapter::DeleteEntity(const std::string& address, uint16_t port, const std::string& loginId,
                                   const std::string& password, bool force, CDBEntity& entity,
                                   const std::string& sessionKey)
{
    JovCall call("CJovDataAdapter::DeleteEntity", address, port, loginId, password);
    CHttpResult reply;
    return JovPostEntity(call, "deleteentity.cgi", entity, nullptr, force ? 1 : 0, sessionKey, reply);
}

bool CJovDataAdapter::BeginTrans(const std::string& address, uint16_t port, const std::string& loginId,
                                 const std::string& password, const std::string& sessionKey)
{
    return JovTransaction("CJovDataAdapter::BeginTrans", "begintrans.cgi", address, port, loginId, password,
                          sessionKey);
}

bool CJovDataAdapter::CommitTrans(const std::string& address, uint16_t port, const std::string& loginId,
                                  const std::string& password, const std::string& sessionKey)
{
    return JovTransaction("CJovDataAdapter::CommitTrans", "committrans.cgi", address, port, loginId, password,
                          sessionKey);
}

bool CJovDataAdapter::RollbackTrans(const std::string& address, uint16_t port, const std::string& loginId,
                                    const std::string& password, const std::string& sessionKey)
{
    return JovTransaction("CJovDataAdapter::RollbackTrans", "rollbacktrans.cgi", address, port, loginId, password,
                          sessionKey);
}

bool CJovDataAdapter::BuildEntityBody(const CDBEntity& entity, const std::vector<std::string>* columns, int force,
                                      int authMode, const std::string& loginId, const std::string& password,
                                      const std::string& sessionKey, std::string& body)
{
    std::map<std::string, std::string> members;
    members["entity"] = CJsonSerializer::ToJson(entity);
    if (columns != nullptr) {
        std::string names;
        for (const std::string& name : *columns) {
            names += (names.empty() ? "" : ",") + CJsonSerializer::QuoteText(name);
        }
        members["fields"] = columns->empty() ? std::string() : "{\"Values\":[" + names + "]}";
    }
    if (force >= 0) {
        members["force"] = FormatText("%d", force);
    }
    if (authMode != kAuthDigest) {
        members["id"] = loginId;
        members["password"] = password;
    }
    members["sessionkey"] = sessionKey;
    members["tablename"] = entity.GetTableName();
    return CJsonSerializer::Serialize(members, body);
}
