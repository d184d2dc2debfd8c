// The command server with curl as its client, and with raw sockets for requests curl does not send.
#include "Loopback.h"
#include "NetTestPeer.h"
#include "TestServices.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "net/HttpServer.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

struct ServerCall {
    std::string peer;
    std::string header;
    std::string category;
    std::string cgi;
    std::string query;
    std::string body;
};

struct ServerRecorder {
    std::mutex lock;
    std::vector<ServerCall> calls;
};

int ServerRecordingHandler(int socket, const std::string& peerAddress, uint16_t /*peerPort*/,
                           const std::string& header, const std::string& category, const std::string& cgi,
                           const std::string& query, const std::string& body, void* context)
{
    auto* rec = static_cast<ServerRecorder*>(context);
    {
        std::lock_guard<std::mutex> guard(rec->lock);
        rec->calls.push_back(ServerCall{peerAddress, header, category, cgi, query, body});
    }
    CCgiResult result(200);
    result.AddValue("Echo", body);
    CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml", result.GetXmlText());
    return 0;
}

// Runs curl; its output ends with a line holding the status code.
int ServerCurl(const std::vector<std::string>& args, std::string& body)
{
    std::vector<std::string> argv = {"curl", "-s", "-S", "--max-time", "20", "-w", "\n%{http_code}"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    zemtest::RunProgram(argv, &out, 30);
    size_t nl = out.rfind('\n');
    body = nl == std::string::npos ? std::string() : out.substr(0, nl);
    return nl == std::string::npos ? 0 : std::atoi(out.c_str() + nl + 1);
}

// Requests that wait for each other: "meet.cgi" returns once `wanted` of them are in their handler at the same
// time, "hold.cgi" once the test lets them go (each after some seconds at the most); every other route answers
// at once.
struct ServerMeeting {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int most = 0;
    int wanted = 2;
    bool released = false;

    void Release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    bool WaitInside(int count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return inside >= count; });
    }
};

int ServerMeetingHandler(int socket, const std::string&, uint16_t, const std::string&, const std::string&,
                         const std::string& cgi, const std::string&, const std::string&, void* context)
{
    if (cgi == "meet.cgi" || cgi == "hold.cgi") {
        auto* meeting = static_cast<ServerMeeting*>(context);
        std::unique_lock guard(meeting->lock);
        meeting->most = std::max(meeting->most, ++meeting->inside);
        meeting->changed.notify_all();
        meeting->changed.wait_for(guard, std::chrono::seconds(cgi == "meet.cgi" ? 5 : 20), [&] {
            return cgi == "meet.cgi" ? meeting->most >= meeting->wanted : meeting->released;
        });
        --meeting->inside;
        meeting->changed.notify_all();
    }
    CCgiResult result(200);
    CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml", result.GetXmlText());
    return 0;
}

// A GET sent from the loopback address: the connection, -1 when it could not be sent.
int ServerSendFrom(const std::string& source, uint16_t port, const std::string& target)
{
    int s = zemtest::ConnectFrom(source, port);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (s >= 0 &&
        sock::SendAll(s, request.data(), static_cast<int>(request.size()), 5000) != static_cast<int>(request.size())) {
        sock::Close(s);
    }
    return s;
}

// The status of the reply on a connection ServerSendFrom opened (0 without one), which it closes.
int ServerStatusOf(int s, int timeoutMs = 30000)
{
    std::string head;
    const int status =
        s >= 0 && sock::RecvHeader(s, head, sock::CDeadline(timeoutMs)) > 0 ? CSimpleHttpParser(head).GetStatusCode() : 0;
    sock::Close(s);
    return status;
}

// A GET from the loopback address; the reply's status, 0 without one.
int ServerGetFrom(const std::string& source, uint16_t port, const std::string& target)
{
    return ServerStatusOf(ServerSendFrom(source, port, target), 10000);
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.SetDigestAuth("zem command", [](const std::string& user, std::string& password) {
            if (user != "operator") {
                return false;
            }
            password = "s3cret pass";
            return true;
        });
        std::vector<CCgiMap> routes = {
            {"cat", "cgi.cgi", &ServerRecordingHandler, 1},
            {"open", "ping.cgi", &ServerRecordingHandler, 0},
        };
        m_server.SetRequestTimeouts(2000, 3000);
        ASSERT_TRUE(m_server.Start(0, routes, &m_rec));
        m_base = "http://127.0.0.1:" + std::to_string(m_server.GetPort());
    }

    size_t Calls()
    {
        std::lock_guard<std::mutex> guard(m_rec.lock);
        return m_rec.calls.size();
    }

    ServerRecorder m_rec;
    CHttpServer m_server;
    std::string m_base;
};

