// The status handler against the recorder fixture: the message sequence of a watched recorder (plain and over
// TLS), a recorder that goes away, one that asks for an administrator password, an unreadable report, a prompt
// Stop, the store settings, polling, and the event and storage streams.

#include "RecorderTestSupport.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "data/SystemSettingManager.h"
#include "net/HttpServerInfo.h"
#include "recorder/XunDataAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using recordertest::AdapterSettings;
using recordertest::HeardMessage;
using recordertest::MessageRecorder;
using recordertest::PrivateRecorder;
using recordertest::RecorderStore;
using recordertest::UniqueLogin;
using recordertest::WaitFor;
using recordertest::WireLines;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t kXunNo = 7;

std::vector<std::string> TopicsOf(const std::vector<HeardMessage>& messages)
{
    std::vector<std::string> topics;
    for (const HeardMessage& message : messages) {
        topics.push_back(message.topic);
    }
    return topics;
}

double SecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// One recorder watched by a handler of its own (reporting every second), with what the handler publishes.
struct WatchedRecorder {
    WatchedRecorder(const std::string& address, int port, int securePort, const std::string& login,
                    const std::string& password, int kind = CXunDataAdapter::kStreamSystem)
        : heard(handler, kind)
    {
        store.AddRecorder(kXunNo, address, port, securePort, login, password);
        handler.SetStreamKind(kind);
        handler.SetDefaultInterval(1);
        handler.RegisterDataStore(&store.Store());
    }
    int32_t StoreKey() { return store.Store().GetStoreID(); }

    RecorderStore store;
    CXunStatusHandler handler;
    MessageRecorder heard;
};

// Stops the handler and answers how long that took.
std::chrono::milliseconds TimedStop(CXunStatusHandler& handler)
{
    const auto start = Clock::now();
    handler.Stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

}  // namespace

class XunStatusHandlerTransport : public ::testing::TestWithParam<bool> {};

