// Replies no sound server sends: each ends the call with a clear failure within the configured time-outs,
// and the next call to the same server works.

#include "MgmtTestSupport.h"

#include "HostilePeer.h"
#include "TestServices.h"
#include "core/FileUtil.h"

#include "management/JovDataAdapter.h"
#include "management/NetDataAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>

using namespace mgmttest;

namespace hostiletest {

enum class Call { Find, Stream, Login };

struct HostileRow {
    const char* mode;
    Call call;
};

const HostileRow kHostileRows[] = {
    {"silent", Call::Find},      {"drop", Call::Find},         {"truncated", Call::Find},
    {"wrong-length", Call::Find}, {"short-length", Call::Find}, {"long-header", Call::Find},
    {"garbage", Call::Find},      {"silent", Call::Stream},     {"truncated", Call::Stream},
    {"bad-page", Call::Stream},   {"no-204", Call::Stream},     {"long-header", Call::Stream},
    {"wrong-length", Call::Login}, {"truncated", Call::Login},  {"drop", Call::Login},
    // XML bodies that cost far more than their size (zemtest::XmlKeyPathAmplification, XmlManyAttributes): read
    // or refused within 64 MiB and a second.
    {"key-path", Call::Find},     {"attributes", Call::Find},
};

bool CostsMoreThanItsSize(const HostileRow& row)
{
    return std::string(row.mode) == "key-path" || std::string(row.mode) == "attributes";
}

const char* PathOf(Call call);

void PrintTo(const HostileRow& row, std::ostream* os)
{
    *os << row.mode << " on " << PathOf(row.call);
}

const char* PathOf(Call call)
{
    switch (call) {
    case Call::Find:
        return "/data/findentity.cgi";
    case Call::Stream:
        return "/data/getentitylistex.cgi";
    case Call::Login:
        break;
    }
    return "/system/login.cgi";
}

class HostileReplyTest : public MgmtTest, public ::testing::WithParamInterface<HostileRow> {};

}  // namespace hostiletest

using namespace hostiletest;

TEST_P(HostileReplyTest, FailsWithinTheTimeOutAndTheClientKeepsWorking)
{
    const HostileRow& row = GetParam();
    MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/server",
                             std::string(R"({"auth": "uri", "users": [{"id": "ok", "password": "ok-pass"}],
                                            "page_size": 2, "hostile": {"mode": ")") +
                                 row.mode + R"(", "times": 1, "paths": [")" + PathOf(row.call) + R"("]}})",
                             5));
    JovTimeouts timeouts;
    timeouts.loginS = 2;
    timeouts.dataS = 2;
    timeouts.streamReadS = 2;
    CJovDataAdapter::SetTimeouts(timeouts);
    CJovDataAdapter::SetAuthMode(3);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    CNetDataAdapter adapter;
    ASSERT_TRUE(adapter.Open("127.0.0.1", server.Port(), "tovarin", "ok", "ok-pass"));

    int delivered = 0;
    auto run = [&]() -> bool {
        switch (row.call) {
        case Call::Find:
            return adapter.FindEntity("TBL_Camera", "no", 2) != nullptr;
        case Call::Stream:
            delivered = 0;
            return adapter.GetEntityList(
                "TBL_Camera", std::nullopt, [&](const EntityPtr&, intptr_t) { return ++delivered > 0; }, 0);
        case Call::Login:
            return CJovDataAdapter::Login("127.0.0.1", server.Port(), "ok", "ok-pass", "kind=5").Success == 1;
        }
        return false;
    };

    const bool measured = CostsMoreThanItsSize(row) && !zemtest::UnderSanitizer() && zemtest::ResetResidentPeak();
    const std::string attributesRefused = "an element with more than 256 attributes";
    const size_t refusedBefore = LogLinesWith(attributesRefused).size();
    const size_t resident = zemtest::ProcessMemory("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(run());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At most a connection wait, a head wait and a body wait of 2 s each, and some room for a busy machine.
    EXPECT_LE(seconds, 8.0);
    if (CostsMoreThanItsSize(row)) {
        EXPECT_LT(seconds, zemtest::UnderSanitizer() ? 5.0 : 1.0);
        if (measured) {
            const size_t peak = zemtest::ProcessMemory("VmHWM");
            EXPECT_LT(peak - std::min(peak, resident), size_t{64} << 20) << "resident growth";
        }
        // The reply reached the guarded parse.
        EXPECT_EQ(LogLinesWith(attributesRefused).size() > refusedBefore, std::string(row.mode) == "attributes");
    }
    if (row.call != Call::Login) {
        EXPECT_EQ(adapter.GetLastError().HasError, 1);
    }
    if (std::string(row.mode) == "no-204") {
        EXPECT_EQ(delivered, 5);  // the pages that came stay delivered
    }

    EXPECT_TRUE(run());
    if (row.call == Call::Stream) {
        EXPECT_EQ(delivered, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileReplyTest, ::testing::ValuesIn(kHostileRows), [](const auto& info) {
    std::string name = std::string(info.param.mode) + "_" + PathOf(info.param.call);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});

// Login replies of the hostile peer that are not whole (zemtest::kNotWholeReplies). None is a login; each fails within the login time-out,
// and the next login on the same server (a whole reply) succeeds.
TEST_F(MgmtTest, LoginRepliesThatAreNotWholeFail)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    const std::string good = Dir() + "/good";
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(WriteDataToFile(good, whole.data(), whole.size()));
    JovTimeouts timeouts;
    timeouts.loginS = 2;
    CJovDataAdapter::SetTimeouts(timeouts);
    CJovDataAdapter::SetAuthMode(3);
    CJovDataAdapter::SetAllowQueryLoginWithoutTls(true);
    for (const zemtest::HostileReplyCase& c : zemtest::kNotWholeReplies) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.params);
        const int port = zemtest::HostileServe(hostile, c.scenario, std::string(c.params) + " times=1 limit=0 good=" + good);
        ASSERT_GT(port, 0);
        const auto start = std::chrono::steady_clock::now();
        const CLoginResult refused = CJovDataAdapter::Login("127.0.0.1", static_cast<uint16_t>(port), "ok", "ok-pass", "kind=5");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  timeouts.loginS + zemtest::kDeadlineSlackS);
        EXPECT_NE(refused.Success, 1);
        EXPECT_EQ(refused.ResultCode, kLoginUnreachable);
        EXPECT_EQ(CJovDataAdapter::Login("127.0.0.1", static_cast<uint16_t>(port), "ok", "ok-pass", "kind=5").Success, 1);
    }
}
