// Calls handed to the user-interface thread from other threads.
#include "display/qt/GuiCallQueue.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(GuiCallQueueTest, CallsFromOtherThreadsRunInOrderOnTheQueuesThread)
{
    CGuiCallQueue queue;
    std::vector<int> ran;
    bool allOnGui = true;
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                queue.Run([&, t, i] {
                    allOnGui = allOnGui && QThread::currentThread() == queue.thread();
                    ran.push_back(t * kCalls + i);
                });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return ran.size() == static_cast<size_t>(kThreads * kCalls); }));
    EXPECT_TRUE(allOnGui);
    // Each thread's calls in the order it posted them.
    std::vector<int> last(kThreads, -1);
    for (int value : ran) {
        EXPECT_GT(value % kCalls, last[value / kCalls]);
        last[value / kCalls] = value % kCalls;
    }
}

TEST(GuiCallQueueTest, OnItsOwnThreadRunIsAtOncePostWaitsAndAGoneQueueDropsItsCalls)
{
    int runs = 0;
    {
        CGuiCallQueue queue;
        queue.Run([&] { ++runs; });
        EXPECT_EQ(runs, 1);
        queue.Post([&] { ++runs; });
        EXPECT_EQ(runs, 1);
        uitest::WaitFor([&] { return runs == 2; }, 2000);
        EXPECT_EQ(runs, 2);
        std::thread([&] { queue.Post([&] { ++runs; }); }).join();
    }
    uitest::Flush();
    EXPECT_EQ(runs, 2) << "the queue went before the call ran";
}

}  // namespace

namespace {

// A worker's call sent to the queue's thread runs there and is waited for; a stop of the queue lets a waiting
// sender go without running its call.
TEST(GuiCallQueueTest, ASendRunsOnTheQueuesThreadAndAStopLetsTheSenderGo)
{
    CGuiCallQueue queue;
    bool onGui = false;
    bool sent = false;
    std::thread worker([&] { sent = queue.Send([&] { onGui = QThread::currentThread() == queue.thread(); }); });
    ASSERT_TRUE(uitest::WaitFor([&] { return onGui; }));
    worker.join();
    EXPECT_TRUE(sent);

    std::atomic<bool> returned{false};
    bool ran = false;
    std::thread waiting([&] {
        sent = queue.Send([&] { ran = true; });
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no events handled: the call waits
    EXPECT_FALSE(returned.load());
    queue.Stop();
    waiting.join();
    EXPECT_FALSE(sent);
    uitest::Flush();
    EXPECT_FALSE(ran);
}

}  // namespace
