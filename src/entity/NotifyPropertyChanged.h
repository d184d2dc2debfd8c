#pragma once
// The change-listener registry of an entity: key -> (callback, user value), under a lock of its own.

#include <map>
#include <mutex>
#include <string>

class INotifyPropertyChanged {
public:
    // Called with the object that changed, the name under which the change was recorded and the
    // listener's user value.
    using Callback = void (*)(INotifyPropertyChanged* sender, const std::string& name, void* user);

    virtual ~INotifyPropertyChanged() = default;

    // Files the listener under the key, replacing one of that key.
    void AddListener(const std::string& key, Callback callback, void* user);
    // Files the listener under the key formed from the callback ("NONE_" and its address in hex).
    void AddListenerByCallback(Callback callback, void* user);
    void RemoveListener(const std::string& key);
    void RemoveListenerByCallback(Callback callback);
    void RemoveAllListeners();

    // Copies the registry under its lock, then calls every callback outside it, so a callback may call
    // back into the object or change the registry.
    void NotifyPropertyChanged(const std::string& name);

    static std::string MakeCallbackKey(Callback callback);

protected:
    INotifyPropertyChanged() = default;
    // A copy starts without listeners: listeners of the original must not hear of changes to a copy.
    INotifyPropertyChanged(const INotifyPropertyChanged&) {}
    // Assignment keeps the target's own listeners.
    INotifyPropertyChanged& operator=(const INotifyPropertyChanged&) { return *this; }

private:
    struct Listener {
        Callback callback = nullptr;
        void* user = nullptr;
    };

    std::mutex m_listenerLock;
    std::map<std::string, Listener> m_listeners;
};
