#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/Thread.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// Records the hooks' event codes and answers them as a case asks.
struct ThreadHookScript {
    std::mutex lock;
    std::vector<int> events;
    int refuseEvent = -1;      // the event answered 0
    int jobsBeforeFalse = -1;  // DoJob answers 0 on this call (counted from 0); -1: never
    int jobs = 0;
    std::atomic<bool> release{true};

    std::vector<int> Events()
    {
        std::lock_guard guard(lock);
        return events;
    }
    // The events with runs of DoJob folded into one.
    std::vector<int> Folded()
    {
        std::vector<int> out;
        for (int e : Events()) {
            if (out.empty() || e != CThread::kEventDoJob || out.back() != CThread::kEventDoJob) {
                out.push_back(e);
            }
        }
        return out;
    }

    static int Callback(CThread*, int event, void* user)
    {
        auto* self = static_cast<ThreadHookScript*>(user);
        {
            std::lock_guard guard(self->lock);
            self->events.push_back(event);
        }
        if (event == self->refuseEvent) {
            return 0;
        }
        if (event == CThread::kEventDoJob) {
            while (!self->release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (self->jobs++ == self->jobsBeforeFalse) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;
    }
};

size_t ThreadLogLines(const std::string& text)
{
    return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), text).size();
}

}  // namespace

TEST(Thread, HookOrderAndEventCodes)
{
    enum class End { Refused, BeginFails, JobFails, Stopped };
    struct Case {
        End end;
        std::vector<int> events;
        const char* logged;  // the exit line, or none
    };
    const Case cases[] = {
        {End::Refused, {0}, nullptr},
        {End::BeginFails, {0, 1, 5, 3}, nullptr},
        {End::JobFails, {0, 1, 2, 5, 3}, "abnormal exit."},
        {End::Stopped, {0, 1, 2, 4, 3}, "normal exit."},
    };
    for (const auto& c : cases) {
        ThreadHookScript script;
        script.refuseEvent = c.end == End::Refused ? 0 : c.end == End::BeginFails ? 1 : -1;
        script.jobsBeforeFalse = c.end == End::JobFails ? 2 : -1;
        const std::string name = logtest::UniqueMarker("HookThread");
        CThread thread;
        thread.RegisterCallback(ThreadHookScript::Callback, &script);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(thread.IsStopRequested());  // set until a start
        const bool started = thread.Start(name);
        EXPECT_EQ(started, c.end != End::Refused);
        if (c.end == End::Stopped) {
            while (script.Events().size() < 3) {
                std::this_thread::yield();
            }
            thread.Stop();
        }
        EXPECT_TRUE(thread.Wait(30));
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(script.Folded(), c.events);
        if (c.logged != nullptr) {
            EXPECT_EQ(ThreadLogLines(name + " " + c.logged), 1u) << name;
        }
    }
}

TEST(Thread, WaitTimesOutAndLogsTheName)
{
    ThreadHookScript script;
    script.release = false;
    const std::string name = logtest::UniqueMarker("SlowThread");
    CThread thread;
    thread.RegisterCallback(ThreadHookScript::Callback, &script);
    ASSERT_TRUE(thread.Start(name));
    while (script.Events().size() < 3) {  // inside DoJob, held there
        std::this_thread::yield();
    }
    thread.Stop();
    EXPECT_FALSE(thread.Wait(0));
    EXPECT_EQ(ThreadLogLines(name + " : FALSE"), 1u);
    EXPECT_TRUE(thread.IsRunning());
    script.release = true;
    EXPECT_TRUE(thread.Wait(30));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(ThreadLogLines(name + " : FALSE"), 1u);

    CThread never;
    EXPECT_TRUE(never.Wait(0));  // no thread was made
}

TEST(Thread, SecondStartIsRefusedWhileRunningAndAllowedAfterTheEnd)
{
    ThreadHookScript script;
    CThread thread;
    thread.RegisterCallback(ThreadHookScript::Callback, &script);
    ASSERT_TRUE(thread.Start("first"));
    EXPECT_FALSE(thread.Start("second"));
    EXPECT_EQ(thread.GetName(), "first");
    thread.Stop();
    ASSERT_TRUE(thread.Wait(30));
    ASSERT_TRUE(thread.Start("second"));
    EXPECT_EQ(thread.GetName(), "second");
    thread.Stop();
    EXPECT_TRUE(thread.Wait(30));
    // Two full runs: each starts with 0, 1 and ends with 4, 3 (DoJob may or may not have run).
    std::vector<int> events = script.Folded();
    std::erase(events, CThread::kEventDoJob);
    EXPECT_EQ(events, (std::vector<int>{0, 1, 4, 3, 0, 1, 4, 3}));
}

