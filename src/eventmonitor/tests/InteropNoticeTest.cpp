// The interop server's table routes under a flood: a name is handed to the windows once while its notice
// waits for them, "All" stands for every name, and a request naming many tables hands on one "All" (one GET
// of 1,000 names is one notice, 200 requests of 2,000 names a handful). The hostile peer's many-names case
// sends the flood over the network.

#include "HostilePeer.h"

#include "core/WindowMessageHub.h"
#include "eventmonitor/services/InteropServer.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A hub whose windows have not handled anything yet: it keeps each posted notice (its name and the copy it
// carries) until the test lets them go.
class WaitingWindowsHub : public IWindowMessageHub {
public:
    intptr_t SendToAll(uint32_t, uintptr_t, intptr_t) override { return 0; }
    void PostToAll(uint32_t message, uintptr_t wParam, intptr_t, std::any payload) override
    {
        std::lock_guard guard(m_lock);
        m_posted.emplace_back(message, wParam == 0 ? std::string("<none>") : std::string(reinterpret_cast<const char*>(wParam)));
        m_waiting.push_back(std::move(payload));
    }
    std::vector<std::pair<uint32_t, std::string>> Posted()
    {
        std::lock_guard guard(m_lock);
        return m_posted;
    }
    // The windows handled what waited.
    void HandleAll()
    {
        std::vector<std::any> handled;
        {
            std::lock_guard guard(m_lock);
            handled.swap(m_waiting);
            m_posted.clear();
        }
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<uint32_t, std::string>> m_posted;
    std::vector<std::any> m_waiting;
};

struct ScopedWaitingHub {
    ScopedWaitingHub() : hub(std::make_shared<WaitingWindowsHub>()) { InstallWindowMessageHub(hub); }
    ~ScopedWaitingHub()
    {
        InstallWindowMessageHub(nullptr);
        hub->HandleAll();
    }
    std::shared_ptr<WaitingWindowsHub> hub;
};

// A GET of the target; the reply's status, 0 when none came.
int NoticeGet(uint16_t port, const std::string& target)
{
    int socket = sock::Connect("127.0.0.1", port, 2000);
    if (socket < 0) {
        return 0;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    sock::SendAll(socket, request.data(), static_cast<int>(request.size()), 2000);
    std::string head;
    const int status = sock::RecvHeader(socket, head, sock::CDeadline(5000)) > 0 ? CSimpleHttpParser(head).GetStatusCode() : 0;
    sock::Close(socket);
    return status;
}

std::string Repeated(const std::string& name, int count)
{
    std::string names;
    for (int i = 0; i < count; ++i) {
        names += (i == 0 ? "" : ",") + name;
    }
    return names;
}

using Posted = std::vector<std::pair<uint32_t, std::string>>;

}  // namespace

TEST(InteropNoticeTest, ANameWaitingForTheWindowsIsHandedOnOnce)
{
    ScopedWaitingHub scoped;
    CInteropServer server;
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = server.GetPort();
    struct Step {
        const char* target;
        Posted posted;  // what the windows have waiting afterwards
        bool handled;   // the windows handle what waits after the step
    };
    const std::string thousandAll = "/system/database.cgi?table=" + Repeated("All", 1000);
    const Step steps[] = {
        // Each name once, in order.
        {"/system/database.cgi?table=TBL_Camera,TBL_Xun,TBL_Camera", {{UM_TABLE_CHANGED, "TBL_Camera"}, {UM_TABLE_CHANGED, "TBL_Xun"}}, false},
        // Named again while the first notice waits: nothing more.
        {"/system/database.cgi?table=TBL_Xun", {{UM_TABLE_CHANGED, "TBL_Camera"}, {UM_TABLE_CHANGED, "TBL_Xun"}}, true},
        // Once handled, a name is handed on again.
        {"/system/database.cgi?table=TBL_Xun", {{UM_TABLE_CHANGED, "TBL_Xun"}}, true},
        // One GET of 1,000 "All" is one notice, and while it waits it stands for every table.
        {thousandAll.c_str(), {{UM_TABLE_CHANGED, "All"}}, false},
        {"/system/database.cgi?table=TBL_Camera", {{UM_TABLE_CHANGED, "All"}}, false},
        {"/system/database.cgi", {{UM_TABLE_CHANGED, "All"}}, true},
        // No name at all is the notice of every table (wParam 0).
        {"/system/database.cgi", {{UM_TABLE_CHANGED, "<none>"}}, false},
        {"/system/database.cgi?table=all", {{UM_TABLE_CHANGED, "<none>"}}, true},
        // The face database's route the same, on its own.
        {"/system/frdatabase.cgi?table=TBL_Face,TBL_Face", {{UM_FR_DATABASE_UPDATED, "TBL_Face"}}, false},
        {"/system/database.cgi?table=TBL_Face", {{UM_FR_DATABASE_UPDATED, "TBL_Face"}, {UM_TABLE_CHANGED, "TBL_Face"}}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.target).substr(0, 80));
        EXPECT_EQ(NoticeGet(port, step.target), 200);
        EXPECT_EQ(scoped.hub->Posted(), step.posted);
        if (step.handled) {
            scoped.hub->HandleAll();
        }
    }
}

// 200 requests of 1,000 different names each (as many as a head holds) while the windows handle nothing: a
// request naming that many tables is the notice of every table, so one "All" waits, whatever comes after.
TEST(InteropNoticeTest, AFloodOfNamesIsOneNoticeOfEveryTable)
{
    ScopedWaitingHub scoped;
    CInteropServer server;
    ASSERT_TRUE(server.Start(0));
    std::string names;
    const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 1000; ++i) {
        names += std::string(i == 0 ? "" : ",") + digits[i % 36] + digits[i / 36];
    }
    for (int request = 0; request < 200; ++request) {
        ASSERT_EQ(NoticeGet(server.GetPort(), "/system/database.cgi?table=" + names), 200);
    }
    EXPECT_EQ(scoped.hub->Posted(), (Posted{{UM_TABLE_CHANGED, "All"}}));
    scoped.hub->HandleAll();
    // A few names of their own are handed on one by one; beyond a bound, the waiting names become one "All".
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(NoticeGet(server.GetPort(), "/system/database.cgi?table=TBL_" + std::to_string(i)), 200);
    }
    const Posted posted = scoped.hub->Posted();
    EXPECT_LT(posted.size(), 300u);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), (std::pair<uint32_t, std::string>{UM_TABLE_CHANGED, "All"}));
}

// The hostile peer's many-names case over the network: one GET of 1,000 names, answered, one notice.
TEST(InteropNoticeTest, TheHostilePeersThousandNamesAreOneNotice)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    ScopedWaitingHub scoped;
    CInteropServer server;
    ASSERT_TRUE(server.Start(0));
    const zemtest::HostileAttack attack = zemtest::ParseHostileAttack(zemtest::HostileCommand(
        hostile, "attack names 127.0.0.1 " + std::to_string(server.GetPort()) + " count=1000 name=All limit=10"));
    ASSERT_TRUE(attack.done);
    EXPECT_EQ(attack.status, "200");
    EXPECT_EQ(scoped.hub->Posted(), (Posted{{UM_TABLE_CHANGED, "All"}}));
}
