#pragma once
// The client's interop server: a thin layer on the HTTP command server through which the installation's other
// programs tell this client that configuration tables or the face database changed, that an upgrade waits, and
// through which other operators' clients hand over the events they completed.
//
// Replies are XML results declared as EUC-KR. What a route hands on goes to the windows as a posted hub message
// that carries its own copy (a std::shared_ptr<const std::string> of a table name for 1028/1029, of the key
// vector for 2039), with wParam pointing into that copy.
//
// The completed-event route takes a request only with the message code of another client of the installation
// (CompletedEventCode.h), once: without a valid one, with a time stamp out of the window (the log line says by
// how many seconds), or with a code taken before, it is refused with 401 and nothing is handed on; an address
// whose request failed is then answered 503 at once until its back-off ends. A valid code the table of taken
// codes has no room for (full, or its address holds its share) is answered 503 as busy, without a back-off.
// The other routes take no credentials (their callers send none).

#include "analytics/records/VAREventMessage.h"
#include "core/Lock.h"
#include "eventmonitor/services/CompletedEventCode.h"
#include "net/HttpServer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CTokenList;

// One request as the handlers see it.
struct CInteropRequest {
    int socket = -1;
    std::string peerAddress;
    uint16_t peerPort = 0;
    std::string header;
    std::string category;
    std::string cgi;
    std::string query;
    std::string body;
};

class CInteropServer {
public:
    using Handler = int (*)(CInteropServer& server, const CInteropRequest& request, const CTokenList& query);

    CInteropServer();
    virtual ~CInteropServer();
    CInteropServer(const CInteropServer&) = delete;
    CInteropServer& operator=(const CInteropServer&) = delete;

    // The data-store id the keys of handed-over events get (the main configuration store), read at Start.
    void SetDataStoreID(int32_t storeID) { m_pendingStoreID = storeID; }
    // The key the completed-event codes are checked with; empty (the default): the installation's.
    void SetCodeKey(const std::string& key);
    // Registers the four routes and listens on the port (0: a free one, see GetPort). False when the command
    // server cannot listen.
    bool Start(uint16_t port);
    void Stop();
    uint16_t GetPort() const { return m_server.GetPort(); }
    int32_t GetDataStoreID() const { return m_storeID; }

    // Writes the XML result of the code (declaration, "<Result>" with code and reason) on the socket.
    static bool SendXmlResult(int socket, const CCgiResult& result);
    // The keys of a completed-event message, in document order, with the store id and the raise time given;
    // false for an unreadable message.
    static bool ParseCompletedEvents(const std::string& body, int32_t storeID, const SystemTime& received,
                                     std::vector<_EVENT_KEY>& keys);
    // The message the publisher sends for the keys.
    static std::string BuildCompletedEventMessage(const std::vector<_EVENT_KEY>& keys);

private:
    struct HandlerRecord {
        int state = 1;
        Handler handler = nullptr;
    };
    void Register(const std::string& category, const std::string& cgi, Handler handler);
    HandlerRecord Find(const std::string& category, const std::string& cgi);
    static int Dispatch(int socket, const std::string& peerAddress, uint16_t peerPort, const std::string& header,
                        const std::string& category, const std::string& cgi, const std::string& query,
                        const std::string& body, void* context);
    static int OnTableChanged(CInteropServer& server, const CInteropRequest& request, const CTokenList& query);
    static int OnFRDatabaseChanged(CInteropServer& server, const CInteropRequest& request, const CTokenList& query);
    static int OnUpgrade(CInteropServer& server, const CInteropRequest& request, const CTokenList& query);
    static int OnCompleted(CInteropServer& server, const CInteropRequest& request, const CTokenList& query);
    // Whether the request carries a valid message code; a refusal is answered here.
    bool CheckCode(const CInteropRequest& request, const CTokenList& query);

    CLock m_lock;  // the route table and the code key
    std::map<std::string, std::map<std::string, HandlerRecord>> m_routes;
    std::string m_codeKey;
    CAddressBackoff m_refusals;
    CAcceptedCodes m_accepted;
    CHttpServer m_server;
    int32_t m_pendingStoreID = 0;
    std::atomic<int32_t> m_storeID{0};
};
