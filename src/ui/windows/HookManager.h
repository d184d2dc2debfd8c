#pragma once
// Named subscribers to every mouse and keyboard event of the program. The first subscriber of a kind installs
// an application-wide event filter and the last one to leave removes it; subscribers are called in byte
// order of their names and no event is ever swallowed. Only the program's own input is seen: there is no
// desktop-wide hook, so keys typed into other programs never reach a subscriber.
//
// An event is reported once, when the platform hands it to a top-level window (not again as it is passed to
// widgets), and auto-repeated key releases of X11 are dropped, so a held key reads as presses and one
// release. User-interface thread only.

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Message numbers handed to subscribers.
constexpr int32_t kHookMouseMove = 0x0200;
constexpr int32_t kHookLButtonDown = 0x0201;
constexpr int32_t kHookLButtonUp = 0x0202;
constexpr int32_t kHookRButtonDown = 0x0204;
constexpr int32_t kHookRButtonUp = 0x0205;
constexpr int32_t kHookMButtonDown = 0x0207;
constexpr int32_t kHookMButtonUp = 0x0208;
constexpr int32_t kHookMouseWheel = 0x020A;
constexpr int32_t kHookKeyDown = 0x0100;
constexpr int32_t kHookKeyUp = 0x0101;
constexpr int32_t kHookSysKeyDown = 0x0104;  // a key pressed with Alt held
constexpr int32_t kHookSysKeyUp = 0x0105;

class QWindow;

struct HookMouseRecord {
    int32_t x = 0;  // global position
    int32_t y = 0;
    int32_t mouseData = 0;  // wheel delta in its high 16 bits
    uint32_t flags = 0;
    uint32_t time = 0;  // millisecond tick
    // The program's window the platform gave the event to: the window under the cursor (null when unknown).
    QWindow* window = nullptr;
};

struct HookKeyboardRecord {
    int32_t vkCode = 0;  // Windows virtual-key code
    uint32_t scanCode = 0;
    uint32_t flags = 0;  // bit 7: released
    uint32_t time = 0;
    // Modifier state at the event (there is no asynchronous key state to ask).
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// The record is a HookMouseRecord or HookKeyboardRecord, valid only during the call.
using GlobalHookHandler = void (*)(int32_t message, const void* record, void* context);

struct HookSubscriber {
    GlobalHookHandler handler = nullptr;
    void* context = nullptr;
};

class CHookManager {
public:
    static void SubscribeToGlobalMouseEvents(const std::string& name, GlobalHookHandler handler, void* context);
    static void UnsubscribeFromGlobalMouseEvents(const std::string& name);
    static void SubscribeToGlobalKeyboardEvents(const std::string& name, GlobalHookHandler handler, void* context);
    static void UnsubscribeFromGlobalKeyboardEvents(const std::string& name);

    // Whether the filter of the kind is installed.
    static bool IsMouseHookInstalled();
    static bool IsKeyboardHookInstalled();

    // Calls the subscribers of the kind as the filter does; a negative code reaches nobody.
    static void MouseHookProc(int code, int32_t message, const HookMouseRecord& record);
    static void KeyboardHookProc(int code, int32_t message, const HookKeyboardRecord& record);
};
