// The event monitor's rules on a fixed clock: who takes which cell, what waits in the strip, when an event times
// out or closes, and what finishing hands on.

#include "EventTestSupport.h"

#include "QelTestSupport.h"
#include "data/DataAdapter.h"
#include "local/GlobalLocalInfo.h"
#include "tables/analytics/TBLQelROI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace eventtest;

namespace {

class EngineTest : public ::testing::Test {
protected:
    // Devices 1-8. Region rules 11.. (device d has region 10+d with priority `priority[d]`), region 30 a rule
    // that is not an alarm, line 40 of device 1.
    void Build(std::vector<int> priorities, int side = 2, int autoClose = 0)
    {
        std::vector<Rule> rules;
        for (size_t d = 1; d <= priorities.size(); ++d) {
            rules.push_back({static_cast<int32_t>(10 + d), static_cast<int32_t>(d), priorities[d - 1], true, 7});
        }
        rules.push_back({30, 1, 1, false, 8, false, 2});
        rules.push_back({40, 1, 4, true, 8, true, 1});
        m_installation = std::make_unique<TestInstallation>(8, rules, autoClose);
        m_wall = std::make_unique<FakeWall>(side);
        m_clock = std::make_shared<FixedClock>(At(0));
        m_engine = std::make_unique<CEventMonitorEngine>(*m_wall, &m_installation->Store(), m_clock);
        m_engine->SetEventNames({{7, "Intrusion"}, {8, "Loitering"}}, true);
        m_engine->CalcLayoutCells(side - 2);
    }
    // An alarm event of device d (its region rule) at second s, passed through the queue.
    void Alarm(int d, int s, int ms = 0)
    {
        Arrive(m_installation->Message(d, At(s, ms), 10 + d, 7));
    }
    void Normal(int d, int s, int ms = 0) { Arrive(m_installation->Message(d, At(s, ms))); }
    // A pass ends after its time slice and posts the next one; on a loaded machine that can come before the
    // queue is empty, so the posted passes run here at once, as the window thread would run them.
    void Arrive(const VAREventMessage& message)
    {
        ASSERT_EQ(m_engine->OnNewEvent(&message), 0);
        for (int pass = 0; pass < 100 && (pass == 0 || m_engine->GetEventCount() > 0); ++pass) {
            m_engine->UpdateByNewEvent();
        }
        EXPECT_EQ(m_engine->GetEventCount(), 0u);
    }
    // Device shown on each channel 0..cells-1 (-1 empty).
    std::vector<int> Cells() const
    {
        std::vector<int> devices;
        for (int c = 0; c < m_wall->m_cells; ++c) {
            devices.push_back(m_wall->DeviceOf(c));
        }
        return devices;
    }
    // Devices waiting in the strip, front first.
    std::vector<int> Strip() const
    {
        std::vector<int> order;
        const auto items = m_engine->Strip().GetItems();
        const auto events = m_engine->Strip().GetEvents();
        for (const auto& item : items) {
            for (const auto& event : events) {
                if (event->m_nThumbnailPos == item.m_nItemID) {
                    order.push_back(event->m_key.m_nQelDeviceID);
                }
            }
        }
        return order;
    }
    // Every event is in at most one place, and cells and the assigned map agree.
    void ExpectConsistent()
    {
        const auto channels = m_engine->GetChannelEvents();
        EXPECT_EQ(channels.size(), m_engine->GetAssignedCount());
        for (const auto& [channel, event] : channels) {
            EXPECT_EQ(event->m_nChannel.load(), channel);
            EXPECT_EQ(event->m_nThumbnailPos.load(), -1) << "in a cell and in the strip";
            EXPECT_EQ(m_wall->DeviceOf(channel), event->m_key.m_nQelDeviceID);
        }
        for (const auto& event : m_engine->Strip().GetEvents()) {
            EXPECT_EQ(event->m_nChannel.load(), -1);
        }
    }

