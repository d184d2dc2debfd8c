#pragma once
// Sends queued manual triggers to one recorder from a thread of its own. A producer makes a client for a
// recorder and puts requests on its queue.

#include "core/Queue.h"
#include "core/Thread.h"

#include <cstdint>
#include <memory>
#include <string>

// One manual trigger.
struct XUN_TRIGGER_REQUEST {
    int32_t xunNo = 0;
    int32_t channel = 0;
    std::string eventType;
    int32_t trigger = 0;
    int32_t notify = 0;
};

class CXunManualTrigger {
public:
    class CXunManualTriggerClient : public CThread {
    public:
        CXunManualTriggerClient(std::string address, uint16_t port, std::string loginId, std::string password);
        // Stops the thread; the queue frees what it still holds.
        ~CXunManualTriggerClient() override;

        // Queues a request; false (the request dropped) when the queue refuses it.
        bool Put(std::unique_ptr<XUN_TRIGGER_REQUEST> request);
        int GetQueuedCount() const { return m_queue.GetCount(); }

    protected:
        // Sends the next request (waiting up to 1000 ms for one). A request the recorder does not take is
        // logged, and so is every request queued behind it, which is dropped: triggers are not sent late.
        bool DoJob() override;

    private:
        std::string m_address;
        uint16_t m_port;
        std::string m_loginId;
        std::string m_password;
        CQueue m_queue;
    };
};