TEST_F(HttpServerTest, CurlDigestReachesTheHandler)
{
    ZEM_REQUIRE_PROGRAM(curl, "curl");
    std::string body;
    EXPECT_EQ(ServerCurl({"--digest", "-u", "operator:s3cret pass", m_base + "/cat/cgi.cgi?x=1"}, body), 200);
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(m_rec.calls[0].category, "cat");
    EXPECT_EQ(m_rec.calls[0].cgi, "cgi.cgi");
    EXPECT_EQ(m_rec.calls[0].query, "x=1");
    EXPECT_EQ(m_rec.calls[0].peer, "127.0.0.1");
    EXPECT_EQ(body, "<Result>\r\n\t<Code>200</Code>\r\n\t<Comment>OK</Comment>\r\n\t<Echo></Echo>\r\n</Result>");

    // A wrong password, no credentials, and Basic instead of Digest: 401 and no call.
    EXPECT_EQ(ServerCurl({"--digest", "-u", "operator:wrong", m_base + "/cat/cgi.cgi?x=1"}, body), 401);
    EXPECT_EQ(ServerCurl({m_base + "/cat/cgi.cgi"}, body), 401);
    EXPECT_EQ(ServerCurl({"--basic", "-u", "operator:s3cret pass", m_base + "/cat/cgi.cgi"}, body), 401);
    EXPECT_EQ(ServerCurl({"--digest", "-u", "nobody:s3cret pass", m_base + "/cat/cgi.cgi"}, body), 401);
    EXPECT_EQ(Calls(), 1u);

    // A POST body, plain and chunked, on an open route.
    EXPECT_EQ(ServerCurl({"-d", "a=1&b=2", m_base + "/open/ping.cgi"}, body), 200);
    EXPECT_EQ(ServerCurl({"-H", "Transfer-Encoding: chunked", "-d", "chunked body", m_base + "/open/ping.cgi?q"}, body),
              200);
    ASSERT_EQ(Calls(), 3u);
    EXPECT_EQ(m_rec.calls[1].body, "a=1&b=2");
    EXPECT_EQ(m_rec.calls[2].body, "chunked body");
    EXPECT_EQ(m_rec.calls[2].query, "q");
}

// What a peer sends after a body of known length, in the same packet, is not taken as part of that body.
TEST_F(HttpServerTest, ABodyOfKnownLengthEndsAtItsLength)
{
    const int s = zemtest::ConnectFrom("127.0.0.1", m_server.GetPort());
    ASSERT_GE(s, 0);
    const std::string request = "POST /open/ping.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\n"
                                "a=1&b=2GET /open/ping.cgi HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(sock::SendAll(s, request.data(), static_cast<int>(request.size()), 5000),
              static_cast<int>(request.size()));
    EXPECT_EQ(ServerStatusOf(s), 200);
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(m_rec.calls[0].body, "a=1&b=2");
}

