#pragma once
// The pause before trying again something that failed (a connection, a login): none or `startMs` at
// first, then doubling from `firstMs` up to `limitMs`; a success starts over. One object per retrying
// worker, used on its thread only.

#include <algorithm>

class CRetryDelay {
public:
    // startMs: the pause after the first failure (0: try again at once).
    CRetryDelay(int startMs, int firstMs, int limitMs)
        : m_startMs(startMs), m_firstMs(firstMs), m_limitMs(limitMs), m_nextMs(startMs)
    {
    }

    // The pause to make after this failure; the next one is longer.
    int Failed()
    {
        const int pause = m_nextMs;
        m_nextMs = m_nextMs <= 0 ? m_firstMs : std::min(m_nextMs * 2, m_limitMs);
        return pause;
    }
    void Succeeded() { m_nextMs = m_startMs; }
    int NextMs() const { return m_nextMs; }

private:
    int m_startMs;
    int m_firstMs;
    int m_limitMs;
    int m_nextMs;
};
