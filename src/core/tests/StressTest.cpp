// Sixteen threads on a pool and two queues for a few seconds (ZEM_STRESS_SECONDS, 3 by default); the
// ThreadSanitizer build runs it too. Every item and every job is accounted for at the end.

#include "core/GenericLogger.h"
#include "core/Lock.h"
#include "core/Log.h"
#include "core/MessagePublisher.h"
#include "core/Queue.h"
#include "core/SimpleThreadPool.h"
#include "core/Thread.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct StressShared {
    CQueue single;
    CDualQueue dual;
    CSimpleThreadPool pool;
    IMessagePublisher publisher;
    CLock lock;
    std::unique_ptr<CGenericLogger> logger;

    std::atomic<bool> producing{true};
    std::atomic<uint64_t> produced{0};   // sum of the item values accepted by a queue
    std::atomic<uint64_t> consumed{0};   // sum taken out by the consumers
    std::atomic<uint64_t> freed{0};      // sum freed by the queues
    std::atomic<uint64_t> jobsAdded{0};
    std::atomic<uint64_t> jobsRun{0};
    std::atomic<uint64_t> delivered{0};
    uint64_t locked = 0;                 // under lock

    static void Free(void* item, void* user)
    {
        static_cast<StressShared*>(user)->freed += reinterpret_cast<uintptr_t>(item);
    }
    static void Job(void* context, void* argument)
    {
        auto* self = static_cast<StressShared*>(context);
        CScopedLock held(self->lock);
        self->locked += reinterpret_cast<uintptr_t>(argument);
        ++self->jobsRun;
    }
    static void Subscriber(const PublishedMessage& m)
    {
        static_cast<StressShared*>(m.context)->delivered += m.first;
    }
};

// Takes items from one of the queues and hands each to the pool.
class CStressConsumer : public CThread {
public:
    CStressConsumer(StressShared& shared, bool dual) : m_shared(shared), m_dual(dual) {}
    ~CStressConsumer() override { StopAndJoin(); }

protected:
    bool DoJob() override
    {
        void* item = nullptr;
        if (m_dual) {
            if (m_shared.dual.PeekFront(true, 5) == nullptr) {
                return true;
            }
            item = m_shared.dual.Get(false, 0);
        } else {
            item = m_shared.single.Get(true, 5);
        }
        const auto value = reinterpret_cast<uintptr_t>(item);
        if (value == 0) {
            return true;
        }
        m_shared.consumed += value;
        const std::string key = value % 3 == 0 ? "key-" + std::to_string(value % 7) : std::string();
        if (m_shared.pool.AddJob(StressShared::Job, &m_shared, item, static_cast<uint32_t>(value % 3), key) != 0) {
            ++m_shared.jobsAdded;
        }
        if (value % 11 == 0 && m_shared.pool.RemoveSharedJob("key-1") != 0) {
            --m_shared.jobsAdded;
        }
        if (value % 101 == 0) {
            WriteLogLevel(LogSite{__FILE__, "CStressConsumer::DoJob", __LINE__, m_shared.logger.get()}, 3,
                          "INFO - item %zu\r\n", static_cast<size_t>(value));
        }
        return true;
    }

private:
    StressShared& m_shared;
    const bool m_dual;
};

int StressSeconds()
{
    const char* text = std::getenv("ZEM_STRESS_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 3;
    return seconds > 0 ? seconds : 3;
}

}  // namespace

TEST(Stress, SixteenThreadsOnAPoolAndTwoQueues)
{
    zemtest::TempDir dir;
    StressShared shared;
    shared.logger = std::make_unique<CGenericLogger>("stress", dir.Path());
    shared.logger->SetLineLimit(0, 0);  // every line is written: the file itself is under load
    shared.single.SetLimit(64);
    shared.dual.SetLimit(64);
    shared.single.SetFreeCallback(StressShared::Free, &shared);
    shared.dual.SetFreeCallback(StressShared::Free, &shared);
    ASSERT_EQ(shared.pool.Create("STRESS_POOL", 4), 1);

    // 8 producers, 6 consumers, 2 publishers and subscribers: 16 threads besides the pool's.
    std::vector<std::thread> producers;
    for (int p = 0; p < 8; ++p) {
        producers.emplace_back([&shared, p] {
            std::minstd_rand random(static_cast<unsigned>(p + 1));
            while (shared.producing) {
                const uintptr_t value = 1 + random() % 1000;
                void* item = reinterpret_cast<void*>(value);
                const bool accepted = p < 4 ? shared.single.Put(item) : shared.dual.Put(item, (random() & 1) != 0);
                if (accepted) {
                    shared.produced += value;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::unique_ptr<CStressConsumer>> consumers;
    for (int c = 0; c < 6; ++c) {
        consumers.push_back(std::make_unique<CStressConsumer>(shared, c >= 3));
        ASSERT_TRUE(consumers.back()->Start("StressConsumer-" + std::to_string(c)));
    }
    std::vector<std::thread> publishers;
    for (int t = 0; t < 2; ++t) {
        publishers.emplace_back([&shared, t] {
            uint64_t sent = 0;
            const std::string key = "subscriber-" + std::to_string(t);
            while (shared.producing) {
                shared.publisher.Subscribe(key, StressShared::Subscriber, &shared, 0);
                shared.publisher.Publish("MSG_STRESS", 1, 0);
                ++sent;
                if (sent % 3 == 0) {
                    shared.publisher.Unsubscribe(key);
                }
            }
        });
    }

    std::this_thread::sleep_for(std::chrono::seconds(StressSeconds()));
    shared.producing = false;
    for (auto& t : producers) {
        t.join();
    }
    for (auto& t : publishers) {
        t.join();
    }
    // Let the consumers empty the queues, then stop them.
    while (shared.single.GetCount() + shared.dual.GetCount() + shared.dual.GetSecondCount() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& c : consumers) {
        c->StopAndJoin();
    }
    // Let the pool run every queued job before it goes.
    while (shared.pool.GetQueuedJobCount() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shared.pool.Destroy(true);
    shared.single.Close();
    shared.dual.Close();

    EXPECT_GT(shared.produced.load(), 0u);
    EXPECT_EQ(shared.produced.load(), shared.consumed.load() + shared.freed.load());
    EXPECT_EQ(shared.jobsAdded.load(), shared.jobsRun.load());
    EXPECT_GT(shared.delivered.load(), 0u);
}