namespace {

class CNamedSleeper : public CThread {
public:
    ~CNamedSleeper() override { StopAndJoin(); }
    std::atomic<int> sleeps{0};
    std::atomic<bool> fullSleep{false};
    std::string systemName;
    std::atomic<bool> ended{false};

protected:
    bool OnThreadBegin() override
    {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        systemName = buf;
        return true;
    }
    bool DoJob() override
    {
        ++sleeps;
        fullSleep = SleepUnlessStopped(3600);
        return true;
    }
    bool OnThreadEnd() override
    {
        ended = true;
        return true;
    }
};

}  // namespace

TEST(Thread, StopCutsTheSleepShortAndTheSystemGetsFifteenBytesOfTheName)
{
    CNamedSleeper thread;
    ASSERT_TRUE(thread.Start("EVENT_PROCESSOR_WORKER"));
    while (thread.sleeps == 0) {
        std::this_thread::yield();
    }
    thread.Stop();
    ASSERT_TRUE(thread.Wait(30));
    EXPECT_FALSE(thread.fullSleep);
    EXPECT_TRUE(thread.ended);
    EXPECT_EQ(thread.systemName, "EVENT_PROCESSOR");
    EXPECT_EQ(thread.GetName(), "EVENT_PROCESSOR_WORKER");
}

TEST(Thread, SleepRunsItsFullTimeWithoutStop)
{
    class COneSleep : public CThread {
    public:
        ~COneSleep() override { StopAndJoin(); }
        std::atomic<int> answer{-1};

    protected:
        bool DoJob() override
        {
            answer = SleepUnlessStopped(0) ? 1 : 0;
            return false;
        }
    } thread;
    ASSERT_TRUE(thread.Start("OneSleep"));
    ASSERT_TRUE(thread.Wait(30));
    EXPECT_EQ(thread.answer, 1);
}

TEST(Thread, DestructionStopsAndJoinsARunningThread)
{
    ThreadHookScript script;
    auto thread = std::make_unique<CThread>();
    thread->RegisterCallback(ThreadHookScript::Callback, &script);
    ASSERT_TRUE(thread->Start("Destroyed"));
    while (script.Events().size() < 3) {
        std::this_thread::yield();
    }
    thread.reset();
    // The thread ended through the stop before the object went.
    const auto events = script.Folded();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], CThread::kEventStopped);
    EXPECT_EQ(events.back(), CThread::kEventThreadEnd);
}

TEST(Thread, TimeCriticalPriorityStartsWithOrWithoutTheRight)
{
    CNamedSleeper thread;
    ASSERT_TRUE(thread.Start("DisplayTimer", CThread::kPriorityTimeCritical));
    while (thread.sleeps == 0) {
        std::this_thread::yield();
    }
    thread.Stop();
    EXPECT_TRUE(thread.Wait(30));
    EXPECT_EQ(thread.systemName, "DisplayTimer");
}

TEST(Thread, AnExceptionEndsTheThreadAsAnAbort)
{
    class CThrower : public CThread {
    public:
        ~CThrower() override { StopAndJoin(); }
        std::atomic<bool> aborted{false};
        std::atomic<bool> ended{false};

    protected:
        bool DoJob() override { throw std::runtime_error("job failed"); }
        bool OnAborted() override { return aborted = true; }
        bool OnThreadEnd() override { return ended = true; }
    } thread;
    const std::string name = logtest::UniqueMarker("Thrower");
    ASSERT_TRUE(thread.Start(name));
    ASSERT_TRUE(thread.Wait(30));
    EXPECT_TRUE(thread.aborted);
    EXPECT_TRUE(thread.ended);
    EXPECT_EQ(ThreadLogLines("ERROR - " + name + ": exception raised in the thread."), 1u);
}