    ScopedHub m_hub;
    std::unique_ptr<TestInstallation> m_installation;
    std::unique_ptr<FakeWall> m_wall;
    std::shared_ptr<FixedClock> m_clock;
    std::unique_ptr<CEventMonitorEngine> m_engine;
};

TEST_F(EngineTest, NewAlarmDisplacesTheCellWhoseRuleMattersLeast)
{
    struct Case {
        int newPriority;
        std::vector<int> cells;  // devices on channels 0-3 afterwards
        std::vector<int> strip;
    };
    // Cells hold priorities 2, 5, 5, 3 (devices 1-4); device 5 arrives with the given priority.
    const Case cases[] = {
        {1, {1, 5, 3, 4}, {2}},
        {4, {1, 5, 3, 4}, {2}},
        {5, {1, 2, 3, 4}, {5}},
        {7, {1, 2, 3, 4}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newPriority);
        Build({2, 5, 5, 3, c.newPriority});
        for (int d = 1; d <= 4; ++d) {
            Alarm(d, d);
        }
        ASSERT_EQ(Cells(), (std::vector<int>{1, 2, 3, 4}));
        Alarm(5, 10);
        EXPECT_EQ(Cells(), c.cells);
        EXPECT_EQ(Strip(), c.strip);
        ExpectConsistent();
    }
}

TEST_F(EngineTest, PinnedOrNormalCells)
{
    // A pinned normal cell is never taken; an unpinned normal cell goes before any alarm cell.
    Build({3, 3, 3, 1, 1});
    Normal(1, 1);
    Alarm(2, 2);
    Alarm(3, 3);
    Normal(4, 4);
    m_engine->TogglePin(m_engine->GetCellEventData(0));
    EXPECT_TRUE(m_wall->m_pinned[0]);
    Alarm(5, 5);
    EXPECT_EQ(Cells(), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(Strip(), (std::vector<int>{4}));
    // A normal event never displaces: it waits at the front.
    Normal(6, 6);
    EXPECT_EQ(Strip(), (std::vector<int>{6, 4}));
    ExpectConsistent();
}

TEST_F(EngineTest, EventsOfAShownDeviceRefreshJoinOrTakeOver)
{
    Build({2});
    m_engine->Settings().m_bHighlightNormalEvent = true;
    Alarm(1, 0);
    const EventPtr first = m_engine->GetCellEventData(0);
    ASSERT_TRUE(first);
    const uint64_t made = m_engine->Counters().m_nMade;

    // A normal event only renews the shown event.
    m_clock->Advance(4);
    Normal(1, 4);
    EXPECT_EQ(m_engine->Counters().m_nMade, made);
    EXPECT_EQ(m_engine->Counters().m_nAbsorbed, 1u);
    EXPECT_EQ(CalendarSeconds(m_engine->GetLastActivity(*first)), CalendarSeconds(At(4)));
    EXPECT_EQ(CalendarSeconds(m_wall->m_highlights.at(0)), CalendarSeconds(At(4)));

    // A less important alarm of the device (line rule, priority 4) joins and re-highlights.
    m_clock->Advance(1);
    Arrive(m_installation->Message(1, At(5), 0, 8, 40));
    EXPECT_EQ(m_engine->GetCellEventData(0), first);
    EXPECT_EQ(m_engine->Counters().m_nMade, made + 1);
    EXPECT_EQ(CalendarSeconds(m_wall->m_highlights.at(0)), CalendarSeconds(At(5)));

    // A more important one (region 13, priority 1) takes the cell over, keeping the video and the pin.
    CTBLQelROI urgent;
    urgent.SetQelROIID(13);
    urgent.SetQelDeviceID(1);
    urgent.SetPriority(1);
    urgent.SetIsAlarm(1);
    urgent.SetQelIntelligentEventID(8);
    m_installation->Store().AddEntity(urgent);
    m_engine->TogglePin(first);
    m_clock->Advance(2);
    const size_t log = m_wall->m_log.size();
    Arrive(m_installation->Message(1, At(7), 13, 8));
    const EventPtr now = m_engine->GetCellEventData(0);
    ASSERT_TRUE(now);
    EXPECT_NE(now, first);
    EXPECT_EQ(now->m_nROIID, 13);
    EXPECT_TRUE(now->m_bPinned) << "the pin moves with the cell";
    EXPECT_EQ(first->m_nChannel.load(), -1);
    EXPECT_EQ(m_wall->m_log.size(), log) << "no reconnection";
    EXPECT_EQ(CalendarSeconds(m_wall->m_highlights.at(0)), CalendarSeconds(At(7)));
    EXPECT_EQ(m_engine->GetRepresentativeEventData(DeviceOf(now->m_key), false), now);
    ExpectConsistent();
}

TEST_F(EngineTest, FinishedEventDurationHoldsAtTenSecondsAndFinishesAtEleven)
{
    Build({2, 2});
    m_engine->Settings().m_bDisconnectFinishedEvent = true;
    m_engine->Settings().m_nFinishedEventDuration = 10;
    Alarm(1, 0);
    m_clock->Advance(10);
    m_engine->CheckFinishedEvents();
    EXPECT_EQ(Cells()[0], 1);
    m_clock->Advance(1);
    m_engine->CheckFinishedEvents();
    EXPECT_EQ(Cells()[0], -1);
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 0);
    ASSERT_EQ(m_hub->FinishedKeys().size(), 1u) << "2034 for the alarm event";
    EXPECT_EQ(m_hub->FinishedKeys()[0].m_nQelDeviceID, 1);

    // Switched off: nothing ages out.
    m_engine->Settings().m_bDisconnectFinishedEvent = false;
    Alarm(2, 11);
    m_clock->Advance(100);
    m_engine->CheckFinishedEvents();
    EXPECT_EQ(Cells()[0], 2);
}

TEST_F(EngineTest, TimeOutReachesWaitingAndPendingEventsToo)
{
    Build({2, 2, 2, 2, 2, 2});
    m_engine->Settings().m_bDisconnectFinishedEvent = true;
    m_engine->Settings().m_nFinishedEventDuration = 10;
    for (int d = 1; d <= 5; ++d) {
        Alarm(d, 0);
    }
    Arrive(m_installation->Message(1, At(0, 500), 0, 8, 40));  // pending on device 1
    ASSERT_EQ(Strip(), (std::vector<int>{5}));
    m_clock->Advance(20);
    m_engine->CheckFinishedEvents();
    EXPECT_EQ(Cells(), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_TRUE(Strip().empty());
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 0);
    EXPECT_EQ(m_engine->Counters().m_nMade, m_engine->Counters().m_nDeleted);
    EXPECT_TRUE(m_wall->m_folded);
}

TEST_F(EngineTest, AutoCloseSkipsTheEventInWorkAndCountsFromTheRaiseTime)
{
    Build({2, 2}, 2, 30);
    Alarm(1, 0);
    Alarm(2, 0);
    m_hub->m_working = m_engine->GetCellEventData(0)->m_key;
    m_clock->Advance(30);
    m_engine->CheckAutoCloseEvents();
    EXPECT_EQ(Cells()[0], 1);
    EXPECT_EQ(Cells()[1], 2);
    m_clock->Advance(1);
    m_engine->CheckAutoCloseEvents();
    EXPECT_EQ(Cells()[0], 1) << "the operator works on it";
    EXPECT_EQ(Cells()[1], -1);
    EXPECT_EQ(m_hub->Count(UM_QUERY_CURRENT_EVENT_KEY), 2);

    // A raise time ahead of the clock (a server whose clock runs ahead) never looks fresh for ever: it is
    // closed at the next check.
    const SystemTime ahead = At(500);
    Arrive(m_installation->Message(3, At(31), 13, 7, 0, 0, &ahead));
    ASSERT_EQ(m_wall->DeviceOf(1), 3);
    m_engine->CheckAutoCloseEvents();
    EXPECT_EQ(m_wall->DeviceOf(1), -1);
    EXPECT_EQ(Cells()[0], 1) << "the operator's event stays";
}

// A cell whose analytics device row is gone (a configuration change took it) is freed all the same: the strip's
// last event takes it, and the time-out checker finishes the event once, not again every second.
TEST_F(EngineTest, ACellWhoseDeviceRowIsGoneIsFreedOnce)
{
    Build({1, 1, 1, 1, 1});
    m_engine->Settings().m_bDisconnectFinishedEvent = true;
    m_engine->Settings().m_nFinishedEventDuration = 10;
    Alarm(1, 0);
    m_clock->Advance(5);
    for (int d = 2; d <= 5; ++d) {
        Alarm(d, 5);
    }
    ASSERT_EQ(Cells(), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(Strip(), (std::vector<int>{5}));
    const auto device = m_installation->Store().GetEntity("TBL_QelDevice", 1);
    ASSERT_TRUE(device && m_installation->Store().DeleteEntity(*device));
    ASSERT_FALSE(m_installation->Store().GetEntity("TBL_QelDevice", 1));
    const std::string marker = "Can't find qel device(1)";
    const size_t logged = qeltest::LogLinesWith(marker).size();

    m_clock->Advance(6);  // device 1's event idle for 11 s, the others for 6 s
    for (int check = 0; check < 3; ++check) {
        m_engine->CheckFinishedEvents();
        m_clock->Advance(1);
    }
    EXPECT_EQ(Cells(), (std::vector<int>{5, 2, 3, 4})) << "the freed cell went to the waiting event";
    EXPECT_TRUE(Strip().empty());
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 4);
    EXPECT_LE(qeltest::LogLinesWith(marker).size(), logged + 1) << "logged once, not at every check";
    ExpectConsistent();
}

// Whole-picture regions (Type 2) are regions like the others for the objects in them: their events stay alive.
TEST_F(EngineTest, ObjectsInAWholePictureRegionKeepItsEventAlive)
{
    Build({1});
    m_engine->Settings().m_nEventTimeoutSeconds = 5;
    CTBLQelROI whole;
    whole.SetQelROIID(50);
    whole.SetQelDeviceID(1);
    whole.SetPriority(1);
    whole.SetIsAlarm(1);
    whole.SetQelIntelligentEventID(7);
    whole.SetROINumber(3);
    whole.SetEnable(1);
    whole.SetType(CTBLQelROI::kTypeWholePicture);
    ASSERT_TRUE(m_installation->Store().AddEntity(whole));
    Arrive(m_installation->Message(1, At(0), 50, 7));
    const EventPtr event = m_engine->GetCellEventData(0);
    ASSERT_TRUE(event);
    ASSERT_EQ(event->m_nROIID, 50);
    auto record = std::make_shared<CVAR>();
    record->m_nQelDeviceID = 1;
    VARObject object;
    object.m_vecRegions.push_back(3);
    record->SetObjects({object}, false);
    for (int s = 1; s <= 4; ++s) {
        m_clock->Advance(1);
        m_engine->OnAnalyticsReceived(record);
    }
    EXPECT_EQ(CalendarSeconds(m_engine->GetLastActivity(*event)), CalendarSeconds(At(4)));
}

// A new event the strip refuses (its record names no camera) is not lost: it stays in its device's groups, where
// the time-out finds it.
TEST_F(EngineTest, AnEventTheStripRefusesStaysInItsGroups)
{
    Build({1, 1, 1, 1, 1});
    m_engine->Settings().m_bDisconnectFinishedEvent = true;
    m_engine->Settings().m_nFinishedEventDuration = 10;
    for (int d = 1; d <= 4; ++d) {
        Alarm(d, d);
    }
    VAREventMessage refused = m_installation->Message(5, At(5), 15, 7);
    refused.m_pVAR->m_nCameraID = -1;
    Arrive(refused);
    EXPECT_TRUE(Strip().empty());
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 5);
    bool kept = false;
    for (const EventPtr& event : m_engine->GetGroupEvents()) {
        kept = kept || event->m_key.m_nQelDeviceID == 5;
    }
    EXPECT_TRUE(kept);
    m_clock->Advance(20);
    m_engine->CheckFinishedEvents();
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 0);
    EXPECT_EQ(m_engine->Counters().m_nMade, m_engine->Counters().m_nDeleted);
}

