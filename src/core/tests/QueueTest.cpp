#include "core/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Items are small integers carried in the pointer; the free function collects them.
void* QueueItem(uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

uintptr_t QueueValue(void* item)
{
    return reinterpret_cast<uintptr_t>(item);
}

void QueueCollectFreed(void* item, void* user)
{
    static_cast<std::vector<uintptr_t>*>(user)->push_back(QueueValue(item));
}

}  // namespace

TEST(Queue, LimitRefusesAndTheCallerKeepsTheItem)
{
    struct Case {
        uint32_t limit;
        int puts;
        int accepted;
    };
    const Case cases[] = {{1, 3, 1}, {3, 3, 3}, {3, 5, 3}, {0, 2, 0}, {CQueue::kDefaultLimit, 100, 100}};
    for (const auto& c : cases) {
        CQueue queue;
        queue.SetLimit(c.limit);
        int accepted = 0;
        for (int i = 1; i <= c.puts; ++i) {
            accepted += queue.Put(QueueItem(i)) ? 1 : 0;
        }
        EXPECT_EQ(accepted, c.accepted) << c.limit;
        EXPECT_EQ(queue.GetCount(), c.accepted);
        // Room again after a Get.
        if (c.accepted > 0) {
            EXPECT_EQ(QueueValue(queue.Get(false, 0)), 1u);
            EXPECT_TRUE(queue.Put(QueueItem(99)));
        }
    }
}

TEST(Queue, GetTakesInOrderAndTimesOutEmpty)
{
    CQueue queue;
    EXPECT_EQ(queue.Get(false, 0), nullptr);
    EXPECT_EQ(queue.Get(true, 20), nullptr);  // waits, then finds nothing
    EXPECT_EQ(queue.Peek(), nullptr);
    queue.Put(QueueItem(1));
    queue.Put(QueueItem(2));
    EXPECT_EQ(QueueValue(queue.Peek()), 1u);
    EXPECT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(QueueValue(queue.Get(true, 1000)), 1u);
    EXPECT_EQ(QueueValue(queue.Get(false, 0)), 2u);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST(Queue, CountNeverDriftsFromItemsAfterNonWaitingGets)
{
    CQueue queue;
    for (int round = 0; round < 3; ++round) {
        queue.Put(QueueItem(1));
        EXPECT_EQ(QueueValue(queue.Get(false, 0)), 1u);
    }
    // Nothing is left to wake a waiting reader: a waiting Get returns null after its time, it does not
    // find stale wake-ups.
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.Get(true, 20), nullptr);
}

TEST(Queue, NullItemWakesAWaitingReader)
{
    CQueue queue;
    std::atomic<int> state{0};
    std::thread reader([&] {
        state = 1;
        void* item = queue.Get(true, CQueue::kInfinite);
        state = item == nullptr ? 2 : 3;
    });
    while (state == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(queue.Put(nullptr));
    reader.join();
    EXPECT_EQ(state, 2);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST(Queue, RemoveAllFreesAndCloseResetsAndWakes)
{
    std::vector<uintptr_t> freed;
    {
        CQueue queue;
        queue.SetFreeCallback(QueueCollectFreed, &freed);
        queue.SetLimit(10);
        queue.Put(QueueItem(1));
        queue.Put(QueueItem(2));
        queue.RemoveAll();
        EXPECT_EQ(freed, (std::vector<uintptr_t>{1, 2}));
        EXPECT_EQ(queue.GetCount(), 0);

        queue.Put(QueueItem(3));
        queue.Close();
        EXPECT_EQ(freed, (std::vector<uintptr_t>{1, 2, 3}));
        EXPECT_EQ(queue.GetLimit(), CQueue::kDefaultLimit);
        EXPECT_TRUE(queue.IsClosed());
        EXPECT_FALSE(queue.Put(QueueItem(4)));  // refused while closed: the caller keeps it
        EXPECT_EQ(queue.Get(true, CQueue::kInfinite), nullptr);

        // A close wakes a reader waiting on the empty queue.
        queue.Open();
        std::atomic<bool> returned{false};
        std::thread reader([&] {
            EXPECT_EQ(queue.Get(true, CQueue::kInfinite), nullptr);
            returned = true;
        });
        queue.Close();
        reader.join();
        EXPECT_TRUE(returned);

        queue.Open();
        EXPECT_TRUE(queue.Put(QueueItem(5)));
        queue.SetFreeCallback(QueueCollectFreed, &freed);
    }
    // The destructor frees what is left.
    EXPECT_EQ(freed, (std::vector<uintptr_t>{1, 2, 3, 5}));
}

TEST(DualQueue, ItemsLeaveInArrivalOrderAcrossBothLists)
{
    struct Put {
        uintptr_t item;
        bool second;
    };
    const std::vector<Put> puts = {{1, false}, {2, true}, {3, true}, {4, false}, {5, true}, {6, false}};
    CDualQueue queue;
    for (const auto& p : puts) {
        ASSERT_TRUE(queue.Put(QueueItem(p.item), p.second));
    }
    EXPECT_EQ(queue.GetCount(), 3);  // the first list only
    EXPECT_EQ(queue.GetSecondCount(), 3);
    std::vector<uintptr_t> out;
    while (void* item = queue.Get(false, 0)) {
        out.push_back(QueueValue(item));
    }
    EXPECT_EQ(out, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6}));
}

