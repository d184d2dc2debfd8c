#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/SimpleThreadPool.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A job that blocks until opened, and records what ran.
struct PoolGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    std::vector<uintptr_t> ran;

    void Open()
    {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
    void WaitEntered(int count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return entered >= count; });
    }
    void WaitRan(size_t count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return ran.size() >= count; });
    }
    std::vector<uintptr_t> Ran()
    {
        std::lock_guard guard(lock);
        return ran;
    }

    // context: the gate; argument: the job's number.
    static void Blocking(void* context, void* argument)
    {
        auto* gate = static_cast<PoolGate*>(context);
        std::unique_lock guard(gate->lock);
        ++gate->entered;
        gate->changed.notify_all();
        gate->changed.wait(guard, [gate] { return gate->open; });
        gate->ran.push_back(reinterpret_cast<uintptr_t>(argument));
        gate->changed.notify_all();
    }
    static void Record(void* context, void* argument)
    {
        auto* gate = static_cast<PoolGate*>(context);
        std::lock_guard guard(gate->lock);
        gate->ran.push_back(reinterpret_cast<uintptr_t>(argument));
        gate->changed.notify_all();
    }
};

void* PoolArg(uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// A pool whose tick count the test sets.
struct FakeTickPool {
    std::atomic<uint64_t> tick{1000};
    CSimpleThreadPool pool;

    explicit FakeTickPool(int workers = 1)
    {
        pool.SetTickSource([this] { return tick.load(); });
        EXPECT_EQ(pool.Create("FAKE_TICK_POOL", workers), 1);
    }
};

// Long enough for the workers to look at a due job several times over (they look every 100 ms).
void PoolLetWorkersLook()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
}

}  // namespace

TEST(SimpleThreadPool, KeyedRefusal)
{
    struct Case {
        std::vector<std::string> keys;  // added in order, all delayed so none starts
        std::vector<int> results;
    };
    const Case cases[] = {
        {{"", ""}, {1, 1}},
        {{"A", "A"}, {1, 0}},
        {{"A", "B", "A", "B", ""}, {1, 1, 0, 0, 1}},
        {{"cam-1", "CAM-1"}, {1, 1}},
    };
    for (const auto& c : cases) {
        FakeTickPool f;
        PoolGate gate;
        std::vector<int> results;
        for (const auto& key : c.keys) {
            results.push_back(f.pool.AddJob(PoolGate::Record, &gate, nullptr, 60000, key));
        }
        EXPECT_EQ(results, c.results);
    }
}

TEST(SimpleThreadPool, KeyOfAStartedJobOrARemovedJobIsFree)
{
    FakeTickPool f;
    PoolGate gate;
    ASSERT_EQ(f.pool.AddJob(PoolGate::Blocking, &gate, PoolArg(1), 0, "K"), 1);
    gate.WaitEntered(1);
    EXPECT_TRUE(f.pool.IsWorkerBusy(0));
    EXPECT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(2), 0, "K"), 1);  // the first has started
    EXPECT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(3), 0, "K"), 0);  // the second has not
    EXPECT_EQ(f.pool.RemoveSharedJob("K"), 1);
    EXPECT_EQ(f.pool.RemoveSharedJob("K"), 0);
    EXPECT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(4), 0, "K"), 1);
    gate.Open();
    gate.WaitRan(2);
    EXPECT_EQ(gate.Ran(), (std::vector<uintptr_t>{1, 4}));
}

TEST(SimpleThreadPool, NoWorkersRefusesEveryJob)
{
    PoolGate gate;
    CSimpleThreadPool pool;
    EXPECT_FALSE(pool.IsRunning());
    EXPECT_EQ(pool.AddJob(PoolGate::Record, &gate, nullptr, 0, ""), 0);
    ASSERT_EQ(pool.Create("ONE", 1), 1);
    EXPECT_TRUE(pool.IsRunning());
    EXPECT_EQ(pool.Create("ONE", 1), 0);  // already has workers
    pool.Destroy(false);
    EXPECT_FALSE(pool.IsRunning());
    EXPECT_EQ(pool.GetWorkerCount(), 0);
    EXPECT_EQ(pool.AddJob(PoolGate::Record, &gate, nullptr, 0, ""), 0);
    // It can be made again.
    ASSERT_EQ(pool.Create("ONE", 1), 1);
    EXPECT_EQ(pool.AddJob(PoolGate::Record, &gate, PoolArg(5), 0, ""), 1);
    gate.WaitRan(1);
    EXPECT_EQ(gate.Ran(), (std::vector<uintptr_t>{5}));
}