TEST_F(EngineTest, FinishingHandsTheCellToTheDevicesNextEventWithoutReconnecting)
{
    Build({3});
    Alarm(1, 0);                                              // shown, priority 3
    const EventPtr shown = m_engine->GetCellEventData(0);
    Normal(1, 1);                                             // absorbed
    Arrive(m_installation->Message(1, At(2), 0, 8, 40));      // line, priority 4: joins
    Arrive(m_installation->Message(1, At(3), 11, 7));         // priority 3, later: joins
    const size_t log = m_wall->m_log.size();
    m_engine->UpdateByFinishedEvent(shown->m_key);
    const EventPtr next = m_engine->GetCellEventData(0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->m_nROIID, 11) << "alarm before normal, then priority, then arrival";
    EXPECT_EQ(m_wall->m_log.size(), log) << "the video stays";
    m_engine->UpdateByFinishedEvent(next->m_key);
    EXPECT_EQ(m_engine->GetCellEventData(0)->m_nLineCrossID, 40);
    ExpectConsistent();
}

TEST_F(EngineTest, FinishingTheLastEventConnectsTheStripsLastEvent)
{
    Build({1, 1, 1, 1, 2, 2});
    for (int d = 1; d <= 6; ++d) {
        Alarm(d, d);
    }
    ASSERT_EQ(Strip(), (std::vector<int>{6, 5}));  // A = 6 (front), B = 5 (back)
    m_wall->m_folded = false;
    m_engine->UpdateByFinishedEvent(m_engine->GetCellEventData(2)->m_key);
    EXPECT_EQ(Cells(), (std::vector<int>{1, 2, 5, 4}));
    EXPECT_EQ(Strip(), (std::vector<int>{6}));
    EXPECT_FALSE(m_wall->m_folded);
    // A waiting event is finished out of the strip; the strip folds once empty.
    m_engine->UpdateByFinishedEvent(m_engine->Strip().GetEvents()[0]->m_key);
    EXPECT_TRUE(Strip().empty());
    EXPECT_TRUE(m_wall->m_folded);
    EXPECT_EQ(m_hub->Posts(UM_THUMBNAIL_STRIP_SHOWN).back(), (std::pair<uintptr_t, intptr_t>{0, 0}));
    ExpectConsistent();
}