TEST(DualQueue, LimitAppliesToEachList)
{
    CDualQueue queue;
    queue.SetLimit(2);
    EXPECT_TRUE(queue.Put(QueueItem(1), false));
    EXPECT_TRUE(queue.Put(QueueItem(2), false));
    EXPECT_FALSE(queue.Put(QueueItem(3), false));
    EXPECT_TRUE(queue.Put(QueueItem(4), true));
    EXPECT_TRUE(queue.Put(QueueItem(5), true));
    EXPECT_FALSE(queue.Put(QueueItem(6), true));
    std::vector<uintptr_t> freed;
    queue.SetFreeCallback(QueueCollectFreed, &freed);
    queue.Close();
    EXPECT_EQ(freed, (std::vector<uintptr_t>{1, 2, 4, 5}));
}

TEST(DualQueue, PeekFrontLeavesTheItemForTheNextGet)
{
    struct Case {
        bool wait;
        uint32_t ms;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1000}, Case{true, CQueue::kInfinite}}) {
        CDualQueue queue;
        EXPECT_EQ(queue.PeekFront(false, 0), nullptr);
        queue.Put(QueueItem(7), true);
        queue.Put(QueueItem(8), false);
        EXPECT_EQ(QueueValue(queue.PeekFront(c.wait, c.ms)), 7u);
        EXPECT_EQ(QueueValue(queue.PeekFront(c.wait, c.ms)), 7u);
        // The peek used up no wake-up: a waiting Get finds the item at once.
        EXPECT_EQ(QueueValue(queue.Get(true, CQueue::kInfinite)), 7u);
        EXPECT_EQ(QueueValue(queue.Get(true, CQueue::kInfinite)), 8u);
        EXPECT_EQ(queue.Get(c.wait, 10), nullptr);
    }
}

TEST(DualQueue, APeekingReaderDoesNotStarveATakingReader)
{
    CDualQueue queue;
    std::atomic<int> waiting{0};
    std::atomic<bool> peeked{false};
    std::atomic<uintptr_t> taken{0};
    std::thread peeker([&] {
        ++waiting;
        peeked = queue.PeekFront(true, CQueue::kInfinite) != nullptr;
    });
    std::thread taker([&] {
        ++waiting;
        taken = QueueValue(queue.Get(true, CQueue::kInfinite));
    });
    while (waiting < 2) {
        std::this_thread::yield();
    }
    queue.Put(QueueItem(9), false);
    taker.join();
    EXPECT_EQ(taken, 9u);
    queue.Put(nullptr, false);  // wakes the peeker if the taker came first
    peeker.join();
}

TEST(DualQueue, WaitForCountSleepsPastItemsAlreadyOnTheSecondList)
{
    CDualQueue queue;
    ASSERT_TRUE(queue.Put(QueueItem(1), false));
    ASSERT_TRUE(queue.Put(QueueItem(2), true));
    // One frame of three and a record the reader leaves queued: nothing to wake for.
    EXPECT_FALSE(queue.WaitForCount(3, 200));
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(queue.GetSecondCount(), 1);
}

TEST(DualQueue, WaitForCountWakesOnTheCountANewSecondItemANullOrTheClose)
{
    const struct {
        const char* name;
        std::function<void(CDualQueue&)> act;  // repeated until the waiter returns
    } cases[] = {
        {"the count", [](CDualQueue& q) { q.Put(QueueItem(5), false); }},
        {"a new item on the second list", [](CDualQueue& q) { q.Put(QueueItem(6), true); }},
        {"a null item", [](CDualQueue& q) { q.Put(nullptr, false); }},
        {"the close", [](CDualQueue& q) { q.Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDualQueue queue;
        ASSERT_TRUE(queue.Put(QueueItem(1), true));
        std::atomic<bool> done{false};
        bool woken = false;
        std::thread waiter([&] {
            woken = queue.WaitForCount(3, 20000);
            done = true;
        });
        for (int i = 0; i < 2000 && !done; ++i) {
            c.act(queue);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waiter.join();
        EXPECT_TRUE(woken);
    }
}
