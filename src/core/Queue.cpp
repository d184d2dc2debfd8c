#include "core/Queue.h"

#include <chrono>

CQueue::CQueue() = default;

CQueue::~CQueue()
{
    RemoveAll();
}

void CQueue::SetLimit(uint32_t limit)
{
    std::lock_guard guard(m_lock);
    m_limit = limit;
}

uint32_t CQueue::GetLimit() const
{
    std::lock_guard guard(m_lock);
    return m_limit;
}

void CQueue::SetFreeCallback(QueueFreeFunction function, void* user)
{
    std::lock_guard guard(m_lock);
    m_free = function;
    m_freeUser = user;
}

bool CQueue::Put(void* item)
{
    return PutOn(item, 0);
}

void* CQueue::Get(bool wait, uint32_t ms)
{
    return Next(wait, ms, true);
}

void* CQueue::Peek() const
{
    std::lock_guard guard(m_lock);
    if (m_order.empty()) {
        return nullptr;
    }
    return m_lists[m_order.front()].front();
}

int CQueue::GetCount() const
{
    return CountOf(0);
}

void CQueue::RemoveAll()
{
    std::vector<void*> items;
    QueueFreeFunction function = nullptr;
    void* user = nullptr;
    {
        std::lock_guard guard(m_lock);
        for (uint8_t list : m_order) {
            items.push_back(m_lists[list].front());
            m_lists[list].pop_front();
        }
        m_order.clear();
        m_nulls = 0;
        function = m_free;
        user = m_freeUser;
    }
    // Outside the lock: a free function may use the queue.
    FreeItems(items, function, user);
}

void CQueue::Close()
{
    RemoveAll();
    {
        std::lock_guard guard(m_lock);
        m_limit = kDefaultLimit;
        m_free = nullptr;
        m_freeUser = nullptr;
        m_closed = true;
    }
    m_changed.notify_all();
}

void CQueue::Open()
{
    std::lock_guard guard(m_lock);
    m_closed = false;
}

bool CQueue::IsClosed() const
{
    std::lock_guard guard(m_lock);
    return m_closed;
}

bool CQueue::PutOn(void* item, int list)
{
    {
        std::lock_guard guard(m_lock);
        if (m_closed || m_lists[list].size() >= m_limit) {
            return false;
        }
        m_lists[list].push_back(item);
        m_order.push_back(static_cast<uint8_t>(list));
        m_secondPuts += list != 0 ? 1 : 0;
        m_nulls += item == nullptr ? 1 : 0;
    }
    m_changed.notify_one();
    return true;
}

void* CQueue::Next(bool wait, uint32_t ms, bool take)
{
    std::unique_lock guard(m_lock);
    if (wait) {
        const auto ready = [this] { return !m_order.empty() || m_closed; };
        if (ms == kInfinite) {
            m_changed.wait(guard, ready);
        } else {
            m_changed.wait_for(guard, std::chrono::milliseconds(ms), ready);
        }
    }
    if (m_order.empty()) {
        return nullptr;
    }
    const uint8_t list = m_order.front();
    void* item = m_lists[list].front();
    if (take) {
        m_lists[list].pop_front();
        m_order.pop_front();
        m_nulls -= item == nullptr ? 1 : 0;
    } else if (wait) {
        // The peek may have taken the wake-up meant for a reader that takes the item: pass it on.
        guard.unlock();
        m_changed.notify_one();
    }
    return item;
}

bool CQueue::WaitForCount(int count, uint32_t ms)
{
    std::unique_lock guard(m_lock);
    const uint64_t secondPuts = m_secondPuts;
    const auto ready = [&] {
        return static_cast<int>(m_lists[0].size()) >= count || m_secondPuts != secondPuts || m_nulls > 0 || m_closed;
    };
    return ms == kInfinite ? (m_changed.wait(guard, ready), true)
                           : m_changed.wait_for(guard, std::chrono::milliseconds(ms), ready);
}

int CQueue::CountOf(int list) const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_lists[list].size());
}

void CQueue::FreeItems(const std::vector<void*>& items, QueueFreeFunction function, void* user) const
{
    if (function == nullptr) {
        return;
    }
    for (void* item : items) {
        function(item, user);
    }
}

bool CDualQueue::Put(void* item, bool second)
{
    return PutOn(item, second ? 1 : 0);
}

void* CDualQueue::PeekFront(bool wait, uint32_t ms)
{
    return Next(wait, ms, false);
}

int CDualQueue::GetSecondCount() const
{
    return CountOf(1);
}