TEST_F(EngineTest, ExpiredNormalEventMakesRoomWhenTheStripIsEmpty)
{
    Build({1});
    m_engine->Settings().m_bAutoCloseExpiredEvent = true;
    m_engine->Settings().m_nEventTimeoutSeconds = 5;
    for (int d = 1; d <= 4; ++d) {
        Normal(d, d);
        m_clock->Advance(1);
    }
    m_clock->Advance(10);
    Normal(5, 20);
    EXPECT_EQ(Cells(), (std::vector<int>{5, 2, 3, 4})) << "the oldest idle normal event left";
    EXPECT_TRUE(Strip().empty());
    // Without the setting the newcomer waits.
    m_engine->Settings().m_bAutoCloseExpiredEvent = false;
    Normal(6, 40);
    EXPECT_EQ(Strip(), (std::vector<int>{6}));
}

TEST_F(EngineTest, FilteredOutEventsOnlyJoinTheirGroups)
{
    Build({1, 1});
    m_engine->SetShownEvents({0, 8});
    Alarm(1, 0);
    EXPECT_EQ(Cells()[0], -1);
    EXPECT_TRUE(Strip().empty());
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 1);
}

TEST_F(EngineTest, FailedConnectionLeavesTheEventPending)
{
    Build({1, 1});
    m_wall->m_failingDevices.insert(1);
    Alarm(1, 0);
    EXPECT_EQ(Cells()[0], -1);
    EXPECT_FALSE(m_wall->IsActive(0));
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 1);
    // An invalid key never touches the wall.
    const size_t log = m_wall->m_log.size();
    EXPECT_FALSE(m_engine->ConnectDevice(_EVENT_KEY(), std::make_shared<_ASSIGNED_EVENT_DATA>()));
    EXPECT_EQ(m_wall->m_log.size(), log);
}

