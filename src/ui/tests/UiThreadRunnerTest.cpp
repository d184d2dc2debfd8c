// Work beside the user-interface thread: answers come back to their owner on that thread, never to an owner
// that went (nor does what the work held stay behind), a stale answer is dropped and stale work skipped, and a
// quit while the thread waits for work lets a worker waiting for that thread go.

#include "Heartbeat.h"
#include "QtTestEnvironment.h"

#include "display/qt/GuiCallQueue.h"
#include "ui/windows/UiThreadRunner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OffUiWorkTest, AnswersComeBackOnTheUserInterfaceThreadWhileItGoesOn)
{
    COffUiWork work;
    std::vector<int> answers;
    bool onUi = true;
    uitest::CHeartbeat heartbeat;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(work.Run<int>(
            [i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs / 5));
                return i;
            },
            [&](int answer) {
                onUi = onUi && QThread::currentThread() == qApp->thread();
                answers.push_back(answer);
            }));
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return answers.size() == 5; }, 10000));
    EXPECT_TRUE(onUi);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
}

// The owner goes while its work runs: no call reaches it afterwards, its work not started yet never begins, the
// work under way is not waited for, and what the work and its answer held is let go once that work ended.
TEST(OffUiWorkTest, TheOwnerGoesWhileItsWorkRuns)
{
    CSimpleThreadPool ordered;
    ASSERT_EQ(ordered.Create("OWNER_GOES", 1), 1);
    auto owner = std::make_unique<COffUiWork>();
    std::promise<void> open;
    const std::shared_future<void> opened = open.get_future().share();
    auto held = std::make_shared<std::string>("lent to the work");
    std::weak_ptr<std::string> watch = held;
    int answers = 0;
    std::atomic<int> begun{0};
    ASSERT_TRUE(owner->Run<std::shared_ptr<std::string>>(
        [opened, &begun, held] {
            ++begun;
            opened.wait();
            return held;
        },
        [&answers, held](std::shared_ptr<std::string>) { ++answers; }, &ordered));
    ASSERT_TRUE(owner->Run<int>(
        [&begun] {
            ++begun;
            return 0;
        },
        [&answers](int) { ++answers; }, &ordered));
    // A save the operator was told is under way runs although its owner went first; its answer is dropped.
    std::atomic<int> saved{0};
    ASSERT_TRUE(owner->RunToTheEnd<int>([&saved] { return ++saved; }, [&answers](int) { ++answers; }, &ordered));
    held.reset();
    ASSERT_TRUE(uitest::WaitFor([&] { return begun.load() == 1; }));
    QElapsedTimer clock;
    clock.start();
    owner.reset();
    EXPECT_LT(clock.elapsed(), uitest::kStallBoundMs) << "the owner's end does not wait for its work";
    open.set_value();
    ASSERT_TRUE(uitest::WaitFor([&] { return watch.expired(); })) << "what the work held stayed behind";
    EXPECT_TRUE(uitest::WaitFor([&] { return saved.load() == 1; })) << "the save went with its owner";
    ordered.Destroy(false);
    uitest::Flush();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(begun.load(), 1);
}

// Only the latest request counts: an answer of a request since overtaken is dropped, and work of one that was
// overtaken before its turn came never begins.
TEST(OffUiWorkTest, AStaleAnswerIsDroppedAndStaleWorkSkipped)
{
    CSimpleThreadPool ordered;
    ASSERT_EQ(ordered.Create("STALE_TEST", 1), 1);
    COffUiWork work;
    std::promise<void> open;
    const std::shared_future<void> opened = open.get_future().share();
    std::vector<std::string> answers;
    std::atomic<int> begun{0};
    const auto request = [&](const std::string& name, bool wait) {
        const uint64_t ticket = work.Renew();
        return work.Run<std::string>(
            ticket,
            [&, name, wait] {
                ++begun;
                if (wait) {
                    opened.wait();
                }
                return name;
            },
            [&](std::string answer) { answers.push_back(answer); }, &ordered);
    };
    ASSERT_TRUE(request("first", true));
    ASSERT_TRUE(uitest::WaitFor([&] { return begun.load() == 1; }));
    ASSERT_TRUE(request("second", false));  // waits behind the first, then overtaken before its turn
    ASSERT_TRUE(request("third", false));
    open.set_value();
    ASSERT_TRUE(uitest::WaitFor([&] { return !answers.empty(); }));
    uitest::Flush();
    EXPECT_EQ(answers, (std::vector<std::string>{"third"}));
    EXPECT_EQ(begun.load(), 2) << "the second never began";
    ordered.Destroy(false);
}

