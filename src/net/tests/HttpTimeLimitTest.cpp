// Time limits of the HTTP client and the command server against the hostile peer: every exchange ends
// within its deadline (plus a second) with a clear error, and the process stays usable.

#include "HostilePeer.h"
#include "Loopback.h"
#include "TestServices.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "net/HttpServer.h"
#include "net/MyHttp.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process log from `from` bytes on (an earlier run of the tests may have written the same day's file).
std::string LimitLog(size_t from = 0)
{
    CGenericLogger* logger = GetDefaultLogger();
    const std::string log = logger != nullptr ? zemtest::ReadFile(logger->GetFilePath()) : std::string();
    return from < log.size() ? log.substr(from) : std::string();
}

// Where `phrase` stands in `log`, in order.
std::vector<size_t> PlacesOf(const std::string& log, const std::string& phrase)
{
    std::vector<size_t> places;
    for (size_t at = log.find(phrase); at != std::string::npos; at = log.find(phrase, at + 1)) {
        places.push_back(at);
    }
    return places;
}

int LimitPingHandler(int socket, const std::string&, uint16_t, const std::string&, const std::string&,
                     const std::string&, const std::string&, const std::string&, void*)
{
    CCgiResult result(200);
    CHttpServer::SendReply(socket, result.GetStatusText(), "text/xml", result.GetXmlText());
    return 0;
}

// A GET from the given local address; the reply's status, 0 when none came within the time-out.
int LimitGetFrom(const std::string& source, uint16_t port, int timeoutMs)
{
    const int s = zemtest::ConnectFrom(source, port, timeoutMs);
    int status = 0;
    if (s >= 0) {
        const std::string request = "GET /open/ping.cgi HTTP/1.1\r\nHost: zem\r\n\r\n";
        std::string head;
        if (sock::SendAll(s, request.data(), static_cast<int>(request.size()), timeoutMs) ==
                static_cast<int>(request.size()) &&
            sock::RecvHeader(s, head, sock::CDeadline(timeoutMs)) > 0) {
            status = CSimpleHttpParser(head).GetStatusCode();
        }
        ::close(s);
    }
    return status;
}

