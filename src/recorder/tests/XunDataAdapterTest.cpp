// The recorder protocol: where a recorder is reached, the subscription requests as the recorder fixture checks
// them byte for byte (in every login mode, plain and over TLS), the status stream's framing (against canned
// peers for the bytes no recorder sends), the system information and the manual trigger, and how the failures of
// the status checks are told.

#include "RecorderTestSupport.h"

#include "core/GenericLogger.h"
#include "core/RetryLog.h"
#include "net/HttpServerInfo.h"
#include "net/Sock.h"
#include "net/tests/NetTestPeer.h"
#include "recorder/XunDataAdapter.h"
#include "recorder/XunStatusParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using recordertest::AdapterSettings;
using recordertest::AuthenticatedRequests;
using recordertest::PrivateRecorder;
using recordertest::RecorderStore;
using recordertest::UniqueLogin;
using recordertest::WireLines;

TEST(XunDataAdapter, EndpointFollowsTheSecureSwitchAndTheOutsideAddress)
{
    RecorderStore store;
    store.AddRecorder(1, "LOCALHOST", 8080, 8443, "op", "pw");
    store.AddRecorder(2, "10.9.8.7", 8080, 8443, "op", "pw");
    auto outside = store.AddRecorder(3, "10.9.8.8", 8080, 8443, "op", "pw");
    outside->SetUseExternalAddress(1);
    outside->SetExternalAddress2("198.51.100.4");
    outside->SetExternalPort2(18080);
    CTBLXUN::SetSelectedAddressIndex(outside->GetStoreNumber(), 3, 1);

    struct Case {
        int32_t no;
        bool secure;
        bool externalMode;
        std::string address;
        int port;
        bool tls;
    };
    const Case cases[] = {
        {1, false, false, "LOCALHOST", 8080, false},
        {1, true, false, "127.0.0.1", 8080, false},
        {2, false, false, "10.9.8.7", 8080, false},
        {2, true, false, "10.9.8.7", 8443, true},
        {3, true, false, "10.9.8.8", 8443, true},
        {3, true, true, "198.51.100.4", 18080, true},
        {3, false, true, "198.51.100.4", 18080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.no) + (c.secure ? " secure" : "") + (c.externalMode ? " outside" : ""));
        AdapterSettings settings(c.secure, CHttpServerInfo::kAuthQuery);
        CTBLXUN::SetExternalAddressMode(c.externalMode);
        CXunDataAdapter::Endpoint endpoint;
        ASSERT_TRUE(CXunDataAdapter::GetEndpoint(&store.Store(), c.no, endpoint));
        EXPECT_EQ(endpoint.address, c.address);
        EXPECT_EQ(endpoint.port, c.port);
        EXPECT_EQ(endpoint.tls, c.tls);
        EXPECT_EQ(endpoint.loginId, "op");
        EXPECT_EQ(endpoint.displayName, store.Store().GetEntity("TBL_Xun", c.no)->GetDisplayText());
    }
    CTBLXUN::SetExternalAddressMode(false);

    // One of this computer's own addresses counts as local.
    std::vector<std::string> own;
    if (sock::ListAdapterAddresses(own) && !own.empty()) {
        store.AddRecorder(4, own.front(), 8080, 8443, "op", "pw");
        AdapterSettings settings(true, CHttpServerInfo::kAuthQuery);
        CXunDataAdapter::Endpoint endpoint;
        ASSERT_TRUE(CXunDataAdapter::GetEndpoint(&store.Store(), 4, endpoint));
        EXPECT_EQ(endpoint.address, "127.0.0.1");
        EXPECT_FALSE(endpoint.tls);
    }
    CXunDataAdapter::Endpoint none;
    EXPECT_FALSE(CXunDataAdapter::GetEndpoint(&store.Store(), 99, none));
    EXPECT_FALSE(CXunDataAdapter::GetEndpoint(nullptr, 1, none));
}