// An owner that lends its work something of its own waits for the work under way before it goes.
TEST(OffUiWorkTest, AnOwnerThatLendsItsWorkWaitsForIt)
{
    COffUiWork work;
    std::atomic<bool> begun{false};
    std::atomic<bool> ended{false};
    ASSERT_TRUE(work.Run([&] {
        begun = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
    }));
    ASSERT_TRUE(uitest::WaitFor([&] { return begun.load(); }));
    work.WaitForRunningWork();
    EXPECT_TRUE(ended.load());
    std::atomic<bool> later{false};
    work.Run([&later] { later = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(later.load()) << "no work begins after";
}

// The application quits while the user-interface thread waits for work (RunOffUiThread): a worker that then
// waits for a call it sent to that thread is let go, the call never runs, and the wait ends with the work.
TEST(RunOffUiThreadTest, AQuitDuringTheWaitLetsAWorkerWaitingForTheThreadGo)
{
    CGuiCallQueue* queue = CGuiCallQueue::OfApplication();
    ASSERT_NE(queue, nullptr);
    bool sent = true;
    bool quitSeen = false;
    std::atomic<int> ran{0};
    // The quit comes from the thread's own timer while it waits (a call posted through Qt from the worker would
    // be synchronised by Qt's own locks, which ThreadSanitizer does not see).
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    RunOffUiThread([&] {
        for (int i = 0; i < 1000 && !quitSeen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            quitSeen = IsUiThreadStoppedForQuit();
        }
        sent = queue->Send([&] { ++ran; });
    });
    EXPECT_TRUE(quitSeen);
    EXPECT_FALSE(sent);
    EXPECT_FALSE(IsUiThreadStoppedForQuit());
    // The application's loop runs again for the tests that follow (its start takes back the quit).
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    uitest::Flush();
    EXPECT_EQ(ran.load(), 0);
    // And the thread runs sent calls again.
    std::thread later([&] { sent = queue->Send([&] { ++ran; }); });
    ASSERT_TRUE(uitest::WaitFor([&] { return ran.load() == 1; }));
    later.join();
    EXPECT_TRUE(sent);
}

TEST(RunOffUiThreadTest, TheJobRunsOnAWorkerWhileTheThreadHandlesItsEvents)
{
    uitest::CHeartbeat heartbeat;
    bool onWorker = false;
    bool timerRan = false;
    QTimer::singleShot(50, [&] { timerRan = true; });
    const int answer = RunOffUiThreadFor<int>([&] {
        onWorker = QThread::currentThread() != qApp->thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs));
        // Off the user-interface thread a nested call simply runs there.
        return RunOffUiThreadFor<int>([] { return 42; });
    });
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(timerRan);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
}

// A job that throws ends the wait, and the caller gets what it threw, as when the job runs on its own thread.
TEST(RunOffUiThreadTest, AJobThatThrowsEndsTheWaitAndTheCallerGetsTheFailure)
{
    bool onWorker = false;
    std::string caught;
    try {
        RunOffUiThread([&] {
            onWorker = QThread::currentThread() != qApp->thread();
            throw std::runtime_error("no answer");
        });
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(caught, "no answer");
    // And the next job is waited for as before.
    EXPECT_EQ(RunOffUiThreadFor<int>([] { return 7; }), 7);
}

}  // namespace