TEST(SimpleThreadPool, DelayRule)
{
    struct Case {
        uint64_t queuedAt;
        uint32_t delay;
        uint64_t now;
        bool due;
    };
    const Case cases[] = {
        {1000, 0, 1000, true},
        {1000, 500, 1499, false},
        {1000, 500, 1500, false},  // exactly the delay: not yet
        {1000, 500, 1501, true},
        {1000, 500, 999, true},    // the tick count went back: counts as passed
        {1000, 60000, 1000, false},
    };
    for (const auto& c : cases) {
        FakeTickPool f;
        PoolGate gate;
        f.tick = c.queuedAt;
        ASSERT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(1), c.delay, ""), 1);
        f.tick = c.now;
        if (c.due) {
            gate.WaitRan(1);
        } else {
            PoolLetWorkersLook();
            EXPECT_EQ(gate.Ran().size(), 0u) << c.delay << " at " << c.now;
            EXPECT_EQ(f.pool.GetQueuedJobCount(), 1);
        }
    }
}

TEST(SimpleThreadPool, AWorkerTakesTheFirstDueJobNotTheFirstQueued)
{
    FakeTickPool f;
    PoolGate gate;
    ASSERT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(1), 500, ""), 1);
    ASSERT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(2), 0, ""), 1);
    ASSERT_EQ(f.pool.AddJob(PoolGate::Record, &gate, PoolArg(3), 200, ""), 1);
    gate.WaitRan(1);
    f.tick = 1201;
    gate.WaitRan(2);
    f.tick = 1501;
    gate.WaitRan(3);
    EXPECT_EQ(gate.Ran(), (std::vector<uintptr_t>{2, 3, 1}));
}

TEST(SimpleThreadPool, DestroyDropsQueuedJobsAndNoJobRunsAfterwards)
{
    for (bool pump : {false, true}) {
        CSimpleThreadPool pool;
        PoolGate gate;
        ASSERT_EQ(pool.Create("DESTROYED", 1), 1);
        ASSERT_EQ(pool.AddJob(PoolGate::Blocking, &gate, PoolArg(1), 0, ""), 1);
        gate.WaitEntered(1);
        ASSERT_EQ(pool.AddJob(PoolGate::Record, &gate, PoolArg(2), 0, ""), 1);
        ASSERT_EQ(pool.AddJob(PoolGate::Record, &gate, PoolArg(3), 0, "key"), 1);
        EXPECT_EQ(pool.GetQueuedJobCount(), 2);
        std::thread destroyer([&] { pool.Destroy(pump); });
        while (pool.IsRunning()) {
            std::this_thread::yield();
        }
        gate.Open();  // the running job finishes; the queued ones are gone
        destroyer.join();
        EXPECT_EQ(gate.Ran(), (std::vector<uintptr_t>{1}));
        EXPECT_EQ(pool.GetQueuedJobCount(), 0);
        EXPECT_EQ(pool.GetWorkerCount(), 0);
        EXPECT_EQ(pool.AddJob(PoolGate::Record, &gate, PoolArg(4), 0, ""), 0);
    }
}

namespace {

std::atomic<int> g_poolPumpCalls{0};
PoolGate* g_poolPumpGate = nullptr;

void PoolTestPump()
{
    if (++g_poolPumpCalls == 3) {
        g_poolPumpGate->Open();
    }
}

}  // namespace

