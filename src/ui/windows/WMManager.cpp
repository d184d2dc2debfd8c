#include "ui/windows/WMManager.h"

#include "core/Log.h"
#include "core/SimpleThreadPool.h"

#include <QCoreApplication>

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
}

CWMManager::~CWMManager()
{
    Close();
    std::lock_guard guard(m_lock);
    for (auto& [window, watch] : m_watched) {
        QObject::disconnect(watch.connection);
    }
}

void CWMManager::Close()
{
    m_calls.Stop();
}

void CWMManager::Register(QObject* window, uint32_t message)
{
    if (window == nullptr) {
        return;
    }
    std::lock_guard guard(m_lock);
    m_registrations.emplace(message, window);  // behind the entries of equal number
    if (m_watched.count(window) == 0) {
        Watch& watch = m_watched[window];
        watch.window = window;
        watch.generation = ++m_generations;
        watch.connection = connect(window, &QObject::destroyed, this, [this](QObject* gone) { Unregister(gone); },
                                   Qt::DirectConnection);
    }
}

void CWMManager::Unregister(QObject* window)
{
    QMetaObject::Connection connection;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_registrations.begin(); it != m_registrations.end();) {
            if (it->second == window) {
                it = m_registrations.erase(it);
            } else {
                ++it;
            }
        }
        auto watched = m_watched.find(window);
        if (watched != m_watched.end()) {
            connection = watched->second.connection;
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
        auto watched = m_watched.find(it->second);
        receivers.push_back(watched != m_watched.end() ? watched->second.window : QPointer<QObject>());
    }
    return receivers;
}

std::vector<CWMManager::Picked> CWMManager::PickReceivers(uint32_t message) const
{
    // Plain addresses with their generations: no QPointer is made or copied off the GUI thread.
    std::vector<Picked> receivers;
    std::lock_guard guard(m_lock);
    auto [first, last] = m_registrations.equal_range(message);
    for (auto it = first; it != last; ++it) {
        auto watched = m_watched.find(it->second);
        if (watched != m_watched.end()) {
            receivers.push_back(Picked{it->second, watched->second.generation});
        }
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

void CWMManager::DeliverPost(const std::vector<Picked>& receivers, uint32_t message, uintptr_t wParam,
                             intptr_t lParam, const std::any& payload)
{
    for (const Picked& picked : receivers) {
        QPointer<QObject> window;
        {
            std::lock_guard guard(m_lock);
            auto watched = m_watched.find(picked.window);
            if (watched != m_watched.end() && watched->second.generation == picked.generation) {
                window = watched->second.window;
            }
        }
        if (!window.isNull()) {
            QCoreApplication::postEvent(window.data(), new CHubEvent(message, wParam, lParam, false, payload));
        }
    }
}

intptr_t CWMManager::SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (OnOwnerThread()) {
        return DeliverSend(message, wParam, lParam);
    }
    // Shared with the call: a sender released while the call runs leaves it a place to write to.
    auto result = std::make_shared<intptr_t>(0);
    if (!m_calls.Send([this, result, message, wParam, lParam] { *result = DeliverSend(message, wParam, lParam); })) {
        return 0;
    }
    return *result;
}

void CWMManager::PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any payload)
{
    std::vector<Picked> receivers = PickReceivers(message);
    if (receivers.empty()) {
        return;
    }
    if (OnOwnerThread()) {
        DeliverPost(receivers, message, wParam, lParam, payload);
        return;
    }
    m_calls.Post([this, receivers = std::move(receivers), message, wParam, lParam, payload = std::move(payload)] {
        DeliverPost(receivers, message, wParam, lParam, payload);
    });
}

void CWMManager::DeliverQueued()
{
    if (OnOwnerThread()) {
        m_calls.Drain();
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
