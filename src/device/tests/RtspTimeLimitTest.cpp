// Time limits of an RTSP session against the hostile peer, and the waits between attempts of the
// session device on a clock the test drives.

#include "HostilePeer.h"
#include "TestServices.h"
#include "VdlTestSupport.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/RetryLog.h"
#include "device/RTPBaseDev.h"
#include "device/rtsp/BaseTCP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

std::string LimitLog()
{
    return GetDefaultLogger() != nullptr ? zemtest::ReadLog(GetDefaultLogger()->GetFilePath()) : std::string();
}

int LimitLogCount(const std::string& all, const std::string& text)
{
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++count;
    }
    return count;
}

TEST(RtspTimeLimits, EveryNegotiationEndsWithinItsDeadlines)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    // Peers that never answer whole use up 1 s deadlines. Peers that answer get 5 s: what they show is how the
    // answer is refused, and a peer serving other tests at the same time may well take more than 1 s to answer.
    constexpr int kExchangeMs = 1000;
    constexpr int kAnswerMs = 5000;
    struct Case {
        const char* scenario;
        const char* parameters;
        int exchangeMs;
        int exchanges;    // deadlines it may use up
        const char* log;  // the line that says why
    } cases[] = {
        {"silent", "", kExchangeMs, 1, "OPTIONS got no complete reply within 1000 ms."},
        {"drip", "interval=0.1", kExchangeMs, 1, "OPTIONS got no complete reply within 1000 ms."},
        {"endless-head", "interval=0.05", kExchangeMs, 1, "OPTIONS got no complete reply within 1000 ms."},
        // Its OPTIONS is answered, so it waits as long as the peers that answer; the body would drip for 100 s.
        {"body-drip", "interval=0.1", kAnswerMs, 2, "DESCRIBE got no complete reply within 5000 ms."},
        // Heads in two pieces 0.5 s apart are read whole: OPTIONS passes, DESCRIBE is refused.
        {"split-head", "gap=0.5", kAnswerMs, 2, "DESCRIBE answered 404."},
        {"refuse", "", kAnswerMs, 3, "OPTIONS answered 401."},
        {"wrongcseq", "", kAnswerMs, 1,
         "OPTIONS answered 200 with CSeq 101, not the request's 1; the reply is refused."},
    };
    std::vector<std::future<std::pair<bool, double>>> results;
    std::vector<int> before;
    const std::string logBefore = LimitLog();
    for (const Case& c : cases) {
        before.push_back(LimitLogCount(logBefore, c.log));
    }
    for (const Case& c : cases) {
        results.push_back(std::async(std::launch::async, [&hostile, &c] {
            VDL_DEVICE_INFO info;
            CopyVdlText(info.key, std::string("limit-") + c.scenario);
            CBaseTCP session(info, nullptr);
            RTSP_OPEN_PARAMS params;
            params.address = hostile.rtsp.host;
            params.port = static_cast<uint16_t>(hostile.rtsp.port);
            params.url = "rtsp://" + hostile.rtsp.host + ":" + std::to_string(hostile.rtsp.port) +
                         zemtest::HostilePath(c.scenario) + (*c.parameters != '\0' ? "?" : "") + c.parameters;
            params.connectTimeoutMs = c.exchangeMs;
            params.exchangeTimeoutMs = c.exchangeMs;
            const auto start = Clock::now();
            const bool opened = session.Open(params);
            session.Close(false);
            return std::make_pair(opened, std::chrono::duration<double>(Clock::now() - start).count());
        }));
    }
    std::vector<std::pair<bool, double>> ended;
    for (auto& result : results) {
        ended.push_back(result.get());
    }
    const std::string logAfter = LimitLog();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.scenario);
        EXPECT_FALSE(ended[i].first);
        EXPECT_LE(ended[i].second, c.exchanges * c.exchangeMs / 1000.0 + zemtest::kDeadlineSlackS);
        EXPECT_GT(LimitLogCount(logAfter, c.log), before[i]);
    }
}

