// The services that hand events on: the interop server's routes and replies, the completed-event publisher
// between two interop servers over a clients table (targets, unreachable clients and their recovery), the
// integrated platform's JSON and incident interface against the platform fixture, and the broadcast devices'
// requests.

#include "Heartbeat.h"
#include "HostilePeer.h"
#include "Loopback.h"
#include "TablesTestSupport.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/WindowMessageHub.h"
#include "app/ZemApp.h"
#include "entity/JsonSerializer.h"
#include "eventmonitor/services/PeerText.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/core/EventRecords.h"
#include "eventmonitor/services/EventMonitorServices.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "eventmonitor/services/CompletedEventCode.h"
#include "eventmonitor/services/CompletedEventPublisher.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "eventmonitor/services/InteropServer.h"
#include "net/Sock.h"
#include "tables/accounts/TBLUser.h"
#include "tables/devices/TBLAssociation.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <QTest>
#include <QWidget>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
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

// One raw exchange from a loopback address of the test's choice (the server tells peers apart by address).
std::string ExchangeFrom(const std::string& source, uint16_t port, const std::string& request)
{
    const int socket = zemtest::ConnectFrom(source, port);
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
    ::close(socket);
    return reply;
}

// One raw exchange with the server: the whole reply.
std::string Exchange(uint16_t port, const std::string& request)
{
    return ExchangeFrom("127.0.0.1", port, request);
}

// The key two clients of one installation share, in the tests.
const std::string kCodeKey = "test installation code key";

int64_t UnixNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The target of a completed-event request with its message code.
std::string SignedTarget(const std::string& body, int64_t time = UnixNow(), const std::string& key = kCodeKey)
{
    return CCompletedEventCode::Target(key, time, body);
}

std::string PostRequest(const std::string& target, const std::string& body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// An interop server with the tests' code key, and the hub that records what it hands on.
struct CodedInteropServer {
    CodedInteropServer()
    {
        server.SetCodeKey(kCodeKey);
        started = server.Start(0);
    }
    // The status of a raw request from the loopback address.
    std::string StatusFrom(const std::string& source, const std::string& request)
    {
        return ExchangeFrom(source, server.GetPort(), request).substr(9, 3);
    }
    // The status of a completed-event POST of the body to the target from the address.
    std::string PostFrom(const std::string& source, const std::string& target, const std::string& body)
    {
        return StatusFrom(source, PostRequest(target, body));
    }
    ScopedHandOverHub scoped;
    CInteropServer server;
    bool started = false;
};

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

size_t LogLinesWith(const std::string& text)
{
    return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), text).size();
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
    server.SetCodeKey(kCodeKey);
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = server.GetPort();

    // An empty body is refused and hands nothing on.
    std::string reply = Exchange(port, PostRequest(SignedTarget(""), ""));
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << reply;
    EXPECT_EQ(HeaderValue(reply, "Content-Type"), "text/xml; charset=euc-kr");
    EXPECT_EQ(HeaderValue(reply, "Content-Length"), "112");
    // Neither does text that is no XML.
    reply = Exchange(port, PostRequest(SignedTarget("<CompletedEvent><"), "<CompletedEvent><"));
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    // A message without items answers 200 and hands nothing on.
    const std::string empty = "<CompletedEvent>\r\n</CompletedEvent>\r\n";
    reply = Exchange(port, PostRequest(SignedTarget(empty), empty));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(HeaderValue(reply, "Content-Length"), "103");
    EXPECT_NE(reply.find("\r\n\r\n<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\r\n<Result>\r\n\t<Code>200</Code>"),
              std::string::npos);
    EXPECT_TRUE(scoped.hub->Batches().empty());

    // Three items: one message with three keys in document order, the store id and the time of receipt.
    const std::vector<_EVENT_KEY> sent = {MakeKey(11, 3, 250, 0), MakeKey(12, 4, 0, 2), MakeKey(13, 59, 999, 1)};
    const SystemTime before = GetLocalSystemTime();
    const std::string message = CInteropServer::BuildCompletedEventMessage(sent);
    reply = Exchange(port, PostRequest(SignedTarget(message), message));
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

// Between clients the sender is proven by a message code over the time stamp and the body with the shared
// key; no password is read. Each case comes from an address of its own, so no back-off is in the way.
TEST(InteropServerTest, CompletedEventsNeedTheInstallationsMessageCode)
{
    CodedInteropServer coded;
    ASSERT_TRUE(coded.started);
    CInteropServer& server = coded.server;
    const ScopedHandOverHub& scoped = coded.scoped;
    const std::string body = CInteropServer::BuildCompletedEventMessage({MakeKey(1, 1, 1, 0)});
    const std::string other = CInteropServer::BuildCompletedEventMessage({MakeKey(2, 1, 1, 0)});
    const int64_t now = UnixNow();
    const std::string code = CCompletedEventCode::Compute(kCodeKey, now, body);
    // The body with its last character before the closing line end changed: the code covers every character.
    std::string lastChanged = body;
    lastChanged[lastChanged.find_last_not_of("\r\n")] = ']';
    struct Case {
        std::string target;
        const char* status;
        std::string posted{};  // the body sent, when not `body`
    };
    const Case cases[] = {
        {"/event/completed.cgi?method=set", "401"},
        {"/event/completed.cgi?method=set&id=operator&password=operator-pass", "401"},  // a login is nothing
        {"/event/completed.cgi?method=set&time=" + std::to_string(now), "401"},
        {"/event/completed.cgi?method=set&code=" + code, "401"},
        {SignedTarget(other, now), "401"},                                   // the code of another body
        {SignedTarget(body, now, "another installation"), "401"},           // another key
        {SignedTarget(body, now), "401", lastChanged},                      // the body's last character
        {SignedTarget(body, now), "401", body + "x"},                       // a character more
        {SignedTarget(body, now - CCompletedEventCode::kWindowS - 2), "401"},  // too old
        {SignedTarget(body, now + CCompletedEventCode::kWindowS + 2), "401"},  // from the future
        {"/event/completed.cgi?method=set&time=" + std::to_string(now) + "x&code=" + code, "401"},
        {SignedTarget(body, now - CCompletedEventCode::kWindowS + 5), "200"},
        {"/event/completed.cgi?method=set&time=" + std::to_string(now) + "&code=" + UpperText(code), "200"},
    };
    int address = 10;
    for (const Case& c : cases) {
        const std::string& posted = c.posted.empty() ? body : c.posted;
        const std::string reply =
            ExchangeFrom("127.0.0." + std::to_string(address++), server.GetPort(), PostRequest(c.target, posted));
        EXPECT_EQ(reply.substr(9, 3), c.status) << c.target << " " << posted;
    }
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->KeyCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(scoped.hub->KeyCount(), 2u) << "only the requests with a valid code are handed on";
}

