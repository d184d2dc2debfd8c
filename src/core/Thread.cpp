#include "core/Thread.h"

#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sched.h>

namespace {

// The system keeps at most 15 bytes of a thread name; cut there without splitting a UTF-8 character.
std::string ThreadSystemName(const std::string& name)
{
    constexpr size_t kMax = 15;
    if (name.size() <= kMax) {
        return name;
    }
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

std::atomic<bool> g_threadPriorityLogged{false};

void ThreadApplyPriority(int priority, const std::string& name)
{
    if (priority < CThread::kPriorityTimeCritical) {
        return;
    }
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (rc != 0 && !g_threadPriorityLogged.exchange(true)) {
        WriteLog(ZEM_LOG_SITE("CThread::Start"),
                 "INFO - %s: time-critical priority not available (%s); running at normal priority.\r\n",
                 name.c_str(), std::strerror(rc));
    }
}

}  // namespace

void SetCurrentThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), ThreadSystemName(name).c_str());
}

CThread::CThread() = default;

CThread::~CThread()
{
    StopAndJoin();
    std::lock_guard handle(m_handleLock);
    if (m_thread.joinable()) {
        m_thread.detach();  // the object is destroyed by its own thread, which ends right after
    }
}

void CThread::Stop()
{
    std::lock_guard guard(m_stateLock);
    if (!m_ended) {
        m_stop = true;
        m_changed.notify_all();
    }
}

bool CThread::Wait(int seconds)
{
    if (WaitForEnd(std::chrono::seconds(seconds < 0 ? 0 : seconds))) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CThread::Wait"), "%s : FALSE\n", GetName().c_str());
    return false;
}

bool CThread::Start(const std::string& name, int priority)
{
    std::lock_guard handle(m_handleLock);
    if (!m_ended) {
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join();  // an earlier run that has ended
    }
    if (!OnStart()) {
        return false;
    }
    {
        std::lock_guard guard(m_stateLock);
        if (!name.empty()) {
            m_name = name;
        }
        m_stop = false;
        m_ended = false;
    }
    try {
        m_thread = std::thread(&CThread::ThreadProc, this, priority);
    } catch (const std::system_error& e) {
        {
            std::lock_guard guard(m_stateLock);
            m_stop = true;
            m_ended = true;
        }
        WriteLogLevel(ZEM_LOG_SITE("CThread::Start"), 1, "ERROR - %s: cannot create the thread (%s).\r\n",
                      GetName().c_str(), e.what());
        return false;
    }
    return true;
}

void CThread::StopAndJoin()
{
    Stop();
    if (WaitForEnd(std::chrono::seconds(2)) || IsOwnThread()) {
        return;
    }
    WriteLogLevel(ZEM_LOG_SITE("CThread::StopAndJoin"), 1,
                  "ERROR - %s did not stop within 2 s; waiting for it.\r\n", GetName().c_str());
    while (!WaitForEnd(std::chrono::hours(1))) {
    }
}

bool CThread::IsOwnThread()
{
    std::lock_guard handle(m_handleLock);
    return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

bool CThread::SleepUnlessStopped(int seconds)
{
    return SleepUnlessStopped(std::chrono::seconds(seconds));
}

bool CThread::SleepUnlessStopped(std::chrono::milliseconds time)
{
    std::unique_lock guard(m_stateLock);
    return !m_changed.wait_for(guard, time, [this] { return m_stop.load(); });
}

void CThread::SetName(const std::string& name)
{
    {
        std::lock_guard guard(m_stateLock);
        m_name = name;
    }
    std::lock_guard handle(m_handleLock);
    if (m_thread.joinable() && !m_ended) {
        pthread_setname_np(m_thread.native_handle(), ThreadSystemName(name).c_str());
    }
}

std::string CThread::GetName() const
{
    std::lock_guard guard(m_stateLock);
    return m_name;
}

void CThread::RegisterCallback(ThreadCallback callback, void* user)
{
    std::lock_guard guard(m_stateLock);
    m_callback = callback;
    m_callbackUser = user;
}

int CThread::NotifyCallback(int event)
{
    ThreadCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard guard(m_stateLock);
        callback = m_callback;
        user = m_callbackUser;
    }
    return callback == nullptr ? 1 : callback(this, event, user);
}

