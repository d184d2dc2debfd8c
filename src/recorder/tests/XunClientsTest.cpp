// The manual trigger and metadata push clients against the recorder fixture: triggers sent in order, a failed
// trigger dropping (and logging) the backlog, metadata parts on one upload, the reopen after an idle time
// sending only the newest text.

#include "RecorderTestSupport.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "recorder/XunManualTrigger.h"
#include "recorder/XunMetaPusher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using recordertest::UniqueLogin;
using recordertest::WaitFor;
using recordertest::WireLines;

namespace {

std::unique_ptr<XUN_TRIGGER_REQUEST> Trigger(int32_t channel, const std::string& event)
{
    auto request = std::make_unique<XUN_TRIGGER_REQUEST>();
    request->xunNo = 7;
    request->channel = channel;
    request->eventType = event;
    request->trigger = 1;
    request->notify = 1;
    return request;
}

std::vector<std::string> DefaultLogLines(const std::string& marker)
{
    CGenericLogger* logger = GetDefaultLogger();
    return logger != nullptr ? zemtest::LinesWith(logger->GetFilePath(), marker) : std::vector<std::string>();
}

}  // namespace

TEST(XunManualTriggerClient, SendsQueuedTriggersInOrder)
{
    ZEM_REQUIRE_RECORDER(service);
    const std::string login = UniqueLogin();
    CXunManualTrigger::CXunManualTriggerClient client(service.http.host, static_cast<uint16_t>(service.http.port),
                                                      login, service.password);
    ASSERT_TRUE(client.Put(Trigger(1, "panic")));
    ASSERT_TRUE(client.Put(Trigger(2, "door open")));
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return WireLines(service.wireLog, login, "trigger").size() == 2; }, 10000));
    EXPECT_EQ(WireLines(service.wireLog, login, "trigger"),
              (std::vector<std::string>{login + " trigger channel=1 type=panic trigger=1 notify=1\n",
                                        login + " trigger channel=2 type=door\\sopen trigger=1 notify=1\n"}));
}

TEST(XunManualTriggerClient, AFailureDropsAndLogsTheBacklog)
{
    const std::string marker = UniqueLogin();
    // Nobody listens: the first trigger fails, the two behind it are dropped, not sent later.
    CXunManualTrigger::CXunManualTriggerClient client("127.0.0.1", static_cast<uint16_t>(zemtest::FreeTcpPort()),
                                                      "op", "pw");
    for (int channel = 1; channel <= 3; ++channel) {
        ASSERT_TRUE(client.Put(Trigger(channel, marker)));
    }
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return DefaultLogLines(marker).size() == 3; }, 10000));
    EXPECT_EQ(client.GetQueuedCount(), 0);
    const auto lines = DefaultLogLines(marker);
    EXPECT_NE(lines[0].find("SetManualTrigger failed.. XunID=7, XunChannenl=1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("dropped after a failed one. XunID=7, XunChannel=2"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("XunChannel=3"), std::string::npos) << lines[2];
}

TEST(XunMetaClient, PartsOnOneUploadAndOnlyTheNewestAfterAReopen)
{
    ZEM_REQUIRE_RECORDER(service);
    const std::string login = UniqueLogin();
    std::atomic<int64_t> now{1000};
    CXunMetaPusher::CXunMetaClient client(service.http.host, static_cast<uint16_t>(service.http.port), login,
                                          service.password, 10);
    client.SetClock([&] { return now.load(); });
    EXPECT_EQ(CXunMetaPusher::CXunMetaClient::MakePart("abc"),
              "--1234567890\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nabc");

    // Five texts queued while the upload is closed: only the last goes.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(client.Put("text " + std::to_string(i)));
    }
    ASSERT_TRUE(client.Start());
    auto metaLines = [&] { return WireLines(service.wireLog, login, "meta "); };
    ASSERT_TRUE(WaitFor([&] { return metaLines().size() == 1; }, 10000));
    // More texts go on the same upload; an empty one is a part of length 0.
    ASSERT_TRUE(client.Put(""));
    ASSERT_TRUE(client.Put("line one\r\nline two"));
    ASSERT_TRUE(WaitFor([&] { return metaLines().size() == 3; }, 10000));

    // Idle longer than the limit: the upload closes, and the next text opens it again.
    now += 11;
    ASSERT_TRUE(WaitFor([&] { return !client.IsOpen(); }, 5000));
    ASSERT_TRUE(client.Put("after idle"));
    ASSERT_TRUE(WaitFor([&] { return metaLines().size() == 4; }, 10000));
    client.StopAndJoin();

    EXPECT_EQ(metaLines(), (std::vector<std::string>{login + " meta 6 text\\s5\n", login + " meta 0 \n",
                                                     login + " meta 18 line\\sone\\r\\nline\\stwo\n",
                                                     login + " meta 10 after\\sidle\n"}));
    // Each opening answered the Digest challenge once, with the bytes the recorder expects.
    const auto opened = recordertest::AuthenticatedRequests(service.wireLog, login);
    ASSERT_EQ(opened.size(), 2u);
    for (const std::string& line : opened) {
        EXPECT_NE(line.find("POST /meta/meta.cgi?method=get auth=digest check=ok"), std::string::npos) << line;
    }
    EXPECT_TRUE(WireLines(service.wireLog, login, "meta-bad").empty());
}