// An address whose request failed is not heard until its back-off ends: meanwhile even a valid request is
// answered 503 at once, unchecked and unlogged; then it is heard again.
TEST(InteropServerTest, AnAddressThatFailedIsHeldAndThenHeardAgain)
{
    CodedInteropServer coded;
    ASSERT_TRUE(coded.started);
    CInteropServer& server = coded.server;
    const ScopedHandOverHub& scoped = coded.scoped;
    const std::string body = CInteropServer::BuildCompletedEventMessage({MakeKey(3, 1, 1, 0)});
    const std::string source = "127.0.0.40";
    const std::string refusal = "Refused completed.cgi from " + source;
    const size_t refusedBefore = zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), refusal).size();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExchangeFrom(source, server.GetPort(), PostRequest(SignedTarget(body, UnixNow(), "guess"), body))
                  .substr(9, 3),
              "401");
    EXPECT_EQ(ExchangeFrom(source, server.GetPort(), PostRequest(SignedTarget(body), body)).substr(9, 3), "503");
    const std::string other = CInteropServer::BuildCompletedEventMessage({MakeKey(4, 1, 1, 0)});
    EXPECT_EQ(ExchangeFrom("127.0.0.41", server.GetPort(), PostRequest(SignedTarget(other), other)).substr(9, 3), "200")
        << "other addresses are heard";
    std::string status;
    ASSERT_TRUE(WaitFor([&] {
        status = ExchangeFrom(source, server.GetPort(), PostRequest(SignedTarget(body), body)).substr(9, 3);
        return status != "503";
    }));
    EXPECT_EQ(status, "200");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->KeyCount() == 2; }));
    // The request taken cleared the back-off: its next failure holds it for the first hold again, not twice it.
    EXPECT_EQ(ExchangeFrom(source, server.GetPort(), PostRequest(SignedTarget(body, UnixNow(), "guess"), body))
                  .substr(9, 3),
              "401");
    const std::vector<std::string> lines = zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), refusal);
    ASSERT_EQ(lines.size(), refusedBefore + 2) << "one line for each failure, none for the held requests";
    for (size_t i = refusedBefore; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("not heard for 1000 ms"), std::string::npos) << lines[i];
    }
}

