// The HTTP client against Apache httpd (Basic, Digest, TLS, chunked CGI replies) and against canned
// peers for replies no real server sends.
#include "HostilePeer.h"
#include "NetTestPeer.h"
#include "TestServices.h"
#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "net/HttpServerInfo.h"
#include "net/MyHttp.h"
#include "net/SimpleHttpParser.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Seconds given to exchanges with the real web server: a loaded machine under a sanitizer can take
// several seconds for a TLS handshake. Tests of the deadline itself keep their own short ones.
constexpr int kApacheS = 30;

std::string ChunkedCgiBody()
{
    std::string body;
    for (int i = 1; i <= 5; ++i) {
        body += "chunk-" + std::to_string(i) + ":" + std::string(20000, 'x') + "\n";
    }
    return body;
}

std::string ClientUniqueMarker()
{
    return std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Lines of the Apache access log that hold the marker.
std::vector<std::string> AccessLogLines(const std::string& marker)
{
    auto path = zemtest::Env("ZEM_TEST_HTTP_LOG");
    return path ? zemtest::LinesWith(*path, marker) : std::vector<std::string>();
}

TEST(HttpServerInfo, GetsFromApacheInEachMode)
{
    ZEM_REQUIRE_HTTP(http);
    CSecureSock::SetCaFile(http.caFile);
    struct Case {
        int mode;
        bool tls;
        const char* area;
    } cases[] = {
        {CHttpServerInfo::kAuthBasic, false, "basic"},
        {CHttpServerInfo::kAuthDigest, false, "digest"},
        {CHttpServerInfo::kAuthBasic, true, "basic"},
        {CHttpServerInfo::kAuthDigest, true, "digest"},
        {CHttpServerInfo::kAuthQuery, true, "open"},
    };
    for (const auto& c : cases) {
        const auto& at = c.tls ? http.https : http.http;
        const std::string path = std::string("/") + c.area + "/hello.txt";
        CHttpServerInfo target(at.host, static_cast<uint16_t>(at.port), http.user, http.password, c.mode, c.tls);
        std::string reply;
        ASSERT_TRUE(target.Get(path, reply, kApacheS)) << path;
        CSimpleHttpParser parsed(reply);
        EXPECT_EQ(parsed.GetStatusCode(), 200) << c.mode << " " << c.tls << "\n" << reply;
        EXPECT_EQ(parsed.GetBody(), std::string("hello from ") + c.area + "\n");

        if (c.mode == CHttpServerInfo::kAuthQuery) {
            continue;
        }
        CHttpServerInfo wrong(at.host, static_cast<uint16_t>(at.port), http.user, http.password + "x", c.mode, c.tls);
        ASSERT_TRUE(wrong.Get(path, reply, kApacheS));
        EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 401) << c.mode << " " << c.tls;
    }
    CSecureSock::SetCaFile("");
}

TEST(HttpServerInfo, NoConnectionLeavesReplyAlone)
{
    CHttpServerInfo target("127.0.0.1", static_cast<uint16_t>(zemtest::FreeTcpPort()), "u", "p", 1, 0);
    std::string reply = "untouched";
    EXPECT_FALSE(target.Get("/x", reply, 1));
    EXPECT_FALSE(target.Post("/x", "body", reply, 1));
    EXPECT_EQ(reply, "untouched");
}

TEST(HttpServerInfo, DigestSessionCountsNonceBeyondTen)
{
    ZEM_REQUIRE_HTTP(http);
    const std::string marker = ClientUniqueMarker();
    const std::string path = "/digest/hello.txt?session=" + marker;
    CHttpServerInfo target(http.http.host, static_cast<uint16_t>(http.http.port), http.user, http.password,
                           CHttpServerInfo::kAuthDigest, 0);
    for (int i = 0; i < 12; ++i) {
        std::string reply;
        ASSERT_TRUE(target.Get(path, reply, kApacheS));
        ASSERT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 200) << "request " << i + 1 << "\n" << reply;
    }
    // One challenge, then twelve answers on the same nonce (the server checks each count). Apache
    // writes a request's log line after its reply, so the last one may still be on its way.
    auto lines = AccessLogLines(marker);
    for (int i = 0; i < 100 && lines.size() < 13; ++i) {
        std::this_thread::sleep_for(50ms);
        lines = AccessLogLines(marker);
    }
    int challenges = 0;
    int ok = 0;
    for (const auto& line : lines) {
        challenges += line.find("\" 401 ") != std::string::npos;
        ok += line.find("\" 200 ") != std::string::npos;
    }
    EXPECT_EQ(challenges, 1);
    EXPECT_EQ(ok, 12);
}