bool CThread::OnStart()
{
    return NotifyCallback(kEventStart) != 0;
}

bool CThread::OnThreadBegin()
{
    return NotifyCallback(kEventThreadBegin) != 0;
}

bool CThread::DoJob()
{
    return NotifyCallback(kEventDoJob) != 0;
}

bool CThread::OnThreadEnd()
{
    return NotifyCallback(kEventThreadEnd) != 0;
}

bool CThread::OnStopped()
{
    return NotifyCallback(kEventStopped) != 0;
}

bool CThread::OnAborted()
{
    return NotifyCallback(kEventAborted) != 0;
}

namespace {

thread_local const CThread* t_currentThread = nullptr;
thread_local const std::atomic<bool>* t_currentRunning = nullptr;
thread_local std::chrono::steady_clock::time_point t_workDeadline = std::chrono::steady_clock::time_point::max();

}  // namespace

bool IsCurrentThreadStopping()
{
    if (t_currentThread != nullptr && t_currentThread->IsStopRequested()) {
        return true;
    }
    return t_currentRunning != nullptr && !t_currentRunning->load();
}

void SetCurrentThreadRunningFlag(const std::atomic<bool>* running)
{
    t_currentRunning = running;
}

CThreadWorkDeadline::CThreadWorkDeadline(std::chrono::milliseconds within) : m_outer(t_workDeadline)
{
    t_workDeadline = std::min(m_outer, std::chrono::steady_clock::now() + within);
}

CThreadWorkDeadline::~CThreadWorkDeadline()
{
    t_workDeadline = m_outer;
}

std::chrono::steady_clock::time_point CThreadWorkDeadline::Current()
{
    return t_workDeadline;
}

void CThread::ThreadProc(int priority)
{
    t_currentThread = this;
    const std::string name = GetName();
    SetCurrentThreadName(name);
    ThreadApplyPriority(priority, name);
    bool ended = false;  // OnThreadEnd was called
    try {
        if (!OnThreadBegin()) {
            OnAborted();
            ended = true;
            OnThreadEnd();
        } else {
            for (;;) {
                if (m_stop) {
                    OnStopped();
                    ended = true;
                    OnThreadEnd();
                    WriteLog(ZEM_LOG_SITE("CThread::ThreadProc"), "%s normal exit.\n", GetName().c_str());
                    break;
                }
                if (!DoJob()) {
                    OnAborted();
                    ended = true;
                    OnThreadEnd();
                    WriteLog(ZEM_LOG_SITE("CThread::ThreadProc"), "%s abnormal exit.\n", GetName().c_str());
                    break;
                }
            }
        }
    } catch (...) {
        // An exception must not leave the thread: end it as an abort.
        WriteLogLevel(ZEM_LOG_SITE("CThread::ThreadProc"), 1, "ERROR - %s: exception raised in the thread.\r\n",
                      GetName().c_str());
        if (!ended) {
            try {
                OnAborted();
                OnThreadEnd();
            } catch (...) {
            }
        }
    }
    t_currentThread = nullptr;
    MarkEnded();
}

void CThread::MarkEnded()
{
    std::lock_guard guard(m_stateLock);
    m_ended = true;
    m_changed.notify_all();
}

bool CThread::WaitForEnd(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard handle(m_handleLock);
        if (!m_thread.joinable()) {
            return true;  // never started, or already joined
        }
        if (m_thread.get_id() == std::this_thread::get_id()) {
            return false;  // a thread cannot wait for its own end
        }
    }
    {
        std::unique_lock guard(m_stateLock);
        if (!m_changed.wait_for(guard, timeout, [this] { return m_ended.load(); })) {
            return false;
        }
    }
    JoinEnded();
    return true;
}

void CThread::JoinEnded()
{
    std::lock_guard handle(m_handleLock);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}
