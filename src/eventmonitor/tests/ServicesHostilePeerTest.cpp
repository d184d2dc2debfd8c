// The integrated platform and the broadcast devices played by the hostile peer: silent, slow, endless, cut,
// redirecting or junk answers end in a failure within the exchange's time-out, and what the client quotes of
// them (log lines, the text the operator is shown) is cut and free of control characters.

#include "HostilePeer.h"
#include "TestServices.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "eventmonitor/services/PeerText.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds an exchange with a time-out of `timeoutS` may take in a test against the scenario. A peer that
// sends without end has the client copy tens of MiB until the deadline stops it, work that a loaded machine
// stretches by seconds; its bound still ends well before the 10 s that the peer sends for.
std::chrono::milliseconds Within(double timeoutS, const char* scenario = "")
{
    const double slack = std::string_view(scenario) == "huge" ? std::max(3.0, zemtest::kDeadlineSlackS)
                                                              : zemtest::kDeadlineSlackS;
    return std::chrono::milliseconds(static_cast<int>((timeoutS + slack) * 1000));
}

// The log lines that name the port, from the given count on.
std::vector<std::string> LogLinesOfPort(int port)
{
    return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), FormatText("127.0.0.1:%d]", port));
}

// A text quoted from a peer: bounded, and no byte below a blank.
void ExpectPlain(const std::string& text, const std::string& what)
{
    EXPECT_LT(text.size(), 500u) << what;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') {
            ADD_FAILURE() << what << " holds a control character: " << text;
            return;
        }
    }
}

// The row of a device or platform at a port of the hostile peer.
CTBLCamera PeerRow(int port, const std::string& id = std::string())
{
    CTBLCamera row;
    row.SetAddr("127.0.0.1");
    row.SetWebPort(port);
    row.SetId(id);
    return row;
}

// Served scenarios of an HTTP peer that answers badly. (A reply that drips ends at the same deadline as
// silence: the HTTP client's own tests show it.)
const zemtest::HostileReplyCase kHostileHttp[] = {
    {"silent", "limit=10"}, {"huge", "limit=10"}, {"redirect", ""}, {"junk", ""}, {"cut-body", ""}, {"close", ""},
};

}  // namespace

TEST(PeerTextTest, PeerTextIsCutAndPlain)
{
    struct Case {
        std::string text;
        size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text", 300, "plain text"},
        {"\x1b[2Jclear\r\nline\x7f", 300, "?[2Jclear??line?"},
        {"caf\xc3\xa9 \xed\x95\x9c", 300, "caf\xc3\xa9 \xed\x95\x9c"},  // UTF-8 is kept
        {"\xff\xfe\xc3", 300, "???"},                                        // bytes that are no UTF-8
        {"csi\xc2\x9b""31m", 300, "csi?31m"},                                  // a C1 control
        {"abcdef", 4, "abcd...(6 bytes)"},
        {"ab\xed\x95\x9c", 4, "ab??...(5 bytes)"},  // a character the cut broke
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeerTextForLog(c.text, c.limit), c.shown) << c.text;
    }
    EXPECT_EQ(PeerTextForLog(std::string(100000, 'x')).size(), kPeerTextLimit + std::string("...(100000 bytes)").size());
}

// The event sender's JSON post: every bad answer is a failure, and the log quotes at most a short plain part.
TEST(HostilePlatformTest, TheEventSenderTakesNoBadAnswerForSuccess)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    TesmalEventValues values;
    values.cameraNo = 4;
    values.eventID = 9;
    for (const auto& c : kHostileHttp) {
        const int port = zemtest::HostileServe(hostile, c.scenario, c.params);
        ASSERT_GT(port, 0) << c.scenario;
        CTBLCamera platform = PeerRow(port, "platform");
        platform.SetPassword("secret");
        const auto start = Clock::now();
        EXPECT_FALSE(CIntegratedPlatformEventSender::PostTesmalEvent(platform, values)) << c.scenario;
        EXPECT_LT(Clock::now() - start, Within(CIntegratedPlatformEventSender::kTimeoutS, c.scenario)) << c.scenario;
        for (const std::string& line : LogLinesOfPort(port)) {
            ExpectPlain(line, c.scenario);
        }
    }
}

