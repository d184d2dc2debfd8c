#pragma once
// Delivers keyboard shortcuts to windows of the program whatever window has the focus: a table from key
// text (ShortcutKeys.h) to the windows that asked for it, and a keyboard hook (the application-wide filter
// of CHookManager) that posts UM_SHORTCUT_KEY to each window of the pressed combination. The hook never
// swallows a key: the focused widget gets it as well.
//
// Windows are held by guarded pointers: one that is destroyed simply gets nothing more. A key pressed with
// Alt held counts like any other key press.

#include "ui/windows/HookManager.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CShortcutListNode;

// Posted (lParam 0) with wParam = MakeShortcutParam(ctrl, alt, shift, key); the receiver gets a CHubEvent.
constexpr uint32_t UM_SHORTCUT_KEY = 2237;

uint32_t MakeShortcutParam(uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key);
void SplitShortcutParam(uint32_t value, uint8_t* ctrl, uint8_t* alt, uint8_t* shift, uint8_t* key);

class CShortcutManager {
public:
    static CShortcutManager& GetInstance();

    void AddReceiver(QObject* window, uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key);
    // Adds the window for every shortcut of the list bound to the receiver name (case ignored).
    void RegisterReceiver(const CShortcutListNode& list, QObject* window, const std::string& receiverName);
    // The windows of a key text, in registration order (destroyed ones left out).
    std::vector<QObject*> GetReceivers(const std::string& keyText) const;
    std::vector<QObject*> FindShortcuts(uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key) const;

    // Installs the keyboard hook; false, with "Unable to install hook!", without an application.
    bool InstallHook();
    void UninstallHook();
    bool IsHookInstalled() const { return m_hookInstalled; }

    // The hook's handler, and its matching and posting for a key event already at hand.
    static void KeyboardProc(int32_t message, const void* record, void* context);
    void ProcessKey(int32_t message, const HookKeyboardRecord& event);

private:
    CShortcutManager() = default;

    mutable std::mutex m_lock;
    std::map<std::string, std::vector<QPointer<QObject>>> m_table;
    bool m_hookInstalled = false;
};
