// Event keys, the queue bound, the event groups with their representative and summary, and the sequence wrap.

#include "EventTestSupport.h"

#include <gtest/gtest.h>

using namespace eventtest;

namespace {

TEST(EventKeyTest, ValidityOrderAndEquality)
{
    _EVENT_KEY key(0, 5, At(1, 250), 2);
    key.m_stCreated = At(2);
    EXPECT_TRUE(IsValidEventKey(key));
    struct Case {
        const char* what;
        void (*change)(_EVENT_KEY&);
    };
    const Case invalid[] = {
        {"store", [](_EVENT_KEY& k) { k.m_nDBIndex = -1; }},
        {"device", [](_EVENT_KEY& k) { k.m_nQelDeviceID = -1; }},
        {"detection", [](_EVENT_KEY& k) { k.m_stDetected = SystemTime(); }},
        {"raise", [](_EVENT_KEY& k) { k.m_stCreated.wMonth = 13; }},
        {"number", [](_EVENT_KEY& k) { k.m_nNumber = -1; }},
    };
    for (const Case& c : invalid) {
        _EVENT_KEY k = key;
        c.change(k);
        EXPECT_FALSE(IsValidEventKey(k)) << c.what;
    }

    // The raise time takes no part; the milliseconds of the detection do.
    _EVENT_KEY raisedLater = key;
    raisedLater.m_stCreated = At(9);
    EXPECT_EQ(CompareEventKeys(key, raisedLater), 0);
    EXPECT_TRUE(IsSameEventKey(key, raisedLater));
    _EVENT_KEY sameSecond = key;
    sameSecond.m_stDetected.wMilliseconds = 900;
    EXPECT_LT(CompareEventKeys(key, sameSecond), 0);
    EXPECT_FALSE(IsSameEventKey(key, sameSecond));
    _EVENT_KEY laterNumber = key;
    laterNumber.m_nNumber = 3;
    EXPECT_LT(CompareEventKeys(key, laterNumber), 0);
    _EVENT_KEY otherDevice = key;
    otherDevice.m_nQelDeviceID = 4;
    EXPECT_GT(CompareEventKeys(key, otherDevice), 0);

    EXPECT_EQ(GetDeviceKeyText(key), "0-5");
    EXPECT_EQ(GetEventKeyText(key).substr(0, 4), "0-5,");
    EXPECT_EQ(GetEventKeyText(key).substr(GetEventKeyText(key).size() - 2), ",2");
}

TEST(EventKeyTest, TwoEventsWithinOneSecondAreTwoEntries)
{
    TestInstallation installation(1, {{11, 1, 1, true, 7}});
    FakeWall wall;
    ScopedHub hub;
    CEventMonitorEngine engine(wall, &installation.Store(), std::make_shared<FixedClock>(At(0)));
    engine.AddAssignedEventData(engine.CreateAssignedEventData(installation.Message(1, At(1, 100), 11, 7)));
    engine.AddAssignedEventData(engine.CreateAssignedEventData(installation.Message(1, At(1, 600), 11, 7)));
    EXPECT_EQ(engine.GetGroupEvents().size(), 2u);
}

class GroupsTest : public ::testing::Test {
protected:
    GroupsTest()
        : m_installation(3, {{11, 1, 3, true, 7}, {12, 1, 2, true, 7}, {13, 1, 1, false, 8}, {14, 1, 1, true, 8},
                             {21, 2, 2, true, 7}},
                         0),
          m_engine(m_wall, &m_installation.Store(), std::make_shared<FixedClock>(At(0)))
    {
        m_engine.SetEventNames({{7, "Intrusion"}, {8, "Loitering"}}, true);
    }
    EventPtr Add(int device, int roi, int eventID, int second, int level = 0)
    {
        VAREventMessage message = m_installation.Message(device, At(second), roi, eventID);
        message.m_nRegionValue = level;
        EventPtr event = m_engine.CreateAssignedEventData(message);
        m_engine.AddAssignedEventData(event);
        return event;
    }
    EventDeviceKey Device(int d) const { return {m_installation.StoreNumber(), d}; }

