// The services that hand events on: the interop server's routes and replies, the completed-event publisher
// between two interop servers over a clients table (targets, unreachable clients and their recovery), the
// integrated platform's JSON and incident interface against the platform fixture, and the broadcast devices'
// requests.

#include "TablesTestSupport.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "core/WindowMessageHub.h"
#include "eventmonitor/core/EventRecords.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "eventmonitor/services/CompletedEventPublisher.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "eventmonitor/services/InteropServer.h"
#include "net/Sock.h"
#include "tables/accounts/TBLUser.h"
#include "tables/devices/TBLAssociation.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

// A hub that copies what the interop routes send: the keys of 2039 and the table names of 1028/1029.
class HandOverHub : public IWindowMessageHub {
public:
    intptr_t SendToAll(uint32_t message, uintptr_t wParam, intptr_t) override
    {
        std::lock_guard guard(lock);
        if (message == UM_EVENTS_COMPLETED_REMOTELY) {
            batches.push_back(*reinterpret_cast<const std::vector<_EVENT_KEY>*>(wParam));
        } else if (message == UM_TABLE_CHANGED || message == UM_FR_DATABASE_UPDATED) {
            tables.emplace_back(message, wParam == 0 ? std::string("<none>")
                                                     : std::string(reinterpret_cast<const char*>(wParam)));
        }
        return 0;
    }
    // The interop routes post; the copy travels as the payload.
    void PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any payload) override
    {
        if (message == UM_EVENTS_COMPLETED_REMOTELY) {
            EXPECT_NE(std::any_cast<std::shared_ptr<const std::vector<_EVENT_KEY>>>(&payload), nullptr);
        } else if (wParam != 0) {
            EXPECT_NE(std::any_cast<std::shared_ptr<const std::string>>(&payload), nullptr);
        }
        SendToAll(message, wParam, lParam);
    }
    std::vector<std::vector<_EVENT_KEY>> Batches()
    {
        std::lock_guard guard(lock);
        return batches;
    }
    size_t KeyCount()
    {
        std::lock_guard guard(lock);
        size_t n = 0;
        for (const auto& b : batches) {
            n += b.size();
        }
        return n;
    }

    std::mutex lock;
    std::vector<std::vector<_EVENT_KEY>> batches;
    std::vector<std::pair<uint32_t, std::string>> tables;
};

struct ScopedHandOverHub {
    ScopedHandOverHub() : hub(std::make_shared<HandOverHub>()) { InstallWindowMessageHub(hub); }
    ~ScopedHandOverHub() { InstallWindowMessageHub(nullptr); }
    std::shared_ptr<HandOverHub> hub;
};

// One raw exchange with the server: the whole reply.
std::string Exchange(uint16_t port, const std::string& request)
{
    int socket = sock::Connect("127.0.0.1", port, 2000);
    if (socket < 0) {
        return {};
    }
    sock::SendAll(socket, request.data(), static_cast<int>(request.size()), 2000);
    std::string reply;
    char buffer[4096];
    for (;;) {
        const int n = sock::Recv(socket, buffer, sizeof(buffer), 0, 3000);
        if (n <= 0) {
            break;
        }
        reply.append(buffer, n);
    }
    sock::Close(socket);
    return reply;
}

