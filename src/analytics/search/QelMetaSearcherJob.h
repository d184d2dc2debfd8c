#pragma once
// What the stored-metadata searchers share beyond the searcher base: one request at a time run to its end on the
// searcher's thread, the progress, count, stop and idle state the caller polls, and the collected results the
// caller takes.

#include "analytics/search/QelMetaSearcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

template <class Result>
class CQelMetaSearcherJob : public CQelMetaSearcherBase {
public:
    using ResultPtr = std::shared_ptr<Result>;
    // Called on the searcher's thread with the entity table and the SQL of every query it sends (set before Open).
    using QueryObserver = std::function<void(const std::string& table, const std::string& query)>;
    // Called on the searcher's thread when a result is found while none waits to be taken, so a window can
    // collect at once instead of at its next tick (set before Open).
    using ResultsWaitingObserver = std::function<void()>;

    // Drops the waiting requests and stops a running search, waiting at most 5 s for it to end.
    void CancelSearches()
    {
        ClearSearches();
        for (int i = 0; i < 50 && !IsIdle(); ++i) {
            m_bStopRequested = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void RequestStop() { m_bStopRequested = 1; }
    // Stops the search and the thread, then drops the collected results.
    bool CloseAndClear()
    {
        m_bStopRequested = 1;
        Close();
        ClearResults();
        return true;
    }
    // The results found so far, in the order found; the searcher's list is emptied.
    void TakeResults(std::vector<ResultPtr>& out)
    {
        std::lock_guard<std::mutex> lock(m_lockResults);
        out = std::move(m_vecResults);
        m_vecResults.clear();
    }
    void ClearResults()
    {
        std::lock_guard<std::mutex> lock(m_lockResults);
        m_vecResults.clear();
    }

    int32_t GetProgress() const { return m_nProgress; }
    int32_t GetCount() const { return m_nCount; }
    // No search waiting or running. The queue is read first: a request leaves it only after the thread has marked
    // itself running, so no request is ever in between unseen.
    bool IsIdle() const { return GetSearchCount() == 0 && !m_bRunning; }
    void SetQueryObserver(QueryObserver observer) { m_observer = std::move(observer); }
    void SetResultsWaitingObserver(ResultsWaitingObserver observer) { m_waitingObserver = std::move(observer); }

protected:
    // Runs the taken request (m_stSearch) to its end, for whatever reason it ends.
    virtual void RunSearch() = 0;

    bool DoJob() override
    {
        if (GetSearchCount() > 0) {
            m_bRunning = true;
            if (PopSearch(m_stSearch)) {
                RunSearch();
                m_nProgress = 100;
            }
            m_bRunning = false;
            return true;
        }
        // Idle: a new request wakes the thread at once, else it looks again after 100 ms.
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bWakePending; });
        m_bWakePending = false;
        return true;
    }

    // False until the storage's day index is loaded; else the day index of the table family (0 event tables,
    // 1 action tables) is refreshed, a copy of the request queued and the idle thread woken.
    bool QueueSearch(int family, const META_SEARCH_PARM& request)
    {
        if (m_pStorageManager == nullptr || !m_pStorageManager->IsDateInfoLoaded()) {
            return false;
        }
        RefreshDateInfo(family);
        if (!CQelMetaSearcherBase::AddSearch(request)) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            m_bWakePending = true;
        }
        m_wake.notify_one();
        return true;
    }

    // Resets the state of a new search over [start, end].
    void BeginSearch(int64_t startSeconds, int64_t endSeconds)
    {
        m_nProgress = 0;
        m_nCount = 0;
        m_bStopRequested = 0;
        m_tStart = startSeconds;
        m_tLatest = startSeconds;
        m_nSpan = static_cast<int32_t>(endSeconds - startSeconds);
    }
    bool StopRequested() const { return m_bStopRequested != 0 || IsStopRequested(); }
    void SetProgressAt(int64_t seconds)
    {
        if (m_nSpan > 0 && seconds - m_tStart > 0) {
            m_nProgress = static_cast<int32_t>(std::min<int64_t>(100, (seconds - m_tStart) * 100 / m_nSpan));
        }
    }
    void Append(ResultPtr result)
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_lockResults);
            first = m_vecResults.empty();
            m_vecResults.push_back(std::move(result));
            ++m_nCount;
        }
        if (first && m_waitingObserver) {
            m_waitingObserver();
        }
    }
    IDataAdapter* AdapterOf(QelStorageKey key)
    {
        auto found = m_mapDataAdapters.find(key);
        return found == m_mapDataAdapters.end() ? nullptr : found->second.get();
    }
    void NotifyQuery(const std::string& table, const std::string& query)
    {
        if (m_observer) {
            m_observer(table, query);
        }
    }

    std::atomic<int32_t> m_nProgress{0};
    std::atomic<int32_t> m_nCount{0};
    std::atomic<int32_t> m_bStopRequested{0};
    int64_t m_tLatest = 0;
    int64_t m_tStart = 0;
    int64_t m_nSpan = 0;

private:
    // A request has been taken and its search is not over.
    std::atomic<bool> m_bRunning{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_bWakePending = false;
    std::mutex m_lockResults;
    std::vector<ResultPtr> m_vecResults;
    QueryObserver m_observer;
    ResultsWaitingObserver m_waitingObserver;
};
