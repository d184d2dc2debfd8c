// The harness itself: address parsing, and that the MariaDB test server answers.
#include "Loopback.h"
#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest-spi.h>

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

TEST(TestServices, ParsesHostAndPort)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:3306", true, "127.0.0.1", 3306},
        {"localhost:1", true, "localhost", 1},
        {"127.0.0.1", false, "", 0},
        {":80", false, "", 0},
        {"host:", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12a", false, "", 0},
    };
    for (const auto& c : cases) {
        auto hp = zemtest::ParseHostPort(c.text);
        EXPECT_EQ(hp.has_value(), c.ok) << c.text;
        if (hp && c.ok) {
            EXPECT_EQ(hp->host, c.host);
            EXPECT_EQ(hp->port, c.port);
        }
    }
}

void NeedsAMissingService()
{
    ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_NOTHING_HERE"));
}

// A log read with the files it was rolled into today, oldest name first, and not those of an older day or
// another log.
TEST(TestServices, ALogIsReadWithItsRecentRollOvers)
{
    namespace fs = std::filesystem;
    zemtest::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.Path() + "/" + name) << text;
        return fs::path(dir.Path() + "/" + name);
    };
    write("unit.log", "current\n");
    write("unit_20261215.log", "first\n");
    write("unit_20261215_1.log", "second\n");
    write("unit_other.txt", "not a log\n");
    write("unitary_20261215.log", "another log\n");
    const fs::path old = write("unit_20261101.log", "old\n");
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(72));
    EXPECT_EQ(zemtest::ReadLog(dir.Path() + "/unit.log"), "first\nsecond\ncurrent\n");
    // No log yet: nothing, and no failure.
    EXPECT_EQ(zemtest::ReadLog(dir.Path() + "/none.log"), "");
}

// Free ports lie below the outgoing connections' range, and a server can listen on them.
TEST(TestServices, AFreePortIsOutsideTheOutgoingRangeAndCanBeListenedOn)
{
    for (int i = 0; i < 20; ++i) {
        const int port = zemtest::FreeTcpPort();
        EXPECT_GE(port, 20000);
        EXPECT_LE(port, 32767);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << port;
        EXPECT_EQ(::listen(s, 1), 0) << port;
        ::close(s);
    }
}

// A loopback listener takes a connection made from another loopback address, and sees that address.
TEST(TestServices, ALoopbackListenerSeesTheSourceAddressOfAConnection)
{
    int port = 0;
    const int listener = zemtest::ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    ASSERT_GT(port, 0);
    const int client = zemtest::ConnectFrom("127.0.0.7", port);
    ASSERT_GE(client, 0);
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int accepted = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_GE(accepted, 0);
    char text[INET_ADDRSTRLEN] = {};
    EXPECT_STREQ(::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text)), "127.0.0.7");
    ::close(accepted);
    ::close(client);
    ::close(listener);
}

TEST(TestServices, AMissingServiceFailsUnderCi)
{
    zemtest::ScopedEnv ci("CI", std::string("1"));
    EXPECT_FATAL_FAILURE(NeedsAMissingService(), "ZEM_TEST_NOTHING_HERE");
}

TEST(TestServices, MariaDbAnswersSelectOne)
{
    ZEM_REQUIRE_MARIADB(db);
    std::unique_ptr<MYSQL, decltype(&mysql_close)> conn(mysql_init(nullptr), &mysql_close);
    ASSERT_NE(conn, nullptr);
    ASSERT_NE(mysql_real_connect(conn.get(), db.address.host.c_str(), db.user.c_str(), db.password.c_str(),
                                 nullptr, static_cast<unsigned>(db.address.port), nullptr, 0),
              nullptr)
        << mysql_error(conn.get());
    ASSERT_EQ(mysql_query(conn.get(), "SELECT 1"), 0) << mysql_error(conn.get());
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> res(mysql_store_result(conn.get()),
                                                                  &mysql_free_result);
    ASSERT_NE(res, nullptr);
    MYSQL_ROW row = mysql_fetch_row(res.get());
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[0], "1");
}

}  // namespace