std::string PostRequest(const std::string& target, const std::string& body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string HeaderValue(const std::string& reply, const std::string& name)
{
    const size_t at = reply.find(name + ": ");
    return at == std::string::npos ? std::string() : reply.substr(at + name.size() + 2,
                                                                  reply.find("\r\n", at) - at - name.size() - 2);
}

_EVENT_KEY MakeKey(int32_t device, int second, int ms, int32_t dup)
{
    _EVENT_KEY key;
    key.m_nDBIndex = 0;
    key.m_nQelDeviceID = device;
    key.m_stDetected = SystemTime{2026, 3, 0, 14, 9, 5, static_cast<uint16_t>(second), static_cast<uint16_t>(ms)};
    key.m_nNumber = dup;
    return key;
}

template <class Predicate>
bool WaitFor(Predicate done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

bool SameKey(const _EVENT_KEY& a, const _EVENT_KEY& b)
{
    return a.m_nQelDeviceID == b.m_nQelDeviceID && a.m_nNumber == b.m_nNumber &&
           SystemTimeEqual(a.m_stDetected, b.m_stDetected);
}

}  // namespace

// Interop server ----------------------------------------------------------------------------------------------------

TEST(InteropServerTest, CompletedEventRouteAnswersFirstAndHandsOnTheKeysInOrder)
{
    ScopedHandOverHub scoped;
    CInteropServer server;
    server.SetDataStoreID(7);
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = server.GetPort();

    // An empty body is refused and hands nothing on.
    std::string reply = Exchange(port, PostRequest("/event/completed.cgi?method=set", ""));
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << reply;
    EXPECT_EQ(HeaderValue(reply, "Content-Type"), "text/xml; charset=euc-kr");
    EXPECT_EQ(HeaderValue(reply, "Content-Length"), "112");
    // Neither does text that is no XML.
    reply = Exchange(port, PostRequest("/event/completed.cgi?method=set", "<CompletedEvent><"));
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    // A message without items answers 200 and hands nothing on.
    reply = Exchange(port, PostRequest("/event/completed.cgi?method=set", "<CompletedEvent>\r\n</CompletedEvent>\r\n"));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(HeaderValue(reply, "Content-Length"), "103");
    EXPECT_NE(reply.find("\r\n\r\n<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\r\n<Result>\r\n\t<Code>200</Code>"),
              std::string::npos);
    EXPECT_TRUE(scoped.hub->Batches().empty());

    // Three items: one message with three keys in document order, the store id and the time of receipt.
    const std::vector<_EVENT_KEY> sent = {MakeKey(11, 3, 250, 0), MakeKey(12, 4, 0, 2), MakeKey(13, 59, 999, 1)};
    const SystemTime before = GetLocalSystemTime();
    reply = Exchange(port, PostRequest("/event/completed.cgi?method=set",
                                       CInteropServer::BuildCompletedEventMessage(sent)));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->Batches().size() == 1; }));
    const std::vector<_EVENT_KEY> got = scoped.hub->Batches()[0];
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(SameKey(got[i], sent[i])) << i << ": " << GetEventKeyText(got[i]);
        EXPECT_EQ(got[i].m_nDBIndex, 7);
        EXPECT_GE(SystemTimeDiffMs(got[i].m_stCreated, before), -1000);
    }
}

