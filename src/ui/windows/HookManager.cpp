#include "ui/windows/HookManager.h"

#include "core/Log.h"
#include "core/Tick.h"
#include "ui/windows/VirtualKey.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

namespace hook_manager_detail {

class CInputFilter : public QObject {
public:
    explicit CInputFilter(bool mouse) : m_mouse(mouse) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_mouse;
};

struct HookTable {
    std::map<std::string, HookSubscriber> subscribers;
    std::unique_ptr<CInputFilter> filter;
};

HookTable& MouseTable()
{
    static HookTable table;
    return table;
}

HookTable& KeyboardTable()
{
    static HookTable table;
    return table;
}

int32_t MouseMessage(const QEvent& event)
{
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    const bool down = event.type() != QEvent::MouseButtonRelease;
    switch (mouse.button()) {
    case Qt::LeftButton:
        return down ? kHookLButtonDown : kHookLButtonUp;
    case Qt::RightButton:
        return down ? kHookRButtonDown : kHookRButtonUp;
    case Qt::MiddleButton:
        return down ? kHookMButtonDown : kHookMButtonUp;
    default:
        return 0;
    }
}

bool CInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The platform delivers input to the top-level window first; the same event then travels on to widgets,
    // where it would be seen again.
    if (!watched->isWindowType()) {
        return false;
    }
    const uint32_t now = GetTickCount32();
    if (m_mouse) {
        HookMouseRecord record;
        record.time = now;
        record.window = qobject_cast<QWindow*>(watched);
        int32_t message = 0;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            const QPoint global = mouse.globalPosition().toPoint();
            record.x = global.x();
            record.y = global.y();
            message = event->type() == QEvent::MouseMove ? kHookMouseMove : MouseMessage(*event);
            break;
        }
        case QEvent::Wheel: {
            const auto& wheel = static_cast<const QWheelEvent&>(*event);
            const QPoint global = wheel.globalPosition().toPoint();
            record.x = global.x();
            record.y = global.y();
            record.mouseData = static_cast<int32_t>(static_cast<uint32_t>(wheel.angleDelta().y()) << 16);
            message = kHookMouseWheel;
            break;
        }
        default:
            return false;
        }
        if (message != 0) {
            CHookManager::MouseHookProc(0, message, record);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool release = event->type() == QEvent::KeyRelease;
    if (release && key.isAutoRepeat()) {
        return false;
    }
    HookKeyboardRecord record;
    record.vkCode = VirtualKeyFromEvent(key);
    record.scanCode = key.nativeScanCode();
    record.flags = release ? 0x80u : 0u;
    record.time = now;
    record.ctrl = (key.modifiers() & Qt::ControlModifier) != 0;
    record.alt = (key.modifiers() & Qt::AltModifier) != 0;
    record.shift = (key.modifiers() & Qt::ShiftModifier) != 0;
    const int32_t message = record.alt ? (release ? kHookSysKeyUp : kHookSysKeyDown) : (release ? kHookKeyUp : kHookKeyDown);
    CHookManager::KeyboardHookProc(0, message, record);
    return false;
}

void Subscribe(HookTable& table, bool mouse, const std::string& name, GlobalHookHandler handler, void* context,
               const char* site, const char* what)
{
    if (table.subscribers.count(name) != 0) {
        return;
    }
    table.subscribers[name] = HookSubscriber{handler, context};
    if (table.filter) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        WriteLog(LogSite{__FILE__, site, __LINE__, nullptr}, "[%s] ERROR - Can't subscribe to %s event. the error is %u\r\n", site,
                 what, 0u);
        return;
    }
    table.filter = std::make_unique<CInputFilter>(mouse);
    app->installEventFilter(table.filter.get());
}

void Unsubscribe(HookTable& table, const std::string& name)
{
    if (table.subscribers.erase(name) == 0 || !table.subscribers.empty() || !table.filter) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(table.filter.get());
    }
    table.filter.reset();
}

template <typename Record>
void CallSubscribers(const HookTable& table, int code, int32_t message, const Record& record)
{
    if (code < 0) {
        return;
    }
    // A copy: a handler may subscribe or unsubscribe.
    const auto subscribers = table.subscribers;
    for (const auto& [name, subscriber] : subscribers) {
        if (subscriber.handler != nullptr) {
            subscriber.handler(message, &record, subscriber.context);
        }
    }
}

}  // namespace hook_manager_detail

void CHookManager::SubscribeToGlobalMouseEvents(const std::string& name, GlobalHookHandler handler, void* context)
{
    hook_manager_detail::Subscribe(hook_manager_detail::MouseTable(), true, name, handler, context,
                                   "CHookManager::SubscribeToGlobalMouseEvents", "mouse");
}

void CHookManager::UnsubscribeFromGlobalMouseEvents(const std::string& name)
{
    hook_manager_detail::Unsubscribe(hook_manager_detail::MouseTable(), name);
}

void CHookManager::SubscribeToGlobalKeyboardEvents(const std::string& name, GlobalHookHandler handler, void* context)
{
    hook_manager_detail::Subscribe(hook_manager_detail::KeyboardTable(), false, name, handler, context,
                                   "CHookManager::SubscribeToGlobalKeyboardEvents", "keyboard");
}

void CHookManager::UnsubscribeFromGlobalKeyboardEvents(const std::string& name)
{
    hook_manager_detail::Unsubscribe(hook_manager_detail::KeyboardTable(), name);
}

bool CHookManager::IsMouseHookInstalled()
{
    return hook_manager_detail::MouseTable().filter != nullptr;
}

bool CHookManager::IsKeyboardHookInstalled()
{
    return hook_manager_detail::KeyboardTable().filter != nullptr;
}

void CHookManager::MouseHookProc(int code, int32_t message, const HookMouseRecord& record)
{
    hook_manager_detail::CallSubscribers(hook_manager_detail::MouseTable(), code, message, record);
}

void CHookManager::KeyboardHookProc(int code, int32_t message, const HookKeyboardRecord& record)
{
    hook_manager_detail::CallSubscribers(hook_manager_detail::KeyboardTable(), code, message, record);
}
