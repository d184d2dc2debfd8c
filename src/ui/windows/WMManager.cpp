#include "ui/windows/WMManager.h"

#include "core/Log.h"
#include "core/SimpleThreadPool.h"

#include <QCoreApplication>

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

QEvent::Type CHubEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CHubEvent::CHubEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, bool sent, std::any payload)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam), m_sent(sent),
      m_payload(std::move(payload))
{
}

CHubEvent* CHubEvent::From(QEvent* event)
{
    return event != nullptr && event->type() == EventType() ? static_cast<CHubEvent*>(event) : nullptr;
}

CWMManager::CWMManager() : m_ownerThread(std::this_thread::get_id())
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CWMManager::CWMManager"), 1,
                      "ERROR - No event counter for the hub: messages from other threads are not delivered.\r\n");
        return;
    }
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, [this] { DrainQueue(); });
}

CWMManager::~CWMManager()
{
    Close();
    m_wakeNotifier.reset();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
    std::lock_guard guard(m_lock);
    for (auto& [window, connection] : m_watched) {
        QObject::disconnect(connection);
    }
}

void CWMManager::Close()
{
    {
        std::lock_guard guard(m_queueLock);
        m_closing = true;
        m_queue.clear();
    }
    m_queueDone.notify_all();
}

void CWMManager::Register(QObject* window, uint32_t message)
{
    if (window == nullptr) {
        return;
    }
    std::lock_guard guard(m_lock);
    m_registrations.emplace(message, QPointer<QObject>(window));  // behind the entries of equal number
    if (m_watched.count(window) == 0) {
        m_watched[window] = connect(window, &QObject::destroyed, this, [this](QObject* gone) { Unregister(gone); },
                                    Qt::DirectConnection);
    }
}

void CWMManager::Unregister(QObject* window)
{
    QMetaObject::Connection connection;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_registrations.begin(); it != m_registrations.end();) {
            // A destroyed window's pointer is already null: compare the stored address as well.
            if (it->second.data() == window || it->second.isNull()) {
                it = m_registrations.erase(it);
            } else {
                ++it;
            }
        }
        auto watched = m_watched.find(window);
        if (watched != m_watched.end()) {
            connection = watched->second;
            m_watched.erase(watched);
        }
    }
    QObject::disconnect(connection);
}

int CWMManager::GetRegistrationCount(uint32_t message) const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_registrations.count(message));
}

std::vector<QPointer<QObject>> CWMManager::CopyReceivers(uint32_t message) const
{
    std::vector<QPointer<QObject>> receivers;
    std::lock_guard guard(m_lock);
    auto [first, last] = m_registrations.equal_range(message);
    for (auto it = first; it != last; ++it) {
        receivers.push_back(it->second);
    }
    return receivers;
}

intptr_t CWMManager::DeliverSend(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t last = 0;
    // Delivered outside the lock: a receiver may register, unregister or send again.
    for (const auto& receiver : CopyReceivers(message)) {
        if (receiver.isNull()) {
            last = 0;
            continue;
        }
        CHubEvent event(message, wParam, lParam, true);
        QCoreApplication::sendEvent(receiver.data(), &event);
        last = event.Result();
    }
    return last;
}

void CWMManager::DeliverPost(uint32_t message, uintptr_t wParam, intptr_t lParam, const std::any& payload)
{
    for (const auto& receiver : CopyReceivers(message)) {
        if (!receiver.isNull()) {
            QCoreApplication::postEvent(receiver.data(), new CHubEvent(message, wParam, lParam, false, payload));
        }
    }
}

bool CWMManager::Enqueue(const std::shared_ptr<Request>& request)
{
    bool wake = false;
    {
        std::lock_guard guard(m_queueLock);
        if (m_closing || m_wakeFd < 0) {
            return false;
        }
        m_queue.push_back(request);
        wake = !m_wakePending;
        m_wakePending = true;
    }
    if (wake) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
    return true;
}

intptr_t CWMManager::SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (OnOwnerThread()) {
        return DeliverSend(message, wParam, lParam);
    }
    auto request = std::make_shared<Request>();
    request->message = message;
    request->wParam = wParam;
    request->lParam = lParam;
    request->send = true;
    if (!Enqueue(request)) {
        return 0;
    }
    std::unique_lock lock(m_queueLock);
    m_queueDone.wait(lock, [&] { return request->done || m_closing; });
    return request->done ? request->result : 0;
}

void CWMManager::PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any payload)
{
    if (OnOwnerThread()) {
        DeliverPost(message, wParam, lParam, payload);
        return;
    }
    auto request = std::make_shared<Request>();
    request->message = message;
    request->wParam = wParam;
    request->lParam = lParam;
    request->payload = std::move(payload);
    Enqueue(request);
}

void CWMManager::DrainQueue()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
    std::deque<std::shared_ptr<Request>> requests;
    {
        std::lock_guard guard(m_queueLock);
        requests.swap(m_queue);
        m_wakePending = false;
    }
    for (const auto& request : requests) {
        if (!request->send) {
            DeliverPost(request->message, request->wParam, request->lParam, request->payload);
            continue;
        }
        intptr_t result = DeliverSend(request->message, request->wParam, request->lParam);
        {
            std::lock_guard guard(m_queueLock);
            request->result = result;
            request->done = true;
        }
        m_queueDone.notify_all();
    }
}

void CWMManager::DeliverQueued()
{
    if (OnOwnerThread()) {
        DrainQueue();
    }
}

namespace {

// A pool ending on the GUI thread waits for its workers; one of them inside a send to the windows
// would otherwise hold it for the pool's whole time limit and then be left running.
void DeliverProcessHubQueue()
{
    CWMManagerEx::GetInstance()->DeliverQueued();
}

}  // namespace

CWMManager* CWMManagerEx::GetInstance()
{
    static const std::shared_ptr<CWMManagerEx> instance = [] {
        auto hub = std::make_shared<CWMManagerEx>();
        InstallWindowMessageHub(hub);
        CSimpleThreadPool::SetPumpHook(&DeliverProcessHubQueue);
        return hub;
    }();
    return instance.get();
}