TEST(InteropServerTest, TableRoutesSendOneMessagePerNamedTable)
{
    ScopedHandOverHub scoped;
    CInteropServer server;
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = server.GetPort();
    auto get = [&](const std::string& target) {
        return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    };
    EXPECT_EQ(get("/system/database.cgi?table=TBL_Camera,TBL_Xun").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(get("/system/database.cgi").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(get("/system/frdatabase.cgi?table=TBL_Face").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(get("/system/upgrade.cgi").rfind("HTTP/1.1 200", 0), 0u);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{UM_TABLE_CHANGED, "TBL_Camera"},
                                                                    {UM_TABLE_CHANGED, "TBL_Xun"},
                                                                    {UM_TABLE_CHANGED, "<none>"},
                                                                    {UM_FR_DATABASE_UPDATED, "TBL_Face"}};
    std::lock_guard guard(scoped.hub->lock);
    EXPECT_EQ(scoped.hub->tables, expected);
}

TEST(InteropServerTest, CompletedEventsNeedAValidLoginWhenACheckIsSet)
{
    ScopedHandOverHub scoped;
    CInteropServer server;
    server.SetCredentialCheck([](const std::string& id, const std::string& password) {
        return id == "O'Brien" && password == "pa&ss word";
    });
    ASSERT_TRUE(server.Start(0));
    const std::string body = CInteropServer::BuildCompletedEventMessage({MakeKey(1, 1, 1, 0)});
    struct Case {
        const char* query;
        const char* status;
    };
    const Case cases[] = {
        {"method=set", "401"},
        {"method=set&id=O%27Brien", "401"},
        {"method=set&id=O%27Brien&password=wrong", "401"},
        {"method=set&id=&password=", "401"},
        {"method=set&id=O%27Brien&password=pa%26ss%20word", "200"},
    };
    for (const Case& c : cases) {
        const std::string reply =
            Exchange(server.GetPort(), PostRequest(std::string("/event/completed.cgi?") + c.query, body));
        EXPECT_EQ(reply.substr(9, 3), c.status) << c.query;
    }
    EXPECT_EQ(scoped.hub->KeyCount(), 1u) << "only the request with the right login is handed on";
}

TEST(InteropServerTest, KeysRoundTripInEachDateOrder)
{
    for (int order : {kDateOrderYMD, kDateOrderMDY, kDateOrderDMY}) {
        SetSystemDateOrder(order);
        const std::vector<_EVENT_KEY> keys = {MakeKey(5, 3, 250, 4)};
        const std::string message = CInteropServer::BuildCompletedEventMessage(keys);
        std::vector<_EVENT_KEY> back;
        ASSERT_TRUE(CInteropServer::ParseCompletedEvents(message, 1, GetLocalSystemTime(), back));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(SameKey(back[0], keys[0])) << order << ": " << message;
    }
    SetSystemDateOrder(kDateOrderYMD);
    EXPECT_NE(CInteropServer::BuildCompletedEventMessage({MakeKey(5, 3, 250, 4)})
                  .find("<DateTimeDetected>2026-03-14 09:05:03</DateTimeDetected>\r\n\t\t<Miliseconds>250<"),
              std::string::npos);
    SetSystemDateOrder(0);
}

// Completed-event publisher -----------------------------------------------------------------------------------------

class PublisherTest : public ::testing::TestWithParam<Backend> {};

TEST_P(PublisherTest, KeysReachOnlineClientsAndAClientThatWasDownGetsThemOnceItListens)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ScopedHandOverHub scoped;
    SetSystemDateOrder(kDateOrderYMD);
    CInteropServer peer;
    peer.SetDataStoreID(3);
    peer.SetCredentialCheck([](const std::string& id, const std::string& pw) { return id == "op" && pw == "op-pw"; });
    ASSERT_TRUE(peer.Start(0));
    const int deadPort = zemtest::FreeTcpPort();

    const std::string now = FormatSystemTimeText(GetLocalSystemTime(), false);
    const std::string old = FormatSystemTimeText(AddSecondsToSystemTime(GetLocalSystemTime(), -700), false);
    auto client = [&](int id, const std::string& addr, int port, const std::string& access, int kind, int deleted,
                      int online) {
        return db.Insert("TBL_Client", {{"clientid", std::to_string(id)},
                                        {"name", "c" + std::to_string(id)},
                                        {"addr", addr},
                                        {"web_port", std::to_string(port)},
                                        {"access_time", access},
                                        {"kind", std::to_string(kind)},
                                        {"isdeleted", std::to_string(deleted)},
                                        {"isonline", std::to_string(online)}});
    };
    const int live = peer.GetPort();
    ASSERT_TRUE(client(1, "127.0.0.1", live, now, 5, 0, 1));      // the peer
    ASSERT_TRUE(client(2, "127.0.0.1", deadPort, now, 5, 0, 1));  // nobody listens yet
    // Rows that get nothing (they point at the peer too, so anything sent would show): too old, another kind,
    // deleted, offline, this client's own address.
    ASSERT_TRUE(client(3, "127.0.0.1", live, old, 5, 0, 1));
    ASSERT_TRUE(client(4, "127.0.0.1", live, now, 6, 0, 1));
    ASSERT_TRUE(client(5, "127.0.0.1", live, now, 5, 1, 1));
    ASSERT_TRUE(client(6, "127.0.0.1", live, now, 5, 0, 0));
    ASSERT_TRUE(client(7, "10.0.0.9", live, now, 5, 0, 1));

    auto user = std::make_shared<CTBLUser>();
    user->SetId("op");
    user->SetPassword("op-pw");
    CCompletedEventPublisher publisher;
    publisher.SetDataService(&db.Service());
    ASSERT_TRUE(publisher.Start("10.0.0.9", user));
    const std::vector<_EVENT_KEY> keys = {MakeKey(21, 1, 10, 0), MakeKey(22, 2, 20, 1), MakeKey(23, 3, 30, 2)};
    publisher.AddCompletedEvents(keys);

    ASSERT_TRUE(WaitFor([&] { return scoped.hub->Batches().size() == 1; }));
    const std::vector<_EVENT_KEY> got = scoped.hub->Batches()[0];
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameKey(got[i], keys[i])) << GetEventKeyText(got[i]);
        EXPECT_EQ(got[i].m_nDBIndex, 3);
    }
    ASSERT_TRUE(WaitFor([&] { return publisher.Checker().GetFailedClientIDs() == std::vector<int32_t>{2}; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(scoped.hub->Batches().size(), 1u) << "the other rows got nothing";

    // The second client comes up: the checker finds it and the keys it missed reach it.
    CInteropServer late;
    late.SetDataStoreID(4);
    ASSERT_TRUE(late.Start(static_cast<uint16_t>(deadPort)));
    ASSERT_TRUE(WaitFor([&] { return publisher.Checker().GetFailedClientIDs().empty(); }, 15000));
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->Batches().size() == 2; }, 10000));
    EXPECT_EQ(scoped.hub->Batches()[1].size(), 3u);
    EXPECT_EQ(scoped.hub->Batches()[1][0].m_nDBIndex, 4);
    publisher.StopAll();
}