TEST_F(EngineTest, InvalidMessagesAreDroppedWithoutStoppingThePass)
{
    Build({1, 1});
    VAREventMessage broken = m_installation->Message(1, At(0), 11, 7);
    broken.m_pVAR.reset();
    m_engine->PushEvent(broken);
    m_engine->PushEvent(m_installation->Message(2, At(1), 12, 7));
    m_engine->UpdateByNewEvent();
    EXPECT_EQ(Cells()[0], 2);
    EXPECT_EQ(m_engine->Counters().m_nInvalid, 1u);
    EXPECT_EQ(m_engine->GetEventCount(), 0u);
}

TEST_F(EngineTest, GridChangesMoveEventsBetweenCellsAndStrip)
{
    Build({1, 1, 1, 1, 1, 1, 1, 1}, 4);
    for (int d = 1; d <= 8; ++d) {
        Alarm(d, d);
    }
    // 4x4 -> 2x2: channels 4-7 go to the back of the strip in channel order.
    m_engine->CalcLayoutCells(0);
    EXPECT_EQ(Cells(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Strip(), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_FALSE(m_wall->m_folded);
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AppSettings.LastLayoutIndex, 0);
    // The same kind again changes nothing.
    const size_t log = m_wall->m_log.size();
    m_engine->CalcLayoutCells(0);
    EXPECT_EQ(m_wall->m_log.size(), log);
    // An unknown kind keeps the grid.
    m_engine->CalcLayoutCells(7);
    EXPECT_EQ(m_wall->m_cells, 4);
    // 2x2 -> 3x3 with 4 waiting: the last of them are connected, the front-most first.
    m_engine->CalcLayoutCells(1);
    EXPECT_EQ(Cells(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, -1}));
    EXPECT_TRUE(Strip().empty());
    EXPECT_TRUE(m_wall->m_folded);
    ExpectConsistent();
}

TEST_F(EngineTest, GrowingTheGridConnectsTheLastWaitingEventsFrontMostFirst)
{
    Build({1, 1, 1, 1, 1, 1, 1, 1});
    for (int d = 1; d <= 8; ++d) {
        Alarm(d, d);
    }
    // Front to back 8 7 6 5; the grid grows by 5 cells: all four are connected, the front-most first.
    ASSERT_EQ(Strip(), (std::vector<int>{8, 7, 6, 5}));
    m_wall->m_log.clear();
    m_engine->CalcLayoutCells(1);
    EXPECT_EQ(m_wall->m_log, (std::vector<std::string>{"connect 4 8", "connect 5 7", "connect 6 6", "connect 7 5"}));
}