TEST(HttpServerInfo, ServerRefusesReusedNonceCount)
{
    // Shows that the test server checks nc, so the session test above proves the counting.
    ZEM_REQUIRE_HTTP(http);
    CSecureSock conn(false);
    ASSERT_TRUE(conn.Connect(http.http.host, http.http.port, 5000));
    ASSERT_TRUE(conn.SendHttpRequest("GET", "h", "/digest/hello.txt", "", ""));
    std::string reply;
    ASSERT_TRUE(CMyHttp::RecvReply(conn, reply, 5, 1 << 20));
    HttpDigestState state;
    ASSERT_TRUE(CMyHttp::CheckDigestAuth(reply, state));
    for (int expected : {200, 401}) {
        state.nonceCount = 0;  // both requests answer with nc 1
        std::string auth =
            CMyHttp::MakeDigestAuthorization(state, "GET", http.user, http.password, "/digest/hello.txt");
        std::string request = CMyHttp::MakeGetRequest("/digest/hello.txt", "h", auth);
        ASSERT_TRUE(conn.Connect(http.http.host, http.http.port, 5000));
        ASSERT_EQ(conn.SendAll(request.data(), static_cast<int>(request.size()), 5000),
                  static_cast<int>(request.size()));
        ASSERT_TRUE(CMyHttp::RecvReply(conn, reply, 5, 1 << 20));
        EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), expected);
    }
}

TEST(HttpClient, ReadsChunkedCgiReplyWhole)
{
    ZEM_REQUIRE_HTTP(http);
    CMyHttp client;
    std::string reply;
    ASSERT_TRUE(client.Get(http.http.host, http.http.port, "/open/chunked.cgi", reply, kApacheS, false));
    CSimpleHttpParser parsed(reply);
    EXPECT_EQ(parsed.GetStatusCode(), 200);
    EXPECT_TRUE(parsed.IsChunked());
    EXPECT_EQ(parsed.GetBody(), ChunkedCgiBody());

    CSecureSock::SetCaFile(http.caFile);
    CHttpServerInfo target(http.https.host, static_cast<uint16_t>(http.https.port), http.user, http.password,
                           CHttpServerInfo::kAuthDigest, 1);
    ASSERT_TRUE(target.Get("/digest/chunked.cgi", reply, kApacheS));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), ChunkedCgiBody());
    CSecureSock::SetCaFile("");
}

TEST(HttpClient, PostBodyIsFollowedByBlankLineAndCounted)
{
    ZEM_REQUIRE_HTTP(http);
    const std::string body = "{\"a\":1}";
    const std::string echoed = "method=POST length=" + std::to_string(body.size() + 4) + " query= type=\n" + body +
                               "\r\n\r\n";
    std::string reply;
    CMyHttp client;
    ASSERT_TRUE(client.Post(http.http.host, http.http.port, "/open/echo.cgi", body, reply));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), echoed);
    for (int mode : {CHttpServerInfo::kAuthBasic, CHttpServerInfo::kAuthDigest}) {
        CHttpServerInfo target(http.http.host, static_cast<uint16_t>(http.http.port), http.user, http.password, mode,
                               0);
        const std::string path = mode == CHttpServerInfo::kAuthBasic ? "/basic/echo.cgi" : "/digest/echo.cgi";
        ASSERT_TRUE(target.Post(path, body, reply, kApacheS));
        CSimpleHttpParser parsed(reply);
        EXPECT_EQ(parsed.GetStatusCode(), 200) << mode;
        EXPECT_EQ(parsed.GetBody(), echoed) << mode;
    }
}

TEST(HttpServerInfo, QueryModeAppendsEncodedLogin)
{
    CHttpServerInfo t("h", 80, "ad min", "p&ss=word", CHttpServerInfo::kAuthQuery, 0);
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a.cgi", "/a.cgi?id=ad+min&password=p%26ss%3dword"},
        {"/a.cgi?x=1", "/a.cgi?x=1&id=ad+min&password=p%26ss%3dword"},
        {"/a.cgi?x=1&", "/a.cgi?x=1&id=ad+min&password=p%26ss%3dword"},
        {"/a.cgi?id=me&password=p", "/a.cgi?id=me&password=p"},
        {"/a.cgi?id=me", "/a.cgi?id=me&id=ad+min&password=p%26ss%3dword"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.AddLoginToQuery(c.path), c.expected);
    }
    CHttpServerInfo empty("h", 80, "", "", 0, 0);
    EXPECT_EQ(empty.AddLoginToQuery("/a.cgi?x=1"), "/a.cgi?x=1");

    ZEM_REQUIRE_HTTP(http);
    CHttpServerInfo target(http.http.host, static_cast<uint16_t>(http.http.port), "ad min", "p&ss=word", 0, 0);
    std::string reply;
    ASSERT_TRUE(target.Get("/open/echo.cgi?x=1", reply, kApacheS));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(),
              "method=GET length=0 query=x=1&id=ad+min&password=p%26ss%3dword type=\n");
}