// What the hostile peer wrote after `event` in its wire log from `logged` bytes on, once it wrote it (20 s at most).
std::string WireEnd(const zemtest::HostileService& hostile, size_t logged, const std::string& event)
{
    const std::string marker = " " + event + " ";
    for (int i = 0; i < 200; ++i) {
        std::istringstream lines(zemtest::ReadFile(hostile.wireLog).substr(logged));
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(marker);
            if (at != std::string::npos) {
                return line.substr(at + marker.size());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

// A siege of the hostile peer against the port: `per` slow connections of the kind from each of `addresses`
// addresses from 127.0.1.1 on, each opened again as soon as the server lets it go, for `seconds`. Meanwhile a
// whole request from 127.0.0.3 every quarter second: the seconds each took to be answered 200 (-1 for one that
// was not). Returns once the siege has ended, with its summary from the wire log.
struct SiegeRun {
    std::string opened;
    std::vector<double> probes;
    std::string summary;
};

SiegeRun RunSiege(const zemtest::HostileService& hostile, uint16_t port, int addresses, const std::string& kind,
                  int seconds)
{
    SiegeRun run;
    const size_t logged = zemtest::ReadFile(hostile.wireLog).size();
    run.opened = zemtest::HostileCommand(hostile, "siege 127.0.0.1 " + std::to_string(port) + " " +
                                                      std::to_string(addresses) + " " +
                                                      std::to_string(CHttpServer::kMaxConnectionsPerPeer) + " " +
                                                      kind + " " + std::to_string(seconds));
    const auto end = Clock::now() + std::chrono::seconds(seconds) - std::chrono::milliseconds(500);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const int status = LimitGetFrom("127.0.0.3", port, 5000);
        run.probes.push_back(status == 200 ? SecondsSince(start) : -1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    run.summary = WireEnd(hostile, logged, "siege-end");
    return run;
}


TEST(HttpTimeLimits, ClientEndsEveryExchangeWithinItsTimeOut)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    const size_t logBefore = LimitLog().size();
    struct Case {
        const char* path;  // scenario and parameters
        int timeoutS;
        bool ok;
        const char* body;  // when ok
    } cases[] = {
        {"silent", 1, false, ""},
        {"head-drip?interval=0.1", 1, false, ""},
        {"endless-head?interval=0.05", 1, false, ""},
        {"endless-interim?interval=0.2", 1, false, ""},
        // 64 trailer lines take 0.64 s from an idle peer: the time-out leaves room for a busy one, so the line
        // bound, not the time-out, ends it.
        {"endless-trailers?interval=0.01", 5, false, ""},
        {"endless-chunks?interval=0.1", 1, false, ""},
        // One byte every 0.3 s: no single read waits its time-out, the whole reply does.
        {"body-drip?interval=0.3", 1, false, ""},
        {"interim?count=40", 2, false, ""},
        // A head in two pieces 2.5 s apart is read whole: the time-out leaves room for a busy peer, whose pieces
        // may come later still.
        {"split-head?gap=2.5", 8, true, "ok"},
        // Answered whole: the time-out leaves room for a peer busy with the other cases.
        {"lf-only", 5, true, "ok"},
        {"interim?count=6", 5, true, "ok"},
    };
    std::vector<std::future<std::pair<bool, std::string>>> results;
    std::vector<double> elapsed(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        results.push_back(std::async(std::launch::async, [&, i] {
            const Case& c = cases[i];
            const std::string scenario = c.path;
            const size_t q = scenario.find('?');
            const std::string path = zemtest::HostilePath(scenario.substr(0, q)) +
                                     (q == std::string::npos ? std::string() : scenario.substr(q));
            CMyHttp client;
            std::string reply;
            const auto start = Clock::now();
            bool ok = client.Get(hostile.http.host, hostile.http.port, path, reply, c.timeoutS, false);
            elapsed[i] = SecondsSince(start);
            return std::make_pair(ok, reply);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        auto [ok, reply] = results[i].get();
        EXPECT_EQ(ok, c.ok);
        EXPECT_LE(elapsed[i], c.timeoutS + zemtest::kDeadlineSlackS);
        if (c.ok) {
            CSimpleHttpParser parsed(reply);
            EXPECT_EQ(parsed.GetStatusCode(), 200);
            EXPECT_EQ(parsed.GetBody(), c.body);
        }
    }
    const std::string log = LimitLog(logBefore);
    // A reply head that does not come in time is the caller's to judge (it may ask again): a warning here.
    EXPECT_NE(log.find("WARNING - No complete reply head within the time-out."), std::string::npos);
    EXPECT_EQ(log.find("ERROR - No complete reply head"), std::string::npos);
    EXPECT_NE(log.find("ERROR - The reply body did not end within the time-out."), std::string::npos);
    EXPECT_NE(log.find("ERROR - Chunked body did not end within the time-out."), std::string::npos);
    EXPECT_NE(log.find("ERROR - More than 16 interim replies before the reply."), std::string::npos);
    EXPECT_NE(log.find("ERROR - Bad chunked body"), std::string::npos);  // too many trailer lines

    // Still usable afterwards.
    CMyHttp client;
    std::string reply;
    ASSERT_TRUE(client.Get(hostile.http.host, hostile.http.port, zemtest::HostilePath("lf-only"), reply, 2, false));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "ok");
}

class CommandServerLimits : public ::testing::Test {
protected:
    // Room for a hostile peer that is busy with other tests: its first byte may come late, and the pieces of a head
    // that it sends apart later than it meant.
    static constexpr int kFirstByteMs = 2500;
    static constexpr int kRequestMs = 5000;

    void SetUp() override
    {
        m_server.SetRequestTimeouts(kFirstByteMs, kRequestMs);
        ASSERT_TRUE(m_server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    }

    CHttpServer m_server;
};

TEST_F(CommandServerLimits, EveryMisbehavingRequestEndsWithinItsDeadline)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    // From the connection: its first byte within its time, then the request within its own.
    const double requestS = (kFirstByteMs + kRequestMs) / 1000.0;
    struct Case {
        const char* kind;
        const char* parameters;
        double deadlineS;
        const char* status;
    } cases[] = {
        {"silent", "", kFirstByteMs / 1000.0, "none"},
        {"head-drip", "interval=0.1", requestS, "408"},
        {"endless-head", "interval=0.05", requestS, "408"},
        {"body-drip", "interval=0.3", requestS, "408"},
        {"endless-chunks", "interval=0.1", requestS, "408"},
        {"endless-trailers", "interval=0.005", requestS, "400"},
        // Chunks of one byte, each with a 4000-byte extension, 6.4 MB a second: refused once the extensions
        // outweigh the data, not read until the deadline.
        {"chunk-extensions", "interval=0.01", requestS, "400"},
        // A head in two pieces 1.2 s apart, and one with LF-only lines, are served.
        {"split-head", "gap=1.2", requestS, "200"},
        {"lf-only", "", requestS, "200"},
    };
    // Each address within its bound of connections.
    static_assert(std::size(cases) <= 2 * CHttpServer::kMaxConnectionsPerPeer);
    std::vector<std::future<std::string>> answers;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string source = "127.0.0." + std::to_string(1 + i / CHttpServer::kMaxConnectionsPerPeer);
        const std::string command = std::string("attack ") + c.kind + " 127.0.0.1 " +
                                    std::to_string(m_server.GetPort()) + " " + c.parameters + " limit=20 source=" +
                                    source;
        answers.push_back(std::async(std::launch::async, [&, command] { return zemtest::HostileCommand(hostile, command); }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind);
        const std::string answer = answers[i].get();
        const zemtest::HostileAttack attack = zemtest::ParseHostileAttack(answer);
        ASSERT_TRUE(attack.done) << answer;
        EXPECT_EQ(attack.status, c.status) << answer;
        EXPECT_TRUE(attack.closed) << answer;
        EXPECT_LE(attack.elapsedS, c.deadlineS + zemtest::kDeadlineSlackS) << answer;
    }
    EXPECT_NE(LimitLog().find("ERROR - No complete request head from 127.0.0.1 refused."), std::string::npos);
    EXPECT_EQ(LimitGetFrom("127.0.0.1", m_server.GetPort(), 2000), 200);
}

// Many silent connections from one address neither hold workers nor keep others out.
TEST(CommandServerIdle, IdleConnectionsOfOnePeerDoNotDelayAnother)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    CHttpServer server;  // the default time-outs: the silent connections are held 3 s
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    const std::string answer =
        zemtest::HostileCommand(hostile, "idle 127.0.0.1 " + std::to_string(server.GetPort()) + " 200 5");
    ASSERT_EQ(answer, "opened 200");
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(LimitGetFrom("127.0.0.2", server.GetPort(), 5000), 200);
        EXPECT_LE(SecondsSince(start), 1.0);
    }
    // The first peer may hold a few connections; beyond them it is refused.
    EXPECT_EQ(LimitGetFrom("127.0.0.1", server.GetPort(), 2000), 503);
    EXPECT_NE(LimitLog().find("ERROR - 127.0.0.1 holds 8 connections; more are refused."), std::string::npos);
}

// A peer address may hold eight connections: with seven idle ones its request is served, with eight it is
// refused, and the log names the count it holds.
TEST(CommandServerIdle, APeerAddressHoldsEightConnections)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    for (const auto& [idle, status] : {std::pair{7, 200}, std::pair{8, 503}}) {
        SCOPED_TRACE(std::to_string(idle) + " idle");
        CHttpServer server;  // the default time-outs: the idle connections are held 3 s
        ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
        const std::string answer = zemtest::HostileCommand(
            hostile, "idle 127.0.0.1 " + std::to_string(server.GetPort()) + " " + std::to_string(idle) + " 5");
        ASSERT_EQ(answer, "opened " + std::to_string(idle));
        EXPECT_EQ(LimitGetFrom("127.0.0.1", server.GetPort(), 2000), status);
    }
    EXPECT_NE(LimitLog().find("ERROR - 127.0.0.1 holds 8 connections; more are refused."), std::string::npos);
}

// The refusal of an address at its bound is logged once while it stays there, and again when it comes back to
// the bound after it had let its connections go.
TEST(CommandServerIdle, AnAddressBackAtItsBoundIsLoggedAgain)
{
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    const size_t logBefore = LimitLog().size();
    const std::string source = "127.0.0.46";
    const auto lines = [&] {
        return PlacesOf(LimitLog(logBefore), "ERROR - " + source + " holds 8 connections; more are refused.").size();
    };
    // Eight idle connections and two requests beyond them (how many refused); then all let go, until the address
    // is served.
    const auto atTheBound = [&] {
        std::vector<int> idle;
        for (int i = 0; i < CHttpServer::kMaxConnectionsPerPeer; ++i) {
            idle.push_back(zemtest::ConnectFrom(source, server.GetPort()));
        }
        int refused = 0;
        for (int i = 0; i < 2; ++i) {
            refused += LimitGetFrom(source, server.GetPort(), 5000) == 503 ? 1 : 0;
        }
        for (int s : idle) {
            if (s >= 0) {
                ::close(s);
            }
        }
        int status = 0;
        for (int i = 0; i < 100 && status != 200; ++i) {
            status = LimitGetFrom(source, server.GetPort(), 5000);
            if (status != 200) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        EXPECT_EQ(status, 200) << "the address was not served again once it let its connections go";
        return refused;
    };
    EXPECT_EQ(atTheBound(), 2);
    EXPECT_EQ(lines(), 1u);
    // The connection just served may count for a moment after its answer, and the address then stays at its
    // bound: tried again until it had let go of every connection first.
    for (int i = 0; i < 20 && lines() < 2; ++i) {
        atTheBound();
    }
    EXPECT_EQ(lines(), 2u);
}

// More slow heads than workers, each from an address of its own: they hold no worker, so a whole request is
// served at once, and each slow head is answered 408 at its deadline.
TEST(CommandServerIdle, SlowHeadsHoldNoWorker)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    CHttpServer server;
    server.SetRequestTimeouts(3000, 6000);
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    // More slow heads than workers (twice the processors), each from an address of its own.
    const int slow = 2 * static_cast<int>(std::thread::hardware_concurrency()) + 4;
    std::vector<std::future<std::string>> attacks;
    for (int i = 0; i < slow; ++i) {
        const std::string command = "attack head-drip 127.0.0.1 " + std::to_string(server.GetPort()) +
                                    " interval=0.2 limit=7 source=127.0.2." + std::to_string(i + 1);
        attacks.push_back(std::async(std::launch::async, [&, command] { return zemtest::HostileCommand(hostile, command); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = Clock::now();
    EXPECT_EQ(LimitGetFrom("127.0.0.2", server.GetPort(), 10000), 200);
    EXPECT_LE(SecondsSince(start), zemtest::kDeadlineSlackS);
    int refused = 0;
    for (auto& attack : attacks) {
        refused += zemtest::ParseHostileAttack(attack.get()).status == "408" ? 1 : 0;
    }
    EXPECT_EQ(refused, slow);
}

// Eight connections from each of two addresses (the per-peer bound), each with a whole head and a body of one
// byte every 5 s: a third peer is answered at once, and the slow bodies are refused within seconds, not held
// for the request's minute.
TEST(CommandServerIdle, SlowBodiesFromTwoPeersLeaveAWorkerForAThird)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    CHttpServer server;  // the default time-outs: a head and body may take a minute
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    const size_t logged = zemtest::ReadFile(hostile.wireLog).size();
    for (const char* source : {"127.0.0.1", "127.0.0.2"}) {
        ASSERT_EQ(zemtest::HostileCommand(hostile, "bodies 127.0.0.1 " + std::to_string(server.GetPort()) + " " +
                                                       std::to_string(CHttpServer::kMaxConnectionsPerPeer) +
                                                       " 5 30 " + source),
                  "opened " + std::to_string(CHttpServer::kMaxConnectionsPerPeer));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every slow body on a worker or waiting for one
    const auto start = Clock::now();
    EXPECT_EQ(LimitGetFrom("127.0.0.3", server.GetPort(), 5000), 200);
    EXPECT_LE(SecondsSince(start), 1.0);
    // Each slow body ends with 408 after its few seconds.
    const int slow = 2 * CHttpServer::kMaxConnectionsPerPeer;
    std::vector<std::string> ends;
    for (int i = 0; i < 150 && static_cast<int>(ends.size()) < slow; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ends.clear();
        std::istringstream lines(zemtest::ReadFile(hostile.wireLog).substr(logged));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" slow-body ") != std::string::npos) {
                ends.push_back(line);
            }
        }
    }
    ASSERT_EQ(static_cast<int>(ends.size()), slow);
    for (const std::string& line : ends) {
        EXPECT_NE(line.find(" slow-body 408 "), std::string::npos) << line;
    }
}

// Slow requests of every kind (slow bodies, one-byte chunks, slow heads, heads of empty lines only), eight from
// each of twenty addresses and opened again whenever the server lets one go: none of them holds a place that a
// whole request needs, so a whole request from another address is answered at once every time.
TEST(CommandServerSiege, SlowRequestsFromManyAddressesLeaveRoomForAWholeOne)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    CHttpServer server;  // the default time-outs: a head and body may take a minute
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    const SiegeRun run = RunSiege(hostile, server.GetPort(), 20, "mixed", 8);
    // Every slow connection was open (some more than once) before the whole requests began.
    ASSERT_EQ(run.opened.rfind("opened ", 0), 0u) << run.opened;
    EXPECT_GE(std::atoi(run.opened.c_str() + 7), 20 * CHttpServer::kMaxConnectionsPerPeer) << run.opened;
    ASSERT_FALSE(run.probes.empty());
    for (size_t i = 0; i < run.probes.size(); ++i) {
        EXPECT_GE(run.probes[i], 0.0) << "request " << i << " was not answered 200";
        EXPECT_LE(run.probes[i], zemtest::kDeadlineSlackS) << "request " << i;
    }
    EXPECT_FALSE(run.summary.empty());
}

// Silent connections from thousands of addresses, a thousand a second: a prompt peer's request, timed from its
// connect, is answered within 2 s every time (more in a sanitizer build), and the silent connections take little of
// the server's memory.
TEST(CommandServerSiege, AFloodOfSilentConnectionsDoesNotHoldAPromptPeer)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    constexpr int kRate = 1000;
    constexpr int kSeconds = 8;
    constexpr double kWithinS = 1.0 + zemtest::kDeadlineSlackS;
    CHttpServer server;  // the default time-outs
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    ASSERT_EQ(LimitGetFrom("127.0.0.3", server.GetPort(), 5000), 200);
    const size_t before = zemtest::ProcessMemory("VmRSS");
    ASSERT_TRUE(zemtest::ResetResidentPeak());
    const size_t logged = zemtest::ReadFile(hostile.wireLog).size();
    ASSERT_EQ(zemtest::HostileCommand(hostile, "swarm 127.0.0.1 " + std::to_string(server.GetPort()) + " " +
                                                   std::to_string(kRate) + " " + std::to_string(kSeconds)),
              "started");
    std::vector<double> probes;
    const auto end = Clock::now() + std::chrono::seconds(kSeconds) - std::chrono::milliseconds(500);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const int status = LimitGetFrom("127.0.0.3", server.GetPort(), 5000);
        probes.push_back(status == 200 ? SecondsSince(start) : -1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const size_t peak = zemtest::ProcessMemory("VmHWM");
    const std::string summary = WireEnd(hostile, logged, "swarm-end");
    ASSERT_FALSE(summary.empty());
    const size_t at = summary.find("flood-rate=");
    ASSERT_NE(at, std::string::npos) << summary;
    std::ostringstream seen;
    for (double probe : probes) {
        seen << " " << probe;
    }
    // A machine too busy for the flood to reach its rate shows nothing.
    if (std::atof(summary.c_str() + at + 11) < kRate * 0.8) {
        GTEST_SKIP() << "the flood did not reach its rate: " << summary << "; requests:" << seen.str();
    }
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_GE(probes[i], 0.0) << "request " << i << " was not answered 200; " << summary;
        EXPECT_LE(probes[i], kWithinS) << "request " << i << "; " << summary;
    }
    std::cout << "flood: " << summary << "; grew by " << (peak - std::min(peak, before)) / 1024
              << " KiB; requests:" << seen.str() << std::endl;
    if (!zemtest::UnderSanitizer()) {
        constexpr size_t kMiB = 1024 * 1024;
        EXPECT_LE(peak, before + 16 * kMiB) << "grew by " << (peak - before) / kMiB << " MiB";
    }
}

// Slow bulk requests (a POST announcing 1,000,000 bytes of body, 990,000 of them at once, then one byte now and
// then), eight from each of twenty addresses: the bytes of incomplete requests are bounded (kMaxWaitingBytes), and
// the process's resident peak grows by 64 MiB at most, while a whole request from another address is answered
// at once.
TEST(CommandServerSiege, SlowBulkRequestsKeepTheResidentPeakWithinItsBound)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    constexpr size_t kMiB = 1024 * 1024;
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    ASSERT_EQ(LimitGetFrom("127.0.0.3", server.GetPort(), 5000), 200);
    const size_t before = zemtest::ProcessMemory("VmRSS");
    ASSERT_TRUE(zemtest::ResetResidentPeak());
    const SiegeRun run = RunSiege(hostile, server.GetPort(), 20, "bulk", 8);
    const size_t peak = zemtest::ProcessMemory("VmHWM");
    ASSERT_FALSE(run.probes.empty());
    for (size_t i = 0; i < run.probes.size(); ++i) {
        EXPECT_GE(run.probes[i], 0.0) << "request " << i << " was not answered 200";
        EXPECT_LE(run.probes[i], zemtest::kDeadlineSlackS) << "request " << i;
    }
    const size_t growth = peak - std::min(peak, before);
    std::cout << "bulk siege: " << run.summary << "; the resident peak grew by " << growth / kMiB << " MiB"
              << std::endl;
    if (!zemtest::UnderSanitizer()) {
        EXPECT_LE(growth, 64 * kMiB) << "grew by " << growth / kMiB << " MiB";
    }
}