TEST_F(EngineTest, DoubleClickHandsTheCellToTheStripsLastEvent)
{
    Build({1, 1, 1, 1, 1, 1});
    for (int d = 1; d <= 6; ++d) {
        Alarm(d, d);
    }
    const EventPtr opened = m_engine->GetCellEventData(1);
    m_engine->DisplayDblClicked(1);
    EXPECT_EQ(m_hub->Count(UM_EVENT_CHOSEN), 1);
    EXPECT_EQ(Cells(), (std::vector<int>{1, 5, 3, 4}));
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 6) << "the opened event stays in its groups";
    EXPECT_FALSE(opened->IsShown());
    // Refused by the detail monitor: nothing moves. An empty cell only logs.
    m_hub->m_accept = -1;
    m_engine->DisplayDblClicked(0);
    EXPECT_EQ(Cells()[0], 1);
    m_engine->UpdateByFinishedEvent(m_engine->GetCellEventData(0)->m_key);
    m_hub->m_accept = 1;
    const int sends = m_hub->Count(UM_EVENT_CHOSEN);
    m_engine->DisplayDblClicked(3);
    m_engine->DisplayDblClicked(9);
    EXPECT_EQ(m_hub->Count(UM_EVENT_CHOSEN), sends + 1);
    // Storage not ready: the message, nothing else.
    m_wall->m_storageReady = false;
    m_engine->DisplayDblClicked(1);
    EXPECT_EQ(m_wall->m_messages, (std::vector<int>{443}));
}

// An event handed to the detail monitor leaves its cell and stays in its groups; the device's next event brings the
// device back on the wall: into a free cell, or, with every cell taken, to the strip's front.
TEST_F(EngineTest, AHandedOverEventsDeviceComesBackWithItsNextEvent)
{
    Build({1, 1, 1, 1, 1, 1});
    Normal(1, 1);
    ASSERT_EQ(Cells()[0], 1);
    m_engine->DisplayDblClicked(0);
    ASSERT_EQ(Cells()[0], -1);
    Normal(1, 5);
    EXPECT_EQ(Cells()[0], 1) << "a normal event of the device takes a cell again";
    ExpectConsistent();

    m_engine->DisplayDblClicked(0);
    for (int d = 2; d <= 5; ++d) {
        Alarm(d, 10 + d);
    }
    ASSERT_EQ(Cells(), (std::vector<int>{2, 3, 4, 5}));
    Alarm(1, 20);
    EXPECT_EQ(Strip(), (std::vector<int>{1})) << "every cell taken: it waits in the strip";
    ExpectConsistent();
}

TEST_F(EngineTest, SelectionForClosing)
{
    struct Case {
        int mode;
        std::vector<int32_t> events;
        std::map<int, bool> checked;  // channel -> checked
    };
    const Case cases[] = {
        {0, {}, {{0, true}, {1, true}}},
        {1, {}, {{0, false}, {1, false}}},
        {3, {7}, {{0, false}, {1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Build({1, 1, 1, 1});
        Normal(1, 0);
        Arrive(m_installation->Message(2, At(1), 30, 7));  // a region rule that is no alarm: a normal event
        Alarm(3, 2);                                        // not selectable without batch processing
        EventSelectionRequest request;
        request.m_nMode = c.mode;
        request.m_vecEventIDs = c.events;
        int nothing = 0;
        m_engine->OnSelectEventsToClose(&request, &nothing);
        EXPECT_EQ(nothing, 0);
        EXPECT_TRUE(m_engine->IsSelecting());
        EXPECT_EQ(m_wall->m_checked, c.checked);
        EXPECT_FALSE(m_wall->m_boxes[2]);
        m_engine->OnCloseSelectedEvents();
        while (m_engine->ProcessEventLists()) {
        }
        int closed = 0;
        for (const auto& [channel, checked] : c.checked) {
            if (checked) {
                ++closed;
                EXPECT_EQ(m_wall->DeviceOf(channel), -1) << "a closed event leaves its cell";
            }
        }
        EXPECT_EQ(m_engine->GetAssignedCount(), 3u - closed);
    }
    // Nothing to select: the message and the flag.
    Build({1});
    Alarm(1, 0);
    int nothing = 0;
    m_engine->OnSelectEventsToClose(nullptr, &nothing);
    EXPECT_EQ(nothing, 1);
    EXPECT_EQ(m_wall->m_messages, (std::vector<int>{317}));
}

TEST_F(EngineTest, ClosedNormalEventGoesToThePublisherWhenAsked)
{
    Build({1});
    std::vector<_EVENT_KEY> published;
    m_engine->SetCompletedEventSink([&](const std::vector<_EVENT_KEY>& keys) {
        published.insert(published.end(), keys.begin(), keys.end());
    });
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = true; });
    Normal(1, 0);
    m_engine->CloseEvent(m_engine->GetCellEventData(0));
    m_engine->ProcessEventLists();
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = false; });
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].m_nQelDeviceID, 1);
    EXPECT_EQ(Cells()[0], -1);
}