// A request is taken once: played again within its window, from the same address or another, it is refused
// like a request without a valid code, and nothing more is handed on. The same body with a new code is taken.
TEST(InteropServerTest, AnAcceptedCodeIsTakenOnce)
{
    CodedInteropServer coded;
    ASSERT_TRUE(coded.started);
    const std::string body = CInteropServer::BuildCompletedEventMessage({MakeKey(6, 1, 1, 0)});
    const int64_t now = UnixNow();
    const std::string target = SignedTarget(body, now);
    const std::string replay = "Refused completed.cgi from 127.0.0.51: its message code was taken before";
    const size_t replaysBefore = LogLinesWith(replay);
    EXPECT_EQ(coded.PostFrom("127.0.0.50", target, body), "200");
    EXPECT_EQ(coded.PostFrom("127.0.0.51", target, body), "401") << "from another address";
    EXPECT_EQ(coded.PostFrom("127.0.0.52", target + "&x=1", body), "401") << "with other query items";
    const std::string capitals = "/event/completed.cgi?method=set&time=" + std::to_string(now) +
                                 "&code=" + UpperText(CCompletedEventCode::Compute(kCodeKey, now, body));
    EXPECT_EQ(coded.PostFrom("127.0.0.53", capitals, body), "401") << "the code in capitals";
    EXPECT_EQ(LogLinesWith(replay), replaysBefore + 1);
    // The sender's next request of the same keys carries another time stamp, so another code.
    EXPECT_EQ(coded.PostFrom("127.0.0.54", SignedTarget(body, now - 1), body), "200");
    ASSERT_TRUE(WaitFor([&] { return coded.scoped.hub->KeyCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(coded.scoped.hub->KeyCount(), 2u);
}

// The codes taken are remembered while their window lasts, none forgotten for room: beyond the bound of all
// codes, or of one address's share, a valid code is not taken (busy), while a code taken before is still a replay.
// 16,385 valid codes stamped 29 s ahead make no other sender's code of the next seconds look taken.
TEST(InteropServerTest, TakenCodesAreBoundedAndNoneIsForgottenWithinItsWindow)
{
    using Result = CAcceptedCodes::Result;
    CAcceptedCodes codes;
    const int64_t now = 1700000000;
    EXPECT_EQ(codes.Accept(now - 10, "first", "victim", now), Result::Taken);
    EXPECT_EQ(codes.Accept(now - 10, "first", "another", now), Result::TakenBefore) << "from any address";
    EXPECT_EQ(codes.Accept(now - 9, "first", "victim", now), Result::Taken) << "another time stamp, another request";
    // One address: its share, then busy, while other addresses are still taken.
    for (size_t i = 0; i < CAcceptedCodes::kMaxCodesPerAddress; ++i) {
        ASSERT_EQ(codes.Accept(now + 29, "flood " + std::to_string(i), "flooder 0", now), Result::Taken) << i;
    }
    EXPECT_EQ(codes.Accept(now + 29, "flood more", "flooder 0", now), Result::AddressFull);
    EXPECT_EQ(codes.Accept(now, "second", "victim", now), Result::Taken);
    // Many addresses fill the table: every new code is busy, none looks taken, the ones taken still are.
    const size_t flooders = CAcceptedCodes::kMaxCodes / CAcceptedCodes::kMaxCodesPerAddress + 1;
    for (size_t address = 1; address < flooders; ++address) {
        for (size_t i = 0; i < CAcceptedCodes::kMaxCodesPerAddress; ++i) {
            codes.Accept(now + 29, FormatText("flood %zu %zu", address, i), FormatText("flooder %zu", address), now);
        }
    }
    EXPECT_EQ(codes.GetCount(), CAcceptedCodes::kMaxCodes);
    EXPECT_EQ(codes.Accept(now + 1, "third", "victim", now + 1), Result::Full);
    EXPECT_EQ(codes.Accept(now + 1, "third", "victim", now + 1), Result::Full) << "still not taken: may come again";
    EXPECT_EQ(codes.Accept(now - 10, "first", "victim", now + 1), Result::TakenBefore);
    EXPECT_EQ(codes.Accept(now + 29, "flood 0", "flooder 0", now + 1), Result::TakenBefore);
    // Once their window is over the codes are let go (their time stamps are refused by the window itself), and
    // the sender's code is taken.
    const int64_t later = now + 29 + CCompletedEventCode::kWindowS + 1;
    EXPECT_EQ(codes.Accept(later, "third", "victim", later), Result::Taken);
    EXPECT_EQ(codes.GetCount(), 1u);
    EXPECT_EQ(codes.Accept(later, "fourth", "flooder 0", later), Result::Taken) << "its share is free again";
}

// A valid request the table of taken codes has no room for is answered busy (503) with a line of its own, and the
// address is not backed off: its next request is checked at once. Other addresses are taken meanwhile.
TEST(InteropServerTest, AValidCodeWithoutRoomIsAnsweredBusyWithoutABackoff)
{
    CodedInteropServer coded;
    ASSERT_TRUE(coded.started);
    const std::string flooder = "127.0.0.70";
    const std::string busy = "Busy: completed.cgi from " + flooder +
                             " not taken now: its address holds its whole share of the taken message codes";
    const size_t busyBefore = LogLinesWith(busy);
    const int64_t ahead = UnixNow() + CCompletedEventCode::kWindowS - 1;
    const auto message = [](int n) { return CInteropServer::BuildCompletedEventMessage({MakeKey(n, 1, 1, 0)}); };
    for (int i = 0; i < int(CAcceptedCodes::kMaxCodesPerAddress); ++i) {
        ASSERT_EQ(coded.PostFrom(flooder, SignedTarget(message(1000 + i), ahead), message(1000 + i)), "200") << i;
    }
    const std::string more = message(900);
    EXPECT_EQ(coded.PostFrom(flooder, SignedTarget(more, ahead), more), "503");
    EXPECT_EQ(LogLinesWith(busy), busyBefore + 1);
    EXPECT_EQ(coded.PostFrom(flooder, SignedTarget(more, UnixNow(), "guess"), more), "401") << "not held";
    const std::string legit = message(901);
    EXPECT_EQ(coded.PostFrom("127.0.0.71", SignedTarget(legit), legit), "200");
    ASSERT_TRUE(WaitFor(
        [&] { return coded.scoped.hub->KeyCount() == size_t(CAcceptedCodes::kMaxCodesPerAddress) + 1; }));
}

// A valid code from a clock too far off is refused and backed off like a wrong code; the log line says that the
// time was the reason, and by how many seconds.
TEST(InteropServerTest, AClockTooFarOffIsRefusedAndTheLogSaysByHowMuch)
{
    CodedInteropServer coded;
    ASSERT_TRUE(coded.started);
    const std::string body = CInteropServer::BuildCompletedEventMessage({MakeKey(7, 1, 1, 0)});
    struct Case {
        const char* source;
        int64_t offset;
        const char* words;
    } cases[] = {
        {"127.0.0.60", -45, " s behind this client's clock (at most 30 s allowed); not heard for 1000 ms"},
        {"127.0.0.61", 100, " s ahead of this client's clock (at most 30 s allowed); not heard for 1000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string marker = std::string("Refused completed.cgi from ") + c.source + ": its time stamp is ";
        const size_t before = LogLinesWith(marker);
        const int64_t now = UnixNow();
        EXPECT_EQ(coded.PostFrom(c.source, SignedTarget(body, now + c.offset), body), "401");
        const std::vector<std::string> lines = zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), marker);
        ASSERT_EQ(lines.size(), before + 1);
        const std::string& line = lines.back();
        const size_t at = line.find(marker) + marker.size();
        // The server's clock may have passed a second since the test read its own.
        const long long seconds = std::atoll(line.c_str() + at);
        const long long behind = c.offset < 0 ? -c.offset : 0;
        const long long ahead = c.offset > 0 ? c.offset : 0;
        EXPECT_TRUE(behind > 0 ? seconds == behind || seconds == behind + 1 : seconds == ahead || seconds == ahead - 1)
            << line;
        EXPECT_EQ(line.find(c.words, at), line.find(' ', at)) << line;
        // Backed off like any failure.
        EXPECT_EQ(coded.PostFrom(c.source, SignedTarget(body), body), "503");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(coded.scoped.hub->KeyCount(), 0u);
}

TEST(InteropServerTest, AddressBackoffDoublesToFiveMinutesAndStartsOverAfterQuiet)
{
    using namespace std::chrono;
    CAddressBackoff backoff;
    const auto t0 = CAddressBackoff::Clock::now();
    auto at = [&](int ms) { return t0 + milliseconds(ms); };
    EXPECT_FALSE(backoff.IsHeld("a", t0));
    EXPECT_EQ(backoff.Failed("a", t0), 1000);
    EXPECT_TRUE(backoff.IsHeld("a", at(999)));
    EXPECT_FALSE(backoff.IsHeld("a", at(1000)));
    EXPECT_FALSE(backoff.IsHeld("b", at(500))) << "per address";
    int clock = 1000;
    int hold = 1000;
    std::vector<int> holds;
    for (int i = 0; i < 12; ++i) {
        hold = backoff.Failed("a", at(clock));
        holds.push_back(hold);
        clock += hold;
    }
    EXPECT_EQ(holds, (std::vector<int>{2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000, 300000,
                                       300000}));
    // Quiet for longer than the longest hold after the last one ended: a new start.
    EXPECT_EQ(backoff.Failed("a", at(clock + 300001)), 1000);
    backoff.Succeeded("a");
    EXPECT_FALSE(backoff.IsHeld("a", at(clock + 300002)));
    // The addresses remembered are bounded.
    for (size_t i = 0; i < CAddressBackoff::kMaxAddresses + 10; ++i) {
        backoff.Failed("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), at(static_cast<int>(i)));
    }
    EXPECT_FALSE(backoff.IsHeld("10.0.0.0", at(1))) << "the one held longest ago went first";
    EXPECT_TRUE(backoff.IsHeld("10.0.16.9", at(5000)));
}

// A body that is no message is logged cut and without its control characters.
TEST(InteropServerTest, AnUnreadableBodyIsLoggedCutAndPlain)
{
    CInteropServer server;
    server.SetCodeKey(kCodeKey);
    ASSERT_TRUE(server.Start(0));
    const std::string body = "<CompletedEvent><\x1b[31mred" + std::string(100000, 'x') + "\xff\xfe";
    EXPECT_EQ(Exchange(server.GetPort(), PostRequest(SignedTarget(body), body)).substr(9, 3), "400");
    const std::vector<std::string> lines =
        zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "Error raised when load xml from '<CompletedEvent><?[31mred");
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.back().size(), 1000u);
    EXPECT_EQ(lines.back().find('\x1b'), std::string::npos);
    EXPECT_NE(lines.back().find(FormatText("(%zu bytes)", body.size())), std::string::npos) << lines.back();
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

// A number of a peer's message that is no whole number within its field reads as 0, never as a wrapped value.
TEST(InteropServerTest, KeyNumbersPastTheirFieldReadAsZero)
{
    SetSystemDateOrder(kDateOrderYMD);
    const struct {
        const char* field;
        const char* text;
        int32_t device;
        int ms;
        int32_t dup;
    } cases[] = {
        {"QelDeviceID", " 12 ", 12, 250, 4},
        {"QelDeviceID", "4294967301", 0, 250, 4},
        {"DupNo", "3abc", 5, 250, 0},
        {"DupNo", "-2147483649", 5, 250, 0},
        {"Miliseconds", "65786", 5, 0, 4},
        {"Miliseconds", "-1", 5, 0, 4},
    };
    for (const auto& c : cases) {
        std::string message = CInteropServer::BuildCompletedEventMessage({MakeKey(5, 3, 250, 4)});
        const std::string open = std::string("<") + c.field + ">";
        const size_t from = message.find(open) + open.size();
        message.replace(from, message.find('<', from) - from, c.text);
        std::vector<_EVENT_KEY> back;
        ASSERT_TRUE(CInteropServer::ParseCompletedEvents(message, 1, GetLocalSystemTime(), back)) << message;
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(SameKey(back[0], MakeKey(c.device, 3, c.ms, c.dup))) << message;
    }
    SetSystemDateOrder(0);
}

// Completed-event publisher -----------------------------------------------------------------------------------------

namespace {

// A client's interop port that records every request (head, body, time of arrival) and answers each with
// the status it is set to.
class RecordingHttpPeer {
public:
    struct Request {
        std::string head;
        std::string body;
        std::chrono::steady_clock::time_point at;
    };
    explicit RecordingHttpPeer(int64_t status) : m_status(status)
    {
        m_listen = zemtest::ListenOnLoopback(port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingHttpPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    void SetStatus(int64_t status) { m_status = status; }
    std::vector<Request> Requests()
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }
    int port = 0;

private:
    void Serve()
    {
        while (!m_stop) {
            if (sock::Poll(m_listen, POLLIN, 50) <= 0) {
                continue;
            }
            const int conn = ::accept(m_listen, nullptr, nullptr);
            if (conn < 0) {
                continue;
            }
            Request request;
            char buffer[65536];
            std::string data;
            size_t end = std::string::npos;
            size_t length = 0;
            for (;;) {
                if (end == std::string::npos && (end = data.find("\r\n\r\n")) != std::string::npos) {
                    request.head = data.substr(0, end + 4);
                    const std::string lower = LowerText(request.head);
                    const size_t at = lower.find("content-length:");
                    length = at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 15, nullptr, 10);
                }
                if (end != std::string::npos && data.size() >= end + 4 + length) {
                    break;
                }
                const int n = sock::Recv(conn, buffer, sizeof(buffer), 0, 2000);
                if (n <= 0) {
                    break;
                }
                data.append(buffer, n);
            }
            if (end != std::string::npos) {
                request.body = data.substr(end + 4);
                request.at = std::chrono::steady_clock::now();
                const std::string reply = "HTTP/1.1 " + std::to_string(m_status.load()) +
                                          " Set\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                sock::SendAll(conn, reply.data(), static_cast<int>(reply.size()), 2000);
                std::lock_guard guard(m_lock);
                m_requests.push_back(request);
            }
            ::close(conn);
        }
    }
    int m_listen = -1;
    std::atomic<int64_t> m_status;  // past int too, for a status that must not wrap
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<Request> m_requests;
};

// A "TBL_Client" row of an operator's client that is online.
bool InsertOnlineClient(TablesDatabase& db, int id, int port, const std::string& addr = "127.0.0.1")
{
    return db.Insert("TBL_Client", {{"clientid", std::to_string(id)}, {"name", "c" + std::to_string(id)},
                                    {"addr", addr}, {"web_port", std::to_string(port)},
                                    {"access_time", FormatSystemTimeText(GetLocalSystemTime(), false)},
                                    {"kind", "5"}, {"isdeleted", "0"}, {"isonline", "1"}});
}

std::shared_ptr<CTBLUser> Operator()
{
    auto user = std::make_shared<CTBLUser>();
    user->SetId("op");
    return user;
}

// Starts the publisher over the database's clients table with the tests' code key, as the client at 10.0.0.9.
bool StartPublisher(CCompletedEventPublisher& publisher, TablesDatabase& db,
                    const std::shared_ptr<CTBLUser>& user = Operator())
{
    publisher.SetDataService(&db.Service());
    publisher.SetCodeKey(kCodeKey);
    return publisher.Start("10.0.0.9", user);
}

// A client's interop port answering `status`, online in a clients table, and a publisher over that table.
struct OneClientPublisher {
    explicit OneClientPublisher(int64_t status) : peer(status) {}
    // The key of the device completed, and its first request arrived; false when a step failed.
    bool SendFirst(int32_t device)
    {
        if (!db.Open() || !InsertOnlineClient(db, 1, peer.port) || !StartPublisher(publisher, db)) {
            return false;
        }
        publisher.AddCompletedEvents({MakeKey(device, 1, 1, 0)});
        return WaitFor([&] { return peer.Requests().size() == 1; });
    }
    TablesDatabase db{Backend::SQLite, std::nullopt};
    RecordingHttpPeer peer;
    CCompletedEventPublisher publisher;  // stopped before the port closes
};

// The device ids of the keys in the messages' bodies, in order.
std::vector<int32_t> DevicesIn(const std::vector<RecordingHttpPeer::Request>& requests)
{
    std::vector<int32_t> devices;
    for (const auto& request : requests) {
        std::vector<_EVENT_KEY> keys;
        CInteropServer::ParseCompletedEvents(request.body, 0, GetLocalSystemTime(), keys);
        for (const _EVENT_KEY& key : keys) {
            devices.push_back(key.m_nQelDeviceID);
        }
    }
    return devices;
}

}  // namespace

class PublisherTest : public ::testing::TestWithParam<Backend> {};

TEST_P(PublisherTest, KeysReachOnlineClientsAndAClientThatWasDownGetsThemOnceItListens)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ScopedHandOverHub scoped;
    SetSystemDateOrder(kDateOrderYMD);
    CInteropServer peer;
    peer.SetDataStoreID(3);
    peer.SetCodeKey(kCodeKey);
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

    CCompletedEventPublisher publisher;
    ASSERT_TRUE(StartPublisher(publisher, db));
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
    late.SetCodeKey(kCodeKey);
    ASSERT_TRUE(late.Start(static_cast<uint16_t>(deadPort)));
    ASSERT_TRUE(WaitFor([&] { return publisher.Checker().GetFailedClientIDs().empty(); }, 15000));
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->Batches().size() == 2; }, 10000));
    EXPECT_EQ(scoped.hub->Batches()[1].size(), 3u);
    EXPECT_EQ(scoped.hub->Batches()[1][0].m_nDBIndex, 4);
    publisher.StopAll();
}