TEST(HttpServerInfo, SendsOnCallersConnection)
{
    ZEM_REQUIRE_HTTP(http);
    for (int mode : {CHttpServerInfo::kAuthBasic, CHttpServerInfo::kAuthDigest}) {
        const std::string area = mode == CHttpServerInfo::kAuthBasic ? "/basic" : "/digest";
        CHttpServerInfo target(http.http.host, static_cast<uint16_t>(http.http.port), http.user, http.password, mode,
                               0);
        CSecureSock conn(false);
        ASSERT_TRUE(conn.Connect(http.http.host, http.http.port, 5000));
        ASSERT_EQ(target.SendGetRequest(conn, area + "/hello.txt", kApacheS), 1);
        std::string reply;
        ASSERT_TRUE(CMyHttp::RecvReply(conn, reply, kApacheS, 1 << 20));
        EXPECT_EQ(CSimpleHttpParser(reply).GetStatusCode(), 200) << mode;

        ASSERT_TRUE(target.SendPostRequest(conn, area + "/echo.cgi?y=2", "data", kApacheS));
        ASSERT_TRUE(CMyHttp::RecvReply(conn, reply, kApacheS, 1 << 20));
        EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "method=POST length=8 query=y=2 type=\ndata\r\n\r\n") << mode;
    }
    CHttpServerInfo target(http.http.host, static_cast<uint16_t>(http.http.port), http.user, http.password, 1, 0);
    CSecureSock closed(false);
    EXPECT_EQ(target.SendGetRequest(closed, "/basic/hello.txt", 3), 0);
    EXPECT_FALSE(target.SendPostRequest(closed, "/basic/echo.cgi", "x", 3));
}

TEST(HttpClient, DigestHelpersOfTheClient)
{
    ZEM_REQUIRE_HTTP(http);
    CMyHttp client;
    std::string reply;
    ASSERT_TRUE(client.GetUsingDigestAuth(http.http.host, http.http.port, http.user, http.password,
                                          "/digest/hello.txt", reply, false));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "hello from digest\n");
    EXPECT_FALSE(client.IsOpen());

    ASSERT_TRUE(client.Connect(http.http.host, http.http.port, kApacheS, false));
    ASSERT_TRUE(client.SendRequestUsingDigestAuth(http.http.host, http.http.port, http.user, http.password,
                                                  "/digest/hello.txt", kApacheS));
    std::string head;
    int64_t length = -1;
    ASSERT_GT(client.RecvHeader(head, length, kApacheS), 0);
    EXPECT_EQ(CSimpleHttpParser(head).GetStatusCode(), 200);
    ASSERT_EQ(length, 18);
    std::string body;
    ASSERT_TRUE(client.RecvBody(body, length, kApacheS));
    EXPECT_EQ(body, "hello from digest\n");

    // Keep-alive: a second request on the same connection.
    ASSERT_TRUE(client.SendRequest("/open/hello.txt", reply, kApacheS));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "hello from open\n");
}

TEST(HttpClient, PostsPlatformEventWithItsHeaders)
{
    std::string seen;
    nettest::CannedPeer peer([&](int s) {
        std::string head = nettest::ReadHead(s);
        int64_t length = CSimpleHttpParser(head).GetContentLength();
        std::string body(static_cast<size_t>(std::max<int64_t>(length, 0)), '\0');
        size_t got = 0;
        while (got < body.size()) {
            ssize_t n = ::recv(s, body.data() + got, body.size() - got, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        seen = head + body;
        nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"result_cd\":0}");
    });
    CHttpServerInfo target("127.0.0.1", static_cast<uint16_t>(peer.Port()), "platform", "pw", 1, 0);
    std::string reply;
    ASSERT_TRUE(target.PostPlatformEvent("{\"x\":1}", reply));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "{\"result_cd\":0}");
    EXPECT_EQ(seen,
              "POST /socket/sendPlatformEvent HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\nHost: 127.0.0.1\r\n"
              "Content-Type: application/json; charset: utf-8\r\nAuthorization: Basic cGxhdGZvcm06cHc=\r\n"
              "Content-Length: 11\r\nConnection: Keep-Alive\r\n\r\n{\"x\":1}\r\n\r\n");
}

