#pragma once
// The way back from work running beside the user-interface thread to the object that asked for it, which may
// go first. Owner and work share it: the owner clears it under its lock when it goes, so an answer handed over
// under that lock never reaches a gone owner; and a counter of the owner's requests, so an answer (or work not
// yet started) of a request since overtaken is dropped. It also counts the owner's work under way, for an owner
// that lends its work something of its own and waits for that work before it goes.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CAnswerTarget {
public:
    // A ticket that is never stale: every answer of it counts while the owner is there.
    static constexpr uint64_t kEveryAnswer = 0;

    // A new request: the tickets handed out before are stale from now on. Never kEveryAnswer.
    uint64_t Renew()
    {
        std::lock_guard guard(m_lock);
        return ++m_latest;
    }
    // Whether an answer of the ticket is still wanted: the owner is there and made no request since.
    bool IsWanted(uint64_t ticket) const
    {
        std::lock_guard guard(m_lock);
        return Wanted(ticket);
    }
    // The owner goes (or gives up its requests): no answer is handed over and no work begins after this returns.
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_cleared = true;
    }
    // Runs `hand` (the hand-over of an answer) under the lock when the answer is still wanted. True when it ran.
    template <class Hand>
    bool HandOver(uint64_t ticket, Hand&& hand)
    {
        std::lock_guard guard(m_lock);
        if (!Wanted(ticket)) {
            return false;
        }
        hand();
        return true;
    }

    // Work of the ticket begins (false, and it does not, when it is no longer wanted) and ends.
    bool BeginWork(uint64_t ticket)
    {
        std::lock_guard guard(m_lock);
        if (!Wanted(ticket)) {
            return false;
        }
        ++m_working;
        return true;
    }
    void EndWork()
    {
        {
            std::lock_guard guard(m_lock);
            --m_working;
        }
        m_idle.notify_all();
    }
    // Waits until no work that began is under way.
    void WaitForWork()
    {
        std::unique_lock hold(m_lock);
        m_idle.wait(hold, [this] { return m_working == 0; });
    }

private:
    bool Wanted(uint64_t ticket) const { return !m_cleared && (ticket == kEveryAnswer || ticket == m_latest); }

    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_cleared = false;
    uint64_t m_latest = 0;
    int m_working = 0;
};