// The request proves its sender by the message code of the shared key; no login, no password goes with it.
TEST(PublisherRequestTest, TheRequestCarriesAMessageCodeAndNoPassword)
{
    TABLES_OPEN_DATABASE(db, Backend::SQLite);
    RecordingHttpPeer peer(200);
    ASSERT_TRUE(InsertOnlineClient(db, 1, peer.port));
    auto user = Operator();
    user->SetPassword("operator-pass");
    CCompletedEventPublisher publisher;
    ASSERT_TRUE(StartPublisher(publisher, db, user));
    publisher.AddCompletedEvents({MakeKey(41, 1, 1, 0)});
    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 1; }));
    publisher.StopAll();
    const RecordingHttpPeer::Request request = peer.Requests()[0];
    EXPECT_EQ(request.head.find("operator-pass"), std::string::npos) << request.head;
    EXPECT_EQ(request.head.find("id="), std::string::npos) << request.head;
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const std::string prefix = "POST /event/completed.cgi?method=set&time=";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const size_t codeAt = line.find("&code=");
    ASSERT_NE(codeAt, std::string::npos) << line;
    const std::string time = line.substr(prefix.size(), codeAt - prefix.size());
    const std::string code = line.substr(codeAt + 6, line.find(' ', codeAt) - codeAt - 6);
    EXPECT_EQ(code.size(), 64u);
    EXPECT_TRUE(CCompletedEventCode::Check(kCodeKey, time, code, request.body, UnixNow()));
    EXPECT_FALSE(CCompletedEventCode::Check("another installation", time, code, request.body, UnixNow()));
    EXPECT_EQ(DevicesIn({request}), std::vector<int32_t>{41});
}