// A stream sub-device whose session waits on the test's clock and that notes the clock's time of
// every connection attempt (the session device builds the URL at the start of each). The URL of each
// attempt comes from the test.
class CAttemptDev : public CRTPGenericDev {
public:
    CAttemptDev(const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks,
                std::shared_ptr<vdltest::CTestClock> clock, std::function<std::string(size_t)> urlOf)
        : CRTPGenericDev(nullptr, info, callbacks), m_clock(std::move(clock)), m_urlOf(std::move(urlOf))
    {
        SetSessionClock(m_clock);
    }
    ~CAttemptDev() override { Shutdown(); }

    std::string MakeUrl(const VDL_DEVICE_INFO&, int32_t) const override
    {
        std::lock_guard lock(m_lock);
        m_attempts.push_back(m_clock->NowMs());
        return m_urlOf(m_attempts.size());
    }
    std::vector<int64_t> Attempts() const
    {
        std::lock_guard lock(m_lock);
        return m_attempts;
    }

private:
    std::shared_ptr<vdltest::CTestClock> m_clock;
    std::function<std::string(size_t)> m_urlOf;
    mutable std::mutex m_lock;
    mutable std::vector<int64_t> m_attempts;
};

// A camera at 127.0.0.1 with one stream over TCP, whose URL CAttemptDev gives.
VDL_DEVICE_INFO AttemptDeviceInfo(const std::string& key)
{
    VDL_DEVICE_INFO info = vdltest::MakeDeviceInfo(key, VDL_DEV_RTSP_CAMERA);
    CopyVdlText(info.address, "127.0.0.1");
    info.streamCount = 1;
    CopyVdlText(info.streamPath[0], "x");
    info.transport[0] = VDL_TRANSPORT_TCP;
    return info;
}

// Refused credentials are tried again 5 s later, then 10, 20 ... up to 5 minutes; each new wait is
// logged once; a session that opens starts the waits again at 5 s. Any other failure waits 5 s.
TEST(RtspSessionDevice, RefusedCredentialsBackOffAndStartAgainAfterASuccess)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    ZEM_REQUIRE_RTSP(rtsp);
    std::random_device random;
    const std::string key = "cam-backoff-" + std::to_string(random());
    // Attempts 1-9 are refused; 10 plays a stream that soon breaks; 11 is refused again; later ones have
    // no URL (a failure of another kind, so that no further refusal is logged while the test reads).
    auto urlOf = [&](size_t attempt) {
        if (attempt > 11) {
            return std::string();
        }
        const bool play = attempt == 10;
        const auto& at = play ? rtsp.scripted : hostile.rtsp;
        return "rtsp://127.0.0.1:" + std::to_string(at.port) + "/" + (play ? "truncated" : "refuse") + "/" + key;
    };
    const VDL_DEVICE_INFO info = AttemptDeviceInfo(key);
    vdltest::COwner owner;
    auto clock = std::make_shared<vdltest::CTestClock>();
    CAttemptDev device(info, owner.Callbacks(), clock, urlOf);
    ASSERT_EQ(device.SendCommand(key, VDL_CMD_DEV_START), VDL_RESULT_OK);
    ASSERT_EQ(device.SendCommand(key, VDL_CMD_LIVE_OPEN_VID, 0, 0, 0), VDL_RESULT_OK);
    ASSERT_TRUE(vdltest::WaitFor([&] { return device.Attempts().size() >= 12; }, 60000)) << device.Attempts().size();
    const std::vector<int64_t> attempts = device.Attempts();
    const int64_t expected[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000,  // refused
                                5000,   // the stream broke after attempt 10: the plain wait
                                5000};  // refused again: the waits start over
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i + 1);
        const int64_t gap = attempts[i + 1] - attempts[i];
        EXPECT_GE(gap, expected[i]);
        EXPECT_LT(gap, expected[i] + 1000);
    }
    const std::string log = LimitLog();
    for (int seconds : {5, 10, 20, 40, 80, 160, 300}) {
        const std::string line = key + ": the camera refused the credentials (127.0.0.1:" +
                                 std::to_string(hostile.rtsp.port) + "); trying again in " +
                                 std::to_string(seconds) + " s.";
        EXPECT_EQ(LimitLogCount(log, line), seconds == 5 ? 2 : 1) << seconds;
    }
    EXPECT_EQ(LimitLogCount(log, key + ": the camera took the credentials again."), 1);
}