// More incomplete requests than the server keeps: those of the addresses holding the most are given up (answered
// 503), and a whole request from another address is still answered at once.
TEST(CommandServerSiege, BeyondTheBoundTheAddressesHoldingTheMostGiveUpTheirRequests)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    constexpr int kAddresses = 40;
    static_assert(kAddresses * CHttpServer::kMaxConnectionsPerPeer > static_cast<int>(CHttpServer::kMaxWaiting));
    CHttpServer server;
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    const size_t logBefore = LimitLog().size();
    const SiegeRun run = RunSiege(hostile, server.GetPort(), kAddresses, "chunks", 6);
    ASSERT_FALSE(run.probes.empty());
    for (size_t i = 0; i < run.probes.size(); ++i) {
        EXPECT_GE(run.probes[i], 0.0) << "request " << i << " was not answered 200";
        EXPECT_LE(run.probes[i], zemtest::kDeadlineSlackS) << "request " << i;
    }
    EXPECT_NE(run.summary.find("503:"), std::string::npos) << run.summary;
    // Said now and then, not for every connection (the lines of this siege name its addresses: other tests running
    // at the same time write to the same log).
    const std::string log = LimitLog(logBefore);
    const std::string ours = "given up, those of the addresses holding the most first (the last from 127.0.1.";
    EXPECT_EQ(PlacesOf(log, ours).size(), 1u) << "not one line in a siege of a few seconds";
    EXPECT_NE(log.find("ERROR - Too many incomplete requests: "), std::string::npos);
}