TEST_P(PublisherTest, AClientThatRefusesTheLoginStaysATargetAndGetsTheKeysOnceItAccepts)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ScopedHandOverHub scoped;
    std::atomic<bool> accept{false};
    CInteropServer peer;
    peer.SetCredentialCheck([&](const std::string&, const std::string&) { return accept.load(); });
    ASSERT_TRUE(peer.Start(0));
    ASSERT_TRUE(db.Insert("TBL_Client", {{"clientid", "1"}, {"name", "c1"}, {"addr", "127.0.0.1"},
                                         {"web_port", std::to_string(peer.GetPort())},
                                         {"access_time", FormatSystemTimeText(GetLocalSystemTime(), false)},
                                         {"kind", "5"}, {"isdeleted", "0"}, {"isonline", "1"}}));
    auto user = std::make_shared<CTBLUser>();
    user->SetId("op");
    user->SetPassword("op-pw");
    CCompletedEventPublisher publisher;
    publisher.SetDataService(&db.Service());
    ASSERT_TRUE(publisher.Start("10.0.0.9", user));
    publisher.AddCompletedEvents({MakeKey(31, 1, 1, 0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(scoped.hub->KeyCount(), 0u);
    EXPECT_TRUE(publisher.Checker().GetFailedClientIDs().empty()) << "it answered: not unreachable";
    accept = true;
    publisher.AddCompletedEvents({MakeKey(32, 2, 2, 0)});
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->KeyCount() == 2; }));
    std::vector<int32_t> devices;
    for (const auto& batch : scoped.hub->Batches()) {
        for (const _EVENT_KEY& key : batch) {
            devices.push_back(key.m_nQelDeviceID);
        }
    }
    EXPECT_EQ(devices, (std::vector<int32_t>{31, 32})) << "the kept key first, each once";
    publisher.StopAll();
}

TEST(PublisherStartTest, WithoutAUserNothingStarts)
{
    CCompletedEventPublisher publisher;
    EXPECT_FALSE(publisher.Start("10.0.0.1", nullptr));
    EXPECT_FALSE(publisher.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Backends, PublisherTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(tablestest::BackendName(info.param)); });

// Integrated platform -----------------------------------------------------------------------------------------------

namespace {

// The platform fixture on a free port, with its record file.
class PlatformFixture {
public:
    explicit PlatformFixture(std::vector<std::string> extra = {})
    {
        port = zemtest::FreeTcpPort();
        record = dir.Path() + "/record.jsonl";
        std::vector<std::string> argv = {"/usr/bin/python3", ZEM_PLATFORM_FIXTURE, "--port", std::to_string(port),
                                         "--record", record};
        argv.insert(argv.end(), extra.begin(), extra.end());
        started = process.Start(argv, dir.Path() + "/fixture.log") && zemtest::WaitForTcpPort(port, 10000);
    }
    std::vector<Json::Value> Records() const
    {
        std::vector<Json::Value> out;
        std::ifstream in(record);
        std::string line;
        while (std::getline(in, line)) {
            Json::Value value;
            std::istringstream text(line);
            text >> value;
            out.push_back(value);
        }
        return out;
    }

    zemtest::TempDir dir;
    zemtest::ChildProcess process;
    int port = 0;
    std::string record;
    bool started = false;
};

}  // namespace

