#include "ui/windows/WMManager.h"

#include "QtTestEnvironment.h"
#include "core/SimpleThreadPool.h"
#include "core/WindowMessageHub.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window that answers each hub message with its own value and records what it got.
class Receiver : public QObject {
public:
    explicit Receiver(intptr_t answer, std::vector<std::string>* log = nullptr, std::string name = {})
        : m_answer(answer), m_log(log), m_name(std::move(name))
    {
    }

    std::function<void(CHubEvent&)> onMessage;
    std::atomic<int> sent{0};
    std::atomic<int> posted{0};

protected:
    bool event(QEvent* event) override
    {
        CHubEvent* hub = CHubEvent::From(event);
        if (hub == nullptr) {
            return QObject::event(event);
        }
        (hub->IsSent() ? sent : posted)++;
        if (m_log != nullptr) {
            m_log->push_back(m_name + ":" + std::to_string(hub->Message()) + ":" + std::to_string(hub->WParam()));
        }
        hub->SetResult(m_answer);
        if (onMessage) {
            onMessage(*hub);
        }
        return true;
    }

private:
    intptr_t m_answer;
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Runs a sending thread while the GUI thread goes on processing events, and returns its result.
intptr_t SendFromWorker(CWMManager& hub, uint32_t message, uintptr_t wParam)
{
    std::atomic<bool> done{false};
    intptr_t result = -12345;
    std::thread worker([&] {
        result = hub.SendToAll(message, wParam, 0);
        done = true;
    });
    EXPECT_TRUE(uitest::WaitFor([&] { return done.load(); }));
    worker.join();
    return result;
}

TEST(HubTest, SendWithoutReceiversReturnsZero)
{
    CWMManager hub;
    EXPECT_EQ(hub.SendToAll(UM_NEW_EVENT, 1, 2), 0);
    EXPECT_EQ(SendFromWorker(hub, UM_NEW_EVENT, 1), 0);
}

TEST(HubTest, ReceiversGetMessagesInRegistrationOrderAndTheLastResultReturns)
{
    CWMManager hub;
    std::vector<std::string> log;
    Receiver first(11, &log, "first");
    Receiver second(22, &log, "second");
    hub.Register(&first, UM_NEW_EVENT);
    hub.Register(&second, UM_NEW_EVENT);

    EXPECT_EQ(hub.SendToAll(UM_NEW_EVENT, 7, 0), 22);
    EXPECT_EQ(SendFromWorker(hub, UM_NEW_EVENT, 8), 22);
    EXPECT_EQ(log, (std::vector<std::string>{"first:2029:7", "second:2029:7", "first:2029:8", "second:2029:8"}));
}

TEST(HubTest, AStackRecordIsValidThroughoutASendFromAWorker)
{
    CWMManager hub;
    Receiver window(1);
    std::string copied;
    window.onMessage = [&](CHubEvent& e) { copied = *reinterpret_cast<const std::string*>(e.WParam()); };
    hub.Register(&window, UM_NEW_EVENT);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::string record = "event on the sender's stack";
        hub.SendToAll(UM_NEW_EVENT, reinterpret_cast<uintptr_t>(&record), 0);
        done = true;
    });
    ASSERT_TRUE(uitest::WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(copied, "event on the sender's stack");
}