// A client that refuses keeps its keys and is tried again after 1 s, then 2 s, 4 s ...; its refusal is logged
// once, and once it takes them, what was kept and what came meanwhile arrive in one message.
TEST(PublisherRequestTest, ARefusingClientIsTriedAfterDoublingPausesAndLoggedOnce)
{
    TABLES_OPEN_DATABASE(db, Backend::SQLite);
    RecordingHttpPeer peer(401);
    ASSERT_TRUE(InsertOnlineClient(db, 1, peer.port));
    const std::string refused = FormatText("code=401, ZEM[127.0.0.1:%d]", peer.port);
    const std::string again = FormatText("ZEM[127.0.0.1:%d] takes completed events again", peer.port);
    const size_t refusedBefore = LogLinesWith(refused);
    CCompletedEventPublisher publisher;
    ASSERT_TRUE(StartPublisher(publisher, db));
    publisher.AddCompletedEvents({MakeKey(31, 1, 1, 0)});
    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 3; }, 15000));
    publisher.AddCompletedEvents({MakeKey(32, 2, 2, 0)});
    peer.SetStatus(200);
    std::vector<RecordingHttpPeer::Request> requests = peer.Requests();
    EXPECT_GE(requests[1].at - requests[0].at, std::chrono::milliseconds(900));
    EXPECT_GE(requests[2].at - requests[1].at, std::chrono::milliseconds(1900));
    EXPECT_EQ(LogLinesWith(refused), refusedBefore + 1) << "one line while the answer stays the same";
    EXPECT_EQ(DevicesIn(requests), (std::vector<int32_t>{31, 31, 31})) << "the new key waits for the pause";

    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 4; }, 15000));
    requests = peer.Requests();
    EXPECT_GE(requests[3].at - requests[2].at, std::chrono::milliseconds(3900));
    EXPECT_EQ(DevicesIn({requests[3]}), (std::vector<int32_t>{31, 32})) << "the kept key first, each once";
    ASSERT_TRUE(WaitFor([&] { return LogLinesWith(again) >= 1; }));
    // Taken: the next key goes at once.
    publisher.AddCompletedEvents({MakeKey(33, 3, 3, 0)});
    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 5; }));
    EXPECT_EQ(DevicesIn({peer.Requests()[4]}), std::vector<int32_t>{33});
    EXPECT_TRUE(publisher.Checker().GetFailedClientIDs().empty()) << "it answered: not unreachable";
    publisher.StopAll();
}