// Bodies larger than one read, in pieces a little apart, of known length and chunked, reach the handler whole.
TEST_F(HttpServerTest, BodiesInPiecesReachTheHandlerWhole)
{
    constexpr size_t kPiece = 60000;
    constexpr int kPieces = 5;
    std::string body;
    for (size_t i = 0; body.size() < kPiece * kPieces; ++i) {
        body += std::to_string(i) + ",";
    }
    body.resize(kPiece * kPieces);
    std::string chunked;
    for (int i = 0; i < kPieces; ++i) {
        chunked += FormatText("%zx\r\n", kPiece) + body.substr(i * kPiece, kPiece) + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const struct Case {
        const char* what;
        std::string head;
        std::string wire;
    } cases[] = {
        {"known length", "Content-Length: " + std::to_string(body.size()), body},
        {"chunked", "Transfer-Encoding: chunked", chunked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = Calls();
        const int s = zemtest::ConnectFrom("127.0.0.1", m_server.GetPort());
        ASSERT_GE(s, 0);
        const std::string head = "POST /open/ping.cgi HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n\r\n";
        ASSERT_EQ(sock::SendAll(s, head.data(), static_cast<int>(head.size()), 5000), static_cast<int>(head.size()));
        const size_t step = c.wire.size() / kPieces + 1;
        for (size_t at = 0; at < c.wire.size(); at += step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const int n = static_cast<int>(std::min(step, c.wire.size() - at));
            ASSERT_EQ(sock::SendAll(s, c.wire.data() + at, n, 5000), n);
        }
        EXPECT_EQ(ServerStatusOf(s), 200);
        ASSERT_EQ(Calls(), before + 1);
        std::lock_guard<std::mutex> guard(m_rec.lock);
        EXPECT_TRUE(m_rec.calls.back().body == body) << m_rec.calls.back().body.size();
    }
}

TEST_F(HttpServerTest, UnknownRoutesGet404)
{
    ZEM_REQUIRE_PROGRAM(curl, "curl");
    std::string body;
    for (const char* path : {"/nope/x.cgi", "/cat/none.cgi", "/cat", "/", "/open/ping.cgi/extra"}) {
        EXPECT_EQ(ServerCurl({m_base + path}, body), 404) << path;
        EXPECT_NE(body.find("<Code>404</Code>"), std::string::npos);
    }
    EXPECT_EQ(Calls(), 0u);
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    const std::string log = zemtest::ReadFile(logger->GetFilePath());
    EXPECT_NE(log.find("ERROR - Not found 'nope' category"), std::string::npos);
    EXPECT_NE(log.find("ERROR - Not found 'none.cgi' cgi (cat)"), std::string::npos);
}

TEST_F(HttpServerTest, RefusesHugeBodiesAndEndlessHeadsWithoutHanging)
{
    // A 10 MB Content-Length is answered at once, before any of the body was sent.
    int s = sock::Connect("127.0.0.1", m_server.GetPort(), 2000);
    ASSERT_GE(s, 0);
    std::string head = "POST /open/ping.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n\r\n";
    ASSERT_EQ(sock::SendAll(s, head.data(), static_cast<int>(head.size()), 2000), static_cast<int>(head.size()));
    std::string reply;
    ASSERT_GT(sock::RecvHeader(s, reply, 10), 0);
    EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 413);
    sock::Close(s);

    // A head that never ends: the server stops reading, answers 431 and closes.
    s = sock::Connect("127.0.0.1", m_server.GetPort(), 2000);
    ASSERT_GE(s, 0);
    std::string start = "GET /open/ping.cgi HTTP/1.1\r\n";
    ASSERT_GT(sock::SendAll(s, start.data(), static_cast<int>(start.size()), 2000), 0);
    std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    for (int i = 0; i < 8; ++i) {
        sock::SendAll(s, filler.data(), static_cast<int>(filler.size()), 2000);
    }
    ASSERT_GT(sock::RecvHeader(s, reply, 10), 0);
    EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 431);
    sock::Close(s);

    // A head that stops half-way: while it waits, other requests are served; at its deadline it is
    // answered 408.
    int stalled = sock::Connect("127.0.0.1", m_server.GetPort(), 2000);
    ASSERT_GE(stalled, 0);
    ASSERT_GT(sock::SendAll(stalled, start.data(), static_cast<int>(start.size()), 2000), 0);
    ZEM_REQUIRE_PROGRAM(curl, "curl");
    std::string body;
    EXPECT_EQ(ServerCurl({m_base + "/open/ping.cgi"}, body), 200);
    ASSERT_GT(sock::RecvHeader(stalled, reply, 10), 0);
    EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 408);
    sock::Close(stalled);
    EXPECT_EQ(Calls(), 1u);
}

