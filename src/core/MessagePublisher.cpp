#include "core/MessagePublisher.h"

#include <cstdio>

std::string IMessagePublisher::CallbackKey(MessageCallback callback)
{
    // The whole address: cutting it to 32 bits could make two callbacks share a key.
    char key[48];
    std::snprintf(key, sizeof key, "NONE_%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
    return key;
}

void IMessagePublisher::Subscribe(const std::string& key, MessageCallback callback, void* context, uintptr_t user,
                                  const std::string& topic)
{
    if (callback == nullptr) {
        return;
    }
    std::lock_guard guard(m_lock);
    m_subscribers[key] = Subscriber{callback, context, user, topic};
}

void IMessagePublisher::Subscribe(MessageCallback callback, void* context, uintptr_t user)
{
    Subscribe(CallbackKey(callback), callback, context, user);
}

void IMessagePublisher::Unsubscribe(const std::string& key)
{
    std::lock_guard guard(m_lock);
    m_subscribers.erase(key);
}

void IMessagePublisher::Unsubscribe(MessageCallback callback)
{
    Unsubscribe(CallbackKey(callback));
}

void IMessagePublisher::UnsubscribeAll()
{
    std::lock_guard guard(m_lock);
    m_subscribers.clear();
}

void IMessagePublisher::Publish(const std::string& topic, uintptr_t first, uintptr_t second)
{
    Publish(topic, first, second, 0);
}

void IMessagePublisher::Publish(const std::string& topic, uintptr_t first, uintptr_t second, uint64_t number)
{
    std::map<std::string, Subscriber> copy;
    {
        std::lock_guard guard(m_lock);
        copy = m_subscribers;
    }
    for (const auto& [key, subscriber] : copy) {
        if (!subscriber.topic.empty() && subscriber.topic != topic) {
            continue;
        }
        subscriber.callback(PublishedMessage{topic, first, second, number, subscriber.context, subscriber.user});
    }
}

int IMessagePublisher::GetSubscriberCount() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_subscribers.size());
}