TEST_P(XunStatusHandlerTransport, ConnectedThenAReportEverySecondUntilStopped)
{
    ZEM_REQUIRE_RECORDER(service);
    const bool tls = GetParam();
    AdapterSettings settings(tls, CHttpServerInfo::kAuthQuery, service.caFile);
    const std::string login = UniqueLogin();
    WatchedRecorder watched(tls ? service.https.host : service.http.host, service.http.port, service.https.port,
                            login, service.password);
    watched.store.AddCamera(200, kXunNo, 1);
    watched.store.AddCamera(201, kXunNo, 2);
    CXunStatusHandler& handler = watched.handler;
    MessageRecorder& heard = watched.heard;
    handler.Start();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgStatusReceived, 4, 15000));
    const auto stopTook = TimedStop(handler);
    EXPECT_LT(stopTook.count(), 1000);
    const size_t heardAtStop = heard.Messages().size();

    const auto messages = heard.Messages();
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ(messages[0].topic, CXunStatusHandler::kMsgConnected);
    EXPECT_EQ(messages[0].key.storeKey, watched.StoreKey());
    EXPECT_EQ(messages[0].key.xunNo, kXunNo);
    const auto reports = heard.OfTopic(CXunStatusHandler::kMsgStatusReceived);
    EXPECT_EQ(reports.size() + 1, messages.size()) << "only one MSG_CONNECTED, no failure";
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reports[i].event);
        const CXunTotalStatus& total = reports[i].event->GetTotalStatus();
        EXPECT_EQ(total.GetCPU(), static_cast<int32_t>(i + 1));  // the fixture counts its parts
        EXPECT_EQ(total.GetVersion(), "fixture-1.0");
        EXPECT_EQ(total.GetTotalCameraCount(), 2);
        EXPECT_FLOAT_EQ(total.GetUsedMemory(), 4096.5f);
        EXPECT_EQ(reports[i].event->GetChannelStatuses().size(), 2u);
        EXPECT_EQ(reports[i].event->GetRecordStatus().GetTotalRecordChannelList(), (std::vector<int32_t>{1, 2}));
        ASSERT_TRUE(reports[i].information);
        EXPECT_EQ(reports[i].information->GetMaxChannel(), 16);
        if (i > 0) {
            // About every second: the recorder's interval.
            const double gap = SecondsBetween(reports[i - 1].at, reports[i].at);
            EXPECT_GT(gap, 0.5);
            EXPECT_LT(gap, 2.5);
        }
    }

    // What the handler keeps survives a failure but not a Stop; the system information is kept.
    EXPECT_EQ(handler.GetLastEventStream(watched.StoreKey(), kXunNo), nullptr);
    ASSERT_NE(handler.GetSystemInformation(watched.StoreKey(), kXunNo), nullptr);

    // The subscription the fixture got, checked byte for byte.
    const auto requests = WireLines(service.wireLog, login, "request POST");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("auth=query check=ok"), std::string::npos) << requests[0];
    EXPECT_EQ(WireLines(service.wireLog, login, "body"),
              (std::vector<std::string>{login +
                                        " body polling=0&interval=1&fulltext=1&status=1&record=1&videoloss=1"
                                        "&channel=1%2c2\n"}));
    EXPECT_TRUE(WaitFor([&] { return !WireLines(service.wireLog, login, "closed").empty(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heard.Messages().size(), heardAtStop);
}

INSTANTIATE_TEST_SUITE_P(Plain, XunStatusHandlerTransport, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Tls, XunStatusHandlerTransport, ::testing::Values(true));

TEST(XunStatusHandler, RecorderThatGoesAwayFailsEveryRetryDelay)
{
    ZEM_REQUIRE_RECORDER(service);
    PrivateRecorder recorder(service);
    ASSERT_TRUE(recorder.Start());
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    WatchedRecorder watched("127.0.0.1", recorder.Port(), 0, UniqueLogin(), service.password);
    CXunStatusHandler& handler = watched.handler;
    MessageRecorder& heard = watched.heard;
    handler.Start();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgStatusReceived, 2, 15000));
    recorder.Kill();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgConnectFailed, 3, 20000));
    const auto kept = handler.GetLastEventStream(watched.StoreKey(), kXunNo);
    EXPECT_LT(TimedStop(handler).count(), 1000);

    EXPECT_EQ(heard.OfTopic(CXunStatusHandler::kMsgConnected).size(), 1u);
    const auto failures = heard.OfTopic(CXunStatusHandler::kMsgConnectFailed);
    for (size_t i = 1; i < failures.size(); ++i) {
        const double gap = SecondsBetween(failures[i - 1].at, failures[i].at);
        EXPECT_GT(gap, 2.5) << i;
        EXPECT_LT(gap, 6.0) << i;
    }
    // The last report outlives the failures.
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(kept->GetTotalStatus().GetCPU(), 2);
}

TEST(XunStatusHandler, PasswordSetupAsksToSynchronizeBeforeFailing)
{
    ZEM_REQUIRE_RECORDER(service);
    struct Case {
        std::string scenario;
        std::string password;
        bool synchronize;
    };
    const Case cases[] = {
        {"setup", service.password, true},
        {"setuplower", service.password, true},
        {"normal", "wrong password", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario + " " + c.password);
        AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
        WatchedRecorder watched("127.0.0.1", service.http.port, 0, UniqueLogin(c.scenario), c.password);
        watched.handler.Start();
        ASSERT_TRUE(watched.heard.WaitForCount(CXunStatusHandler::kMsgConnectFailed, 1, 10000));
        watched.handler.Stop();
        const auto topics = TopicsOf(watched.heard.Messages());
        const std::vector<std::string> expected =
            c.synchronize ? std::vector<std::string>{"MSG_NEED_TO_SYNCHRONIZE", "MSG_CONNECT_FAILED"}
                          : std::vector<std::string>{"MSG_CONNECT_FAILED"};
        EXPECT_EQ(topics, expected);
    }
}