TEST(PlatformSenderTest, TheJsonKeepsQuotesAndBackslashesAndClosesEachArea)
{
    TesmalEventValues v;
    v.cameraNo = 12;
    v.eventID = 3;
    v.occurTime = "20260314090503";
    v.description = "he said \"stop\" \\ then\nleft";
    v.userID = "O'Brien";
    v.areas = {{{1, 2}, {3, 4}, {5, 6}, {1, 2}}};
    v.objects = {{7, 10, 20, 30, 40}};
    v.manualBroadcasted = true;
    v.manualBroadcastDone = true;
    v.autoBroadcastDone = true;
    const std::string json = CIntegratedPlatformEventSender::BuildTesmalEventJson(v);
    Json::Value root;
    std::istringstream text(json);
    text >> root;
    EXPECT_EQ(root["etc"].asString(), v.description);
    EXPECT_EQ(root["user_id"].asString(), "O'Brien");
    EXPECT_EQ(root["eqpmn_id"].asString(), "12");
    EXPECT_EQ(root["sa_bc_cp_yn"].asString(), "N") << "both manual flags set";
    EXPECT_EQ(root["m_bc_yn"].asString(), "Y");
    EXPECT_EQ(root["area"][0].size(), 4u);
    EXPECT_EQ(root["area"][0][3]["x"].asString(), "1");
    EXPECT_EQ(root["object"][0]["h"].asString(), "40");
}

TEST(PlatformSenderTest, ThePlatformGetsValidJsonWithTheBasicLoginAndItsAnswerDecides)
{
    PlatformFixture fixture({"--login", "plat\"form", "--password", "s3cret:x"});
    PlatformFixture refusing({"--result-cd", "1"});
    ASSERT_TRUE(fixture.started && refusing.started);
    CTBLCamera platform;
    platform.SetAddr("127.0.0.1");
    platform.SetWebPort(fixture.port);
    platform.SetId("plat\"form");
    platform.SetPassword("s3cret:x");
    TesmalEventValues v;
    v.cameraNo = 4;
    v.eventID = 9;
    v.description = "a \"quoted\" back\\slash";
    v.userID = "O'Brien";
    v.areas = {{{1, 1}, {2, 2}, {1, 1}}};
    EXPECT_TRUE(CIntegratedPlatformEventSender::PostTesmalEvent(platform, v));
    platform.SetPassword("wrong");
    EXPECT_FALSE(CIntegratedPlatformEventSender::PostTesmalEvent(platform, v)) << "the platform refuses the login";
    // Only an intelligent event of a known analytics device is sent.
    CIntegratedPlatformEventSender sender;
    CTBLQelEventActionHistory action;
    action.SetAlarmKind(1);
    auto record = std::make_shared<CVAR>();
    record->m_nQelDeviceID = 987654;
    EXPECT_FALSE(sender.SendEventByTesmalIP(platform, {record, action})) << "not an intelligent event";
    action.SetAlarmKind(2);
    EXPECT_FALSE(sender.SendEventByTesmalIP(platform, {record, action})) << "an unknown analytics device";
    const std::vector<Json::Value> records = fixture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0]["auth"].asBool());
    EXPECT_EQ(records[0]["body"]["etc"].asString(), v.description);
    EXPECT_EQ(records[0]["body"]["user_id"].asString(), "O'Brien");
    EXPECT_EQ(records[0]["content_type"].asString(), "application/json; charset: utf-8");
    EXPECT_FALSE(records[1]["auth"].asBool());

    platform.SetWebPort(refusing.port);
    platform.SetId("platform");
    platform.SetPassword("secret");
    EXPECT_FALSE(CIntegratedPlatformEventSender::PostTesmalEvent(platform, v)) << "result_cd 1 is an error";
    platform.SetWebPort(zemtest::FreeTcpPort());
    EXPECT_FALSE(CIntegratedPlatformEventSender::PostTesmalEvent(platform, v)) << "nobody listens";
}

TEST(PlatformSenderTest, RegionPointsAreScaledToTheImageWithHalvesGoingUp)
{
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(CIntegratedPlatformEventSender::ScalePoint(1001, 500, 1920, 1080, 960, 540), P(501, 250));
    EXPECT_EQ(CIntegratedPlatformEventSender::ScalePoint(1001, 500, 960, 540, 960, 540), P(1001, 500));
    EXPECT_EQ(CIntegratedPlatformEventSender::ScalePoint(3, 3, 0, 0, 960, 540), P(3, 3)) << "no base size";
}