TEST(HubTest, RegistrationTable)
{
    struct Case {
        const char* name;
        int registrations;      // how often the window registers for the number
        bool unregister;        // then unregisters
        int expectedDeliveries;
    };
    const Case cases[] = {
        {"once", 1, false, 1},
        {"twice delivers twice", 2, false, 2},
        {"unregister removes every entry", 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWMManager hub;
        Receiver window(5);
        Receiver other(6);
        for (int i = 0; i < c.registrations; ++i) {
            hub.Register(&window, UM_TABLE_CHANGED);
        }
        hub.Register(&window, UM_SETTINGS_CHANGED);
        hub.Register(&other, UM_SETTINGS_CHANGED);
        if (c.unregister) {
            hub.Unregister(&window);
        }
        hub.SendToAll(UM_TABLE_CHANGED, 0, 0);
        EXPECT_EQ(window.sent, c.expectedDeliveries);
        // The other window and number are untouched by the unregistration.
        EXPECT_EQ(hub.SendToAll(UM_SETTINGS_CHANGED, 0, 0), 6);
        EXPECT_EQ(hub.GetRegistrationCount(UM_SETTINGS_CHANGED), c.unregister ? 1 : 2);
    }
}

TEST(HubTest, ADestroyedReceiverIsSkipped)
{
    CWMManager hub;
    Receiver first(11);
    auto second = std::make_unique<Receiver>(22);
    hub.Register(&first, UM_NEW_EVENT);
    hub.Register(second.get(), UM_NEW_EVENT);
    second.reset();

    EXPECT_EQ(hub.GetRegistrationCount(UM_NEW_EVENT), 1);
    EXPECT_EQ(SendFromWorker(hub, UM_NEW_EVENT, 0), 11);
    hub.PostToAll(UM_NEW_EVENT, 0, 0);
    ASSERT_TRUE(uitest::WaitFor([&] { return first.posted == 1; }));
}

TEST(HubTest, AReceiverDestroyedDuringADeliveryAnswersZero)
{
    CWMManager hub;
    Receiver first(11);
    auto second = std::make_unique<Receiver>(22);
    first.onMessage = [&](CHubEvent&) { second.reset(); };
    hub.Register(&first, UM_NEW_EVENT);
    hub.Register(second.get(), UM_NEW_EVENT);
    EXPECT_EQ(hub.SendToAll(UM_NEW_EVENT, 0, 0), 0);
}

TEST(HubTest, AReceiverMayRegisterAndUnregisterDuringADelivery)
{
    CWMManager hub;
    Receiver first(11);
    Receiver late(33);
    first.onMessage = [&](CHubEvent&) {
        hub.Unregister(&first);
        hub.Register(&late, UM_NEW_EVENT);
    };
    hub.Register(&first, UM_NEW_EVENT);
    EXPECT_EQ(hub.SendToAll(UM_NEW_EVENT, 0, 0), 11);  // the window copied before still answers
    EXPECT_EQ(late.sent, 0);
    EXPECT_EQ(hub.SendToAll(UM_NEW_EVENT, 0, 0), 33);
    EXPECT_EQ(first.sent, 1);
}

TEST(HubTest, PostsCarryValuesAndSharedCopies)
{
    CWMManager hub;
    Receiver first(0);
    Receiver second(0);
    std::vector<std::string> seen;
    auto keep = [&](CHubEvent& e) {
        EXPECT_FALSE(e.IsSent());
        auto record = std::any_cast<std::shared_ptr<const std::string>>(&e.Payload());
        ASSERT_NE(record, nullptr);
        seen.push_back(**record + "/" + std::to_string(e.LParam()));
    };
    first.onMessage = keep;
    second.onMessage = keep;
    hub.Register(&first, UM_EVENT_GROUP_FILTER);
    hub.Register(&second, UM_EVENT_GROUP_FILTER);

    std::thread worker([&] {
        auto groups = std::make_shared<const std::string>("groups 1,2,5");
        hub.PostToAll(UM_EVENT_GROUP_FILTER, 0, 9, groups);
    });  // the sender's copy is gone before delivery
    worker.join();
    ASSERT_TRUE(uitest::WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"groups 1,2,5/9", "groups 1,2,5/9"}));
}

TEST(HubTest, ClosingTheHubReleasesAWaitingSenderWithZero)
{
    CWMManager hub;
    Receiver window(4);
    hub.Register(&window, UM_NEW_EVENT);
    std::atomic<intptr_t> result{-1};
    std::thread worker([&] { result = hub.SendToAll(UM_NEW_EVENT, 0, 0); });
    // The GUI thread never handles the queued send: its loop has ended, and the hub is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hub.Close();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(hub.SendToAll(UM_NEW_EVENT, 0, 0), 4);  // the GUI thread itself still delivers
    std::thread late([&] { result = hub.SendToAll(UM_NEW_EVENT, 0, 0); });
    late.join();
    EXPECT_EQ(result, 0);
    uitest::Flush();
}

// A post from a worker goes to the windows registered when it is made: one registered before the GUI thread
// delivers it gets none, one destroyed meanwhile none, the others each their copy.
TEST(HubTest, AWorkersPostGoesToTheWindowsRegisteredWhenItIsMade)
{
    CWMManager hub;
    Receiver early(0);
    auto leaving = std::make_unique<Receiver>(0);
    hub.Register(&early, UM_EVENT_GROUP_FILTER);
    hub.Register(leaving.get(), UM_EVENT_GROUP_FILTER);
    std::thread worker([&] { hub.PostToAll(UM_EVENT_GROUP_FILTER, 3, 0); });
    worker.join();  // posted; the GUI thread has not delivered it yet
    Receiver late(0);
    hub.Register(&late, UM_EVENT_GROUP_FILTER);
    leaving.reset();
    ASSERT_TRUE(uitest::WaitFor([&] { return early.posted.load() == 1; }));
    uitest::Flush();
    EXPECT_EQ(early.posted.load(), 1);
    EXPECT_EQ(late.posted.load(), 0) << "registered after the post";
    // The next post reaches it.
    std::thread again([&] { hub.PostToAll(UM_EVENT_GROUP_FILTER, 4, 0); });
    again.join();
    ASSERT_TRUE(uitest::WaitFor([&] { return late.posted.load() == 1; }));
}