// Without the analytics database a close waits; the same event closed again meanwhile is one close.
TEST_F(EngineTest, ClosesWaitForTheAnalyticsDatabaseOnceEach)
{
    Build({1});
    std::vector<_EVENT_KEY> published;
    m_engine->SetCompletedEventSink([&](const std::vector<_EVENT_KEY>& keys) {
        published.insert(published.end(), keys.begin(), keys.end());
    });
    bool reached = false;
    const std::shared_ptr<IDataAdapter> adapter = CreateDataAdapter("sqlite");
    m_engine->SetAnalyticsAdapterSource([&] { return reached ? adapter : nullptr; });
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = true; });
    Normal(1, 0);
    const EventPtr closed = m_engine->GetCellEventData(0);
    m_engine->CloseEvent(closed);
    EXPECT_FALSE(m_engine->ProcessEventLists());
    m_engine->CloseEvent(closed);
    EXPECT_FALSE(m_engine->ProcessEventLists());
    EXPECT_EQ(m_engine->GetWaitingCloseCount(), 1u);
    EXPECT_EQ(Cells()[0], 1);
    reached = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_engine->ProcessEventLists() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.FinishSameEventByOtherUsers = false; });
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(IsSameEventKey(published[0], closed->m_key));
    EXPECT_EQ(Cells()[0], -1);
    EXPECT_EQ(m_engine->GetWaitingCloseCount(), 0u);
}

TEST_F(EngineTest, AlarmBatchCloseFinishesTheWholeDevice)
{
    Build({1, 1});
    m_engine->Settings().m_bAlarmBatchProcess = true;
    Alarm(1, 0);
    Arrive(m_installation->Message(1, At(1), 0, 8, 40));
    Alarm(2, 2);
    m_engine->CloseEvent(m_engine->GetCellEventData(0));
    m_engine->ProcessEventLists();
    EXPECT_EQ(Cells(), (std::vector<int>{-1, 2, -1, -1}));
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 1);
    EXPECT_EQ(m_hub->FinishedKeys().size(), 2u);
    ExpectConsistent();
}

TEST_F(EngineTest, HandledEventFinishesItsIntelligentEventsGroups)
{
    Build({1, 1});
    Alarm(1, 0);
    Arrive(m_installation->Message(1, At(1), 0, 8, 40));
    EventHandledRecord handled{m_engine->GetCellEventData(0)->m_key, 7};
    m_engine->OnEventHandled(&handled);
    m_engine->ProcessEventLists();
    const EventPtr next = m_engine->GetCellEventData(0);
    ASSERT_TRUE(next) << "the device's Loitering event takes the cell";
    EXPECT_EQ(next->m_nEventID, 8);
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 1);
}

TEST_F(EngineTest, CompletedElsewhereFinishesThroughTheCellOrTheBatch)
{
    Build({1});
    Alarm(1, 0);
    Arrive(m_installation->Message(1, At(1), 0, 8, 40));  // pending
    EventPtr pending;
    for (const EventPtr& event : m_engine->GetGroupEvents()) {
        if (event->m_nLineCrossID == 40) {
            pending = event;
        }
    }
    ASSERT_TRUE(pending);
    ASSERT_FALSE(pending->IsShown());
    m_engine->OnEventCompleted(&pending->m_key);
    EXPECT_EQ(m_engine->GetGroupEvents().size(), 1u);
    EXPECT_EQ(Cells()[0], 1);
    const _EVENT_KEY shown = m_engine->GetCellEventData(0)->m_key;
    m_engine->OnEventCompleted(&shown);
    EXPECT_EQ(Cells()[0], -1);
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 0);
}