TEST(XunStatusHandler, UnreadableReportIsDroppedAndTheLastOneKept)
{
    ZEM_REQUIRE_RECORDER(service);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    const std::string login = UniqueLogin("badxml");
    WatchedRecorder watched("127.0.0.1", service.http.port, 0, login, service.password);
    CXunStatusHandler& handler = watched.handler;
    MessageRecorder& heard = watched.heard;
    handler.SetRetryDelay(500);
    handler.Start();
    // The second part of every connection is not XML: the connection is dropped and made again.
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgConnected, 2, 15000));
    const auto kept = handler.GetLastEventStream(watched.StoreKey(), kXunNo);
    handler.Stop();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetTotalStatus().GetCPU(), 1);
    EXPECT_EQ(kept->GetTotalStatus().GetVersion(), "fixture-1.0");
    EXPECT_TRUE(heard.OfTopic(CXunStatusHandler::kMsgConnectFailed).empty());
    for (const HeardMessage& report : heard.OfTopic(CXunStatusHandler::kMsgStatusReceived)) {
        EXPECT_EQ(report.event->GetTotalStatus().GetCPU(), 1);
    }
    EXPECT_GE(WireLines(service.wireLog, login, "request POST").size(), 2u);
    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    EXPECT_FALSE(zemtest::LinesWith(logger->GetFilePath(), "Error raised when deserialize system data of xun (" +
                                                               std::to_string(watched.StoreKey()) + "/7)")
                     .empty());
}

TEST(XunStatusHandler, StopEndsAWaitingReceiveAtOnce)
{
    ZEM_REQUIRE_RECORDER(service);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    const std::string login = UniqueLogin();
    WatchedRecorder watched("127.0.0.1", service.http.port, 0, login, service.password);
    CXunStatusHandler& handler = watched.handler;
    MessageRecorder& heard = watched.heard;
    handler.SetDefaultInterval(5);  // the receive waits for the next report
    handler.Start();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgStatusReceived, 1, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(TimedStop(handler).count(), 1000);
    EXPECT_TRUE(heard.OfTopic(CXunStatusHandler::kMsgConnectFailed).empty());
    EXPECT_TRUE(WaitFor([&] { return !WireLines(service.wireLog, login, "closed").empty(); }, 5000));
    // Start again after a Stop: a new connection.
    handler.Start();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgConnected, 2, 10000));
    handler.Stop();
}

// The wait for each report is the interval plus the receive time-out: a recorder reporting every 3 s is read
// on one connection although a report takes longer than the 1 s time-out alone.
TEST(XunStatusHandler, ReportsFartherApartThanTheReceiveTimeOutAreReadOnOneConnection)
{
    ZEM_REQUIRE_RECORDER(service);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    const std::string login = UniqueLogin();
    WatchedRecorder watched("127.0.0.1", service.http.port, 0, login, service.password);
    watched.handler.SetDefaultInterval(3);
    watched.handler.SetReceiveTimeout(1);
    watched.handler.Start();
    ASSERT_TRUE(watched.heard.WaitForCount(CXunStatusHandler::kMsgStatusReceived, 3, 20000));
    watched.handler.Stop();
    EXPECT_TRUE(watched.heard.OfTopic(CXunStatusHandler::kMsgConnectFailed).empty());
    EXPECT_EQ(WireLines(service.wireLog, login, "request POST").size(), 1u);
}

TEST(XunStatusHandler, StoreSettingsChooseRecordersAndInterval)
{
    ZEM_REQUIRE_RECORDER(service);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    RecorderStore off;
    RecorderStore on;
    ASSERT_TRUE(CSystemSettingManager(&off.Store()).SetBool(CSystemSettingManager::kCategoryStatus,
                                                            "EnableSystemStatus", false));
    ASSERT_TRUE(CSystemSettingManager(&on.Store()).SetInt(CSystemSettingManager::kCategoryStatus,
                                                          "SystemStatusInterval", 1));
    const std::string ignored = UniqueLogin();
    const std::string first = UniqueLogin();
    const std::string second = UniqueLogin();
    off.AddRecorder(1, "127.0.0.1", service.http.port, 0, ignored, service.password);
    on.AddRecorder(1, "127.0.0.1", service.http.port, 0, first, service.password);
    on.AddRecorder(2, "127.0.0.1", service.http.port, 0, second, service.password);

    CXunStatusHandler handler;
    handler.SetUseStoreSettings(true);
    handler.RegisterDataStore(&off.Store());
    handler.RegisterDataStore(&on.Store());
    MessageRecorder heard(handler, CXunDataAdapter::kStreamSystem);
    handler.Start();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgConnected, 2, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    handler.Stop();
    for (const HeardMessage& message : heard.Messages()) {
        EXPECT_EQ(message.key.storeKey, on.Store().GetStoreID());
    }
    EXPECT_TRUE(WireLines(service.wireLog, ignored).empty());
    for (const std::string& login : {first, second}) {
        const auto bodies = WireLines(service.wireLog, login, "body");
        ASSERT_EQ(bodies.size(), 1u) << login;
        EXPECT_NE(bodies[0].find("polling=0&interval=1&"), std::string::npos);
        // A recorder without cameras reports channel 1.
        EXPECT_NE(bodies[0].find("&channel=1\n"), std::string::npos);
    }
}