// A worker's send waiting for the GUI thread is let go (0) once that thread stops for the program's quit, as a
// call queue's send is: a quit never waits on a worker inside a send.
TEST(HubTest, AQuitReleasesAWorkerWaitingInASend)
{
    CWMManager hub;
    Receiver window(6);
    hub.Register(&window, UM_NEW_EVENT);
    std::atomic<intptr_t> result{-1};
    std::atomic<bool> returned{false};
    {
        const CUiCallQueue::CQuitWait quit;  // this thread handles no event from now on
        std::thread worker([&] {
            result = hub.SendToAll(UM_NEW_EVENT, 0, 0);
            returned = true;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const bool releasedByQuit = returned.load();
        if (!releasedByQuit) {
            hub.Close();  // the test ends all the same
        }
        worker.join();
        EXPECT_TRUE(releasedByQuit);
    }
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(window.sent.load(), 0);
    uitest::Flush();
    EXPECT_EQ(window.sent.load(), 0) << "a send let go never runs later";
}

TEST(HubTest, TheProcessHubIsOneAndIsWhatEngineCodePostsThrough)
{
    CWMManager* hub = CWMManagerEx::GetInstance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub, CWMManagerEx::GetInstance());
    EXPECT_EQ(GetWindowMessageHub().get(), static_cast<IWindowMessageHub*>(hub));

    Receiver window(77);
    hub->Register(&window, UM_STARTUP_EVENT);
    EXPECT_EQ(GetWindowMessageHub()->SendToAll(UM_STARTUP_EVENT, 0, 0), 77);
}

void SendNewEventFromPool(void* context, void* started)
{
    static_cast<std::atomic<bool>*>(started)->store(true);
    *static_cast<std::atomic<intptr_t>*>(context) = GetWindowMessageHub()->SendToAll(UM_NEW_EVENT, 5, 0);
}

TEST(HubTest, APoolEndingOnTheWindowThreadAnswersItsWorkersSendsMeanwhile)
{
    CWMManager* hub = CWMManagerEx::GetInstance();
    Receiver window(9);
    hub->Register(&window, UM_NEW_EVENT);
    std::atomic<intptr_t> result{-1};
    std::atomic<bool> started{false};
    CSimpleThreadPool pool;
    ASSERT_EQ(pool.Create("HUB-PUMP", 1), 1);
    ASSERT_EQ(pool.AddJob(SendNewEventFromPool, &result, &started, 0), 1);
    // The window thread handles no event here: only the pool's wait can answer the send. Without it the
    // worker would hold Destroy for its 30 s limit and then be left blocked.
    while (!started.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool.Destroy(true);
    EXPECT_EQ(result.load(), 9);
    EXPECT_EQ(window.sent.load(), 1);
    hub->Unregister(&window);
}

TEST(HubTest, ThreadsSendingAndPostingWhileWindowsComeAndGo)
{
#if defined(ZEM_SANITIZE_thread)
    const auto duration = std::chrono::seconds(10);
#else
    const auto duration = std::chrono::seconds(2);
#endif
    CWMManager hub;
    Receiver first(11);
    Receiver second(22);
    hub.Register(&first, UM_NEW_EVENT);
    hub.Register(&second, UM_NEW_EVENT);
    hub.Register(&first, UM_EVENTS_REFRESH);

    std::atomic<bool> stop{false};
    std::atomic<int> wrongResults{0};
    std::atomic<int> posts{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            while (!stop) {
                if (hub.SendToAll(UM_NEW_EVENT, static_cast<uintptr_t>(t), 0) != 22) {
                    ++wrongResults;
                }
                hub.PostToAll(UM_EVENTS_REFRESH, static_cast<uintptr_t>(t), 0);
                ++posts;
            }
        });
    }
    // Meanwhile the GUI thread registers and destroys windows of another number.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        auto passing = std::make_unique<Receiver>(0);
        hub.Register(passing.get(), UM_SETTINGS_CHANGED);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    stop = true;
    std::atomic<int> joined{0};
    std::thread joiner([&] {
        for (auto& w : workers) {
            w.join();
        }
        joined = 1;
    });
    ASSERT_TRUE(uitest::WaitFor([&] { return joined.load() == 1; }));
    joiner.join();
    ASSERT_TRUE(uitest::WaitFor([&] { return first.posted.load() == posts.load(); }, 20000));

    EXPECT_EQ(wrongResults, 0);
    EXPECT_GT(second.sent, 0);
    EXPECT_EQ(first.sent, second.sent);
    EXPECT_EQ(hub.GetRegistrationCount(UM_SETTINGS_CHANGED), 0);
}

}  // namespace