    ScopedHub m_hub;
    TestInstallation m_installation;
    FakeWall m_wall;
    CEventMonitorEngine m_engine;
};

TEST_F(GroupsTest, RulesDecideAlarmAndPriority)
{
    struct Case {
        int roi;
        int line;
        bool alarm;
        int priority;
        bool messageAlarm;
    };
    const Case cases[] = {
        {11, 0, true, 3, true},
        {13, 0, false, 1, false},
        {99, 0, false, 0, false},  // a missing region rule: normal, priority 0
        {0, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roi);
        const VAREventMessage message = m_installation.Message(1, At(1), c.roi, 7, c.line);
        const EventPtr event = m_engine.CreateAssignedEventData(message);
        EXPECT_EQ(event->m_bAlarm, c.alarm);
        EXPECT_EQ(event->m_nPriority, c.priority);
        EXPECT_EQ(m_engine.IsAlarmEvent(message), c.messageAlarm);
        const EventGroupKey group = ::MakeEventGroupKey(*event);
        EXPECT_EQ(group.m_nROIID, c.alarm ? c.roi : 0);
        EXPECT_EQ(group.m_nEventID, c.alarm ? 7 : 0);
    }
}

TEST_F(GroupsTest, RepresentativePrefersAlarmsThenPriorityThenArrival)
{
    Add(1, 0, 0, 1);                           // normal
    EXPECT_FALSE(m_engine.GetRepresentativeEventData(Device(1), false)->m_bAlarm);
    const EventPtr three = Add(1, 11, 7, 2);   // alarm priority 3
    EXPECT_EQ(m_engine.GetRepresentativeEventData(Device(1), false), three);
    const EventPtr two = Add(1, 12, 7, 3);     // alarm priority 2
    Add(1, 12, 7, 4);                          // later, same priority
    EXPECT_EQ(m_engine.GetRepresentativeEventData(Device(1), false), two);
    // Only shown intelligent events count; without them and without 0 there is none.
    m_engine.SetShownEvents({0, 8});
    EXPECT_FALSE(m_engine.GetRepresentativeEventData(Device(1), true)->m_bAlarm);
    m_engine.SetShownEvents({8});
    EXPECT_EQ(m_engine.GetRepresentativeEventData(Device(1), true), nullptr);
    EXPECT_EQ(m_engine.GetRepresentativeEventData(Device(3), false), nullptr);
}

TEST_F(GroupsTest, SummaryCountsByIntelligentEventOldestFirst)
{
    Add(1, 14, 8, 1, 0);         // Loitering, priority 1: the oldest
    Add(1, 11, 7, 2, 2);         // Intrusion in two groups: 2 + 3 events
    Add(1, 11, 7, 3, 2);
    Add(1, 12, 7, 4, 1);
    Add(1, 12, 7, 5, 1);
    Add(1, 12, 7, 6, 4);
    Add(1, 0, 0, 7);             // normal: not in the summary
    const std::vector<EventSummaryEntry> summary = m_engine.GetEventSummary(Device(1));
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0], (EventSummaryEntry{8, 0, 1, 1}));
    EXPECT_EQ(summary[1], (EventSummaryEntry{7, 2, 5, 3}));
    EXPECT_TRUE(m_engine.GetEventSummary(Device(3)).empty());
}

TEST_F(GroupsTest, DeletingTheLastEventOfADeviceLowersTheCount)
{
    const EventPtr a = Add(1, 11, 7, 1);
    const EventPtr b = Add(2, 21, 7, 2);
    EXPECT_EQ(m_engine.GetDeviceEntryCount(), 2);
    m_engine.DeleteAllAssignedEventData(a);
    EXPECT_EQ(m_engine.GetDeviceEntryCount(), 1);
    m_engine.DeleteAllAssignedEventData(a);  // not there any more: nothing
    m_engine.DeleteAllAssignedEventData(nullptr);
    EXPECT_EQ(m_engine.GetDeviceEntryCount(), 1);
    EXPECT_EQ(m_engine.Counters().m_nDeleted, 1u);
    (void)b;
}

TEST_F(GroupsTest, SequenceWrapNumbersPendingEventsAgainInOrder)
{
    m_engine.SetSequence(UINT64_MAX - 1);
    const EventPtr a = Add(1, 11, 7, 1);
    EXPECT_EQ(a->m_nSequence, UINT64_MAX);
    const EventPtr b = Add(1, 12, 7, 2);
    const EventPtr c = Add(2, 21, 7, 3);
    EXPECT_EQ(a->m_nSequence, 1u);
    EXPECT_EQ(b->m_nSequence, 2u);
    EXPECT_EQ(c->m_nSequence, 3u);
    EXPECT_EQ(m_engine.GetRepresentativeEventData(Device(1), false), b) << "priority 2 before 3";
    m_engine.DeleteAllAssignedEventData(a);
    EXPECT_EQ(m_engine.GetGroupEvents().size(), 2u);
}

TEST(EventQueueTest, TheBoundRefusesTheNextMessage)
{
    FakeWall wall;
    CEventMonitorEngine engine(wall, nullptr);
    VAREventMessage message;
    for (size_t i = 0; i < CEventMonitorEngine::kQueueBound; ++i) {
        ASSERT_TRUE(engine.PushEvent(message));
    }
    EXPECT_FALSE(engine.PushEvent(message));
    EXPECT_EQ(engine.GetEventCount(), CEventMonitorEngine::kQueueBound);
    engine.ClearEvents();
    EXPECT_EQ(engine.PopEvent().m_key.m_nDBIndex, -1) << "an empty queue yields an empty message";
}

}  // namespace