// A client that took its keys starts over: refusing again, it is tried after 1 s again, not after the pause its
// earlier refusals had reached.
TEST(PublisherRequestTest, AClientThatTookItsKeysIsTriedAfterOneSecondWhenItRefusesAgain)
{
    OneClientPublisher setup(503);
    ASSERT_TRUE(setup.SendFirst(61)) << setup.db.Error();
    RecordingHttpPeer& peer = setup.peer;
    CCompletedEventPublisher& publisher = setup.publisher;
    // Refused once: tried again after 1 s, and taken.
    peer.SetStatus(200);
    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 2; }));
    // Refusing again: the pause starts over at 1 s (it would be 2 s after a second refusal in a row).
    peer.SetStatus(503);
    publisher.AddCompletedEvents({MakeKey(62, 2, 2, 0)});
    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 4; }));
    publisher.StopAll();
    const std::vector<RecordingHttpPeer::Request> requests = peer.Requests();
    EXPECT_GE(requests[1].at - requests[0].at, std::chrono::milliseconds(900));
    EXPECT_GE(requests[3].at - requests[2].at, std::chrono::milliseconds(900));
    EXPECT_LT(requests[3].at - requests[2].at, std::chrono::milliseconds(1900)) << "the pause did not start over";
    EXPECT_EQ(DevicesIn(requests), (std::vector<int32_t>{61, 61, 62, 62}));
}

// What a client missed goes in messages of a bounded size, so that even the most a client can keep is read
// by the receiver.
// A status past three digits is a refusal, not the 200 it would wrap to: the keys are kept and tried again.
TEST(PublisherRequestTest, AStatusThatWouldWrapTo200IsARefusal)
{
    OneClientPublisher setup(4294967496);
    ASSERT_TRUE(setup.SendFirst(71)) << setup.db.Error();
    ASSERT_TRUE(WaitFor([&] { return setup.peer.Requests().size() == 2; }));
    setup.publisher.StopAll();
    EXPECT_EQ(DevicesIn(setup.peer.Requests()), (std::vector<int32_t>{71, 71}));
}

TEST(PublisherRequestTest, ManyKeysReachTheReceiverInMessagesItReads)
{
    TABLES_OPEN_DATABASE(db, Backend::SQLite);
    ScopedHandOverHub scoped;
    CInteropServer peer;
    peer.SetCodeKey(kCodeKey);
    ASSERT_TRUE(peer.Start(0));
    ASSERT_TRUE(InsertOnlineClient(db, 1, peer.GetPort()));
    std::vector<_EVENT_KEY> keys;
    for (int i = 0; i < 6000; ++i) {
        keys.push_back(MakeKey(100000 + i, i % 60, i % 1000, i));
    }
    ASSERT_GT(CInteropServer::BuildCompletedEventMessage(keys).size(), CHttpServer::kDefaultMaxBodySize);
    CCompletedEventPublisher publisher;
    ASSERT_TRUE(StartPublisher(publisher, db));
    publisher.AddCompletedEvents(keys);
    ASSERT_TRUE(WaitFor([&] { return scoped.hub->KeyCount() == keys.size(); }, 20000)) << scoped.hub->KeyCount();
    const std::vector<std::vector<_EVENT_KEY>> batches = scoped.hub->Batches();
    EXPECT_EQ(batches.size(), 6u);
    EXPECT_TRUE(SameKey(batches.back().back(), keys.back()));
    publisher.StopAll();
}

