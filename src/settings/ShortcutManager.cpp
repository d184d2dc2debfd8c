#include "settings/ShortcutManager.h"

#include "core/Log.h"
#include "settings/ShortcutKeys.h"
#include "settings/ShortcutList.h"
#include "ui/windows/WMManager.h"

#include <QCoreApplication>

#include <strings.h>

namespace shortcut_manager_detail {

const char* const kHookName = "ShortcutManager";

}  // namespace shortcut_manager_detail

uint32_t MakeShortcutParam(uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key)
{
    return (static_cast<uint32_t>(ctrl) << 24) | (static_cast<uint32_t>(alt) << 16) |
           (static_cast<uint32_t>(shift) << 8) | key;
}

void SplitShortcutParam(uint32_t value, uint8_t* ctrl, uint8_t* alt, uint8_t* shift, uint8_t* key)
{
    *ctrl = value > 0xFFFFFFu ? 1 : 0;
    *alt = (value & 0x00FF0000u) != 0 ? 1 : 0;
    *shift = (value & 0x0000FF00u) != 0 ? 1 : 0;
    *key = static_cast<uint8_t>(value & 0xFFu);
}

CShortcutManager& CShortcutManager::GetInstance()
{
    static CShortcutManager instance;
    return instance;
}

void CShortcutManager::AddReceiver(QObject* window, uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key)
{
    const std::string text = ShortcutKeyToText(ctrl, alt, shift, key);
    std::lock_guard<std::mutex> lock(m_lock);
    m_table[text].push_back(QPointer<QObject>(window));
}

void CShortcutManager::RegisterReceiver(const CShortcutListNode& list, QObject* window, const std::string& receiverName)
{
    for (const auto& entry : list.GetItems()) {
        if (strcasecmp(entry.GetReceiverName().c_str(), receiverName.c_str()) == 0) {
            AddReceiver(window, entry.GetCtrl(), entry.GetAlt(), entry.GetShift(), entry.GetKey());
        }
    }
}

std::vector<QObject*> CShortcutManager::GetReceivers(const std::string& keyText) const
{
    std::vector<QObject*> receivers;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_table.find(keyText);
    if (found != m_table.end()) {
        for (const auto& window : found->second) {
            if (!window.isNull()) {
                receivers.push_back(window.data());
            }
        }
    }
    return receivers;
}

std::vector<QObject*> CShortcutManager::FindShortcuts(uint8_t ctrl, uint8_t alt, uint8_t shift, uint8_t key) const
{
    return GetReceivers(ShortcutKeyToText(ctrl, alt, shift, key));
}

bool CShortcutManager::InstallHook()
{
    if (QCoreApplication::instance() == nullptr) {
        WriteLog(ZEM_LOG_SITE("CShortcutManager::InstallHook"), "Unable to install hook!\n");
        return false;
    }
    CHookManager::SubscribeToGlobalKeyboardEvents(shortcut_manager_detail::kHookName, &CShortcutManager::KeyboardProc,
                                                  this);
    m_hookInstalled = true;
    return true;
}

void CShortcutManager::UninstallHook()
{
    if (m_hookInstalled) {
        CHookManager::UnsubscribeFromGlobalKeyboardEvents(shortcut_manager_detail::kHookName);
        m_hookInstalled = false;
    }
}

void CShortcutManager::KeyboardProc(int32_t message, const void* record, void* context)
{
    if (record != nullptr && context != nullptr) {
        static_cast<CShortcutManager*>(context)->ProcessKey(message, *static_cast<const HookKeyboardRecord*>(record));
    }
}

void CShortcutManager::ProcessKey(int32_t message, const HookKeyboardRecord& event)
{
    if (message != kHookKeyDown && message != kHookSysKeyDown) {
        return;
    }
    const uint8_t ctrl = event.ctrl ? 1 : 0;
    const uint8_t alt = event.alt ? 1 : 0;
    const uint8_t shift = event.shift ? 1 : 0;
    const uint8_t key = static_cast<uint8_t>(event.vkCode & 0xFF);
    const uint32_t param = MakeShortcutParam(ctrl, alt, shift, key);
    for (QObject* window : FindShortcuts(ctrl, alt, shift, key)) {
        QCoreApplication::postEvent(window, new CHubEvent(UM_SHORTCUT_KEY, param, 0, false));
    }
}
