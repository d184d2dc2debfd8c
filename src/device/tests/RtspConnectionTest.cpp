// The connection's reading and sending from two threads at once, over TLS: an echo peer returns
// what one thread sends while another reads it.

#include "device/rtsp/RtspConnection.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <thread>

TEST(RtspConnection, TlsSendAndReceiveFromTwoThreads)
{
    ZEM_REQUIRE_HTTP(http);
    ZEM_REQUIRE_PROGRAM(socat, "socat");
    const int port = zemtest::FreeTcpPort();
    zemtest::ChildProcess echo;
    ASSERT_TRUE(echo.Start({"socat",
                            "OPENSSL-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" +
                                http.certFile + ",key=" + http.keyFile,
                            "PIPE"}));
    ASSERT_TRUE(zemtest::WaitForTcpPort(port, 10000));
    CSecureSock::SetCaFile(http.caFile);
    CRtspConnection connection(true);
    ASSERT_TRUE(connection.Connect("127.0.0.1", port, 5000));

    constexpr int kPieces = 400;
    constexpr size_t kPiece = 1000;
    std::thread sender([&] {
        std::string piece(kPiece, '\0');
        for (int i = 0; i < kPieces; ++i) {
            piece.assign(kPiece, static_cast<char>('a' + i % 26));
            ASSERT_EQ(connection.SendAll(piece.data(), static_cast<int>(piece.size()), 5000),
                      static_cast<int>(piece.size()));
        }
    });
    for (int i = 0; i < kPieces; ++i) {
        ASSERT_EQ(connection.Fill(kPiece, 10000, nullptr), 1) << i;
        const uint8_t* data = connection.Data();
        for (size_t k = 0; k < kPiece; ++k) {
            ASSERT_EQ(data[k], 'a' + i % 26) << i;
        }
        connection.Consume(kPiece);
    }
    sender.join();
    EXPECT_EQ(connection.Buffered(), 0u);
}

TEST(RtspConnection, ClosedPeerEndsTheWait)
{
    const int port = zemtest::FreeTcpPort();
    zemtest::ChildProcess peer;
    ZEM_REQUIRE_PROGRAM(socat, "socat");
    // Accepts, sends three bytes and closes.
    ASSERT_TRUE(peer.Start({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                            "SYSTEM:printf abc"}));
    ASSERT_TRUE(zemtest::WaitForTcpPort(port, 10000));
    CRtspConnection connection(false);
    ASSERT_TRUE(connection.Connect("127.0.0.1", port, 5000));
    EXPECT_EQ(connection.Fill(3, 5000, nullptr), 1);
    EXPECT_EQ(connection.Fill(4, 5000, nullptr), -1);  // closed before the fourth byte
    EXPECT_EQ(connection.Buffered(), 3u);
}