TEST(PlatformSenderTest, IncidentRepliesSetTheLastResultText)
{
    struct Case {
        const char* reply;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"1\",\"RESULT_MSSAGE\":\"done\"}", true, "done"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"0\",\"RESULT_MSSAGE\":\"refused\"}", false, "refused"},
        {"HTTP/1.1 200 OK", false, "Unknown message : HTTP/1.1 200 OK"},
        {"HTTP/1.1 200 OK\r\n\r\n{oops", false, "Parse json failed : {oops"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"1\"}", false, "Unknown format : {\"RESULT_CD\":\"1\"}"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":1,\"RESULT_MSSAGE\":\"x\"}", false,
         "Unknown format : {\"RESULT_CD\":1,\"RESULT_MSSAGE\":\"x\"}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CIntegratedPlatformEventSender::ReadIncidentReply(c.reply), c.ok) << c.reply;
        EXPECT_EQ(CIntegratedPlatformEventSender::GetLastResult(), c.text) << c.reply;
    }
}

TEST(PlatformSenderTest, IncidentRequestsReachThePlatformOnlyOnceItIsSet)
{
    CIntegratedPlatformEventSender::ResetDefaults();
    EXPECT_FALSE(CIntegratedPlatformEventSender::SendRiskSituation(5));
    EXPECT_EQ(CIntegratedPlatformEventSender::GetLastResult(), "Not initialized");

    CIntegratedPlatformEventSender::SetDefaults("127.0.0.1", zemtest::FreeTcpPort(), "CERT");
    EXPECT_FALSE(CIntegratedPlatformEventSender::SendAnnouncement(5, 3));
    EXPECT_EQ(CIntegratedPlatformEventSender::GetLastResult(), "Post failed");

    PlatformFixture fixture;
    ASSERT_TRUE(fixture.started);
    CIntegratedPlatformEventSender::SetDefaults("127.0.0.1", fixture.port, "CERT 1");
    EXPECT_TRUE(CIntegratedPlatformEventSender::SendRiskSituation(42));
    EXPECT_EQ(CIntegratedPlatformEventSender::GetLastResult(), "accepted");
    EXPECT_TRUE(CIntegratedPlatformEventSender::SendAnnouncement(42, 7));
    const std::vector<Json::Value> records = fixture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["path"].asString().rfind(
                  "/api/ext/v1/incdnt/risksittnSttemnt?EXTRLACCES_CRTFCNO=CERT+1&DEVICE_ID=42&OCCRRNC_DT=", 0),
              0u)
        << records[0]["path"].asString();
    EXPECT_NE(records[1]["path"].asString().find("annncSend?EXTRLACCES_CRTFCNO=CERT+1&DEVICE_ID=42&AUDIO_NO=07&"),
              std::string::npos);
    CIntegratedPlatformEventSender::ResetDefaults();
}

// Automatic broadcast -----------------------------------------------------------------------------------------------

TEST(AutoBroadcastTest, NewSolFrameAndNewKoreaPathFollowTheDevicesFormats)
{
    const std::string frame = CAutoBroadcastDev_NEWSOL::BuildFrame(123, 5, "ABC");
    const std::string expected = std::string("\x7E\xF4\xF2\xE8\x00\x0F\x25", 7) + "ABC" + std::string(9, '\0') +
                                 std::string("\x00\x7B\x7E", 3);
    EXPECT_EQ(BytesToHexText(frame, true), BytesToHexText(expected, true));
    EXPECT_EQ(CAutoBroadcastDev_NEWSOL::BuildFrame(1, 0, "ABCDEFGHIJKLMNOP").substr(7, 12), "ABCDEFGHIJKL");
    EXPECT_EQ(CAutoBroadcastDev_NewKorea::BuildPath("1001", 3), "/c2c.php?phone=*0031001&exten=00");
    EXPECT_EQ(CAutoBroadcastDev_NewKorea::BuildPath("1&x=2", 3), "/c2c.php?phone=*0031%26x%3d2&exten=00");
}

namespace {

// A NEW-SOL COM device on loopback: keeps the connection, answers each 22-byte frame with a 0xE6 reply.
class NewSolPeer {
public:
    NewSolPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    ~NewSolPeer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    std::vector<std::string> Frames()
    {
        std::lock_guard guard(m_lock);
        return m_frames;
    }
    int port = 0;

private:
    void Serve()
    {
        const int conn = ::accept(m_listen, nullptr, nullptr);
        if (conn < 0) {
            return;
        }
        while (!m_stop) {
            char frame[22];
            if (sock::RecvAll(conn, frame, 22, 0, 500) != 22) {
                continue;
            }
            {
                std::lock_guard guard(m_lock);
                m_frames.emplace_back(frame, 22);
            }
            // A reply longer than the reader keeps, then the real answer: both must be read whole.
            std::string noise("\x7E\xF4\xF2\x10\x01\x2C", 6);
            noise += std::string(301, 'n');
            const std::string reply("\x7E\xF4\xF2\xE6\x00\x01\x00\x7E", 8);
            const std::string both = noise + reply;
            sock::SendAll(conn, both.data(), static_cast<int>(both.size()), 2000);
        }
        ::close(conn);
    }
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_frames;
};

}  // namespace