TEST_F(HttpServerTest, StopsWithIdleConnectionsOpen)
{
    int idle = sock::Connect("127.0.0.1", m_server.GetPort(), 2000);
    ASSERT_GE(idle, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_server.Stop();
    EXPECT_FALSE(m_server.IsRunning());
    char c;
    EXPECT_LE(sock::Recv(idle, &c, 1, 0, 5000), 0);
    sock::Close(idle);
}

TEST(CgiResult, StatusAndXmlTexts)
{
    CCgiResult ok(200);
    EXPECT_EQ(ok.GetStatusText(), "200 OK");
    EXPECT_EQ(ok.GetXmlText().size(), 62u);
    CCgiResult bad(400);
    EXPECT_EQ(bad.GetStatusText(), "400 Bad Request");
    EXPECT_EQ(bad.GetXmlText().size(), 71u);
    CCgiResult values(404);
    values.AddValue("Name", "a<b&c");
    EXPECT_EQ(values.GetXmlText(),
              "<Result>\r\n\t<Code>404</Code>\r\n\t<Comment>Not Found</Comment>\r\n"
              "\t<Name>a&lt;b&amp;c</Name>\r\n</Result>");
    EXPECT_STREQ(CCgiResult::GetReason(599), "Unknown");
}

TEST(HttpServer, RefusesTakenPort)
{
    CHttpServer first;
    ASSERT_TRUE(first.Start(0, {}, nullptr));
    CHttpServer second;
    EXPECT_FALSE(second.Start(first.GetPort(), {}, nullptr));
    EXPECT_FALSE(second.IsRunning());
    EXPECT_FALSE(first.Start(first.GetPort(), {}, nullptr));
}

// Every request served leaves the count of requests on a worker: after many, one after the other, the server is
// idle again, and two slow requests from one peer are served at the same time (the workers kept for other
// peers are kept only while the others are busy).
TEST(HttpServer, ServedRequestsLeaveTheBusyCount)
{
    ServerMeeting meeting;
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &ServerMeetingHandler, 0}, {"open", "meet.cgi", &ServerMeetingHandler, 0}},
                             &meeting));
    // More requests than the pool has workers (twice the processors).
    const int requests = 3 * static_cast<int>(std::thread::hardware_concurrency()) + 8;
    for (int i = 0; i < requests; ++i) {
        ASSERT_EQ(ServerGetFrom("127.0.0.5", server.GetPort(), "/open/ping.cgi"), 200) << i;
    }
    // The worker counts its request done just after the reply went.
    for (int i = 0; i < 100 && server.GetServingCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server.GetServingCount(), 0);
    auto first = std::async(std::launch::async, [&] { return ServerGetFrom("127.0.0.5", server.GetPort(), "/open/meet.cgi"); });
    auto second = std::async(std::launch::async, [&] { return ServerGetFrom("127.0.0.5", server.GetPort(), "/open/meet.cgi"); });
    EXPECT_EQ(first.get(), 200);
    EXPECT_EQ(second.get(), 200);
    std::lock_guard guard(meeting.lock);
    EXPECT_EQ(meeting.most, 2) << "the two requests were not on workers at the same time";
}

// "boom.cgi" throws before it replies, "late.cgi" after its reply; "ping.cgi" answers.
int ServerThrowingHandler(int socket, const std::string&, uint16_t, const std::string&, const std::string&,
                          const std::string& cgi, const std::string&, const std::string&, void*)
{
    if (cgi == "boom.cgi") {
        throw std::runtime_error("boom");
    }
    CCgiResult result(200);
    CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml", result.GetXmlText());
    if (cgi == "late.cgi") {
        throw std::runtime_error("late");
    }
    return 0;
}

// A handler that throws is answered 500 (unless it replied already) and gives its place back: more such
// requests from one address than it may hold connections leave it served as before, and the server idle.
TEST(HttpServer, AHandlerThatThrowsGivesItsPlaceBack)
{
    CHttpServer server;
    ASSERT_TRUE(server.Start(0,
                             {{"open", "boom.cgi", &ServerThrowingHandler, 0},
                              {"open", "late.cgi", &ServerThrowingHandler, 0},
                              {"open", "ping.cgi", &ServerThrowingHandler, 0}},
                             nullptr));
    for (int i = 0; i < 2 * CHttpServer::kMaxConnectionsPerPeer; ++i) {
        ASSERT_EQ(ServerGetFrom("127.0.0.6", server.GetPort(), "/open/boom.cgi"), 500) << i;
    }
    // One reply only, the handler's own.
    int s = ServerSendFrom("127.0.0.6", server.GetPort(), "/open/late.cgi");
    ASSERT_GE(s, 0);
    std::string reply;
    char buffer[4096];
    int n = 0;
    while ((n = sock::Recv(s, buffer, static_cast<int>(sizeof(buffer)), 0, 10000)) > 0) {
        reply.append(buffer, static_cast<size_t>(n));
    }
    sock::Close(s);
    EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0), 0u) << reply;
    EXPECT_EQ(reply.find("HTTP/1.1 ", 1), std::string::npos) << reply;
    EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 200);
    EXPECT_EQ(ServerGetFrom("127.0.0.6", server.GetPort(), "/open/ping.cgi"), 200);
    for (int i = 0; i < 100 && server.GetServingCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server.GetServingCount(), 0);
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    const std::string log = zemtest::ReadFile(logger->GetFilePath());
    EXPECT_NE(log.find("ERROR - The handler of '/open/boom.cgi' failed (boom); answered 500."), std::string::npos);
    EXPECT_NE(log.find("ERROR - The handler of '/open/late.cgi' failed (late)."), std::string::npos);
}

// "ping.cgi" answered at once and "hold.cgi" held by the meeting.
std::vector<CCgiMap> ServerHoldRoutes()
{
    return {{"open", "ping.cgi", &ServerMeetingHandler, 0}, {"open", "hold.cgi", &ServerMeetingHandler, 0}};
}