TEST(HttpClient, RefusesHugeBodiesAndStalledHeads)
{
    nettest::CannedPeer peer([&](int s) {
        std::string head = nettest::ReadHead(s);
        if (head.find("/huge") != std::string::npos) {
            nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 10485760000\r\n\r\nsome");
        } else if (head.find("/hugechunk") != std::string::npos) {
            nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\n");
        } else if (head.find("/stall") != std::string::npos) {
            nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nX-Never: ending");
        } else if (head.find("/split") != std::string::npos) {
            // Chunks cut at awkward places, with pauses between the pieces.
            for (const char* piece : {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r", "\nabc\r\n1", "0\r\n",
                                      "0123456789abcdef\r\n0\r\n", "\r\n"}) {
                nettest::WriteAll(s, piece);
                std::this_thread::sleep_for(30ms);
            }
        }
        while (!peer.Stopping()) {
            char c;
            if (::recv(s, &c, 1, MSG_DONTWAIT) == 0) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    CMyHttp client;
    client.SetMaxBodySize(1 << 20);
    std::string reply;
    EXPECT_FALSE(client.Get("127.0.0.1", peer.Port(), "/huge", reply, 2, false));
    EXPECT_FALSE(client.Get("127.0.0.1", peer.Port(), "/hugechunk", reply, 2, false));
    EXPECT_FALSE(client.Get("127.0.0.1", peer.Port(), "/stall", reply, 1, false));
    ASSERT_TRUE(client.Get("127.0.0.1", peer.Port(), "/split", reply, 2, false));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "abc0123456789abcdef");

    // Through the request target: connected, but no whole reply, so false.
    CHttpServerInfo target("127.0.0.1", static_cast<uint16_t>(peer.Port()), "", "", 0, 0);
    target.SetMaxBodySize(1 << 20);
    reply = "old";
    EXPECT_FALSE(target.Get("/huge", reply, 2));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "");
}

// Replies that are not whole, from the hostile peer: each is a failure of Get and Post within the time-out,
// and the next whole reply on the same target is a success.
TEST(HttpServerInfo, RepliesThatAreNotWholeFail)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    zemtest::TempDir dir;
    const std::string good = dir.Path() + "/good";
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nwhole";
    ASSERT_TRUE(WriteDataToFile(good, whole.data(), whole.size()));
    for (const zemtest::HostileReplyCase& c : zemtest::kNotWholeReplies) {
        for (const bool post : {false, true}) {
            SCOPED_TRACE(std::string(c.scenario) + " " + c.params + (post ? " POST" : " GET"));
            const int port = zemtest::HostileServe(hostile, c.scenario, std::string(c.params) + " times=1 limit=0 good=" + good);
            ASSERT_GT(port, 0);
            CHttpServerInfo target("127.0.0.1", static_cast<uint16_t>(port), "", "", 0, 0);
            std::string reply;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(post ? target.Post("/x.cgi", "body", reply, 3) : target.Get("/x.cgi", reply, 3));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(zemtest::kDeadlineSlackS));
            ASSERT_TRUE(post ? target.Post("/x.cgi", "body", reply, 3) : target.Get("/x.cgi", reply, 3));
            EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "whole");
        }
    }
}