// The incident interface: a bad answer fails, and the last result text the operator reads is short and plain.
TEST(HostilePlatformTest, TheIncidentInterfaceTakesNoBadAnswerForSuccess)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    for (const auto& c : kHostileHttp) {
        const int port = zemtest::HostileServe(hostile, c.scenario, c.params);
        ASSERT_GT(port, 0) << c.scenario;
        CIntegratedPlatformEventSender::SetDefaults("127.0.0.1", port, "CERT");
        const auto start = Clock::now();
        EXPECT_FALSE(CIntegratedPlatformEventSender::SendAnnouncement(42, 3)) << c.scenario;
        EXPECT_LT(Clock::now() - start, Within(CIntegratedPlatformEventSender::kTimeoutS, c.scenario)) << c.scenario;
        const std::string told = CIntegratedPlatformEventSender::GetLastResult();
        EXPECT_FALSE(told.empty()) << c.scenario;
        ExpectPlain(told, c.scenario);
    }
    CIntegratedPlatformEventSender::ResetDefaults();
}

// A NEWKOREA bell that answers badly: the request fails within its time-out. (Its answer is not read beyond
// the status: a 200, whatever follows, is the bell's.)
TEST(HostileBroadcastTest, ANewKoreaBellThatAnswersBadlyFails)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    const zemtest::HostileReplyCase cases[] = {
        {"silent", "limit=10"}, {"redirect", ""}, {"cut-body", ""}, {"close", ""}, {"refuse", ""},
    };
    for (const auto& c : cases) {
        const int port = zemtest::HostileServe(hostile, c.scenario, c.params);
        ASSERT_GT(port, 0) << c.scenario;
        CAutoBroadcastDev_NewKorea device;
        device.LoadAssociations(PeerRow(port));
        const auto start = Clock::now();
        EXPECT_FALSE(device.AutoBroadcasting("1001", 3)) << c.scenario;
        EXPECT_LT(Clock::now() - start, Within(CAutoBroadcastDev_NewKorea::kTimeoutS)) << c.scenario;
    }
}

// A NEW-SOL COM device that answers badly: silent, dripping its answer, cut inside it, closing, or answering
// with more than it announced. Each request fails within the caller's 3 s; the device's connection is made
// again for the next request.
TEST(HostileBroadcastTest, ANewSolDeviceThatAnswersBadlyFailsAndTheNextRequestConnectsAgain)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    struct Case {
        const char* scenario;
        const char* params;
        int requests;
    };
    const Case cases[] = {
        {"silent", "raw=22 limit=10", 2},
        {"drip-send", "raw=22 interval=0.6 limit=10 reply=7ef4f2e60001007e", 1},  // the head alone takes 3 s
        {"send", "raw=22 limit=10 reply=7ef4f2e600c8000102", 1},                  // 200 bytes announced, 3 sent
        {"close", "raw=22", 2},
    };
    for (const Case& c : cases) {
        const int port = zemtest::HostileServe(hostile, c.scenario, c.params);
        ASSERT_GT(port, 0) << c.scenario;
        CAutoBroadcastDev_NEWSOL device;
        device.LoadAssociations(PeerRow(port, "ABC"));
        for (int request = 0; request < c.requests; ++request) {
            const auto start = Clock::now();
            EXPECT_FALSE(device.AutoBroadcasting("123", 5)) << c.scenario << " #" << request;
            EXPECT_LT(Clock::now() - start, Within(3)) << c.scenario << " #" << request;
        }
        if (c.requests < 2) {
            continue;
        }
        EXPECT_GE(zemtest::HostileConnections(hostile, port), 2)
            << c.scenario << ": the failed exchange closed the connection, the next one made it again";
    }
}