// Every worker (twice the processors) held by "hold.cgi", each from an address of its own (127.0.3.1 on): the
// connections, answered once the meeting lets them go.
std::vector<int> ServerHoldWorkers(uint16_t port)
{
    std::vector<int> held;
    for (int i = 0; i < 2 * static_cast<int>(std::thread::hardware_concurrency()); ++i) {
        held.push_back(ServerSendFrom("127.0.3." + std::to_string(i + 1), port, "/open/hold.cgi"));
    }
    return held;
}

// With every worker busy, the last places of the queue are kept for an address that has nothing waiting or
// being served: an address that already waits is refused there, another one gets a place and is served later.
TEST(HttpServer, TheLastQueuePlacesAreKeptForAnotherAddress)
{
    ServerMeeting meeting;
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, ServerHoldRoutes(), &meeting));
    const std::vector<int> held = ServerHoldWorkers(server.GetPort());
    ASSERT_TRUE(meeting.WaitInside(static_cast<int>(held.size())));
    // The queue filled up to its kept places by addresses that wait already after their first request.
    const int perAddress = CHttpServer::kMaxConnectionsPerPeer - 1;
    const size_t open = CHttpServer::kMaxPending - CHttpServer::kReservedPending;
    std::vector<int> queued;
    for (size_t i = 0; i < open; ++i) {
        queued.push_back(ServerSendFrom("127.0.4." + std::to_string(i / perAddress + 1), server.GetPort(),
                                        "/open/ping.cgi"));
    }
    for (int i = 0; i < 500 && server.GetQueuedCount() < open; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(server.GetQueuedCount(), open);
    // One more from an address that waits, or from one whose only request is on a worker: refused at once. One from
    // another address: a place.
    for (const char* busy : {"127.0.4.1", "127.0.3.1"}) {
        EXPECT_EQ(ServerGetFrom(busy, server.GetPort(), "/open/ping.cgi"), 503) << busy;
    }
    const int other = ServerSendFrom("127.0.0.9", server.GetPort(), "/open/ping.cgi");
    for (int i = 0; i < 500 && server.GetQueuedCount() <= open; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server.GetQueuedCount(), open + 1);
    meeting.Release();
    EXPECT_EQ(ServerStatusOf(other), 200);
    for (int s : queued) {
        EXPECT_EQ(ServerStatusOf(s), 200);
    }
    for (int s : held) {
        EXPECT_EQ(ServerStatusOf(s), 200);
    }
}

// A POST head announcing `length` bytes of body, and `sent` of them.
std::string ServerPostOf(size_t length, size_t sent)
{
    return "POST /open/ping.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
           std::string(sent, 'b');
}

// A pass of the accepting thread reads a bounded number of bytes, heads first: a small request that came after the
// bodies of many others is not kept waiting until all of them are read. Every worker is held, and while as many
// silent connections wait as the server takes, 64 requests with bodies of 250 KB from addresses of their own and then
// a small one wait to be taken, all sent; once the silent ones go, all are taken at once. The small request gets one
// of the 64 places for whole requests waiting for a worker, as only some of the large ones are whole by then, and is
// served when the workers come free.
TEST(HttpServer, ASmallRequestIsNotKeptWaitingBehindTheBodiesOfOthers)
{
    ServerMeeting meeting;
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, ServerHoldRoutes(), &meeting));
    const std::vector<int> held = ServerHoldWorkers(server.GetPort());
    ASSERT_TRUE(meeting.WaitInside(static_cast<int>(held.size())));
    // One silent connection per address, spared for their first byte: the server takes no more while they wait.
    const auto setUp = std::chrono::steady_clock::now();
    std::vector<int> silent;
    for (size_t i = 0; i < CHttpServer::kMaxWaiting + CHttpServer::kMaxGraced; ++i) {
        silent.push_back(zemtest::ConnectFrom(
            "127.0." + std::to_string(8 + i / 250) + "." + std::to_string(1 + i % 250), server.GetPort()));
        ASSERT_GE(silent.back(), 0);
    }
    const std::string large = ServerPostOf(250000, 250000);
    std::vector<int> bodies;
    for (size_t i = 0; i < CHttpServer::kMaxPending; ++i) {
        bodies.push_back(zemtest::ConnectFrom("127.0.12." + std::to_string(i + 1), server.GetPort()));
        ASSERT_GE(bodies.back(), 0);
        ASSERT_EQ(sock::SendAll(bodies.back(), large.data(), static_cast<int>(large.size()), 10000),
                  static_cast<int>(large.size()));
    }
    const int small = ServerSendFrom("127.0.0.9", server.GetPort(), "/open/ping.cgi");
    ASSERT_GE(small, 0);
    // A machine too busy to send all this within the silent connections' grace lets the server take some of the
    // senders early, and one too busy to read them all meanwhile leaves places free: the order shows nothing then.
    const bool late = std::chrono::steady_clock::now() - setUp >=
                      std::chrono::milliseconds(CHttpServer::kFirstByteGraceMs * 4 / 5);
    for (int s : silent) {
        ::close(s);
    }
    for (int i = 0; !late && i < 500 && server.GetQueuedCount() < CHttpServer::kMaxPending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (late || server.GetQueuedCount() < CHttpServer::kMaxPending) {
        meeting.Release();
        for (int s : bodies) {
            ::close(s);
        }
        ::close(small);
        for (int s : held) {
            ServerStatusOf(s);
        }
        GTEST_SKIP() << (late ? "the requests were not all sent within the silent connections' grace"
                              : "the queue for the workers did not fill");
    }
    meeting.Release();
    EXPECT_EQ(ServerStatusOf(small), 200) << "the small request was refused behind the large ones";
    for (int s : bodies) {
        ServerStatusOf(s);
    }
    for (int s : held) {
        EXPECT_EQ(ServerStatusOf(s), 200);
    }
}