// A client that drops out of the online clients drops what was kept for it: it does not get it when it is
// back.
TEST(PublisherRequestTest, AClientThatWentOfflineDropsWhatWasKeptForIt)
{
    OneClientPublisher setup(503);
    ASSERT_TRUE(setup.SendFirst(51)) << setup.db.Error();
    TablesDatabase& db = setup.db;
    RecordingHttpPeer& peer = setup.peer;
    CCompletedEventPublisher& publisher = setup.publisher;
    // Silent for more than ten minutes: no longer online. The next pass finds it gone.
    const std::string old = FormatSystemTimeText(AddSecondsToSystemTime(GetLocalSystemTime(), -700), false);
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Client SET access_time = '" + old + "' WHERE clientid = 1"));
    publisher.AddCompletedEvents({MakeKey(52, 2, 2, 0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Back, and taking keys: only what was completed after its return reaches it.
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Client SET access_time = '" +
                           FormatSystemTimeText(GetLocalSystemTime(), false) + "' WHERE clientid = 1"));
    peer.SetStatus(200);
    publisher.AddCompletedEvents({MakeKey(53, 3, 3, 0)});
    ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(DevicesIn(peer.Requests()), (std::vector<int32_t>{51, 53}));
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

// A result code past int or no number at all is a failed send, not an exception that ends the sender's thread,
// and a code that would wrap to 0 is no success: the next event still reaches the platform.
TEST(PlatformSenderTest, AResultCodePastIntFailsAndTheSenderGoesOn)
{
    PlatformFixture accepting;
    ASSERT_TRUE(accepting.started);
    CTBLCamera platform;
    platform.SetAddr("127.0.0.1");
    platform.SetId("platform");
    platform.SetPassword("secret");
    TesmalEventValues v;
    v.cameraNo = 4;
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"--result-cd-json", "0"}, true},
        {{"--result-cd-json", "3000000000"}, false},
        {{"--result-cd-json", "1e10"}, false},
        {{"--result-cd-json", "-99999999999"}, false},
        {{"--result-cd", "4294967296"}, false},
        {{"--result-cd", "0junk"}, false},
        {{"--result-cd-json", "false"}, false},
        {{"--result-cd-json", "0.5"}, false},
    };
    for (const Case& c : cases) {
        PlatformFixture fixture(c.args);
        ASSERT_TRUE(fixture.started) << c.args[1];
        platform.SetWebPort(fixture.port);
        bool ok = !c.ok;
        EXPECT_NO_THROW(ok = CIntegratedPlatformEventSender::PostTesmalEvent(platform, v)) << c.args[1];
        EXPECT_EQ(ok, c.ok) << c.args[1];
        platform.SetWebPort(accepting.port);
        EXPECT_TRUE(CIntegratedPlatformEventSender::PostTesmalEvent(platform, v)) << "after " << c.args[1];
    }
    EXPECT_EQ(accepting.Records().size(), std::size(cases));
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
        std::string reply;
        bool ok;
        std::string text;
    };
    // A reply holding a member nested to the JSON reader's depth, and one level past it (refused like any reply
    // that is not JSON, nothing thrown).
    const auto nested = [](int depth) {
        const int levels = depth - 1;
        return R"({"RESULT_CD":"1","RESULT_MSSAGE":"deep","x":)" + std::string(levels, '[') +
               std::string(levels, ']') + "}";
    };
    const std::string pastDepth = nested(CJsonSerializer::kMaxTreeDepth + 1);
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n" + nested(CJsonSerializer::kMaxTreeDepth), true, "deep"},
        {"HTTP/1.1 200 OK\r\n\r\n" + pastDepth, false, "Parse json failed : " + PeerTextForLog(pastDepth)},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"1\",\"RESULT_MSSAGE\":\"done\"}", true, "done"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"0\",\"RESULT_MSSAGE\":\"refused\"}", false, "refused"},
        {"HTTP/1.1 200 OK", false, "Unknown message : HTTP/1.1 200 OK"},
        {"HTTP/1.1 200 OK\r\n\r\n{oops", false, "Parse json failed : {oops"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"1\"}", false, "Unknown format : {\"RESULT_CD\":\"1\"}"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":1,\"RESULT_MSSAGE\":\"x\"}", false,
         "Unknown format : {\"RESULT_CD\":1,\"RESULT_MSSAGE\":\"x\"}"},
        // A code past int is malformed, not 1 wrapped from 4294967297.
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"4294967297\",\"RESULT_MSSAGE\":\"x\"}", false,
         "Unknown format : {\"RESULT_CD\":\"4294967297\",\"RESULT_MSSAGE\":\"x\"}"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"RESULT_CD\":\"1 more\",\"RESULT_MSSAGE\":\"x\"}", false,
         "Unknown format : {\"RESULT_CD\":\"1 more\",\"RESULT_MSSAGE\":\"x\"}"},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_NO_THROW(ok = CIntegratedPlatformEventSender::ReadIncidentReply(c.reply)) << c.reply;
        EXPECT_EQ(ok, c.ok) << c.reply;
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
        m_listen = zemtest::ListenOnLoopback(port);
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
    // A status that would wrap to 200 is no success.
    PlatformFixture wrapping({"--bell-status", "4294967496"});
    ASSERT_TRUE(wrapping.started);
    row.SetWebPort(wrapping.port);
    CAutoBroadcastDev_NewKorea wrapped;
    wrapped.LoadAssociations(row);
    EXPECT_FALSE(wrapped.AutoBroadcasting("1001", 3));
    EXPECT_EQ(wrapping.Records().size(), 1u) << "it was reached";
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

