// Calls handed to the owner thread: they run there in order, and a stop releases the waiting callers.

#include "core/UiCallQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(UiCallQueueTest, CallsRunOnTheOwnerThreadInOrder)
{
    CUiCallQueue queue;
    std::atomic<int> wakes{0};
    queue.SetWaker([&] { ++wakes; });
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::vector<std::thread> callers;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            EXPECT_TRUE(queue.Send([&, i] {
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
            ++done;
        });
    }
    while (done < 4) {
        queue.Drain();
        std::this_thread::yield();
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(ran.size(), 4u);
    for (const std::thread::id& id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_GE(wakes.load(), 4);
    // On the owner thread a call runs at once.
    bool direct = false;
    EXPECT_TRUE(queue.Send([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

// Several threads send against an owner thread that drains all the while: every call runs once, on the owner
// thread, in each caller's order. The ThreadSanitizer build runs it to see the queue touched only under its lock.
TEST(UiCallQueueTest, ManyCallersAgainstADrainingOwner)
{
    constexpr int kCallers = 4;
    constexpr int kCalls = 300;
    CUiCallQueue queue;
    std::thread::id ownerId;
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::vector<std::vector<int>> ran(kCallers);  // written by the owner thread only
    int elsewhere = 0;
    std::thread owner([&] {
        ownerId = std::this_thread::get_id();
        queue.SetOwnerThread(ownerId);
        ready = true;
        while (!stop) {
            queue.Drain();
            std::this_thread::yield();
        }
        queue.Drain();
    });
    while (!ready) {
        std::this_thread::yield();
    }
    std::atomic<int> refused{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int i = 0; i < kCalls; ++i) {
                const bool sent = queue.Send([&, c, i] {
                    ran[c].push_back(i);
                    elsewhere += std::this_thread::get_id() == ownerId ? 0 : 1;
                });
                refused += sent ? 0 : 1;
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    stop = true;
    owner.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(elsewhere, 0);
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        expected[i] = i;
    }
    for (int c = 0; c < kCallers; ++c) {
        EXPECT_EQ(ran[c], expected) << "caller " << c;
    }
}

TEST(UiCallQueueTest, StopReleasesWaitersAndRefusesLaterCalls)
{
    CUiCallQueue queue;
    std::atomic<bool> started{false};
    bool result = true;
    std::thread caller([&] {
        started = true;
        result = queue.Send([] { FAIL() << "must not run after the stop"; });
    });
    while (!started) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Stop();
    caller.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(queue.Drain(), 0);
    std::thread late([&] { result = queue.Send([] {}); });
    late.join();
    EXPECT_FALSE(result);
    queue.Start();
    EXPECT_TRUE(queue.Send([] {}));
}

}  // namespace

namespace {

// A sender waiting when the queue goes is let go; its call never runs.
TEST(UiCallQueueTest, AQueueThatGoesLetsItsWaitingSenderGo)
{
    auto queue = std::make_unique<CUiCallQueue>();
    const CUiCallQueue::CCaller caller = queue->Caller();
    std::atomic<bool> queued{false};
    std::atomic<int> ran{0};
    bool result = true;
    queue->SetWaker([&] { queued = true; });
    std::thread sender([&] { result = caller.Send([&] { ++ran; }); });
    while (!queued) {
        std::this_thread::yield();
    }
    queue.reset();
    sender.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(caller.Post([&] { ++ran; })) << "a hold on a gone queue refuses";
    EXPECT_EQ(ran.load(), 0);
}

// The owner thread stops for the program's quit while a worker waits for a call it sent there: the worker is let
// go, and the call does not run later either. Once the owner handles calls again they run as before.
TEST(UiCallQueueTest, AQuitWaitOnTheOwnerThreadLetsItsSendersGo)
{
    CUiCallQueue queue;
    std::atomic<bool> queued{false};
    queue.SetWaker([&] { queued = true; });
    std::atomic<int> ran{0};
    std::atomic<bool> returned{false};
    bool result = true;
    {
        const CUiCallQueue::CQuitWait quit;
        EXPECT_TRUE(CUiCallQueue::IsStoppedForQuit(std::this_thread::get_id()));
        std::thread sender([&] {
            result = queue.Send([&] { ++ran; });
            returned = true;
        });
        sender.join();
        EXPECT_TRUE(queued.load());
    }
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(result);
    EXPECT_FALSE(CUiCallQueue::IsStoppedForQuit(std::this_thread::get_id()));
    EXPECT_EQ(queue.Drain(), 0) << "the released call was taken back";

    std::thread later([&] { result = queue.Send([&] { ++ran; }); });
    while (queue.Drain() == 0) {
        std::this_thread::yield();
    }
    later.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ran.load(), 1);
}

TEST(UiCallQueueTest, APostRunsAtTheNextDrainEvenOnTheOwnerThreadAndAStoppedQueueRefusesIt)
{
    CUiCallQueue queue;
    int ran = 0;
    EXPECT_TRUE(queue.Post([&] { ++ran; }));
    EXPECT_EQ(ran, 0);
    // A call that posts another leaves it to the next drain.
    EXPECT_TRUE(queue.Post([&] { queue.Post([&] { ran += 10; }); }));
    EXPECT_EQ(queue.Drain(), 2);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(queue.Drain(), 1);
    EXPECT_EQ(ran, 11);
    queue.Stop();
    EXPECT_FALSE(queue.Post([&] { ++ran; }));
    EXPECT_EQ(queue.Drain(), 0);
}

}  // namespace