TEST(AutoBroadcastTest, NewSolDeviceSendsTheFrameOnOneKeptConnection)
{
    NewSolPeer peer;
    CTBLCamera row;
    row.SetAddr("127.0.0.1");
    row.SetWebPort(peer.port);
    row.SetId("ABC");
    CAutoBroadcastDev_NEWSOL device;
    device.LoadAssociations(row);
    EXPECT_TRUE(device.AutoBroadcasting("123", 5));
    EXPECT_TRUE(device.AutoBroadcasting("124", 6)) << "the noise of the first answer was read away";
    const std::vector<std::string> frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], CAutoBroadcastDev_NEWSOL::BuildFrame(123, 5, "ABC"));
    EXPECT_EQ(frames[1], CAutoBroadcastDev_NEWSOL::BuildFrame(124, 6, "ABC"));

    // A device nobody listens for: the request fails and is not sent later.
    row.SetWebPort(zemtest::FreeTcpPort());
    CAutoBroadcastDev_NEWSOL closed;
    closed.LoadAssociations(row);
    EXPECT_FALSE(closed.AutoBroadcasting("123", 5));
}

TEST(AutoBroadcastTest, NewKoreaDeviceIsRefusedOrReachedByItsAnswer)
{
    PlatformFixture fixture;
    ASSERT_TRUE(fixture.started);
    CTBLCamera row;
    row.SetAddr("127.0.0.1");
    row.SetWebPort(fixture.port);
    CAutoBroadcastDev_NewKorea device;
    device.LoadAssociations(row);
    EXPECT_TRUE(device.AutoBroadcasting("1001", 3));
    ASSERT_EQ(fixture.Records().size(), 1u);
    EXPECT_EQ(fixture.Records()[0]["path"].asString(), "/c2c.php?phone=*0031001&exten=00");
    row.SetWebPort(zemtest::FreeTcpPort());
    CAutoBroadcastDev_NewKorea closed;
    closed.LoadAssociations(row);
    EXPECT_FALSE(closed.AutoBroadcasting("1001", 3));
}

TEST(AutoBroadcastTest, ManagerRefusesUnknownVendorsAndNamesTheCameraNoDeviceServes)
{
    CAutoBroadcastManager manager;
    manager.SetCameraLookup([](int32_t number) {
        auto row = std::make_shared<CTBLCamera>();
        row->SetNo(number);
        return row;
    });
    CTBLCamera bell;
    bell.SetNo(90);
    bell.SetVendor("NEWKOREA2");
    manager.AddDevice(bell);
    EXPECT_FALSE(manager.IsAvailable()) << "an unknown vendor makes no device";
    bell.SetVendor("new-sol com");
    manager.AddDevice(bell);
    EXPECT_TRUE(manager.IsAvailable());
    auto camera = std::make_shared<CTBLCamera>();
    camera->SetNo(5);
    camera->SetNameColumn("Gate 1");
    EXPECT_FALSE(manager.RequestBroadcast(camera, 2));
    EXPECT_EQ(manager.GetLastMessage(), "Auto broadcasting device does not have [Gate 1]");
}

// Two client processes ---------------------------------------------------------------------------------------------

namespace {

// One hand-over peer process with its files.
class HandoverPeer {
public:
    HandoverPeer(const std::string& folder, const std::string& own, int port, const std::vector<std::string>& db)
        : record(folder + "/record.txt"), commands(folder + "/commands.txt"), status(folder + "/status.txt")
    {
        std::ofstream(commands).flush();
        std::vector<std::string> argv = {ZEM_HANDOVER_PEER, "--port", std::to_string(port), "--own", own,
                                         "--login", "op", "--login-password", "op-pw", "--record", record,
                                         "--commands", commands, "--status", status};
        argv.insert(argv.end(), db.begin(), db.end());
        started = process.Start(argv, folder + "/peer.log") && zemtest::WaitForTcpPort(port, 10000);
    }
    ~HandoverPeer()
    {
        Command("quit");
        process.WaitExit(5000);
    }
    void Command(const std::string& line) { std::ofstream(commands, std::ios::app) << line << "\n"; }
    std::vector<std::string> Received() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::string Unreachable() const { return zemtest::ReadFile(status); }