TEST(HttpClient, NeverLogsPasswordsOrAuthorization)
{
    const std::string secret = "pw-" + ClientUniqueMarker();
    const std::string login = "login-" + ClientUniqueMarker();
    std::string reply;
    // Failures are logged with the target: the query login and password must come out masked.
    CHttpServerInfo query("127.0.0.1", static_cast<uint16_t>(zemtest::FreeTcpPort()), login, secret, 3, 0);
    EXPECT_FALSE(query.Get("/a.cgi?x=1", reply, 1));
    // A peer that takes the request and closes without answering.
    nettest::CannedPeer peer([](int s) { nettest::ReadHead(s); });
    for (int mode : {1, 2, 3}) {
        CHttpServerInfo target("127.0.0.1", static_cast<uint16_t>(peer.Port()), login, secret, mode, 0);
        EXPECT_FALSE(target.Get("/b.cgi?password=" + secret, reply, 1));
        EXPECT_FALSE(target.Post("/c.cgi", "body", reply, 1));
    }
    CMyHttp client;
    EXPECT_FALSE(client.Get("127.0.0.1", peer.Port(), "/d.cgi?id=u&password=" + secret, reply, 1, false));
    EXPECT_FALSE(client.GetUsingDigestAuth("127.0.0.1", peer.Port(), "user", secret, "/e.cgi", reply, false));
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    const std::string log = zemtest::ReadFile(logger->GetFilePath());
    EXPECT_NE(log.find("id=***&password=***"), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(log.find(login), std::string::npos);
    EXPECT_EQ(log.find(Base64Encode("user:" + secret)), std::string::npos);
    EXPECT_EQ(log.find("Authorization:"), std::string::npos);
}

TEST(HttpClient, MultipartConnectAnswersDigestOnce)
{
    std::mutex lock;
    std::vector<std::string> heads;
    nettest::CannedPeer peer([&](int s) {
        std::string head = nettest::ReadHead(s);
        bool answered = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            heads.push_back(head);
            answered = heads.size() > 1;
        }
        if (!answered) {
            nettest::WriteAll(s, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"meta\", "
                                 "nonce=\"n0\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        auto params = ParseAuthParams(CSimpleHttpParser(head).GetHeader("Authorization"));
        if (params["response"] == ExpectedDigestResponse(params, "POST", "pw")) {
            nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed\r\n\r\n--1234567890\r\n");
        } else {
            nettest::WriteAll(s, "HTTP/1.1 403 Forbidden\r\n\r\n");
        }
        char c;
        while (!peer.Stopping() && ::recv(s, &c, 1, MSG_DONTWAIT) != 0) {
            std::this_thread::sleep_for(10ms);
        }
    });
    int s = CMyHttp::MultipartConnect("127.0.0.1", peer.Port(), "admin", "pw");
    ASSERT_GE(s, 0);
    // The reply head is taken; the stream follows.
    char part[15] = {};
    EXPECT_EQ(sock::RecvAll(s, part, 14, 0, 3000), 14);
    EXPECT_STREQ(part, "--1234567890\r\n");
    sock::Close(s);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0],
              "POST /meta/meta.cgi?method=get HTTP/1.1\r\nHost: 127.0.0.1\r\nMIME-Version: 1.0\r\n"
              "Connection: Keep-Alive\r\nContent-Type: multipart/mixed; boundary=\"1234567890\"\r\n\r\n");
    EXPECT_NE(heads[1].find("Authorization: Digest username=\"admin\""), std::string::npos);

    EXPECT_EQ(CMyHttp::MultipartConnect("127.0.0.1", peer.Port(), "admin", "wrong"), -1);
    EXPECT_EQ(CMyHttp::MultipartConnect("127.0.0.1", zemtest::FreeTcpPort(), "admin", "pw"), -1);
}

TEST(HttpClient, ReadsHeadsAndBodiesOnItsConnection)
{
    std::string payload(20000, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i % 251);
    }
    nettest::CannedPeer peer([&](int s) {
        nettest::ReadHead(s);
        nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + payload.substr(0, 7000));
        std::this_thread::sleep_for(50ms);
        nettest::WriteAll(s, payload.substr(7000));
        nettest::ReadHead(s);
        nettest::WriteAll(s, "HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\n12345");
        char c;
        while (!peer.Stopping() && ::recv(s, &c, 1, MSG_DONTWAIT) != 0) {
            std::this_thread::sleep_for(10ms);
        }
    });
    CMyHttp client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port(), 2, false));
    ASSERT_TRUE(client.SendGet("/stream"));
    std::string head;
    int64_t length = 0;
    ASSERT_GT(client.RecvHeaderBinary(head, length, 3, nullptr, 64 * 1024), 0);
    EXPECT_EQ(length, 20000);
    std::string body;
    ASSERT_TRUE(client.RecvBody2(body, length, 3, nullptr));
    EXPECT_EQ(body, payload);
    // Only half of the next body ever comes; a stop ends the wait at once.
    ASSERT_TRUE(client.SendGet("/next"));
    ASSERT_GT(client.RecvHeaderCancellable(head, length, 3, nullptr), 0);
    EXPECT_EQ(length, 10);
    EXPECT_FALSE(client.RecvBodyCancellable(body, length, [] { return true; }));
    client.SetMaxBodySize(5);
    EXPECT_FALSE(client.RecvBody(body, length, 1));
}

