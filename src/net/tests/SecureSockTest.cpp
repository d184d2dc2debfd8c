// TLS connections: peer verification against the test CA, name checks, and exact reads and peeks
// over TLS against openssl s_server.
#include "TestServices.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace {

// openssl s_server answering each line with the line reversed, with the test server certificate.
struct ReversingTlsPeer {
    zemtest::ChildProcess process;
    int port = 0;
    bool Start(const zemtest::HttpService& http, const std::string& logPath)
    {
        port = zemtest::FreeTcpPort();
        return process.Start({"openssl", "s_server", "-rev", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port),
                              "-cert", http.certFile, "-key", http.keyFile},
                             logPath) &&
               zemtest::WaitForTcpPort(port, 10000);
    }
};

TEST(SecureSock, VerifiesPeerAndReadsOverTls)
{
    ZEM_REQUIRE_HTTP(http);
    zemtest::TempDir dir;
    ReversingTlsPeer peer;
    ASSERT_TRUE(peer.Start(http, dir.Path() + "/s_server.log"));

    // Without the test CA the self-made chain is not trusted.
    CSecureSock::SetCaFile("");
    CSecureSock untrusted(true);
    EXPECT_FALSE(untrusted.Connect("127.0.0.1", peer.port, 5000));
    EXPECT_EQ(untrusted.GetSocket(), -1);
    EXPECT_FALSE(untrusted.IsOpen());

    CSecureSock::SetCaFile(http.caFile);
    CSecureSock conn(true);
    ASSERT_TRUE(conn.Connect("127.0.0.1", peer.port, 5000));
    EXPECT_TRUE(conn.IsOpen());
    const std::string line = "hello over tls\n";
    ASSERT_EQ(conn.SendAll(line.data(), static_cast<int>(line.size()), 5000), static_cast<int>(line.size()));
    char buf[64] = {};
    // A peek leaves the bytes for the exact read that follows.
    ASSERT_EQ(conn.sslRecvAll2(buf, 5, MSG_PEEK, 5000, nullptr), 5);
    EXPECT_EQ(std::string(buf, 5), "slt r");
    EXPECT_EQ(conn.RecvEx(buf, static_cast<int>(line.size()), 0, 5000), static_cast<int>(line.size()));
    EXPECT_EQ(std::string(buf, line.size()), "slt revo olleh\n");
    EXPECT_EQ(conn.sslRecvAll2(buf, 16385, MSG_PEEK, 100, nullptr), -1);
    // Nothing more: a time-out, and a stop.
    EXPECT_EQ(conn.Recv(buf, sizeof(buf), 0, 50), 0);
    EXPECT_EQ(conn.RecvCancellable(buf, sizeof(buf), 0, 60000, [] { return true; }), 0);
    conn.Close();
    EXPECT_FALSE(conn.IsOpen());
    CSecureSock::SetCaFile("");
}

TEST(SecureSock, NameMismatchRefusedUnlessTurnedOffForThatServer)
{
    ZEM_REQUIRE_HTTP(http);
    CSecureSock::SetCaFile(http.caFile);
    const auto& wrong = http.httpsWrongName;
    CSecureSock conn(true);
    EXPECT_FALSE(conn.Connect(wrong.host, wrong.port, 5000));
    EXPECT_EQ(conn.GetSocket(), -1);
    // The right name on the other port passes.
    EXPECT_TRUE(conn.Connect(http.https.host, http.https.port, 5000));

    CSecureSock::SetVerifyPeerFor(wrong.host, false);
    EXPECT_FALSE(CSecureSock::GetVerifyPeerFor(wrong.host));
    ASSERT_TRUE(conn.Connect(wrong.host, wrong.port, 5000));
    ASSERT_TRUE(conn.SendHttpRequest("GET", wrong.host, "/open/hello.txt", "", ""));
    std::string head;
    ASSERT_GT(conn.RecvHeader(head, 5), 0);
    EXPECT_EQ(CSimpleHttpParser(head).GetStatusCode(), 200);
    CSecureSock::SetVerifyPeerFor(wrong.host, true);
    EXPECT_FALSE(conn.Connect(wrong.host, wrong.port, 5000));
    CSecureSock::SetCaFile("");
}

TEST(SecureSock, RefusesLineBreaksInRequestLine)
{
    ZEM_REQUIRE_HTTP(http);
    CSecureSock conn(false);
    ASSERT_TRUE(conn.Connect(http.http.host, http.http.port, 5000));
    EXPECT_FALSE(conn.SendHttpRequest("POST", "h", "/open/echo.cgi HTTP/1.1\r\nX-Injected: 1\r\n", "", ""));
    EXPECT_FALSE(conn.IsOpen());
}

TEST(SecureSock, MoveKeepsOneOwner)
{
    ZEM_REQUIRE_HTTP(http);
    CSecureSock a(false);
    ASSERT_TRUE(a.Connect(http.http.host, http.http.port, 5000));
    int fd = a.GetSocket();
    CSecureSock b(std::move(a));
    EXPECT_EQ(b.GetSocket(), fd);
    EXPECT_EQ(a.GetSocket(), -1);
    EXPECT_TRUE(b.IsOpen());
}

}  // namespace