TEST_F(EngineTest, BroadcastCountsAndQueries)
{
    Build({1, 1, 1, 1, 1});
    for (int d = 1; d <= 5; ++d) {
        Alarm(d, d);
    }
    const _EVENT_KEY inCell = m_engine->GetCellEventData(0)->m_key;
    const _EVENT_KEY waiting = m_engine->Strip().GetEvents()[0]->m_key;
    EXPECT_EQ(m_engine->OnEventBroadcast(&inCell), 0);
    EXPECT_EQ(m_engine->OnEventBroadcast(&waiting), 0);
    EXPECT_EQ(m_engine->GetCellEventData(0)->m_nBroadcastCount.load(), 1);
    _EVENT_KEY nowhere = inCell;
    nowhere.m_nQelDeviceID = 8;
    EXPECT_EQ(m_engine->OnEventBroadcast(&nowhere), -1);
    EXPECT_EQ(m_engine->OnEventBroadcast(nullptr), -1);

    int32_t devices = 0;
    int32_t events = 0;
    m_engine->OnQueryEventCounts(&devices, &events);
    EXPECT_EQ(devices, 5);
    EXPECT_EQ(events, 5);
    std::vector<int32_t> ids;
    m_engine->OnQueryEventIntelligentEvents(&ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{7}));
}

TEST_F(EngineTest, FilterChangePlacesRepresentativesByPriority)
{
    // Representatives of priorities 3, 1, normal and 2, two more normal ones, and one of priority 4.
    Build({3, 1, 1, 2, 1, 1, 4}, 2);
    m_engine->SetShownEvents({0});
    Alarm(1, 1);
    Alarm(2, 2);
    Normal(3, 3);
    Alarm(4, 4);
    Normal(5, 5);
    Normal(6, 6);
    Alarm(7, 7);
    m_engine->SetShownEvents({0});
    const std::vector<int32_t> all = {0, 7};
    m_engine->OnEventFilterChanged(&all);
    EXPECT_EQ(Cells(), (std::vector<int>{2, 4, 1, 7}));
    EXPECT_EQ(Strip(), (std::vector<int>{6, 5, 3})) << "the later normal event in front";
    // The same set in another order posts nothing and moves nothing.
    const size_t log = m_wall->m_log.size();
    const std::vector<int32_t> reordered = {7, 0};
    m_engine->OnEventFilterChanged(&reordered);
    EXPECT_EQ(m_wall->m_log.size(), log);
    // Unchecking the normal events removes them from cells and strip; they stay in the groups.
    const std::vector<int32_t> alarmsOnly = {7};
    m_engine->OnEventFilterChanged(&alarmsOnly);
    EXPECT_EQ(Cells(), (std::vector<int>{2, 4, 1, 7}));
    EXPECT_TRUE(Strip().empty());
    EXPECT_EQ(m_engine->GetDeviceEntryCount(), 7);
    ExpectConsistent();
}

TEST_F(EngineTest, LiveObjectsKeepTheNewestEventOfTheirRegionAlive)
{
    Build({1});
    m_engine->Settings().m_nEventTimeoutSeconds = 5;
    Alarm(1, 0);
    const EventPtr event = m_engine->GetCellEventData(0);
    auto record = std::make_shared<CVAR>();
    record->m_nQelDeviceID = 1;
    VARObject object;
    object.m_vecRegions.push_back(1);  // ROINumber 1 of device 1: region 11
    record->SetObjects({object}, false);
    for (int s = 1; s <= 4; ++s) {
        m_clock->Advance(1);
        EXPECT_EQ(m_engine->OnAnalyticsReceived(record), 1);
    }
    EXPECT_EQ(CalendarSeconds(m_engine->GetLastActivity(*event)), CalendarSeconds(At(4)));
    // After six quiet seconds objects no longer revive it.
    m_clock->Advance(6);
    m_engine->OnAnalyticsReceived(record);
    EXPECT_EQ(CalendarSeconds(m_engine->GetLastActivity(*event)), CalendarSeconds(At(4)));
    // Objects in no region refresh the normal group, not the alarm group.
    Build({1});
    Alarm(1, 0);
    const EventPtr alarm = m_engine->GetCellEventData(0);
    VARObject outside;
    outside.m_vecRegions.push_back(0);
    record->SetObjects({outside}, false);
    m_clock->Advance(2);
    m_engine->OnAnalyticsReceived(record);
    EXPECT_EQ(CalendarSeconds(m_engine->GetLastActivity(*alarm)), CalendarSeconds(At(0)));
}

}  // namespace
