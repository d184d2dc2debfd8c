#pragma once
// Blocking queues of pointers. The count always equals the items held: readers wait on a condition
// over the lists themselves.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// Frees an item the queue discards.
using QueueFreeFunction = void (*)(void* item, void* user);

class CQueue {
public:
    static constexpr uint32_t kDefaultLimit = 100000000;
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    CQueue();
    // Frees the items left through the free function.
    virtual ~CQueue();
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    void SetLimit(uint32_t limit);
    uint32_t GetLimit() const;
    void SetFreeCallback(QueueFreeFunction function, void* user);

    // False when the count has reached the limit or the queue is closed: the caller keeps the item.
    // A null item is allowed and wakes a waiting reader.
    bool Put(void* item);
    // With wait, first waits up to ms (kInfinite: no limit) for an item or the close; then removes
    // and returns the head item, or null.
    void* Get(bool wait, uint32_t ms);
    // The head item without removing it, or null.
    void* Peek() const;
    int GetCount() const;
    // Waits up to ms until the first list holds `count` items, an item is put on the second list, a null
    // item (a wake-up) is queued, or the queue is closed; true when one of them holds. Items that already
    // wait on the second list do not end the wait, so a reader that leaves them queued sleeps instead of
    // spinning.
    bool WaitForCount(int count, uint32_t ms);

    // Frees every item through the free function and empties the queue.
    void RemoveAll();
    // RemoveAll, then resets the limit and the free function and closes the queue: waiting readers
    // return null at once, and puts are refused until Open.
    void Close();
    void Open();
    bool IsClosed() const;

protected:
    bool PutOn(void* item, int list);
    void* Next(bool wait, uint32_t ms, bool take);
    int CountOf(int list) const;

private:
    void FreeItems(const std::vector<void*>& items, QueueFreeFunction function, void* user) const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<void*> m_lists[2];
    std::deque<uint8_t> m_order;  // which list each put went to, in arrival order
    uint64_t m_secondPuts = 0;    // puts on the second list, ever
    int m_nulls = 0;              // null items queued
    uint32_t m_limit = kDefaultLimit;
    QueueFreeFunction m_free = nullptr;
    void* m_freeUser = nullptr;
    bool m_closed = false;
};

// A queue of two lists whose items come out in arrival order across both. The limit applies to each
// list; the count is that of the first list.
class CDualQueue : public CQueue {
public:
    // second false: the first list.
    bool Put(void* item, bool second);
    // Waits like Get, then returns the next item in arrival order without taking it.
    void* PeekFront(bool wait, uint32_t ms);
    int GetSecondCount() const;
};
