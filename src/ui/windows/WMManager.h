#pragma once
// The window-message hub: windows (any QObject of the GUI thread) register per message number and receive
// every message sent or posted to that number as a CHubEvent, in registration order.
//
// A send from the GUI thread delivers at once; a send from another thread hands the delivery to the GUI thread
// through the hub's call queue and blocks until every receiver has run (or it is released). Posts queue one
// CHubEvent per receiver registered at the post. A window is unregistered when it is destroyed, and a receiver
// destroyed during a delivery is skipped (result 0).

#include "core/WindowMessageHub.h"
#include "display/qt/GuiCallQueue.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One hub message as a registered window receives it.
class CHubEvent : public QEvent {
public:
    static QEvent::Type EventType();

    CHubEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, bool sent, std::any payload = {});

    uint32_t Message() const { return m_message; }
    uintptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }
    // True for a send (the sender waits; pointers in the parameters are valid until the handler returns).
    bool IsSent() const { return m_sent; }
    const std::any& Payload() const { return m_payload; }
    // The receiver's answer to a send.
    void SetResult(intptr_t result) { m_result = result; }
    intptr_t Result() const { return m_result; }

    // The hub event behind a QEvent, or none.
    static CHubEvent* From(QEvent* event);

private:
    uint32_t m_message;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    bool m_sent;
    std::any m_payload;
    intptr_t m_result = 0;
};

class CWMManager : public QObject, public IWindowMessageHub {
public:
    // The hub lives on the thread that makes it, which must be the GUI thread.
    CWMManager();
    // Closes the hub first. Senders on other threads must be done with it before it goes: the process
    // hub lives until exit, and callers reach it through GetWindowMessageHub, which keeps it alive.
    ~CWMManager() override;

    // From now on sends from other threads return 0 and their posts are dropped; senders still waiting are
    // released with the result 0. The application calls it when its message loop has ended, so that no
    // worker waits for a GUI thread that no longer handles events (a quit's wait, CUiCallQueue::CQuitWait,
    // releases them as well).
    void Close();

    // Adds one entry behind those of the number; registering a pair twice delivers twice.
    void Register(QObject* window, uint32_t message);
    // Removes every entry of the window, whatever its number.
    void Unregister(QObject* window);
    int GetRegistrationCount(uint32_t message) const;

    // From another thread the delivery runs on the GUI thread through the hub's call queue (CGuiCallQueue), the
    // sender waiting until every receiver has run, or until it is released (Close, the queue stopping, the
    // program's quit).
    intptr_t SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // The receivers are those registered when it is called, also from another thread: each gets its copy on
    // the GUI thread (one destroyed meanwhile none), a window registered afterwards none.
    void PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any payload = {}) override;

    // On the GUI thread: delivers at once what other threads queued (elsewhere: nothing). The GUI
    // thread calls it while it waits on workers, so that a worker inside a send is answered.
    void DeliverQueued();

private:
    // A registered window as it was when a post picked it: the same object only while its generation holds (an
    // address used again by a later window is another generation).
    struct Picked {
        QObject* window = nullptr;
        uint64_t generation = 0;
    };
    struct Watch {
        QMetaObject::Connection connection;
        QPointer<QObject> window;
        uint64_t generation = 0;
    };

    bool OnOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }
    std::vector<QPointer<QObject>> CopyReceivers(uint32_t message) const;
    std::vector<Picked> PickReceivers(uint32_t message) const;
    intptr_t DeliverSend(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // On the GUI thread: one copy for each picked window that is still the one picked.
    void DeliverPost(const std::vector<Picked>& receivers, uint32_t message, uintptr_t wParam, intptr_t lParam,
                     const std::any& payload);

    const std::thread::id m_ownerThread;
    mutable std::mutex m_lock;  // the registrations
    std::multimap<uint32_t, QObject*> m_registrations;
    std::map<QObject*, Watch> m_watched;
    uint64_t m_generations = 0;
    // Sends and posts from other threads, run on the GUI thread.
    CGuiCallQueue m_calls;
};

// The process-wide hub.
class CWMManagerEx : public CWMManager {
public:
    // Made on the first call (on the GUI thread, at start-up), which also installs it as the hub that
    // engine code posts through and as what thread pools ending on the GUI thread deliver while they wait;
    // lives until process exit.
    static CWMManager* GetInstance();
};