TEST(XunStatusHandler, PollingReadsOneReportPerConnection)
{
    ZEM_REQUIRE_RECORDER(service);
    AdapterSettings settings(false, CHttpServerInfo::kAuthQuery);
    const std::string login = UniqueLogin();
    WatchedRecorder watched("127.0.0.1", service.http.port, 0, login, service.password);
    CXunStatusHandler& handler = watched.handler;
    MessageRecorder& heard = watched.heard;
    handler.SetPolling(true);
    handler.SetRetryDelay(300);
    handler.Start();
    ASSERT_TRUE(heard.WaitForCount(CXunStatusHandler::kMsgStatusReceived, 2, 10000));
    handler.Stop();
    const auto topics = TopicsOf(heard.Messages());
    ASSERT_GE(topics.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(topics.begin(), topics.begin() + 4),
              (std::vector<std::string>{"MSG_CONNECTED", "MSG_STATUS_RECEIVED", "MSG_CONNECTED", "MSG_STATUS_RECEIVED"}));
    const auto bodies = WireLines(service.wireLog, login, "body");
    ASSERT_GE(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], login + " body polling=1&fulltext=1&status=1&record=1&videoloss=1&channel=1\n");
}

TEST(XunStatusHandler, EventAndStorageStreams)
{
    ZEM_REQUIRE_RECORDER(service);
    AdapterSettings settings(false, CHttpServerInfo::kAuthDigest);
    for (int kind : {CXunDataAdapter::kStreamEvent, CXunDataAdapter::kStreamStorage}) {
        SCOPED_TRACE(kind);
        const std::string login = UniqueLogin();
        WatchedRecorder watched("127.0.0.1", service.http.port, 0, login, service.password, kind);
        watched.handler.Start();
        ASSERT_TRUE(watched.heard.WaitForCount(CXunStatusHandler::kMsgStatusReceived, 2, 10000));
        const auto storageKept = watched.handler.GetLastStorageStatus(watched.StoreKey(), kXunNo);
        watched.handler.Stop();
        const auto reports = watched.heard.OfTopic(CXunStatusHandler::kMsgStatusReceived);
        for (const HeardMessage& report : reports) {
            EXPECT_EQ(report.information, nullptr);
        }
        if (kind == CXunDataAdapter::kStreamEvent) {
            ASSERT_TRUE(reports[1].event);
            EXPECT_EQ(reports[1].event->GetAlarmChannels(), "2");
            EXPECT_EQ(reports[1].event->GetMotionChannels(), "1,2");
            EXPECT_EQ(reports[1].event->GetVideoLossHighStreamChannels(), "3");
            EXPECT_EQ(reports[1].event->GetPTZTourChannels(), "4");
            EXPECT_EQ(reports[1].event->GetFlameChannels(), "5");
            EXPECT_EQ(reports[1].event->GetDiskTemperatureTrigger(), 1);
            EXPECT_EQ(reports[1].event->GetDiskSMARTTrigger(), 0);
        } else {
            ASSERT_TRUE(reports[1].storage);
            EXPECT_EQ(reports[1].storage->GetStorageCount(), 2);
            ASSERT_EQ(reports[1].storage->GetStorages().size(), 2u);
            EXPECT_EQ(reports[1].storage->GetStorages()[0].GetTotalSize(), 8000000000000LL);
            EXPECT_FLOAT_EQ(reports[1].storage->GetStorages()[0].GetTemperatureCelsius(), 41.5f);
            ASSERT_NE(storageKept, nullptr);
            EXPECT_EQ(storageKept->GetStorages().size(), 2u);
        }
        const auto requests = recordertest::AuthenticatedRequests(service.wireLog, login);
        ASSERT_FALSE(requests.empty());
        for (const std::string& line : requests) {
            EXPECT_NE(line.find("auth=digest check=ok"), std::string::npos) << line;
        }
    }
}
