#include "entity/NotifyPropertyChanged.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

std::string INotifyPropertyChanged::MakeCallbackKey(Callback callback)
{
    char key[40];
    std::snprintf(key, sizeof(key), "NONE_%" PRIxPTR, reinterpret_cast<uintptr_t>(callback));
    return key;
}

void INotifyPropertyChanged::AddListener(const std::string& key, Callback callback, void* user)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners[key] = Listener{callback, user};
}

void INotifyPropertyChanged::AddListenerByCallback(Callback callback, void* user)
{
    AddListener(MakeCallbackKey(callback), callback, user);
}

void INotifyPropertyChanged::RemoveListener(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners.erase(key);
}

void INotifyPropertyChanged::RemoveListenerByCallback(Callback callback)
{
    RemoveListener(MakeCallbackKey(callback));
}

void INotifyPropertyChanged::RemoveAllListeners()
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners.clear();
}

void INotifyPropertyChanged::NotifyPropertyChanged(const std::string& name)
{
    std::vector<Listener> listeners;
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        if (m_listeners.empty()) {
            return;
        }
        listeners.reserve(m_listeners.size());
        for (const auto& entry : m_listeners) {
            listeners.push_back(entry.second);
        }
    }
    for (const Listener& listener : listeners) {
        if (listener.callback != nullptr) {
            listener.callback(this, name, listener.user);
        }
    }
}
