#include "player/SyncVARFindThread.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "player/SyncThread.h"

#include <chrono>

CSyncVARFindThread::CSyncVARFindThread()
{
    m_found.SetMaxCount(kFoundMax);
}

CSyncVARFindThread::~CSyncVARFindThread()
{
    Close();
}

bool CSyncVARFindThread::Start(CSyncThreadLive* owner)
{
    if (owner == nullptr) {
        return false;
    }
    m_owner = owner;
    return CThread::Start(GetName());
}

bool CSyncVARFindThread::RequestFind(const VDL_STREAM_DATA* record)
{
    if (record == nullptr || m_pending.load()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_time = record->time;
        m_dupNo = GetDupNo(*record);
        m_pending = true;
    }
    m_requested.notify_one();
    return true;
}

void CSyncVARFindThread::TakeFound(std::deque<VDL_STREAM_DATA*>& out)
{
    m_found.TakeAll(out);
}

bool CSyncVARFindThread::Close()
{
    Stop();
    m_requested.notify_all();
    const bool ended = Wait(2);
    Reset();
    return ended;
}

void CSyncVARFindThread::Reset()
{
    m_found.Clear();
    std::lock_guard<std::mutex> guard(m_lastLock);
    m_last.reset();
}

bool CSyncVARFindThread::DoJob()
{
    // Waits for a request instead of polling, so an idle channel costs no wake-ups.
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_requested.wait_for(guard, std::chrono::milliseconds(100),
                             [this] { return m_pending.load() || IsStopRequested(); });
    }
    if (!IsStopRequested()) {
        DoFind();
    }
    return true;
}

DispBufPtr CSyncVARFindThread::ProcessVAR()
{
    SystemTime time;
    int32_t dupNo = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        time = m_time;
        dupNo = m_dupNo;
    }
    if (!IsValidSystemTime(time) || m_owner == nullptr) {
        return nullptr;
    }
    CAnalyticsStore& store = m_owner->GetAnalyticsStore();
    int position = -1;
    std::shared_ptr<CVAR> last;
    {
        std::shared_ptr<CVAR> found = store.Find(time, dupNo, &position);
        std::lock_guard<std::mutex> guard(m_lastLock);
        if (found) {
            m_last = std::move(found);
        }
        last = m_last;
    }
    if (!last) {
        return nullptr;
    }
    DispBufPtr wrapped = m_owner->MakeVARRecord(last);
    if (!wrapped || last->GetChannel() < 0) {
        return nullptr;
    }
    store.RemoveUpTo(position);
    return wrapped;
}

void CSyncVARFindThread::DoFind()
{
    if (!m_pending.load()) {
        return;
    }
    DispBufPtr result = ProcessVAR();
    if (result && m_found.PushIfNewTime(result.get())) {
        result.release();
    }
    m_pending = false;
}