TEST(XunDataAdapter, SubscriptionTargetsAndBodies)
{
    EXPECT_EQ(CXunDataAdapter::MakeSystemStatusBody(false, 5, "3,5"),
              "polling=0&interval=5&fulltext=1&status=1&record=1&videoloss=1&channel=3%2c5");
    EXPECT_EQ(CXunDataAdapter::MakeSystemStatusBody(true, 5, ""),
              "polling=1&fulltext=1&status=1&record=1&videoloss=1&channel=1");
    EXPECT_EQ(CXunDataAdapter::MakeEventStatusBody(false, 2),
              "polling=0&interval=2&record=1&alarm=1&motion=1&videoloss=1&textin=1&disktemperature=1&disksmart=1"
              "&diskbad=1&rest=1&color=1&analysis=1&ptz=1");
    EXPECT_EQ(CXunDataAdapter::MakeEventStatusBody(true, 2).find("interval"), std::string::npos);
    {
        AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
        EXPECT_EQ(CXunDataAdapter::MakeStatusTarget("op", "p&w d#%"),
                  "/stream/event.cgi?id=op&password=p%26w+d%23%25&");
        EXPECT_EQ(CXunDataAdapter::MakeStatusTarget("", ""), "/stream/event.cgi?id=&password=&");
    }
    for (int mode : {CHttpServerInfo::kAuthBasic, CHttpServerInfo::kAuthDigest}) {
        AdapterSettings settings(false, mode);
        EXPECT_EQ(CXunDataAdapter::MakeStatusTarget("op", "pw"), "/stream/event.cgi");
    }
}

namespace {

// Connects a status connection to a canned peer that writes `bytes` and holds the connection open.
struct CannedStatus {
    explicit CannedStatus(std::string bytes)
        : peer([this, bytes](int s) {
              nettest::WriteAll(s, bytes);
              while (!peer.Stopping()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
        store.AddRecorder(1, "127.0.0.1", peer.Port(), 0, "op", "pw");
        EXPECT_TRUE(conn.Connect("127.0.0.1", peer.Port(), 2000));
    }
    int Receive(std::string& buffer, int timeoutS = 1)
    {
        return CXunDataAdapter::ReceiveStatus(&store.Store(), 1, 0, timeoutS, conn, buffer, running);
    }

    RecorderStore store;
    nettest::CannedPeer peer;
    CSecureSock conn;
    std::atomic<bool> running{true};
};

}  // namespace

TEST(XunDataAdapter, StatusStreamFraming)
{
    const std::string part = "--1234567890\r\nContent-Type: text/xml\r\nContent-Length: 10\r\n\r\n0123456789";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> results;
        std::string lastBuffer;
    };
    const Case cases[] = {
        {"a head, then parts without CRLF between them",
         "HTTP/1.1 200 OK\r\n\r\n" + part + part, {0, 1, 1}, "0123456789"},
        {"a part without length", "--1234567890\r\nContent-Type: text/xml\r\n\r\n", {0}, ""},
        {"a refusal keeps its body", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 5\r\n\r\nnope!", {-1}, "nope!"},
        {"a boundary one character longer", "--1234567890x\r\nContent-Length: 10\r\n\r\n0123456789", {-1}, ""},
        {"a single other token", "garbage\r\n\r\n", {-1}, ""},
        {"a length above the cap", "--1234567890\r\nContent-Length: 999999999\r\n\r\nabc", {-1}, ""},
        {"a body cut short", "--1234567890\r\nContent-Length: 10\r\n\r\n01234", {-1}, ""},
        {"no head in time", "--1234567890\r\n", {-1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CannedStatus canned(c.bytes);
        std::string buffer;
        for (int expected : c.results) {
            EXPECT_EQ(canned.Receive(buffer), expected);
        }
        if (!c.lastBuffer.empty()) {
            EXPECT_EQ(buffer, c.lastBuffer);
        }
    }
}

TEST(XunDataAdapter, ClearingTheRunningFlagEndsAWaitingReceive)
{
    CannedStatus canned("HTTP/1.1 200 OK\r\n\r\n");
    std::string buffer;
    ASSERT_EQ(canned.Receive(buffer), 0);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        canned.running = false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(canned.Receive(buffer, 30), -1);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// How a test reaches the fixture.
struct Transport {
    const char* name;
    int authMode;
    bool tls;
};

namespace {

std::string TransportName(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param.name;
}

// A recorder row that reaches the fixture as the transport asks: plain at 127.0.0.1, or over TLS at
// 127.0.0.2, an address that is not this computer's.
struct FixtureRecorder {
    FixtureRecorder(const zemtest::RecorderService& service, const Transport& transport, const std::string& login,
                    const std::string& password)
        : settings(transport.tls, transport.authMode, service.caFile)
    {
        xun = store.AddRecorder(7, transport.tls ? service.https.host : service.http.host, service.http.port,
                                service.https.port, login, password);
    }

    AdapterSettings settings;
    RecorderStore store;
    std::shared_ptr<CTBLXUN> xun;
};

}  // namespace

class XunDataAdapterFixture : public ::testing::TestWithParam<Transport> {};

TEST_P(XunDataAdapterFixture, SubscriptionsAsTheRecorderExpectsThem)
{
    ZEM_REQUIRE_RECORDER(service);
    const std::string login = UniqueLogin();
    FixtureRecorder recorder(service, GetParam(), login, service.password);
    recorder.store.AddCamera(100, 7, 3);
    recorder.store.AddCamera(101, 7, 5);
    const char* auth[] = {"", "basic", "digest", "query"};

    CSecureSock conn;
    ASSERT_TRUE(CXunDataAdapter::RequestSystemStatus(&recorder.store.Store(), 7, 1, false, conn));
    EXPECT_EQ(conn.IsSecure(), GetParam().tls);
    std::atomic<bool> running{true};
    std::string buffer;
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&recorder.store.Store(), 7, 1, 3, conn, buffer, running), 0);
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&recorder.store.Store(), 7, 1, 3, conn, buffer, running), 1);
    CXunEventStream report;
    std::string error;
    ASSERT_TRUE(ReadXunDocument(buffer, report, error)) << error;
    EXPECT_EQ(report.GetTotalStatus().GetTotalCameraCount(), 2);
    EXPECT_EQ(report.GetChannelStatuses().size(), 2u);
    conn.Close();

