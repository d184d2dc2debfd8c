// Plain socket helpers against loopback peers.
#include "NetTestPeer.h"
#include "TestServices.h"
#include "net/Sock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Sock, ConnectRefusesBadPortsAndHosts)
{
    nettest::CannedPeer peer([](int) {});
    ASSERT_GT(peer.Port(), 0);
    struct Case {
        const char* host;
        int port;
    } refused[] = {
        {"127.0.0.1", 0}, {"127.0.0.1", 65535}, {"127.0.0.1", 70000}, {"127.0.0.1", -1},
        {"no-such-host.invalid", 80}, {"", 80},
    };
    for (const auto& c : refused) {
        int s = sock::Connect(c.host, c.port, 2000);
        EXPECT_EQ(s, -1) << c.host << ":" << c.port;
        sock::Close(s);
    }
    // Nobody listens on a port just freed.
    int closedPort = zemtest::FreeTcpPort();
    EXPECT_EQ(sock::Connect("127.0.0.1", closedPort, 2000), -1);

    int s = sock::Connect("localhost", peer.Port(), 2000);
    EXPECT_GE(s, 0);
    sock::Close(s);
    EXPECT_EQ(s, -1);
}

TEST(Sock, SendsAndReceivesExactly)
{
    // Echoes everything back.
    nettest::CannedPeer peer([](int s) {
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(s, buf, sizeof(buf), 0)) > 0) {
            nettest::WriteAll(s, std::string(buf, static_cast<size_t>(n)));
        }
    });
    int s = sock::Connect("127.0.0.1", peer.Port(), 2000);
    ASSERT_GE(s, 0);
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    // Sent and read back concurrently: neither side's buffers hold it all.
    std::thread sender([&] { EXPECT_EQ(sock::SendAll(s, data.data(), static_cast<int>(data.size()), 10000),
                                       static_cast<int>(data.size())); });
    std::string back(data.size(), '\0');
    EXPECT_EQ(sock::RecvAll(s, back.data(), 5, MSG_PEEK, 5000), 5);
    EXPECT_EQ(sock::RecvAll(s, back.data(), static_cast<int>(back.size()), 0, 10000), static_cast<int>(back.size()));
    sender.join();
    EXPECT_EQ(back, data);
    // Nothing more comes: a time-out gives 0, and an exact read comes back short.
    char c;
    EXPECT_EQ(sock::Recv(s, &c, 1, 0, 50), 0);
    EXPECT_EQ(sock::RecvAll(s, back.data(), 10, 0, 50), 0);
    std::atomic<bool> stop{true};
    EXPECT_EQ(sock::RecvCancellable(s, &c, 1, 0, 60000, [&] { return stop.load(); }), 0);
    sock::Close(s);
}

TEST(Sock, ReadsHeadsInPiecesAndRefusesEndlessOnes)
{
    nettest::CannedPeer peer([](int s) {
        char what = 0;
        if (::recv(s, &what, 1, 0) != 1) {
            return;
        }
        if (what == 'a') {
            // A head in two pieces, then the body.
            nettest::WriteAll(s, "HTTP/1.1 200 OK\r\nConte");
            std::this_thread::sleep_for(100ms);
            nettest::WriteAll(s, "nt-Length: 4\r\n\r\nbody");
        } else if (what == 'b') {
            // A head that never ends.
            std::string line = "X-Filler: " + std::string(100, 'f') + "\r\n";
            for (int i = 0; i < 1000 && nettest::WriteAll(s, line); ++i) {
            }
        }
        char rest[16];
        while (::recv(s, rest, sizeof(rest), 0) > 0) {
        }
    });
    // Asks the peer for one kind of answer; the connection stays open for further reads.
    auto ask = [&](const char* what, int timeoutS, std::string& head) {
        int s = sock::Connect("127.0.0.1", peer.Port(), 2000);
        EXPECT_GE(s, 0);
        EXPECT_EQ(sock::SendAll(s, what, 1, 1000), 1);
        int n = sock::RecvHeader(s, head, timeoutS);
        EXPECT_EQ(n, *what == 'b' ? -1 : static_cast<int>(head.size()));
        return s;
    };
    std::string head;
    int s = ask("a", 5, head);
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    char body[5] = {};
    EXPECT_EQ(sock::RecvAll(s, body, 4, 0, 1000), 4);
    EXPECT_STREQ(body, "body");
    sock::Close(s);
    // A head that never ends, and nothing at all (the time-out ends it).
    for (const char* what : {"b", "c"}) {
        s = ask(what, 1, head);
        EXPECT_EQ(head, "") << what;
        sock::Close(s);
    }
}

TEST(Sock, FindsTheEndOfAHeadWithEitherLineEnd)
{
    struct Case {
        const char* data;
        size_t end;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nbody", 19},
        {"HTTP/1.1 200 OK\nA: b\n\nbody", 22},
        {"GET / HTTP/1.1\r\nA: b\n\r\n", 23},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", std::string_view::npos},
        {"HTTP/1.1 200 OK\r\n\r", std::string_view::npos},
        {"", std::string_view::npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sock::FindHeadEnd(c.data), c.end) << c.data;
    }
}

TEST(Sock, AddressTests)
{
    struct Case {
        const char* text;
        bool loopback;
        int dotted;
    } cases[] = {
        {"127.0.0.1", true, 1}, {"localhost", true, 0}, {"LocalHost", true, 0}, {"127.0.0.2", false, 1},
        {"localhost.", false, 0}, {"", false, 1}, {"10.1.2.3", false, 1}, {"10.1.2.x", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sock::IsLoopbackName(c.text), c.loopback) << c.text;
        EXPECT_EQ(IsDottedAddress(c.text), c.dotted) << c.text;
    }
    EXPECT_TRUE(sock::IsLocalAddress("127.0.0.1"));
    EXPECT_FALSE(sock::IsLocalAddress("192.0.2.77"));

    std::vector<std::string> adapters;
    ASSERT_TRUE(sock::ListAdapterAddresses(adapters));
    std::string address = "127.0.0.1";
    if (adapters.empty()) {
        EXPECT_FALSE(sock::GetLocalAddressFor(address, "10.0.0.1"));
        EXPECT_EQ(address, "127.0.0.1");
        return;
    }
    for (const auto& a : adapters) {
        EXPECT_TRUE(sock::IsLocalAddress(a)) << a;
    }
    // The adapter sharing the most leading octets with the peer; the first one for loopback.
    ASSERT_TRUE(sock::GetLocalAddressFor(address, adapters.back()));
    EXPECT_EQ(address, adapters.back());
    address = "localhost";
    ASSERT_TRUE(sock::GetLocalAddressFor(address, "127.0.0.1"));
    EXPECT_EQ(address, adapters.front());
}

}  // namespace