// From `addresses` addresses (`network`.1 on), eight connections each send `message`, as fast as the server takes it
// (a connection the server gives up stops sending). Returns the connections, still open, once every one has sent
// all or was given up.
std::vector<int> ServerFlood(uint16_t port, const std::string& network, int addresses, const std::string& message)
{
    std::vector<int> sockets;
    std::vector<size_t> at;
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < CHttpServer::kMaxConnectionsPerPeer; ++i) {
            const int s = zemtest::ConnectFrom(network + "." + std::to_string(a + 1), port);
            EXPECT_GE(s, 0);
            if (s >= 0) {
                sockets.push_back(s);
                at.push_back(0);
            }
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::vector<pollfd> writable;
        std::vector<size_t> which;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (at[i] < message.size()) {
                writable.push_back(pollfd{sockets[i], POLLOUT, 0});
                which.push_back(i);
            }
        }
        if (writable.empty() || std::chrono::steady_clock::now() > end) {
            break;
        }
        ::poll(writable.data(), writable.size(), 100);
        for (size_t k = 0; k < writable.size(); ++k) {
            if (writable[k].revents == 0) {
                continue;
            }
            const size_t i = which[k];
            const ssize_t n = ::send(sockets[i], message.data() + at[i], message.size() - at[i], MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                at[i] += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                at[i] = message.size();  // given up and closed by the server
            }
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now(), end) << "the flood was not taken within a minute";
    return sockets;
}

// Twenty addresses, eight connections each, send most of a 500 KB body and hold the rest back: the server keeps what
// those incomplete requests hold within its bound of bytes, so the process's memory grows by little more than
// that bound at its peak, answers a whole request meanwhile, and gives the memory back once they are gone.
TEST(CommandServerMemory, IncompleteBodiesStayWithinTheirBoundAndTheMemoryIsGivenBack)
{
    // The heap as the client keeps it: its decoders ask that large blocks come from the heap and that the heap is
    // not trimmed on its own, so freed memory goes back to the system only when given back on purpose.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &ServerMeetingHandler, 0}}, nullptr));
    ASSERT_EQ(ServerGetFrom("127.0.0.3", server.GetPort(), "/open/ping.cgi"), 200);
    const size_t before = zemtest::ProcessMemory("VmRSS");
    ASSERT_GT(before, 0u);
    ASSERT_TRUE(zemtest::ResetResidentPeak());
    std::vector<int> flood = ServerFlood(server.GetPort(), "127.0.6", 20, ServerPostOf(500000, 499000));
    EXPECT_EQ(ServerGetFrom("127.0.0.3", server.GetPort(), "/open/ping.cgi"), 200);
    const size_t peak = zemtest::ProcessMemory("VmHWM");
    for (int s : flood) {
        sock::Close(s);
    }
    if (zemtest::UnderSanitizer()) {
        GTEST_SKIP() << "resident memory is not measured under a sanitizer";
    }
    constexpr size_t kMiB = 1024 * 1024;
    EXPECT_LE(peak, before + CHttpServer::kMaxWaitingBytes + 16 * kMiB)
        << "grew by " << (peak - before) / kMiB << " MiB";
    size_t now = zemtest::ProcessMemory("VmRSS");
    for (int i = 0; i < 100 && now > before + 8 * kMiB; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = zemtest::ProcessMemory("VmRSS");
    }
    EXPECT_LE(now, before + 8 * kMiB) << (now - before) / kMiB << " MiB not given back";
}