TEST(HttpClient, LoopbackSwitchMapsLocalAddresses)
{
    std::vector<std::string> adapters;
    ASSERT_TRUE(sock::ListAdapterAddresses(adapters));
    CMyHttp::SetLoopbackSwitch(0);
    EXPECT_EQ(CMyHttp::ToLoopbackIfLocal("localhost"), "localhost");
    CMyHttp::SetLoopbackSwitch(1);
    EXPECT_EQ(CMyHttp::ToLoopbackIfLocal("LocalHost"), "127.0.0.1");
    EXPECT_EQ(CMyHttp::ToLoopbackIfLocal("192.0.2.44"), "192.0.2.44");
    for (const auto& a : adapters) {
        EXPECT_EQ(CMyHttp::ToLoopbackIfLocal(a), "127.0.0.1") << a;
    }
    CMyHttp::SetLoopbackSwitch(0);
}

// A TLS peer slow at every step of a Digest exchange: it starts the handshake 2 s after the connection and
// sends the challenge 1.5 s after the first request; it counts the requests that carry Authorization.
class SlowDigestTlsPeer {
public:
    explicit SlowDigestTlsPeer(const zemtest::HttpService& http)
        : m_context(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free),
          m_ready(m_context && SSL_CTX_use_certificate_chain_file(m_context.get(), http.certFile.c_str()) == 1 &&
                  SSL_CTX_use_PrivateKey_file(m_context.get(), http.keyFile.c_str(), SSL_FILETYPE_PEM) == 1),
          m_peer([this](int s) { Serve(s); })
    {
    }
    bool Ready() const { return m_ready; }
    int Port() const { return m_peer.Port(); }
    int Authorized() const { return m_authorized.load(); }

private:
    // Waits unless the test ends meanwhile.
    bool Pause(std::chrono::milliseconds time) const
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            if (m_peer.Stopping()) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    static std::string ReadTlsHead(SSL* ssl)
    {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) {
            head += c;
        }
        return head;
    }
    void Serve(int s)
    {
        if (!m_ready || !Pause(2000ms)) {
            return;
        }
        const timeval wait{5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(m_context.get()), &SSL_free);
        if (!ssl || SSL_set_fd(ssl.get(), s) != 1 || SSL_accept(ssl.get()) != 1) {
            return;
        }
        for (std::string head = ReadTlsHead(ssl.get()); !head.empty(); head = ReadTlsHead(ssl.get())) {
            if (head.find("\r\nAuthorization:") != std::string::npos) {
                ++m_authorized;
            }
            if (!Pause(1500ms)) {
                return;
            }
            const std::string challenge =
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"zem\", nonce=\"n1\", qop=\"auth\"\r\n"
                "Content-Length: 0\r\n\r\n";
            if (SSL_write(ssl.get(), challenge.data(), static_cast<int>(challenge.size())) <= 0) {
                return;
            }
        }
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_context;
    const bool m_ready;
    std::atomic<int> m_authorized{0};
    nettest::CannedPeer m_peer;
};

TEST(HttpClient, DigestGetKeepsOneDeadlineFromConnectToReply)
{
    ZEM_REQUIRE_HTTP(http);
    // The peer writes to connections the client has given up.
    std::signal(SIGPIPE, SIG_IGN);
    CSecureSock::SetCaFile(http.caFile);
    // The one-shot GET over TLS.
    CMyHttp client;
    std::string reply;
    ASSERT_TRUE(client.Get(http.https.host, http.https.port, "/open/hello.txt", reply, 30, true));
    EXPECT_EQ(CSimpleHttpParser(reply).GetBody(), "hello from open\n");
    EXPECT_FALSE(client.IsOpen());

    // The handshake takes 2 s and the challenge another 1.5 s: the exchange's 3 s are over before the
    // challenge comes, so the answered request is never sent.
    double elapsed = 0;
    int authorized = 0;
    {
        SlowDigestTlsPeer peer(http);
        ASSERT_TRUE(peer.Ready());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.GetUsingDigestAuth("127.0.0.1", peer.Port(), "user", "pw", "/slow.cgi", reply, true));
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        authorized = peer.Authorized();
    }
    CSecureSock::SetCaFile("");
    EXPECT_EQ(authorized, 0);
    EXPECT_LE(elapsed, CMyHttp::kDigestGetTimeoutMs / 1000.0 + zemtest::kDeadlineSlackS);
}

}  // namespace
