#include "core/MessagePublisher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct PublisherLog {
    std::vector<std::string> calls;  // "key:topic:first:second:number:user"
};

void PublisherRecord(const PublishedMessage& m, const char* who)
{
    auto* log = static_cast<PublisherLog*>(m.context);
    log->calls.push_back(std::string(who) + ":" + m.topic + ":" + std::to_string(m.first) + ":" +
                         std::to_string(m.second) + ":" + std::to_string(m.number) + ":" + std::to_string(m.user));
}

void PublisherA(const PublishedMessage& m)
{
    PublisherRecord(m, "A");
}

void PublisherB(const PublishedMessage& m)
{
    PublisherRecord(m, "B");
}

}  // namespace

TEST(MessagePublisher, DeliversToEverySubscriberInKeyOrder)
{
    struct Case {
        const char* topic;
        bool withNumber;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"ITEM_SELECTED", false, {"B:ITEM_SELECTED:1:2:0:20", "A:ITEM_SELECTED:1:2:0:10", "B:ITEM_SELECTED:1:2:0:30"}},
        {"MSG_DISP_FOCUSED_CELL_CHANGED", true,
         {"B:MSG_DISP_FOCUSED_CELL_CHANGED:1:2:77:20", "A:MSG_DISP_FOCUSED_CELL_CHANGED:1:2:77:10"}},
    };
    for (const auto& c : cases) {
        PublisherLog log;
        IMessagePublisher publisher;
        publisher.Subscribe("b-key", PublisherA, &log, 10);
        publisher.Subscribe("a-key", PublisherB, &log, 20);
        publisher.Subscribe("c-key", PublisherB, &log, 30, "ITEM_SELECTED");  // this topic only
        if (c.withNumber) {
            publisher.Publish(c.topic, 1, 2, 77);
        } else {
            publisher.Publish(c.topic, 1, 2);
        }
        EXPECT_EQ(log.calls, c.calls) << c.topic;
    }
}

TEST(MessagePublisher, CallbackKeyReplacesAndUnsubscribes)
{
    PublisherLog first;
    PublisherLog second;
    IMessagePublisher publisher;
    publisher.Subscribe(PublisherA, &first, 1);
    publisher.Subscribe(PublisherA, &second, 2);  // replaces the first registration
    publisher.Subscribe(PublisherB, &second, 3);
    EXPECT_EQ(publisher.GetSubscriberCount(), 2);
    const std::string key = IMessagePublisher::CallbackKey(PublisherA);
    EXPECT_EQ(key.rfind("NONE_", 0), 0u);
    EXPECT_NE(key, IMessagePublisher::CallbackKey(PublisherB));

    publisher.Publish("T", 0, 0);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls.size(), 2u);

    publisher.Unsubscribe(PublisherA);
    publisher.Unsubscribe(PublisherA);  // nothing left: nothing happens
    EXPECT_EQ(publisher.GetSubscriberCount(), 1);
    publisher.Unsubscribe(IMessagePublisher::CallbackKey(PublisherB));
    EXPECT_EQ(publisher.GetSubscriberCount(), 0);
    publisher.Subscribe("x", PublisherA, &first, 0);
    publisher.UnsubscribeAll();
    publisher.Publish("T", 0, 0);
    EXPECT_TRUE(first.calls.empty());
}

namespace {

// Answers through the address in the first argument.
void PublisherVeto(const PublishedMessage& m)
{
    if (m.topic == "MSG_CAN_CLOSE") {
        *reinterpret_cast<int*>(m.first) = 0;
    }
}

}  // namespace

TEST(MessagePublisher, SubscriberVetoesThroughAnAddress)
{
    struct Case {
        bool subscribed;
        const char* topic;
        int answer;
    };
    const Case cases[] = {{true, "MSG_CAN_CLOSE", 0}, {true, "MSG_OTHER", 1}, {false, "MSG_CAN_CLOSE", 1}};
    for (const auto& c : cases) {
        IMessagePublisher publisher;
        if (c.subscribed) {
            publisher.Subscribe(PublisherVeto, nullptr, 0);
        }
        int allowed = 1;  // preset by the publisher; stays when nobody answers
        publisher.Publish(c.topic, reinterpret_cast<uintptr_t>(&allowed), 0);
        EXPECT_EQ(allowed, c.answer) << c.topic;
    }
}

namespace {

struct PublisherReentrant {
    IMessagePublisher* publisher;
    int calls = 0;
    int lateCalls = 0;
};

void PublisherLate(const PublishedMessage& m)
{
    ++static_cast<PublisherReentrant*>(m.context)->lateCalls;
}

// While being called: subscribes another, unsubscribes itself, publishes again.
void PublisherMutating(const PublishedMessage& m)
{
    auto* self = static_cast<PublisherReentrant*>(m.context);
    ++self->calls;
    self->publisher->Subscribe("z-late", PublisherLate, self, 0);
    self->publisher->Unsubscribe(PublisherMutating);
    if (m.topic == "FIRST") {
        self->publisher->Publish("NESTED", 0, 0);
    }
}

}  // namespace

TEST(MessagePublisher, SubscriberChangingTheTableWhileCalledDoesNotDeadlock)
{
    IMessagePublisher publisher;
    PublisherReentrant state{&publisher};
    publisher.Subscribe(PublisherMutating, &state, 0);
    // On another thread, so that a deadlock fails the test by its time-out instead of hanging here.
    std::thread publishing([&] { publisher.Publish("FIRST", 0, 0); });
    publishing.join();
    EXPECT_EQ(state.calls, 1);      // the nested publish no longer finds it
    EXPECT_EQ(state.lateCalls, 1);  // added during the first publish: reached by the nested one only
    EXPECT_EQ(publisher.GetSubscriberCount(), 1);
}