// Eight requests from each of two addresses send 3 MiB of body and hold the rest back, 48 MiB in all: what their
// bodies hold counts towards the bound of bytes of incomplete requests, so the server gives up (answers 503) as many
// as it must to keep the others within that bound, whether the bodies are of known length or chunked; the others are
// kept until their deadline (408).
TEST(CommandServerMemory, IncompleteBodiesCountTowardsTheBoundOfBytes)
{
    constexpr size_t kBody = 3 * 1024 * 1024;
    std::string chunks;
    for (size_t at = 0; at < kBody; at += 0x10000) {
        chunks += "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    }
    const struct Case {
        const char* what;
        std::string message;
    } cases[] = {
        {"known length", ServerPostOf(kBody + 1, kBody)},
        {"chunked", "POST /open/ping.cgi HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHttpServer server;
        server.SetMaxBodySize(4 * 1024 * 1024);
        server.SetRequestTimeouts(2000, 10000);
        ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &ServerMeetingHandler, 0}}, nullptr));
        const std::vector<int> flood = ServerFlood(server.GetPort(), "127.0.7", 2, c.message);
        std::vector<std::future<int>> ends;
        for (int s : flood) {
            ends.push_back(std::async(std::launch::async, [s] { return ServerStatusOf(s, 30000); }));
        }
        int givenUp = 0;
        int kept = 0;
        for (auto& end : ends) {
            const int status = end.get();
            EXPECT_TRUE(status == 503 || status == 408) << status;
            givenUp += status == 503 ? 1 : 0;
            kept += status == 408 ? 1 : 0;
        }
        EXPECT_GE(givenUp, static_cast<int>(flood.size() - CHttpServer::kMaxWaitingBytes / kBody))
            << "the bodies held more than the bound of bytes";
        EXPECT_GE(kept, 1);
    }
}

// The stat file of the process's thread of that name, opened (read it with ServerThreadTicks); -1 without one.
int OpenServerThreadStat(const std::string& name)
{
    for (const std::string& task : zemtest::FileNames("/proc/self/task")) {
        const std::string folder = "/proc/self/task/" + task;
        std::string comm = zemtest::ReadFile(folder + "/comm");
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        if (comm == name) {
            return ::open((folder + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        }
    }
    return -1;
}

// The processor time (in clock ticks) of the thread whose stat file is open; -1 when it cannot be read. Read through
// the open file, so that it needs no descriptor of its own.
long ServerThreadTicks(int statFd)
{
    char buffer[1024];
    const ssize_t n = statFd >= 0 ? ::pread(statFd, buffer, sizeof(buffer) - 1, 0) : -1;
    if (n <= 0) {
        return -1;
    }
    const std::string stat(buffer, static_cast<size_t>(n));
    // Fields 14 and 15 (user and system time) follow the name in parentheses, which may hold blanks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::atol(field.c_str());
        }
    }
    return ticks;
}

// The process's descriptors used up under a low limit (so that filling it takes a moment; the descriptors the
// process has stay below it), and given back.
class DescriptorFill {
public:
    ~DescriptorFill() { Release(); }
    bool Fill()
    {
        if (getrlimit(RLIMIT_NOFILE, &m_saved) != 0) {
            return false;
        }
        int highest = 0;
        for (const std::string& fd : zemtest::FileNames("/proc/self/fd")) {
            highest = std::max(highest, std::atoi(fd.c_str()));
        }
        rlimit low = m_saved;
        low.rlim_cur = std::min<rlim_t>(m_saved.rlim_max, static_cast<rlim_t>(highest) + 64);
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) {
            return false;
        }
        m_lowered = true;
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            m_fillers.push_back(fd);
        }
        return !m_fillers.empty();
    }
    // One descriptor free again.
    void FreeOne()
    {
        ::close(m_fillers.back());
        m_fillers.pop_back();
    }
    void CloseFillers()
    {
        for (int fd : m_fillers) {
            ::close(fd);
        }
        m_fillers.clear();
    }
    // The descriptors and the limit given back; whether the limit was.
    bool Release()
    {
        CloseFillers();
        const bool restored = !m_lowered || setrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        m_lowered = false;
        return restored;
    }

private:
    rlimit m_saved{};
    bool m_lowered = false;
    std::vector<int> m_fillers;
};