TEST(SimpleThreadPool, DestroyRunsThePumpHookWhileWaitingOnlyWhenAsked)
{
    ASSERT_EQ(CSimpleThreadPool::GetPumpHook(), nullptr);
    CSimpleThreadPool::SetPumpHook(PoolTestPump);
    for (bool pump : {true, false}) {
        g_poolPumpCalls = 0;
        PoolGate gate;
        g_poolPumpGate = &gate;
        CSimpleThreadPool pool;
        ASSERT_EQ(pool.Create("PUMPED", 1), 1);
        ASSERT_EQ(pool.AddJob(PoolGate::Blocking, &gate, PoolArg(1), 0, ""), 1);
        gate.WaitEntered(1);
        if (pump) {
            pool.Destroy(true);  // only the pump opens the gate
            EXPECT_GE(g_poolPumpCalls.load(), 3);
        } else {
            std::thread opener([&] { gate.Open(); });
            pool.Destroy(false);
            opener.join();
            EXPECT_EQ(g_poolPumpCalls.load(), 0);
        }
        EXPECT_EQ(gate.Ran(), (std::vector<uintptr_t>{1}));
    }
    CSimpleThreadPool::SetPumpHook(nullptr);
}

namespace {

// Re-queues itself with a delay while the pool runs, as the event checkers do.
struct PoolRequeuer {
    CSimpleThreadPool* pool = nullptr;
    std::atomic<int> passes{0};

    static void Pass(void* context, void*)
    {
        auto* self = static_cast<PoolRequeuer*>(context);
        ++self->passes;
        if (self->pool->IsRunning()) {
            self->pool->AddJob(Pass, self, nullptr, 5, "");
        }
    }
};

}  // namespace

TEST(SimpleThreadPool, ASelfRequeuingJobEndsWithThePool)
{
    PoolRequeuer requeuer;
    CSimpleThreadPool pool;
    requeuer.pool = &pool;
    ASSERT_EQ(pool.Create("EVENT_TIMEOUT_CHECKER", 1), 1);
    ASSERT_EQ(pool.AddJob(PoolRequeuer::Pass, &requeuer, nullptr, 0, ""), 1);
    while (requeuer.passes < 3) {
        std::this_thread::yield();
    }
    pool.Destroy(true);
    const int passes = requeuer.passes;
    EXPECT_EQ(pool.GetQueuedJobCount(), 0);
    EXPECT_EQ(requeuer.passes, passes);
}

TEST(SimpleThreadPool, CountZeroMeansTwiceTheProcessors)
{
    CSimpleThreadPool pool;
    ASSERT_EQ(pool.Create("WIDE", 0), 1);
    const int expected = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(pool.GetWorkerCount(), expected);
    EXPECT_EQ(pool.GetName(), "WIDE");
    EXPECT_FALSE(pool.IsWorkerBusy(expected));
    pool.Destroy(false);
    ASSERT_EQ(pool.Create("NEGATIVE", -3), 1);
    EXPECT_EQ(pool.GetWorkerCount(), expected);
}

TEST(SimpleThreadPool, AnExceptionInAJobIsLoggedAndTheWorkerGoesOn)
{
    const std::string path = GetDefaultLogger()->GetFilePath();
    const std::string line = "[CSimpleThreadPool] ERROR - Exception raised in worker function";
    const size_t before = zemtest::LinesWith(path, line).size();
    CSimpleThreadPool pool;
    PoolGate gate;
    ASSERT_EQ(pool.Create("THROWING", 1), 1);
    ASSERT_EQ(pool.AddJob([](void*, void*) { throw std::runtime_error("job"); }, nullptr, nullptr, 0, ""), 1);
    ASSERT_EQ(pool.AddJob(PoolGate::Record, &gate, PoolArg(1), 0, ""), 1);
    gate.WaitRan(1);
    EXPECT_GE(zemtest::LinesWith(path, line).size(), before + 1);
}

// The ordered worker of a window: bound jobs run one after another in the order queued; the stop drops those not
// started (what they hold goes with them) and waits for the one running.
TEST(SimpleThreadPool, OneWorkersStopDropsWhatWaitsAndWaitsForWhatRuns)
{
    CSimpleThreadPool pool;
    ASSERT_EQ(pool.Create("ORDERED", 1), 1);
    PoolGate gate;
    std::vector<int> order;  // written by the worker only
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(pool.AddJob([&order, i] { order.push_back(i); }), 1);
    }
    ASSERT_EQ(pool.AddJob([&gate] { PoolGate::Blocking(&gate, PoolArg(4)); }), 1);
    gate.WaitEntered(1);
    auto held = std::make_shared<int>(5);
    std::weak_ptr<int> watch = held;
    ASSERT_EQ(pool.AddJob([&order, held] { order.push_back(*held); }), 1);
    held.reset();
    EXPECT_FALSE(watch.expired()) << "the queued job holds it";

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        pool.Destroy(false);
        stopped = true;
    });
    while (pool.IsRunning()) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load()) << "the stop waits for the running job";
    gate.Open();
    stopper.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "the job queued behind the running one was dropped";
    EXPECT_TRUE(watch.expired()) << "the dropped job let go of what it held";
    EXPECT_EQ(gate.Ran(), (std::vector<uintptr_t>{4}));
    EXPECT_EQ(pool.AddJob([] {}), 0);
}