    // Polling: one reply carrying one document.
    CSecureSock events;
    ASSERT_TRUE(CXunDataAdapter::RequestEventStatus(&recorder.store.Store(), 7, 2, true, events));
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&recorder.store.Store(), 7, 2, 3, events, buffer, running), 1);
    ASSERT_TRUE(ReadXunDocument(buffer, report, error)) << error;
    EXPECT_EQ(report.GetMotionChannels(), "1,2");
    events.Close();

    CSecureSock storage;
    ASSERT_TRUE(CXunDataAdapter::RequestStorageStatus(&recorder.store.Store(), 7, storage));
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&recorder.store.Store(), 7, 1, 3, storage, buffer, running), 0);
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&recorder.store.Store(), 7, 1, 3, storage, buffer, running), 1);
    storage.Close();

    // The fixture checked every byte of the requests.
    const auto requests = AuthenticatedRequests(service.wireLog, login);
    ASSERT_EQ(requests.size(), 3u);
    for (const std::string& line : requests) {
        EXPECT_NE(line.find(std::string("auth=") + auth[GetParam().authMode] + " check=ok"), std::string::npos)
            << line;
    }
    const std::string credentials = GetParam().authMode == CHttpServerInfo::kAuthQuery
                                        ? "?id=" + login + "&password=***&"
                                        : std::string();
    EXPECT_NE(requests[0].find("POST /stream/event.cgi" + credentials + " "), std::string::npos) << requests[0];
    EXPECT_NE(requests[2].find("GET /record/storage.cgi?method=get" +
                               (credentials.empty() ? "" : "&id=" + login + "&password=***") + " "),
              std::string::npos)
        << requests[2];
    const auto bodies = WireLines(service.wireLog, login, "body");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], login + " body polling=0&interval=1&fulltext=1&status=1&record=1&videoloss=1&channel=3%2c5\n");
    EXPECT_EQ(bodies[1], login + " body " + CXunDataAdapter::MakeEventStatusBody(true, 2) + "\n");
}