    std::string record;
    std::string commands;
    std::string status;
    zemtest::ChildProcess process;
    bool started = false;
};

}  // namespace

class TwoClientHandOverTest : public ::testing::TestWithParam<Backend> {};

// Clients on 127.0.0.2 and 127.0.0.3 share one clients table; a third row names 127.0.0.4 where nobody listens
// yet. An event completed on the first reaches the second with its key to the millisecond, the third is set
// aside after one pass and gets the key once it listens.
TEST_P(TwoClientHandOverTest, AnEventCompletedOnOneClientReachesTheOtherAndALateOne)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    std::vector<std::string> dbArgs;
    if (GetParam() == Backend::MariaDB) {
        ZEM_REQUIRE_MARIADB(server);
        dbArgs = {"--backend", "mariadb", "--host", server.address.host, "--dbport",
                  std::to_string(server.address.port), "--db", db.QueryText("SELECT DATABASE()"), "--user",
                  server.user, "--password", server.password};
    } else {
        const std::filesystem::path file = db.QueryText("SELECT file FROM pragma_database_list WHERE name='main'");
        dbArgs = {"--backend", "sqlite", "--host", file.parent_path().string(), "--dbport", "0", "--db",
                  file.filename().string()};
    }
    const int portA = zemtest::FreeTcpPort();
    const int portB = zemtest::FreeTcpPort();
    const int portC = zemtest::FreeTcpPort();
    const std::string now = FormatSystemTimeText(GetLocalSystemTime(), false);
    int id = 0;
    for (const auto& [addr, port] : std::vector<std::pair<std::string, int>>{
             {"127.0.0.2", portA}, {"127.0.0.3", portB}, {"127.0.0.4", portC}}) {
        ++id;
        ASSERT_TRUE(db.Insert("TBL_Client", {{"clientid", std::to_string(id)}, {"name", "op"}, {"addr", addr},
                                             {"web_port", std::to_string(port)}, {"access_time", now},
                                             {"kind", "5"}, {"isdeleted", "0"}, {"isonline", "1"}}));
    }
    zemtest::TempDir dirA;
    zemtest::TempDir dirB;
    HandoverPeer a(dirA.Path(), "127.0.0.2", portA, dbArgs);
    HandoverPeer b(dirB.Path(), "127.0.0.3", portB, dbArgs);
    ASSERT_TRUE(a.started && b.started) << zemtest::ReadFile(dirA.Path() + "/peer.log")
                                        << zemtest::ReadFile(dirB.Path() + "/peer.log");

    a.Command("complete 17 2026 3 14 9 5 3 250 2");
    ASSERT_TRUE(WaitFor([&] { return b.Received().size() == 1; }));
    EXPECT_EQ(b.Received()[0], "17 2026-03-14 09:05:03.250 2 1");
    EXPECT_TRUE(a.Received().empty()) << "a client does not send to itself";
    ASSERT_TRUE(WaitFor([&] { return a.Unreachable() == "3\n"; })) << a.Unreachable();

    // The third client comes up on its address: the checker finds it and the key reaches it.
    ScopedHandOverHub scoped;
    CInteropServer late;
    ASSERT_TRUE(late.Start(static_cast<uint16_t>(portC)));
    ASSERT_TRUE(WaitFor([&] { return a.Unreachable().empty(); }, 15000));
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->KeyCount() == 1; }));
    EXPECT_TRUE(SameKey(scoped.hub->Batches()[0][0], MakeKey(17, 3, 250, 2)));
    // The other way round: B to A (and the third).
    b.Command("complete 18 2026 3 14 9 5 4 1 0");
    ASSERT_TRUE(WaitFor([&] { return a.Received().size() == 1; }));
    EXPECT_EQ(a.Received()[0], "18 2026-03-14 09:05:04.001 0 1");
    EXPECT_TRUE(WaitFor([&] { return scoped.hub->KeyCount() == 2; }));
    EXPECT_EQ(b.Received().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoClientHandOverTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(tablestest::BackendName(info.param)); });
