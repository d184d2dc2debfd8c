#pragma once
// The client side of a recorder's information and status interface: the one-shot system information request,
// the manual trigger request, and the long-lived status connection on which a recorder reports its system,
// event or storage status as a multipart stream ("--1234567890" parts, each one XML document).
//
// Every operation that takes a recorder number looks the "TBL_Xun" row up in the given store and works out the
// endpoint afresh: the row's connect address; with the secure-session switch on and a recorder that is not on
// this computer, TLS to `SecureWebPort`; otherwise plain HTTP to `web_port`, at 127.0.0.1 when the switch is on
// (the recorder is on this computer); the selected outside port instead of either when the outside address
// applies. TLS peers are verified (CSecureSock). Credentials travel as the recorder expects them: "id" and
// "password" in the query (percent-encoded), or, in the Basic and Digest modes, in an Authorization header and
// never in the URL. No operation retries; nothing keeps state between calls.

#include "net/SecureSock.h"

#include <atomic>
#include <cstdint>
#include <string>

class IDataStore;
class CXunSysteminformation;

class CXunDataAdapter {
public:
    // The status stream kinds.
    static constexpr int kStreamSystem = 0;
    static constexpr int kStreamEvent = 1;
    static constexpr int kStreamStorage = 2;

    // The local connection setting "UseSecureSession", read once at start-up (off until set).
    static void SetUseSecureSession(bool on);
    static bool GetUseSecureSession();
    // How requests carry the login: CHttpServerInfo::kAuthQuery (the default), kAuthBasic or kAuthDigest.
    static void SetAuthMode(int mode);
    static int GetAuthMode();

    struct Endpoint {
        std::string address;
        int port = 0;
        bool tls = false;
        std::string loginId;
        std::string password;
        std::string displayName;  // "name (addr)"
    };
    // The recorder's endpoint; false, logged "Can't find '%d' xun information.", without a row.
    static bool GetEndpoint(IDataStore* store, int32_t xunNo, Endpoint& endpoint);

    // GET "/system/information.cgi?method=get" (60 s) and the record read from the reply. True when a 200 reply
    // with an XML body was read into the record.
    static bool GetSystemInformation(IDataStore* store, int32_t xunNo, CXunSysteminformation& information);

    // After a TCP probe of the address (2000 ms), GET "/event/manual_trigger.cgi?method=set&channel=..&type=..
    // &trigger=..&notify=.." (60 s) to the caller's address and port. True only for a 200 reply whose XML result
    // code, when there is one, is 0.
    static bool SetManualTrigger(const std::string& address, uint16_t port, int32_t channel,
                                 const std::string& eventType, int32_t trigger, int32_t notify,
                                 const std::string& loginId, const std::string& password);

    // Opens the connection when it is not open (or not TLS when TLS is wanted) and sends the subscription: a POST
    // of "/stream/event.cgi" whose body names what to report. The system subscription reports the channels of
    // the recorder's cameras ("1" without cameras). True when the request went; else the connection is closed and
    // the failure is told, once for a run of failures alike (those of ReceiveStatus too).
    static bool RequestSystemStatus(IDataStore* store, int32_t xunNo, int intervalS, bool polling,
                                    CSecureSock& conn);
    static bool RequestEventStatus(IDataStore* store, int32_t xunNo, int intervalS, bool polling,
                                   CSecureSock& conn);
    // The same with GET "/record/storage.cgi?method=get".
    static bool RequestStorageStatus(IDataStore* store, int32_t xunNo, CSecureSock& conn);

    // Reads one head and, when it announces one, its body from the status connection into `buffer`: the head
    // within interval + time-out seconds, each piece of the body within the time-out, both ended at once when
    // `running` turns false. -1 on a failure or on a status other than 200 (the body stays in the buffer), both
    // told as RequestStatus tells its failures and only a 200 ending their run, or when stopped; 0 for a head
    // without body (the buffer holds the head); 1 for a body (the buffer holds it). The connection stays open;
    // closing it is the caller's.
    static int ReceiveStatus(IDataStore* store, int32_t xunNo, int intervalS, int timeoutS, CSecureSock& conn,
                             std::string& buffer, const std::atomic<bool>& running);

    // The subscription bodies, pairs in the recorder's order: "polling", "interval" (only when not polling),
    // then "fulltext", "status", "record", "videoloss", "channel" (system), or "record", "alarm", "motion",
    // "videoloss", "textin", "disktemperature", "disksmart", "diskbad", "rest", "color", "analysis", "ptz"
    // (event), each "1".
    static std::string MakeSystemStatusBody(bool polling, int intervalS, const std::string& channels);
    static std::string MakeEventStatusBody(bool polling, int intervalS);
    // The request target of the status POST: "/stream/event.cgi?id=..&password=..&" in the query mode, else
    // "/stream/event.cgi".
    static std::string MakeStatusTarget(const std::string& loginId, const std::string& password);

private:
    static bool RequestStatus(IDataStore* store, int32_t xunNo, int kind, int intervalS, bool polling,
                              CSecureSock& conn);
};