TEST_P(XunDataAdapterFixture, SystemInformationAndManualTrigger)
{
    ZEM_REQUIRE_RECORDER(service);
    const std::string login = UniqueLogin();
    FixtureRecorder recorder(service, GetParam(), login, service.password);
    CXunSysteminformation information;
    ASSERT_TRUE(CXunDataAdapter::GetSystemInformation(&recorder.store.Store(), 7, information));
    EXPECT_EQ(information.GetVersion(), "fixture-1.0");
    EXPECT_EQ(information.GetMaxChannel(), 16);
    EXPECT_EQ(information.GetMAC(), "00:11:22:33:44:55");
    EXPECT_EQ(information.GetOS(), "Linux");

    // The event text cannot add parameters.
    const auto& host = GetParam().tls ? service.https : service.http;
    EXPECT_TRUE(CXunDataAdapter::SetManualTrigger(host.host, static_cast<uint16_t>(host.port), 3, "panic&notify=9",
                                                  1, 0, login, service.password));
    const auto triggers = WireLines(service.wireLog, login, "trigger");
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0], login + " trigger channel=3 type=panic&notify=9 trigger=1 notify=0\n");
    const auto requests = AuthenticatedRequests(service.wireLog, login);
    EXPECT_EQ(requests.size(), 2u);
    for (const std::string& line : WireLines(service.wireLog, login, "request")) {
        EXPECT_NE(line.find("check=ok"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, XunDataAdapterFixture,
                         ::testing::Values(Transport{"QueryPlain", CHttpServerInfo::kAuthQuery, false},
                                           Transport{"QueryTls", CHttpServerInfo::kAuthQuery, true},
                                           Transport{"BasicPlain", CHttpServerInfo::kAuthBasic, false},
                                           Transport{"DigestPlain", CHttpServerInfo::kAuthDigest, false},
                                           Transport{"DigestTls", CHttpServerInfo::kAuthDigest, true}),
                         TransportName);

TEST(XunDataAdapter, RefusedRequestsFail)
{
    ZEM_REQUIRE_RECORDER(service);
    const std::string login = UniqueLogin("infoerror");
    FixtureRecorder recorder(service, Transport{"", CHttpServerInfo::kAuthQuery, false}, login, service.password);
    CXunSysteminformation information;
    information.SetVersion("kept");
    // A 200 reply whose result code is not 0, and a wrong password.
    EXPECT_FALSE(CXunDataAdapter::GetSystemInformation(&recorder.store.Store(), 7, information));
    FixtureRecorder wrong(service, Transport{"", CHttpServerInfo::kAuthDigest, false}, UniqueLogin(), "wrong");
    EXPECT_FALSE(CXunDataAdapter::GetSystemInformation(&wrong.store.Store(), 7, information));
    EXPECT_EQ(information.GetVersion(), "kept");
    EXPECT_FALSE(CXunDataAdapter::SetManualTrigger(service.http.host, static_cast<uint16_t>(service.http.port), 1, "x",
                                                   1, 1, login, "wrong"));
    // Nobody listening: the probe fails at once.
    EXPECT_FALSE(CXunDataAdapter::SetManualTrigger("127.0.0.1", static_cast<uint16_t>(zemtest::FreeTcpPort()), 1, "x",
                                                   1, 1, login, service.password));
    CSecureSock conn;
    FixtureRecorder closed(service, Transport{"", CHttpServerInfo::kAuthQuery, false}, login, service.password);
    closed.xun->SetWebPort(zemtest::FreeTcpPort());
    EXPECT_FALSE(CXunDataAdapter::RequestSystemStatus(&closed.store.Store(), 7, 1, false, conn));
    EXPECT_FALSE(conn.IsOpen());
}

// A recorder away is told once for the run of failed checks (then once more as an error); a 503 reply is one more
// failure of that run, not its end; a status ends it and that is told once.
TEST(XunDataAdapter, StatusFailuresAreToldOnceAndOnlyAStatusEndsThem)
{
    ZEM_REQUIRE_RECORDER(service);
    int64_t now = 0;
    CRetryLog::SetClockOfNamed([&now] { return now; });
    PrivateRecorder recorder(service);  // not listening yet
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    RecorderStore store;
    auto xun = store.AddRecorder(7, "127.0.0.1", recorder.Port(), 0, UniqueLogin("busy"), service.password);
    const std::string peer = "[127.0.0.1:" + std::to_string(recorder.Port()) + "] ";
    const auto told = [](const std::string& text) {
        return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), text).size();
    };
    const std::string away = peer + "Error raised when check activity for xun.";
    const std::string refused = peer + "Error raised when request message to xun (503)";
    const std::string back = "INFO - " + peer + "The recorder's status comes again.";
    std::atomic<bool> running{true};
    std::string buffer;
    const auto check = [&] {
        CSecureSock conn;
        return CXunDataAdapter::RequestSystemStatus(&store.Store(), 7, 1, false, conn)
                   ? CXunDataAdapter::ReceiveStatus(&store.Store(), 7, 1, 3, conn, buffer, running)
                   : -2;
    };

    for (int i = 0; i < 3; ++i, now += 1000) {
        EXPECT_EQ(check(), -2);
    }
    EXPECT_EQ(told("WARNING - " + away), 1u);
    now = CRetryLog::kErrorAfterMs;
    EXPECT_EQ(check(), -2);
    EXPECT_EQ(check(), -2);
    EXPECT_EQ(told("ERROR - " + away), 1u);

    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(told(refused), 1u);
    EXPECT_EQ(told("ERROR - " + refused), 1u) << "the 503 went on the run of errors";
    EXPECT_EQ(told(back), 0u);

    xun->SetLoginID(UniqueLogin());
    CSecureSock conn;
    ASSERT_TRUE(CXunDataAdapter::RequestSystemStatus(&store.Store(), 7, 1, false, conn));
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&store.Store(), 7, 1, 3, conn, buffer, running), 0);
    EXPECT_EQ(CXunDataAdapter::ReceiveStatus(&store.Store(), 7, 1, 3, conn, buffer, running), 1);
    EXPECT_EQ(told(back), 1u);
    CRetryLog::SetClockOfNamed({});
}