// Out of descriptors, a connection waits in the system's queue: the accepting thread leaves the queue alone a
// while instead of spinning on the listening socket, says so once, and takes the connection once descriptors are
// free again.
TEST(CommandServerDescriptors, OutOfDescriptorsTheServerWaitsAndThenTakesTheQueuedConnection)
{
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &ServerThrowingHandler, 0}}, nullptr));
    ASSERT_EQ(ServerGetFrom("127.0.0.7", server.GetPort(), "/open/ping.cgi"), 200);
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    const size_t logBefore = zemtest::ReadFile(logger->GetFilePath()).size();
    const int statFd = OpenServerThreadStat("CHttpServer");
    ASSERT_GE(statFd, 0);

    DescriptorFill fill;
    ASSERT_TRUE(fill.Fill());
    // The client takes the last descriptor: none is left for the server's accept.
    fill.FreeOne();
    const int client = ServerSendFrom("127.0.0.7", server.GetPort(), "/open/ping.cgi");
    const long before = ServerThreadTicks(statFd);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long after = ServerThreadTicks(statFd);
    ::close(statFd);
    ASSERT_TRUE(fill.Release());
    ASSERT_GE(client, 0);
    ASSERT_GE(before, 0);
    // A spinning thread takes the whole second (100 ticks); a waiting one next to nothing.
    EXPECT_LT(after - before, sysconf(_SC_CLK_TCK) / 4) << "the accepting thread spun";
    EXPECT_EQ(ServerStatusOf(client, 10000), 200);
    const std::string whole = zemtest::ReadFile(logger->GetFilePath());
    const std::string log = whole.size() >= logBefore ? whole.substr(logBefore) : whole;  // unless it rolled
    const std::string line = "Can't take a connection: Too many open files.";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "told more than once";
}

// Nearly out of descriptors, the server takes one connection and refuses the next until the first is done, again
// and again: one accept between two refusals does not end the run, which is told once; its end is told once accepts
// have worked for a while.
TEST(CommandServerDescriptors, ARunOfRefusedAcceptsIsToldOnceAndItsEndOnceAcceptsWorkAWhile)
{
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &ServerThrowingHandler, 0}}, nullptr));
    ASSERT_EQ(ServerGetFrom("127.0.0.8", server.GetPort(), "/open/ping.cgi"), 200);
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    const size_t logBefore = zemtest::ReadFile(logger->GetFilePath()).size();
    DescriptorFill fill;
    ASSERT_TRUE(fill.Fill());
    // One descriptor left for the server: the second of two connections at once waits for the first to end.
    fill.FreeOne();
    const uint16_t port = server.GetPort();
    const pid_t child = ::fork();
    if (child == 0) {
        // Another process's connections, which take none of this one's descriptors (its own copies of the
        // fillers go first, to leave it room).
        fill.CloseFillers();
        int failures = 0;
        for (int round = 0; round < 5; ++round) {
            const int first = ServerSendFrom("127.0.0.8", port, "/open/ping.cgi");
            const int second = ServerSendFrom("127.0.0.8", port, "/open/ping.cgi");
            failures += ServerStatusOf(first, 10000) == 200 ? 0 : 1;
            failures += ServerStatusOf(second, 10000) == 200 ? 0 : 1;
        }
        ::_exit(failures);
    }
    int status = -1;
    const pid_t reaped = child > 0 ? ::waitpid(child, &status, 0) : -1;
    ASSERT_TRUE(fill.Release());
    ASSERT_EQ(reaped, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "connections not answered";
    const auto newLog = [&] {
        const std::string whole = zemtest::ReadFile(logger->GetFilePath());
        return whole.size() >= logBefore ? whole.substr(logBefore) : whole;  // unless it rolled
    };
    const auto count = [](const std::string& log, const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::string refused = "Can't take a connection: Too many open files.";
    const std::string mended = "INFO - Connections are taken again.";
    EXPECT_EQ(count(newLog(), refused), 1u) << "told more than once";
    EXPECT_EQ(count(newLog(), mended), 0u) << "ended by an accept between refusals";
    // Accepts work from now on: the end is told once they have worked a while.
    EXPECT_TRUE(zemtest::WaitUntil(
        [&] {
            ServerGetFrom("127.0.0.8", port, "/open/ping.cgi");
            return count(newLog(), mended) > 0;
        },
        CHttpServer::kAcceptSettleMs + 10000));
    EXPECT_EQ(count(newLog(), mended), 1u);
    EXPECT_EQ(count(newLog(), refused), 1u);
}

}  // namespace