// The files this process holds open.
int OpenFiles()
{
    int count = 0;
    for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// The time the threads of this process named `name` have been running or ready to run: a thread that waits for its
// sockets takes none, one that spins takes all, however busy the machine.
double RunnableSeconds(const std::string& name)
{
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm = zemtest::ReadFile(task.path() / "comm");
        comm = comm.substr(0, comm.find('\n'));
        if (comm == name) {
            std::istringstream stat(zemtest::ReadFile(task.path() / "schedstat"));
            uint64_t running = 0, ready = 0;
            stat >> running >> ready;
            seconds += static_cast<double>(running + ready) / 1e9;
        }
    }
    return seconds;
}

// More silent connections than the server keeps waiting, opened just after a request's connection: that connection
// is kept until its request comes, within its first-byte grace while every address holds one connection as it does
// (also when there are more of them than the server spares so: those beyond wait to be taken, and are taken only as
// room is made when the grace of earlier ones ends), or after the grace while the other addresses hold eight.
// Meanwhile the connections of addresses holding eight beyond the bound are given up at once, without a grace; while
// every address holds one, no more are taken than the server keeps with those it spares, the rest waiting in the
// system's queue; and the accepting thread waits for its sockets, it does not spin.
TEST(CommandServerSiege, BeyondTheBoundARequestThatComesALittleLateIsKept)
{
    constexpr int kGraceMs = CHttpServer::kFirstByteGraceMs;
    constexpr int kKept = static_cast<int>(CHttpServer::kMaxWaiting + CHttpServer::kMaxGraced);
    struct Case {
        const char* what;
        int addresses;   // of the silent connections, from 127.0.8.1 on
        int per;         // silent connections from each
        int sendAfterMs; // the request's bytes after its connection
        int earlier;     // silent connections opened half a grace before the request's, one from each of 127.0.14.1 on
    } cases[] = {
        {"one connection per address, sent within the grace", static_cast<int>(CHttpServer::kMaxWaiting) + 1, 1,
         kGraceMs / 2, 0},
        {"one connection per address, more than the server spares, sent a few hundred ms later", kKept + 80, 1, 300,
         0},
        {"one connection per address, more than the server spares, while the grace of earlier ones ends",
         static_cast<int>(CHttpServer::kMaxWaiting) + 80, 1, kGraceMs * 7 / 10,
         static_cast<int>(CHttpServer::kMaxGraced)},
        {"eight per address, sent within the grace", static_cast<int>(CHttpServer::kMaxWaiting) / 8 + 1, 8,
         kGraceMs / 2, 0},
        {"eight per address, sent after the grace", static_cast<int>(CHttpServer::kMaxWaiting) / 8 + 1, 8,
         kGraceMs + 700, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHttpServer server;
        ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
        const int files = OpenFiles();
        std::vector<int> silent;
        const auto before = Clock::now();
        for (int i = 0; i < c.earlier; ++i) {
            silent.push_back(zemtest::ConnectFrom("127.0.14." + std::to_string(i + 1), server.GetPort()));
            ASSERT_GE(silent.back(), 0);
        }
        if (c.earlier > 0) {
            std::this_thread::sleep_until(before + std::chrono::milliseconds(kGraceMs / 2));
        }
        const auto opened = Clock::now();
        const int s = zemtest::ConnectFrom("127.0.0.3", server.GetPort());
        ASSERT_GE(s, 0);
        for (int i = 0; i < c.addresses * c.per; ++i) {
            const int address = i / c.per;
            silent.push_back(zemtest::ConnectFrom(
                "127.0." + std::to_string(8 + address / 250) + "." + std::to_string(1 + address % 250),
                server.GetPort()));
            ASSERT_GE(silent.back(), 0);
        }
        const auto setUp = Clock::now();
        const double runnable = RunnableSeconds("CHttpServer");
        std::this_thread::sleep_until(opened + std::chrono::milliseconds(c.sendAfterMs));
        // What the server holds just before the request is sent: the connections it took (its ends of them), and
        // those it closed; and the time its accepting thread was running or ready to run since the set-up.
        const double waited = SecondsSince(setUp);
        const double busy = RunnableSeconds("CHttpServer") - runnable;
        const int taken = OpenFiles() - files - static_cast<int>(silent.size()) - 1;
        int closed = 0;
        for (size_t i = c.earlier; i < silent.size(); ++i) {
            pollfd p{silent[i], POLLIN, 0};
            closed += ::poll(&p, 1, 0) == 1 ? 1 : 0;
        }
        // A set-up that took the silent connections' grace lets the server give them up and take those waiting.
        if (c.per == 1 && setUp - opened < std::chrono::milliseconds(kGraceMs / 2)) {
            EXPECT_LE(taken, kKept) << "the server took more connections than it keeps";
        }
        if (c.per > 1) {
            EXPECT_GE(closed, c.addresses * c.per + 1 - static_cast<int>(CHttpServer::kMaxWaiting))
                << "the connections of the addresses holding the most were spared";
        }
        if (waited >= 0.1) {
            EXPECT_LE(busy, waited / 2) << "the accepting thread did not wait for its sockets";
        }
        const std::string request = "GET /open/ping.cgi HTTP/1.1\r\nHost: zem\r\n\r\n";
        std::string head;
        const double sentAfter = SecondsSince(opened);
        EXPECT_EQ(sock::SendAll(s, request.data(), static_cast<int>(request.size()), 5000),
                  static_cast<int>(request.size()));
        EXPECT_GT(sock::RecvHeader(s, head, sock::CDeadline(5000)), 0)
            << "the connection was given up; set up in " << std::chrono::duration<double>(setUp - opened).count()
            << " s, the request sent " << sentAfter << " s after its connect";
        EXPECT_EQ(CSimpleHttpParser(head).GetStatusCode(), 200);
        ::close(s);
        for (int other : silent) {
            ::close(other);
        }
    }
}

// One more silent connection than the server keeps waiting, twice and more than ten seconds apart: each time one
// is given up, and each log line counts those given up since the line before it.
TEST(CommandServerSiege, EachGivenUpLineCountsThoseGivenUpSinceTheLineBefore)
{
    CHttpServer server;
    server.SetRequestTimeouts(60000, 60000);  // none of them ends by its own time meanwhile
    ASSERT_TRUE(server.Start(0, {{"open", "ping.cgi", &LimitPingHandler, 0}}, nullptr));
    const size_t logBefore = LimitLog().size();
    const auto counts = [&] {
        const std::string said = "ERROR - Too many incomplete requests: ";
        const std::string log = LimitLog(logBefore);
        std::vector<int> found;
        for (size_t at : PlacesOf(log, said)) {
            // Only this server's lines, which name its addresses (no other test of this binary uses them: the
            // tests running beside this one write to the same log).
            const std::string line = log.substr(at, log.find('\n', at) - at);
            if (line.find("(the last from 127.0.205.") != std::string::npos ||
                line.find("(the last from 127.0.206.") != std::string::npos) {
                found.push_back(std::atoi(log.c_str() + at + said.size()));
            }
        }
        return found;
    };
    const auto oneTooMany = [&](int network) {
        const size_t before = counts().size();
        std::vector<int> silent;
        for (size_t i = 0; i <= CHttpServer::kMaxWaiting; ++i) {
            silent.push_back(zemtest::ConnectFrom(
                "127.0." + std::to_string(network) + "." + std::to_string(i / CHttpServer::kMaxConnectionsPerPeer + 1),
                server.GetPort()));
            EXPECT_GE(silent.back(), 0);
        }
        for (int i = 0; i < 200 && counts().size() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int s : silent) {
            if (s >= 0) {
                ::close(s);
            }
        }
    };
    oneTooMany(205);
    EXPECT_EQ(counts(), std::vector<int>{1});
    // A line at most every ten seconds.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    oneTooMany(206);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
}

}  // namespace
