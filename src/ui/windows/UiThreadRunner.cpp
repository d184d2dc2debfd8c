#include "ui/windows/UiThreadRunner.h"

#include "core/Log.h"
#include "display/qt/GuiCallQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::atomic<std::thread::id> g_uiThread{};

bool OnApplicationThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return false;
    }
    g_uiThread = std::this_thread::get_id();
    return true;
}

}  // namespace

CSimpleThreadPool& ProcessPool(const std::string& name, int most)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<CSimpleThreadPool>> pools;
    std::lock_guard guard(lock);
    std::unique_ptr<CSimpleThreadPool>& pool = pools[name];
    if (!pool) {
        pool = std::make_unique<CSimpleThreadPool>();
        pool->CreateOnDemand(name, most, kOffUiIdleMs);
    }
    return *pool;
}

CSimpleThreadPool& OffUiWorkers()
{
    static CSimpleThreadPool& workers = ProcessPool("OFF_UI_WORKER", kOffUiWorkersMost);
    return workers;
}

CSimpleThreadPool& LocalFileSaves()
{
    static CSimpleThreadPool& saves = ProcessPool("LOCAL_FILE_SAVE", 1);
    return saves;
}

void FlushLocalFileSaves()
{
    // One worker in order: a job queued now starts once every save asked before it has ended.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    const auto mark = [&] {
        std::lock_guard hold(lock);
        done = true;
        ended.notify_all();
    };
    if (!LocalFileSaves().AddJob(mark)) {
        return;  // no pool any more: nothing waits in it
    }
    std::unique_lock hold(lock);
    ended.wait(hold, [&] { return done; });
}

COffUiWork::COffUiWork() : m_target(std::make_shared<CAnswerTarget>())
{
    if (CGuiCallQueue* queue = CGuiCallQueue::OfApplication()) {
        m_answers = queue->Caller();
    } else {
        WriteLogLevel(ZEM_LOG_SITE("COffUiWork::COffUiWork"), 1,
                      "ERROR - Made off the application's thread: answers of its work are dropped.\r\n");
    }
}

COffUiWork::~COffUiWork()
{
    m_target->Clear();
}

std::function<std::function<void()>()> COffUiWork::Unanswered(std::function<void()> work)
{
    return [work = std::move(work)]() -> std::function<void()> {
        work();
        return nullptr;
    };
}

bool COffUiWork::Run(std::function<void()> work, CSimpleThreadPool* pool)
{
    return Start(CAnswerTarget::kEveryAnswer, Unanswered(std::move(work)), pool);
}

bool COffUiWork::RunToTheEnd(std::function<void()> work, CSimpleThreadPool* pool)
{
    return Start(CAnswerTarget::kEveryAnswer, Unanswered(std::move(work)), pool, true);
}

bool COffUiWork::Start(uint64_t ticket, std::function<std::function<void()>()> work, CSimpleThreadPool* pool,
                       bool toTheEnd)
{
    CSimpleThreadPool& workers = pool != nullptr ? *pool : OffUiWorkers();
    return workers.AddJob([back = WayBack(), ticket, work = std::move(work), toTheEnd] {
        if (!back.m_target->BeginWork(ticket)) {
            // The owner went, or asked again, before this work's turn came.
            if (toTheEnd) {
                work();  // its answer has nobody to go to
            }
            return;
        }
        std::function<void()> answer;
        {
            struct Ended {
                CAnswerTarget& target;
                ~Ended() { target.EndWork(); }  // also when the work throws
            } ended{*back.m_target};
            answer = work();
        }
        if (answer) {
            back.Post(std::move(answer), ticket);
        }
    }) != 0;
}

void COffUiWork::WaitForRunningWork()
{
    m_target->Clear();
    m_target->WaitForWork();
}

COffUiWork::CWayBack COffUiWork::WayBack() const
{
    CWayBack back;
    back.m_target = m_target;
    back.m_answers = m_answers;
    return back;
}