// A camera that refuses every PLAY is tried again every 5 s for as long as the stream is open, and the log says
// why once: the lines of the first attempt, and its warning once more as an error when the failures have gone on
// for 30 s (on the session clock), not the four lines of every attempt. A new answer is told again, and so is the
// refusal when it comes back after another answer, or after the stream played for a while.
TEST(RtspSessionDevice, ACameraRefusingEveryPlayIsToldOnceAndAgainWhenItsAnswerChanges)
{
    ZEM_REQUIRE_RTSP(rtsp);
    std::random_device random;
    const std::string key = "cam-playrefused-" + std::to_string(random());
    const std::string path = "/playrefused/" + key;
    // What the attempts meet, in turn: PLAY refused 13 times (60 s), no URL (a failure of another kind), refused
    // again, a stream that plays and soon breaks, refused again, and no URL from then on.
    enum class Answer { Refused, NoUrl, Plays };
    const std::pair<Answer, size_t> script[] = {{Answer::Refused, 13}, {Answer::NoUrl, 1}, {Answer::Refused, 2},
                                                {Answer::Plays, 1},    {Answer::Refused, 2}, {Answer::NoUrl, 2}};
    size_t attempts = 0;
    size_t refused = 0;
    for (const auto& [answer, count] : script) {
        attempts += count;
        refused += answer == Answer::Refused ? count : 0;
    }
    auto urlOf = [&](size_t attempt) {
        Answer answer = Answer::NoUrl;
        for (size_t first = 1; const auto& [scripted, count] : script) {
            if (attempt >= first && attempt < first + count) {
                answer = scripted;
            }
            first += count;
        }
        const std::string server = "rtsp://127.0.0.1:" + std::to_string(rtsp.scripted.port);
        return answer == Answer::Refused ? server + path
               : answer == Answer::Plays ? server + "/truncated/" + key
                                         : std::string();
    };
    const VDL_DEVICE_INFO info = AttemptDeviceInfo(key);
    vdltest::COwner owner;
    auto clock = std::make_shared<vdltest::CTestClock>();
    // The failures turn into errors after 30 s of the session clock.
    CRetryLog::SetClockOfNamed([clock] { return clock->NowMs(); });
    {
        CAttemptDev device(info, owner.Callbacks(), clock, urlOf);
        ASSERT_EQ(device.SendCommand(key, VDL_CMD_DEV_START), VDL_RESULT_OK);
        ASSERT_EQ(device.SendCommand(key, VDL_CMD_LIVE_OPEN_VID, 0, 0, 0), VDL_RESULT_OK);
        // The last attempt begun: the one before it has written its lines.
        ASSERT_TRUE(vdltest::WaitFor([&] { return device.Attempts().size() >= attempts; }, 60000))
            << device.Attempts().size();
        device.SendCommand(key, VDL_CMD_DEV_STOP);
    }
    CRetryLog::SetClockOfNamed({});
    // Every refused attempt asked PLAY twice (with the start position, then without it in a new session).
    size_t plays = 0;
    std::ifstream events(rtsp.scriptedLog);
    for (std::string line; std::getline(events, line);) {
        plays += line == path + " play-refused" ? 1 : 0;
    }
    EXPECT_EQ(plays, 2 * refused);
    const std::string log = LimitLog();
    const std::string at = " (127.0.0.1:" + std::to_string(rtsp.scripted.port) + ", transport 2); trying again in 5 s.";
    // Each answer is told when it follows another, or the stream that played; the failures are errors from 30 s
    // after the first until the stream played, and warnings again after it.
    const struct {
        std::string line;
        int count;
    } told[] = {
        {key + ": PLAY answered 454.", 3},
        {"INFO - " + key + ": PLAY with a start position refused (454); a new session without it.", 3},
        {key + ": PLAY without a range answered 454.", 3},
        {"WARNING - " + key + ": the RTSP session did not open" + at, 2},
        {"ERROR - " + key + ": the RTSP session did not open" + at, 2},
        {key + ": no stream path", 2},
        {"INFO - " + key + ": streaming from 127.0.0.1:" + std::to_string(rtsp.scripted.port) + ".", 1},
    };
    int lines = 0;
    for (const auto& line : told) {
        EXPECT_EQ(LimitLogCount(log, line.line), line.count) << line.line;
        lines += line.count;
    }
    EXPECT_EQ(LimitLogCount(log, key + ":"), lines);
}

}  // namespace