// A job that holds its owner (the owner destroys its pool, then the members the job uses) is waited for however
// long it runs: past the time a long wait is told, the destroy still waits, and the job ends before the owner's
// members go.
TEST(SimpleThreadPool, ARunningJobIsWaitedForHoweverLongItRuns)
{
    struct Owner {
        std::atomic<bool> ended{false};
        std::atomic<bool> gone{false};
        bool touchedAfterGone = false;  // written by the job only, read after the destroy
        CSimpleThreadPool pool;
    };
    auto owner = std::make_unique<Owner>();
    ASSERT_EQ(owner->pool.Create("OWNER_JOB", 1), 1);
    std::atomic<bool> started{false};
    const auto runFor = std::chrono::seconds(CSimpleThreadPool::kDestroyWaitSeconds + 2);
    ASSERT_EQ(owner->pool.AddJob([o = owner.get(), &started, runFor] {
        started = true;
        std::this_thread::sleep_for(runFor);
        o->touchedAfterGone = o->gone.load();
        o->ended = true;
    }),
              1);
    while (!started.load()) {
        std::this_thread::yield();
    }
    const auto asked = std::chrono::steady_clock::now();
    owner->pool.Destroy(false);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(CSimpleThreadPool::kDestroyWaitSeconds));
    EXPECT_TRUE(owner->ended.load()) << "the destroy returned while the job ran";
    owner->gone = true;
    EXPECT_FALSE(owner->touchedAfterGone);
    owner.reset();
}

// Made on demand: no worker until work comes, a worker more for work that finds none free (up to the most), and
// a worker that found nothing to do for the idle time ends. A long job does not hold up the others.
TEST(SimpleThreadPool, OnDemandWorkersComeWithTheWorkAndGoWhenIdle)
{
    CSimpleThreadPool pool;
    ASSERT_EQ(pool.CreateOnDemand("ON_DEMAND", 2, 100), 1);
    EXPECT_EQ(pool.CreateOnDemand("ON_DEMAND", 2, 100), 0);
    EXPECT_EQ(pool.GetWorkerCount(), 0);
    PoolGate gate;
    ASSERT_EQ(pool.AddJob(PoolGate::Blocking, &gate, PoolArg(1), 0, ""), 1);
    gate.WaitEntered(1);
    std::atomic<int> quick{0};
    ASSERT_EQ(pool.AddJob([&quick] { ++quick; }), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quick.load() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(quick.load(), 1) << "ran beside the long job";
    EXPECT_EQ(pool.GetWorkerCount(), 2);
    // At the most: a third job waits for a free worker.
    ASSERT_EQ(pool.AddJob(PoolGate::Blocking, &gate, PoolArg(2), 0, ""), 1);
    gate.WaitEntered(2);
    ASSERT_EQ(pool.AddJob(PoolGate::Record, &gate, PoolArg(3), 0, ""), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool.GetWorkerCount(), 2);
    EXPECT_EQ(pool.GetQueuedJobCount(), 1);
    gate.Open();
    gate.WaitRan(3);
    while (pool.GetWorkerCount() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pool.GetWorkerCount(), 0) << "idle workers end";
    // Work after that makes a worker again; one at a time keeps the order.
    CSimpleThreadPool ordered;
    ASSERT_EQ(ordered.CreateOnDemand("ONE_AT_A_TIME", 1, 50), 1);
    std::vector<int> order;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(ordered.AddJob([&order, i] { order.push_back(i); }), 1);
        if (i == 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));  // its worker ended meanwhile
        }
    }
    ordered.Destroy(false);
    ASSERT_LE(order.size(), 20u);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], static_cast<int>(i));
    }
    EXPECT_GE(order.size(), 11u);
}
