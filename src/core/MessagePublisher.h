#pragma once
// Publish/subscribe base of windows and services. Publish copies the subscriber table under the lock
// and calls every subscriber outside it, on the publishing thread, in key order: a subscriber may
// subscribe, unsubscribe or publish again while it is being called.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// One published message as a subscriber receives it. A subscriber answers a query or vetoes an
// action by writing through an argument that is an address, before it returns.
struct PublishedMessage {
    const std::string& topic;
    uintptr_t first;
    uintptr_t second;
    uint64_t number;   // 0 in the two-argument form
    void* context;     // the subscriber's
    uintptr_t user;    // the subscriber's
};

using MessageCallback = void (*)(const PublishedMessage& message);

class IMessagePublisher {
public:
    IMessagePublisher() = default;
    virtual ~IMessagePublisher() = default;
    IMessagePublisher(const IMessagePublisher&) = delete;
    IMessagePublisher& operator=(const IMessagePublisher&) = delete;

    // Files the subscriber under the key, replacing one already there. With a topic, only messages
    // of that topic (compared exactly) reach it; without, every message does.
    virtual void Subscribe(const std::string& key, MessageCallback callback, void* context, uintptr_t user,
                           const std::string& topic = std::string());
    // Files the subscriber under "NONE_<address of the callback>": subscribing the same callback
    // again replaces the first registration.
    virtual void Subscribe(MessageCallback callback, void* context, uintptr_t user);
    virtual void Unsubscribe(const std::string& key);
    // Removes the registration keyed by the callback's address; nothing when there is none.
    virtual void Unsubscribe(MessageCallback callback);
    virtual void UnsubscribeAll();
    virtual void Publish(const std::string& topic, uintptr_t first, uintptr_t second);
    virtual void Publish(const std::string& topic, uintptr_t first, uintptr_t second, uint64_t number);

    int GetSubscriberCount() const;
    static std::string CallbackKey(MessageCallback callback);

private:
    struct Subscriber {
        MessageCallback callback;
        void* context;
        uintptr_t user;
        std::string topic;
    };
    mutable std::mutex m_lock;
    std::map<std::string, Subscriber> m_subscribers;
};