namespace {

// The start-up's message boxes, answered without a window.
class SilentStartupUi : public IStartupUi {
public:
    int ShowMessage(const std::string&, int) override { return kAnswerOk; }
    bool RunLoginDialog(LoginDialogValues&) override { return false; }
    void RunMacRegistration(const std::string&, uint16_t, const std::string&, const std::string&) override {}
    IGlobalLoadView* GetLoadView() override { return nullptr; }
};

}  // namespace

// The installation of the broadcast tests, as the program sets it up: a camera, a NEWKOREA bell at the given
// port that serves it under the terminal key 1001, and an analytics device of the camera whose rule has clip 3;
// the process-wide store and lookups over it, the services' hooks, and the start-up's device load.
class ProgramBell {
    // The area's parent: made before the area and gone after it.
    QWidget m_parent;

public:
    explicit ProgramBell(int bellPort)
    {
        if (!m_db.Open()) {
            ADD_FAILURE() << m_db.Error();
            return;
        }
        const bool seeded =
            m_db.Insert("TBL_Camera", {{"no", "5"}, {"name", "Gate 1"}, {"device_type", "Box"}}) &&
            m_db.Insert("TBL_Camera", {{"no", "90"}, {"name", "Bell"}, {"device_type", "IP Emergency Bell"},
                                       {"vendor", "NEWKOREA"}, {"addr", "127.0.0.1"},
                                       {"web_port", std::to_string(bellPort)}}) &&
            m_db.Insert("TBL_Associations", {{"AssociationID", "1"}, {"DeviceID", "90"}, {"AssociatedDeviceID", "5"},
                                             {"Detail1", "Port=2&TerminalKey=1001"}}) &&
            m_db.Insert("TBL_Qel", {{"QelID", "31"}, {"Name", "Own"}, {"Type", "1"}}) &&
            m_db.Insert("TBL_QelDevice", {{"QelDeviceID", "42"}, {"QelID", "31"}, {"DeviceID", "5"}}) &&
            m_db.Insert("TBL_QelIntelligentEvent",
                        {{"QelIntelligentEventID", "7"}, {"Name", "Walk"}, {"AutoBroadcastNumber", "3"}});
        EXPECT_TRUE(seeded);
        // The process-wide store and lookups over the installation's database, as the global load leaves them.
        m_store.SetDataService(&m_db.Service());
        EXPECT_TRUE(CGlobalDBInfo::GetInstance().Load(&m_store));
        InstallEventMonitorServices();
        CZemApp app(CCmdLineName(), std::make_unique<SilentStartupUi>());
        app.LoadBroadcastDevices();
        m_parent.resize(400, 300);
        EXPECT_TRUE(area.Create(4, &m_parent, 20001, nullptr));
        CLayoutOutputArea::SetMessageBoxHook([this](const std::string&, const std::string& text, int) {
            told.push_back(text);
            return static_cast<int>(CDlgMessageBox::kIdYes);
        });
    }
    ~ProgramBell()
    {
        CLayoutOutputArea::SetMessageBoxHook(nullptr);
        CAutoBroadcastManager::GetInstance().Clear();
        CAutoBroadcastManager::GetInstance().SetAssociationStore(nullptr);
        GetZemAppHooks() = m_hooksBefore;
        m_store.SetDataService(nullptr);
        m_store.Clear();
    }

    CLayoutOutputArea area;
    std::vector<std::string> told;

private:
    TablesDatabase m_db{Backend::SQLite, std::nullopt};
    CClientDataStore& m_store = CDBStore::GetInstance().GetClientDataStore();
    const ZemAppHooks m_hooksBefore = GetZemAppHooks();
};

// The bell the program loads from the client store at start-up plays the event's clip at its camera's site:
// the start-up's device load, the services' hooks, the process-wide manager and the operator's broadcast
// request, against the platform fixture standing for a NEWKOREA bell.
TEST(AutoBroadcastTest, ABellTheProgramLoadsPlaysTheEventsClipUnderTheCamerasTerminalKey)
{
    PlatformFixture bell;
    ASSERT_TRUE(bell.started);
    ProgramBell program(bell.port);
    const bool played = program.area.RequestAutoBroadcast(42, 7);
    const std::string lastMessage = CAutoBroadcastManager::GetInstance().GetLastMessage();
    EXPECT_TRUE(played) << lastMessage;
    const std::vector<Json::Value> records = bell.Records();
    ASSERT_EQ(records.size(), 1u) << lastMessage;
    EXPECT_EQ(records[0]["path"].asString(), "/c2c.php?phone=*0031001&exten=00");
    ASSERT_FALSE(program.told.empty());
    EXPECT_EQ(program.told.back(), LangText(335)) << "the operator is told it played";
}

// A bell that never answers: the operator's window goes on drawing while the request waits, and is told the
// request failed.
TEST(AutoBroadcastTest, ASilentBellIsAFailureAndTheWindowKeepsDrawing)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    const int port = zemtest::HostileServe(hostile, "silent", "limit=10");
    ASSERT_GT(port, 0);
    ProgramBell program(port);
    uitest::CHeartbeat heartbeat;
    EXPECT_FALSE(program.area.RequestAutoBroadcast(42, 7));
    QTest::qWait(30);  // the beat after the call counts a stall inside it
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_EQ(CAutoBroadcastManager::GetInstance().GetLastMessage(), "Request to broadcast for [Gate 1] failed. ");
    EXPECT_EQ(zemtest::HostileConnections(hostile, port), 1);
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
                                         "--login", "op", "--code-key", BytesToHexText(kCodeKey, false),
                                         "--record", record, "--commands", commands, "--status", status};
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
    late.SetCodeKey(kCodeKey);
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