bool COffUiWork::CWayBack::Post(std::function<void()> call, uint64_t ticket) const
{
    bool posted = false;
    m_target->HandOver(ticket, [&] {
        // Looked at again where it runs: the owner goes on that thread.
        posted = m_answers.Post([target = m_target, ticket, call = std::move(call)] {
            if (target->IsWanted(ticket)) {
                call();
            }
        });
    });
    return posted;
}

bool IsUiThreadStoppedForQuit()
{
    const std::thread::id ui = g_uiThread.load();
    return ui != std::thread::id() && CUiCallQueue::IsStoppedForQuit(ui);
}

void RunOffUiThread(const std::function<void()>& job)
{
    CGuiCallQueue* queue = OnApplicationThread() ? CGuiCallQueue::OfApplication() : nullptr;
    if (queue == nullptr) {
        if (job) {
            job();
        }
        return;
    }
    // What the worker shares with this call, which may be let go before the worker is done with it.
    struct Waiting {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;  // what the job threw, rethrown to the caller
        QPointer<QEventLoop> loop;  // user-interface thread only
    };
    auto waiting = std::make_shared<Waiting>();
    QEventLoop loop;
    waiting->loop = &loop;
    const bool queued = OffUiWorkers().AddJob([waiting, &job, wake = queue->Caller()] {
        std::exception_ptr failure;
        try {
            if (job) {
                job();
            }
        } catch (...) {
            // The wait must end all the same, and the caller hears of it as when the job runs on its thread.
            failure = std::current_exception();
        }
        {
            std::lock_guard guard(waiting->lock);
            waiting->failure = failure;
            waiting->done = true;
        }
        waiting->ended.notify_all();
        wake.Post([waiting] {
            if (waiting->loop) {
                waiting->loop->quit();
            }
        });
    });
    if (!queued) {
        // No workers (the process ends): the job runs here.
        if (job) {
            job();
        }
        return;
    }
    const auto done = [&] {
        std::lock_guard guard(waiting->lock);
        return waiting->done;
    };
    if (!done()) {
        loop.exec();
    }
    waiting->loop = nullptr;
    if (!done()) {
        // An application that quits meanwhile ends the loop early (and every loop after it at once): the job is
        // waited for without the loop, and a worker waiting for this thread is let go.
        const CUiCallQueue::CQuitWait quit;
        std::unique_lock hold(waiting->lock);
        waiting->ended.wait(hold, [&] { return waiting->done; });
    }
    if (waiting->failure) {
        std::rethrow_exception(waiting->failure);
    }
}

CCoalescedWork::CCoalescedWork(const std::string& poolName, std::function<void()> work)
    : m_pool(ProcessPool(poolName, 1)), m_work(std::move(work))
{
}

CCoalescedWork::~CCoalescedWork()
{
    WaitIdle();
}

void CCoalescedWork::Request()
{
    {
        std::lock_guard guard(m_lock);
        if (m_queued) {
            return;  // the run waiting for its turn does this one's work too
        }
        m_queued = true;
        ++m_outstanding;
    }
    if (m_pool.AddJob([this] { RunOnce(); }) == 0) {
        RunOnce();  // no worker any more: the work is not lost
    }
}

void CCoalescedWork::RunOnce()
{
    {
        std::lock_guard guard(m_lock);
        m_queued = false;  // what is asked from now on needs a run of its own
    }
    try {
        m_work();
    } catch (const std::exception& e) {
        WriteLogLevel(ZEM_LOG_SITE("CCoalescedWork::RunOnce"), 1, "ERROR - %s\r\n", e.what());
    }
    {
        std::lock_guard guard(m_lock);
        --m_outstanding;
        ++m_runs;
    }
    m_idle.notify_all();
}

void CCoalescedWork::WaitIdle()
{
    std::unique_lock hold(m_lock);
    m_idle.wait(hold, [this] { return m_outstanding == 0; });
}

void CCoalescedWork::Flush()
{
    RunOffUiThread([this] { WaitIdle(); });
}

uint64_t CCoalescedWork::GetRunCount() const
{
    std::lock_guard guard(m_lock);
    return m_runs;
}
