// The corrective-measure work areas and their search-condition dialog: the search area against a real MariaDB
// action history (searched on its thread, collected by its timer while the user-interface thread keeps beating),
// the input area's pending events and finishing, and the dialog's checks.
#include "Heartbeat.h"
#include "MenuCheck.h"
#include "PanelScreenshot.h"
#include "SpinFieldLook.h"
#include "QelMetaSearchSeed.h"
#include "QtTestEnvironment.h"

#include "analytics/records/VAR.h"
#include "app/ClientMessages.h"
#include "core/DateTime.h"
#include "core/MultiLang.h"
#include "data/DataStore.h"
#include "data/tests/TableHold.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/core/EventRecords.h"
#include "panels/PBBottom.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelEventActionHistory.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelROIPoints.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/devices/TBLCameraList.h"
#include "ui/views/tree/EntityTreeContainer.h"
#include "ui/views/tree/EntityTreeCtrl.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"
#include "panels/AlarmInfoPanel.h"
#include "panels/CorrectiveMeasurePanel.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PBVideoPanel.h"
#include "panels/SelectionPanels.h"
#include "workareas/correct/CorrectiveMeasureAreas.h"
#include "workareas/correct/DlgSearchCorrectiveMeasure.h"
#include "ui/controls/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace correcttest {

class TextsEnvironment : public ::testing::Environment {
    void SetUp() override
    {
        CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
    }
};
const auto* const g_texts = ::testing::AddGlobalTestEnvironment(new TextsEnvironment);

class FakeLive : public ILivePanelPlayer {
public:
    bool Open(IPlayerDisplay*, IDataStore*) override { return true; }
    void Close() override {}
    bool ConnectDevice(const SyncDeviceKey&, int) override { return true; }
    bool ConnectCamera(const SyncDeviceKey&, int) override { return true; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return true; }
    bool DisconnectCamera(const SyncDeviceKey&, int) override { return true; }
    void PushVAR(const std::shared_ptr<CVAR>&) override {}
    void SetActive(bool value) override { active = value; }
    bool IsActive() const override { return active; }
    bool active = false;
};

class FakePlayback : public IPBPanelPlayer {
public:
    bool Open(IPlayerDisplay*, IDataStore*) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool ConnectDevice(const SyncDeviceKey&, int) override { return true; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return true; }
    void SetRequest(const PB_PLAY_PARM&, bool) override {}
    bool Play(const SystemTime&, int, int, bool) override { return true; }
    bool Preview(const SystemTime&) override { return true; }
    void StepOrPause(int, const SystemTime&) override {}
    void ClearBuffers() override {}
    void SetPlayState(int value) override { state = value; }
    int GetPlayState() const override { return state; }
    void SetDirection(int) override {}
    int GetDirection() const override { return 1; }
    void SetSpeed(int) override {}
    void SetFrameCallback(FrameTimeFn, void*) override {}
    void SetActive(bool value) override { active = value; }
    bool IsActive() const override { return active; }
    bool active = false;
    bool open = false;
    int state = 3;
};

CorrectiveMeasureParts FakeParts(IDataStore* store = nullptr)
{
    CorrectiveMeasureParts parts;
    parts.livePlayer = std::make_unique<FakeLive>();
    parts.playbackPlayer = std::make_unique<FakePlayback>();
    parts.store = store;
    return parts;
}

// Waits (generously) for the condition while the user-interface thread runs.
bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

SystemTime Time(int y, int mo, int d, int h, int mi, int s)
{
    return tablestest::MakeTime(y, mo, d, h, mi, s);
}

}  // namespace correcttest

using namespace correcttest;
using namespace qelsearchtest;

namespace correcttest {

// The search area over the seed's camera 11 in a host of the detail monitor's size, its conditions the whole day
// of `day` and the rule given, every result and every user.
std::unique_ptr<CSearchCorrectiveMeasureArea> MakeSearchArea(QWidget& host, MetaSearchSeed& seed, IDataStore* store,
                                                             const SystemTime& day, int32_t eventID)
{
    auto area = std::make_unique<CSearchCorrectiveMeasureArea>(FakeParts(store), &seed);
    area->m_devicesOf = [camera = seed.Camera(11)](const EventActionSearchConditions&) {
        return std::vector<SEARCH_DEVICE>{camera};
    };
    host.resize(1600, 1000);
    EXPECT_TRUE(area->Create(&host, 30003));
    area->setGeometry(0, 0, 1600, 1000);
    EventActionSearchConditions& c = area->ResultList().Conditions();
    c.start = day;
    c.useStart = true;
    c.end = AddSecondsToSystemTime(day, 86399);
    c.useEnd = true;
    c.options[0] = 7;
    c.options[1] = 2;
    c.options[2] = 2;
    c.eventIDs = {eventID};
    c.userID = 0;
    return area;
}

}  // namespace correcttest

// ---- Search area against MariaDB --------------------------------------------------------------------------------------

class SearchAreaTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { seed.reset(); }
    void TearDown() override
    {
        CGlobalLocalInfo::GetInstance().Update([this](LocalInfoValues& v) { v.UseEventStatus = m_eventStatus; });
    }

    void SetUp() override
    {
        ZEM_REQUIRE_MARIADB(server);
        if (!seed) {
            std::string error;
            seed = MetaSearchSeed::Create(server, error);
            ASSERT_TRUE(seed) << error;
            Seed(*seed);
            ASSERT_FALSE(HasFatalFailure());
        }
    }

    // One day with three handled actions (real alarm, false alarm, alarm judged not real) and one unhandled event.
    static void Seed(MetaSearchSeed& s)
    {
        ASSERT_TRUE(s.MakeCopies({"TBL_QelEventActionHistory", "TBL_QelMeta"}, "20201006"));
        s.SetDays(1, {{20201006, 1}});
        ASSERT_TRUE(s.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "31"}, {"Name", "Intrusion"},
                                                         {"ClassList", "2"}, {"EventType", "1"}}));
        struct Action {
            int64_t meta;
            int alarmResult;
            int right;
            int processed;
            const char* time;
            const char* description;
        };
        const Action actions[] = {{3001, 1, 1, 1, "2020-10-06 10:00:00", "checked"},
                                  {3002, 0, 1, 1, "2020-10-06 10:10:00", "false alarm"},
                                  {3003, 1, 0, 1, "2020-10-06 10:20:00", "O'Brien said \"no\""},
                                  {3004, 0, 0, 0, "2020-10-06 10:30:00", ""}};
        for (const Action& a : actions) {
            ASSERT_TRUE(s.Insert("TBL_QelEventActionHistory_20201006",
                                 {{"QelMetaID", Num(a.meta)}, {"QelDeviceID", "101"}, {"UserID", "0"},
                                  {"ClassID", "2"}, {"QelIntelligentEventID", "31"},
                                  {"AlarmResult", Num(a.alarmResult)}, {"IsRightEvent", Num(a.right)},
                                  {"IsProcessed", Num(a.processed)}, {"DateTimeDetected", a.time},
                                  {"DateTimeAdded", "2020-10-06 11:00:00"}, {"Description", a.description},
                                  {"AutoBroadcastCount", "2"}, {"AutoBroadcastResult", "1"}}));
        }
    }

    std::unique_ptr<CSearchCorrectiveMeasureArea> MakeArea(bool eventStatus)
    {
        CGlobalLocalInfo::GetInstance().Update([eventStatus](LocalInfoValues& v) { v.UseEventStatus = eventStatus; });
        return MakeSearchArea(host, *seed, nullptr, Time(2020, 10, 6, 0, 0, 0), 31);
    }

    static std::string Column(CSearchCorrectiveMeasureArea& area, int row, int column)
    {
        return area.ResultList().GetRowText(row, column);
    }

    QWidget host;
    const bool m_eventStatus = CGlobalLocalInfo::GetInstance().Values()->UseEventStatus;
    static std::unique_ptr<MetaSearchSeed> seed;
};

std::unique_ptr<MetaSearchSeed> SearchAreaTest::seed;

TEST_F(SearchAreaTest, SearchRunsOnItsThreadAndTheTimerFillsTheList)
{
    auto area = MakeArea(true);
    // Another client holds the day's tables for a while: the search waits for them on its thread.
    datatest::TableHold hold(seed->Db().OpenAnother(), {"TBL_QelEventActionHistory_20201006", "TBL_QelMeta_20201006"},
                             std::chrono::milliseconds(uitest::kGuardedWaitMs));
    ASSERT_TRUE(hold.Held());
    uitest::CHeartbeat heartbeat;
    // The panel's search request reaches the area as the conditions dialog's OK sends it.
    CHubEvent search(CEventActionSearchResultListPanel::UM_RUN_EVENT_ACTION_SEARCH, 0, 0, true);
    QCoreApplication::sendEvent(area.get(), &search);
    EXPECT_TRUE(area->AreTimersRunning());
    ASSERT_TRUE(WaitFor([&] { return !area->AreTimersRunning(); }));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);

    ASSERT_EQ(area->ResultList().GetRowCount(), 4);
    std::map<std::string, std::vector<std::string>> byTime;
    for (int row = 0; row < 4; ++row) {
        byTime[Column(*area, row, 0)] = {Column(*area, row, 1), Column(*area, row, 5), Column(*area, row, 6),
                                         Column(*area, row, 7), Column(*area, row, 13)};
    }
    using Cols = std::vector<std::string>;
    EXPECT_EQ(byTime["2020-10-06 10:00:00"], (Cols{"2020-10-06 11:00:00", "O", "O", "O", "checked"}));
    EXPECT_EQ(byTime["2020-10-06 10:10:00"], (Cols{"2020-10-06 11:00:00", "X", "O", "O", "false alarm"}));
    // With the event status in use an alarm judged not a right event is still a real alarm.
    EXPECT_EQ(byTime["2020-10-06 10:20:00"], (Cols{"2020-10-06 11:00:00", "O", "X", "O", "O'Brien said \"no\""}));
    EXPECT_EQ(byTime["2020-10-06 10:30:00"], (Cols{"-", "-", "-", "X", ""}));
    // The title carries the finished count, drawn whole.
    EXPECT_NE(area->ResultList().GetTitle().find("4"), std::string::npos) << area->ResultList().GetTitle();
    EXPECT_EQ(area->ResultList().ShownTitle(), area->ResultList().GetTitle());
    EXPECT_TRUE(area->ResultList().ColumnButton().isHidden());
    SavePanelShot(*area, "corrective_measure_search_area");
}

TEST_F(SearchAreaTest, ConditionsFilterAndANewSearchReplacesTheList)
{
    auto area = MakeArea(true);
    struct Case {
        const char* name;
        int processed;  // the second three-way choice
        int status;     // the first
        int kinds;
        size_t rows;
    };
    const Case cases[] = {{"handled", 1, 2, 7, 3},  {"unhandled", 0, 2, 7, 1}, {"right events", 1, 1, 7, 2},
                          {"wrong events", 1, 0, 7, 1}, {"real alarms only", 1, 2, 1, 1}, {"everything", 2, 2, 7, 4}};
    for (const Case& c : cases) {
        EventActionSearchConditions& conditions = area->ResultList().Conditions();
        conditions.options[0] = c.kinds;
        conditions.options[1] = c.status;
        conditions.options[2] = c.processed;
        area->OnSearch();
        ASSERT_TRUE(WaitFor([&] { return !area->AreTimersRunning(); })) << c.name;
        EXPECT_EQ(static_cast<size_t>(area->ResultList().GetRowCount()), c.rows) << c.name;
    }
}

TEST_F(SearchAreaTest, NoMatchEndsWithAnEmptyListAndCountZero)
{
    auto area = MakeArea(false);
    area->ResultList().Conditions().eventIDs = {999};
    area->OnSearch();
    ASSERT_TRUE(WaitFor([&] { return !area->AreTimersRunning(); }));
    EXPECT_EQ(area->ResultList().GetRowCount(), 0);
    EXPECT_NE(area->ResultList().GetTitle().find("0"), std::string::npos) << area->ResultList().GetTitle();
}

// ---- Request and row texts ------------------------------------------------------------------------------------------

TEST(SearchAreaRequestTest, ConditionsBecomeTheActionHistoryRequest)
{
    EventActionSearchConditions c;
    c.start = Time(2021, 1, 2, 3, 4, 5);
    c.end = Time(2021, 1, 3, 3, 4, 5);
    c.options[0] = 5;
    c.options[1] = 1;
    c.options[2] = 0;
    c.eventIDs = {31, 41};
    c.userID = 0;
    META_SEARCH_PARM plain = CSearchCorrectiveMeasureArea::MakeRequest(c, false);
    EXPECT_EQ(plain.m_nSearchKind, 2);
    EXPECT_EQ(plain.m_nResultKinds, 5);
    EXPECT_EQ(plain.m_nHistoryMode, 0);
    EXPECT_EQ(plain.m_nRightEvent, -2);  // without the event status the default stays
    EXPECT_EQ(plain.m_nUserID, -1);      // no user chosen: the default stays
    EXPECT_EQ(plain.m_vecEventIDs, (std::vector<int32_t>{31, 41}));
    c.userID = 7;
    META_SEARCH_PARM status = CSearchCorrectiveMeasureArea::MakeRequest(c, true);
    EXPECT_EQ(status.m_nRightEvent, 1);
    EXPECT_EQ(status.m_nUserID, 7);
}

TEST(SearchAreaRequestTest, UnhandledResultShowsDashes)
{
    CSearchCorrectiveMeasureArea area(FakeParts());
    ACTION_HISTORY_RESULT r;
    r.m_stDetected = Time(2021, 1, 2, 3, 4, 5);
    r.m_nProcessed = 0;
    r.m_nAutoBroadcastCount = 3;
    r.m_nManualBroadcasted = 1;
    const EventRowTexts texts = area.MakeRowTexts(r);
    EXPECT_EQ(texts.at(0), "2021-01-02 03:04:05");
    EXPECT_EQ(texts.at(1), "-");
    EXPECT_EQ(texts.at(5), "-");
    EXPECT_EQ(texts.at(6), "-");
    EXPECT_EQ(texts.at(7), "X");
    EXPECT_EQ(texts.at(9), "3");
    EXPECT_EQ(texts.at(11), "O");
    EXPECT_EQ(texts.size(), 14u);
}

// ---- Base: switching areas ---------------------------------------------------------------------------------------------

TEST(CorrectiveAreaBaseTest, SwitchingAwayPausesAndBackResumesOnlyWhatPlayed)
{
    QWidget host;
    CSearchCorrectiveMeasureArea area(FakeParts());
    ASSERT_TRUE(area.Create(&host, 30003));
    auto& player = static_cast<FakePlayback&>(area.PlaybackPanel().Player());
    player.state = CPBVideoPanel::kStatePaused;
    area.Deactivate();
    EXPECT_EQ(area.GetRememberedPlayState(), CPBVideoPanel::kStatePaused);
    area.Activate();
    EXPECT_NE(area.PlaybackPanel().GetPlayState(), CPBVideoPanel::kStatePlaying);
}

TEST(CorrectiveAreaBaseTest, ShowingAndHidingTheAreaSwitchesBothPlayersActiveFlags)
{
    QWidget host;
    CInputCorrectiveMeasureArea area(FakeParts());
    ASSERT_TRUE(area.Create(&host, 30002));
    ILivePanelPlayer& live = *area.LivePanel().GetPlayer();
    IPBPanelPlayer& playback = area.PlaybackPanel().Player();
    area.Activate();
    EXPECT_TRUE(live.IsActive());
    EXPECT_TRUE(playback.IsActive());
    area.Deactivate();
    EXPECT_FALSE(live.IsActive());
    EXPECT_FALSE(playback.IsActive());
}

TEST(CorrectiveAreaBaseTest, SaveButtonHandsThePanelValuesToTheRecorder)
{
    const EventActionInput input = CCorrectiveMeasureAreaBase::MakeActionInput(CAlarmInfoPanel());
    EXPECT_EQ(input.key.m_nQelDeviceID, -1);
    EXPECT_EQ(input.description, "");
    EXPECT_FALSE(input.manualBroadcasted);
}

// ---- Input area ---------------------------------------------------------------------------------------------------------

TEST(InputAreaTest, StartupEventsQueueAndDrainIntoRowsUntilAnInvalidKey)
{
    QWidget host;
    CInputCorrectiveMeasureArea area(FakeParts());
    ASSERT_TRUE(area.Create(&host, 30002));
    VAREventMessage first;
    first.m_key = _EVENT_KEY(1, 101, Time(2021, 5, 6, 7, 8, 9), 0);
    first.m_nEventID = 31;
    VAREventMessage invalid;  // empty key
    VAREventMessage second = first;
    second.m_key.m_nNumber = 1;
    // Two sends before the posted drains are handled: both queued.
    EXPECT_EQ(area.OnNewEvent(&first, true), 0);
    EXPECT_EQ(area.OnNewEvent(&invalid, true), 0);
    EXPECT_EQ(area.OnNewEvent(&second, true), 0);
    EXPECT_EQ(area.Pending().Count(), 3u);
    area.DrainPending();
    // The first became a row; the invalid one was dropped and stopped the drain.
    EXPECT_EQ(area.EventList().GetRowCount(), 1);
    EXPECT_EQ(area.Pending().Count(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(area.EventList().GetRowCount(), 2);
    EXPECT_EQ(area.EventList().GetRowText(0, 0), "2021-05-06 07:08:09");
    EXPECT_EQ(area.EventList().GetRowText(0, 4), "0");
    // A live event naming neither a region nor a line is not listed.
    EXPECT_EQ(area.OnNewEvent(&first, false), 0);
    EXPECT_EQ(area.Pending().Count(), 0u);
    EXPECT_EQ(area.OnNewEvent(nullptr, false), -1);
}

TEST(InputAreaTest, PendingListIsBoundedAndCountsWhatItDrops)
{
    CPendingEventList list(2);
    EXPECT_TRUE(list.Push(std::make_unique<VAREventMessage>()));
    EXPECT_TRUE(list.Push(std::make_unique<VAREventMessage>()));
    EXPECT_FALSE(list.Push(std::make_unique<VAREventMessage>()));
    EXPECT_EQ(list.GetDropped(), 1u);
    EXPECT_NE(list.Pop(), nullptr);
    EXPECT_TRUE(list.Push(std::make_unique<VAREventMessage>()));
    list.Clear();
    EXPECT_EQ(list.Pop(), nullptr);
}

TEST(InputAreaTest, EventsCompletedElsewhereLeaveTheListAndAreAnnounced)
{
    QWidget host;
    CInputCorrectiveMeasureArea area(FakeParts());
    ASSERT_TRUE(area.Create(&host, 30002));
    std::vector<_EVENT_KEY> keys;
    for (int n = 0; n < 3; ++n) {
        VAREventMessage e;
        e.m_key = _EVENT_KEY(1, 101, Time(2021, 5, 6, 7, 8, 9), n);
        keys.push_back(e.m_key);
        area.OnNewEvent(&e, true);
    }
    area.DrainPending();
    ASSERT_EQ(area.EventList().GetRowCount(), 3);
    area.OnEventEnded(keys[1]);
    EXPECT_EQ(area.EventList().GetRowCount(), 2);
    int completed = 0;
    area.m_publishCompleted = [&](const std::vector<_EVENT_KEY>&) { ++completed; };
    area.OnEventsCompleted({keys[0], keys[2]});
    EXPECT_EQ(area.EventList().GetRowCount(), 0);
    EXPECT_EQ(completed, 0);  // nothing is handed on for events others completed
}

// ---- Search-condition dialog --------------------------------------------------------------------------------------

namespace correcttest {

CorrectiveMeasureSources TestSources()
{
    CorrectiveMeasureSources sources;
    sources.events = {{31, "Intrusion"}, {41, "Loitering"}};
    sources.users = {{"operator", 1, true}};
    sources.loginUserNo = 1;
    return sources;
}

}  // namespace correcttest

TEST(SearchDialogTest, OkNeedsACameraThenTakesThePanelValues)
{
    const CorrectiveMeasureSources sources = TestSources();
    CDlgSearchCorrectiveMeasure dialog(nullptr, nullptr, &sources);
    std::vector<std::string> messages;
    dialog.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    dialog.MeasurePanel().m_events = {31};
    dialog.show();  // runs OnInitDialog once
    ASSERT_EQ(dialog.OkClosePanel().parentWidget(), &dialog);
    dialog.OnOK();
    EXPECT_EQ(messages, (std::vector<std::string>{LangText(109)}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.m_devicesChosen);

    dialog.DevicePanel().SetSelectedDevices({{CQelDevSelectPanel::kNoGroup, {11}}});
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.m_devicesChosen);
    EXPECT_EQ(dialog.m_devices, (CameraSelection{{CQelDevSelectPanel::kNoGroup, {11}}}));
    EXPECT_EQ(dialog.MeasurePanel().m_events, (std::vector<int32_t>{31}));
}

// While the dialog makes its panels a waiting pop-up stands over its opener (disabled meanwhile), at least 300 ms.
TEST(SearchDialogTest, AWaitingPopupStandsOverTheOpenerWhileThePanelsAreMade)
{
    const CorrectiveMeasureSources sources = TestSources();
    QWidget opener;
    opener.resize(800, 600);
    opener.show();
    CDlgSearchCorrectiveMeasure dialog(&opener, nullptr, &sources);
    const auto shown = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* popup = dynamic_cast<CWaiting*>(widget); popup != nullptr && popup->IsShown()) {
                return true;
            }
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    dialog.show();  // runs OnInitDialog once
    EXPECT_EQ(dialog.OkClosePanel().parentWidget(), &dialog);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(opener.isEnabled());
    ASSERT_TRUE(uitest::WaitFor([&] { return !shown(); }));
    EXPECT_GE(clock.elapsed(), CDlgSearchCorrectiveMeasure::kWaitingMs);
    EXPECT_TRUE(opener.isEnabled()) << "given back when the pop-up went";
}

TEST(SearchDialogTest, PanelsSitAtTheirPlaces)
{
    const CorrectiveMeasureSources sources = TestSources();
    CDlgSearchCorrectiveMeasure dialog(nullptr, nullptr, &sources);
    dialog.show();
    ASSERT_EQ(dialog.OkClosePanel().parentWidget(), &dialog);
    EXPECT_EQ(dialog.size(), QSize(1140, 840));
    EXPECT_EQ(dialog.TimePanel().geometry(), QRect(4, 35, 716, 110));
    EXPECT_EQ(dialog.DevicePanel().geometry(), QRect(4, 145, 716, 635));
    EXPECT_EQ(dialog.MeasurePanel().geometry(), QRect(720, 35, 416, 745));
    EXPECT_EQ(dialog.OkClosePanel().geometry(), QRect(4, 780, 1132, 56));
    // The date-time fields' spin buttons show their arrows plainly on the dialog's dark ground.
    uitest::Flush();
    for (QDateTimeEdit* field : {&dialog.TimePanel().StartControl(), &dialog.TimePanel().EndControl()}) {
        EXPECT_GE(uitest::SpinArrowContrast(*field), 100);
    }
}

TEST(SearchDialogTest, TheInstallationsCamerasAreListedToChooseFrom)
{
    // Group 1 "Gate and yard" holds cameras 11 and 12, each behind an analytics device; camera 13 has none.
    RegisterTableEntities();
    CDataStore store;
    CTBLCameraGroup group;
    group.SetNo(1);
    group.SetGroupName("Gate and yard");
    ASSERT_TRUE(store.AddEntity(group));
    for (auto [no, name] : {std::pair{11, "Main gate"}, std::pair{12, "Yard"}, std::pair{13, "Store room"}}) {
        CTBLCamera camera;
        camera.SetNo(no);
        camera.SetNameColumn(name);
        ASSERT_TRUE(store.AddEntity(camera));
        CTBLCameraList member;
        member.SetCameraGroupNo(1);
        member.SetCameraNo(no);
        ASSERT_TRUE(store.AddEntity(member));
    }
    for (auto [id, camera] : {std::pair{41, 11}, std::pair{42, 12}}) {
        CTBLQelDevice device;
        device.SetQelDeviceID(id);
        device.SetDeviceID(camera);
        ASSERT_TRUE(store.AddEntity(device));
    }
    const CorrectiveMeasureSources sources = TestSources();
    CDlgSearchCorrectiveMeasure dialog(nullptr, &store, &sources);
    dialog.m_devices = {{1, {12}}};
    dialog.m_devicesChosen = true;
    dialog.show();
    uitest::Flush();
    CEntityTreeContainer& source = dialog.DevicePanel().Source();
    CEntityTreeCtrl& tree = source.Tree();
    // The panels are made when the dialog is first shown: their filter boxes and trees show too.
    EXPECT_TRUE(tree.isVisible());
    EXPECT_TRUE(dialog.DevicePanel().Target().Tree().isVisible());
    auto* filter = source.findChild<QWidget*>("entityTreeSearch");
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isVisible());
    const TreeItem top = tree.GetChildItem(kRootItem);
    ASSERT_NE(top, kNoItem);
    EXPECT_EQ(tree.GetItemText(top), "Gate and yard");
    std::vector<std::string> cameras;
    for (TreeItem item = tree.GetChildItem(top); item != kNoItem; item = tree.GetNextSiblingItem(item)) {
        cameras.push_back(tree.GetItemText(item));
    }
    EXPECT_EQ(cameras.size(), 2u);
    EXPECT_EQ(dialog.DevicePanel().Target().Tree().GetCount(), 2);  // the chosen camera under its group
    tree.ExpandAll();
    dialog.DevicePanel().Target().Tree().ExpandAll();
    uitest::Flush();
    SavePanelShot(dialog, "corrective_measure_search_dialog");
}

TEST(SearchDialogTest, CancelKeepsThePreviousConditions)
{
    CCorrectiveMeasureConditionDialog opener;
    EventActionSearchConditions conditions;
    conditions.useStart = false;
    conditions.options[0] = 5;
    conditions.eventIDs = {41};
    const EventActionSearchConditions before = conditions;
    opener.m_beforeExec = [](CDlgSearchCorrectiveMeasure& dialog) {
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
    };
    EXPECT_FALSE(opener.Run(nullptr, conditions));
    EXPECT_EQ(conditions.options[0], before.options[0]);
    EXPECT_EQ(conditions.eventIDs, before.eventIDs);
    EXPECT_FALSE(conditions.useStart);
}

// ---- Input area: showing, captions, classes, the display menu and the integrated platform --------------------------

namespace correcttest {

// Camera 11 (an SK telecom model that names its classes) behind analytics device 41 of server 5 (type 3), channel
// 3; camera 12 of another make behind device 42 of the same server; device 43 names a server that is not there.
// Device 41 has a crowd region 2 (12.5 square metres) with crowd rule 7 and a region raising built-in kind
// 100009 for persons and bikes, another for vehicles and persons; device 42 has regions of rules 7 and 9.
struct InstallationStore {
    CDataStore store;

    InstallationStore()
    {
        RegisterTableEntities();
        for (auto [no, vendor, model] : {std::tuple{11, "SK telecom", "FIC-BM2A1-G"}, std::tuple{12, "Other", "X1"},
                                         std::tuple{13, "Other", "X1"}}) {
            CTBLCamera camera;
            camera.SetNo(no);
            camera.SetNameColumn(no == 11 ? "Gate" : "Yard");
            camera.SetAddr("10.0.0." + std::to_string(no));
            camera.SetVendor(vendor);
            camera.SetModelName(model);
            EXPECT_TRUE(store.AddEntity(camera));
        }
        CTBLQel server;
        server.SetQelID(5);
        server.SetType(3);
        EXPECT_TRUE(store.AddEntity(server));
        for (auto [id, camera, qel] : {std::tuple{41, 11, 5}, std::tuple{42, 12, 5}, std::tuple{43, 13, 99},
                                       std::tuple{101, 11, 5}}) {
            CTBLQelDevice device;
            device.SetQelDeviceID(id);
            device.SetDeviceID(camera);
            device.SetQelID(qel);
            device.SetChannelNo(3);
            EXPECT_TRUE(store.AddEntity(device));
        }
        struct Region {
            int id, device, number, rule;
            const char* detail;
        };
        for (const Region& r : {Region{51, 41, 2, 7, ""}, Region{52, 41, 3, 0, "Events=8&Classes=Person,Bike"},
                                Region{53, 41, 4, 0, "Events=8&Classes=Vehicle,Person"},
                                Region{54, 41, 5, 0, "Events=2&Classes=Vehicle"}, Region{55, 42, 1, 7, ""},
                                Region{56, 42, 2, 9, "Events=8&Classes=Person"}}) {
            CTBLQelROI roi;
            roi.SetQelROIID(r.id);
            roi.SetQelDeviceID(r.device);
            roi.SetROINumber(r.number);
            roi.SetQelIntelligentEventID(r.rule);
            roi.SetDetail1(r.detail);
            roi.SetEnable(1);
            roi.SetType(1);
            roi.SetBaseWidth(640);
            roi.SetBaseHeight(360);
            EXPECT_TRUE(store.AddEntity(roi));
        }
        // Region 3 of device 41 has its outline.
        const int corners[][2] = {{100, 50}, {540, 50}, {540, 330}};
        for (int i = 0; i < 3; ++i) {
            CTBLQelROIPoints point;
            point.SetQelROIPointID(90 + i);
            point.SetQelROIID(52);
            point.SetROIPointX(corners[i][0]);
            point.SetROIPointY(corners[i][1]);
            point.SetPointOrder(i);
            EXPECT_TRUE(store.AddEntity(point));
        }
        CTBLQelCrowdDensity crowd;
        crowd.SetQelCrowdDensityID(61);
        crowd.SetQelROIID(51);
        crowd.SetArea(125);
        EXPECT_TRUE(store.AddEntity(crowd));
        for (auto [id, name, type, classes] : {std::tuple{7, "Crowd", 3, "4"}, std::tuple{8, "Water", 4, "5"},
                                               std::tuple{9, "Walk", 1, "2,3"}}) {
            CTBLQelIntelligentEvent rule;
            rule.SetQelIntelligentEventID(id);
            rule.SetNameColumn(name);
            rule.SetEventType(type);
            rule.SetClassList(classes);
            EXPECT_TRUE(store.AddEntity(rule));
        }
        // Rules whose classes show together with others: on the detail monitor (screens 2) or elsewhere (1).
        for (auto [id, screens] : {std::pair{10, 2}, std::pair{11, 1}}) {
            CTBLQelIntelligentEvent rule;
            rule.SetQelIntelligentEventID(id);
            rule.SetNameColumn("Together");
            rule.SetEventType(1);
            rule.SetClassList("2,3");
            rule.SetScreensToShowTogether(screens);
            rule.SetClassesToShowTogether("6,2");
            EXPECT_TRUE(store.AddEntity(rule));
        }
    }

    std::shared_ptr<CTBLQelDevice> Device(int32_t id)
    {
        return std::dynamic_pointer_cast<CTBLQelDevice>(store.GetEntity("TBL_QelDevice", id));
    }
    std::shared_ptr<CTBLQelIntelligentEvent> Rule(int32_t id)
    {
        return CastToIntelligentEvent(store.GetEntity("TBL_QelIntelligentEvent", id));
    }
};

VAREventMessage EventOf(int32_t device, int32_t eventID, int32_t level, int number = 0)
{
    VAREventMessage e;
    e.m_key = _EVENT_KEY(0, device, Time(2021, 5, 6, 7, 8, 9), number);
    e.m_key.m_stCreated = e.m_key.m_stDetected;
    e.m_nEventID = eventID;
    e.m_nRegionValue = level;
    return e;
}

// Every hub message of the display menu and the platform, as the windows receive them.
class HubProbe : public QObject {
public:
    HubProbe()
    {
        for (uint32_t message : {uint32_t(UM_LIVE_OVERLAY_MODE), uint32_t(UM_LIVE_VIEW_ROI),
                                 uint32_t(UM_PLAYBACK_OVERLAY_MODE), uint32_t(UM_PLAYBACK_VIEW_ROI)}) {
            CWMManagerEx::GetInstance()->Register(this, message);
        }
    }
    ~HubProbe() override { CWMManagerEx::GetInstance()->Unregister(this); }
    bool event(QEvent* event) override
    {
        if (CHubEvent* message = CHubEvent::From(event)) {
            heard.push_back({message->Message(), message->WParam(), message->LParam()});
            return true;
        }
        return QObject::event(event);
    }
    struct Heard {
        uint32_t message;
        uintptr_t value;
        intptr_t channel;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

// The area over the installation, created in a host of the detail monitor's size.
struct InputAreaFixture {
    InstallationStore rows;
    QWidget host;
    std::unique_ptr<CInputCorrectiveMeasureArea> area;

    InputAreaFixture()
    {
        area = std::make_unique<CInputCorrectiveMeasureArea>(FakeParts(&rows.store));
        host.resize(1600, 1000);
        EXPECT_TRUE(area->Create(&host, 30002));
        area->setGeometry(0, 0, 1600, 1000);
        area->m_storageReady = [] { return true; };
    }
    void List(const VAREventMessage& e)
    {
        area->OnNewEvent(&e, true);
        area->DrainPending();
    }
};

}  // namespace correcttest

TEST(InputAreaTest, ListCaptionsCarryTheLevelAndCrowdOfTheirRule)
{
    InputAreaFixture f;
    const std::string crowd = " (" + LangText(513) + ": 12.5 \xE3\x8E\xA1, " + LangText(514) + ": 7)";
    struct Case {
        int32_t eventID;
        int32_t level;
        bool crowdRecord;
        std::string caption;
    };
    const Case cases[] = {
        {7, 1, true, "Crowd - " + LangText(452) + crowd},  // crowd rule: level, then the alarm region's count
        {7, 4, false, "Crowd - " + LangText(455)},          // no crowd entry in alarm: level only
        {8, 0, true, "Water - " + LangText(451)},           // water level: never a crowd suffix
        {8, 5, false, "Water"},                             // no level text beyond the fifth
        {9, 2, true, "Walk"},                               // other kinds: the name alone
        {99, 1, false, LangText(314)},                      // unknown rule
        {100009, 1, true, LangText(314)},                   // built-in kinds get no suffix
    };
    int row = 0;
    for (const Case& c : cases) {
        VAREventMessage e = EventOf(41, c.eventID, c.level, row);
        if (c.crowdRecord) {
            e.m_pVAR = std::make_shared<CVAR>();
            VARCrowdDensity quiet;
            quiet.m_nRegion = 9;
            quiet.m_nCount = 99;
            VARCrowdDensity alarm;
            alarm.m_nRegion = 2;
            alarm.m_nCount = 7;
            alarm.m_nEvent = 1;
            e.m_pVAR->SetCrowds({quiet, alarm});
        }
        f.List(e);
        ASSERT_EQ(f.area->EventList().GetRowCount(), row + 1);
        EXPECT_EQ(f.area->EventList().GetRowText(row, 3), c.caption) << c.eventID << " level " << c.level;
        ++row;
    }
    EXPECT_EQ(f.area->EventList().GetRowText(0, 1), "Gate");
    EXPECT_EQ(f.area->EventList().GetRowText(0, 2), "10.0.0.11");
}

TEST(InputAreaTest, ThePlaybackSearchesTheClassesOfTheEventsRuleOrKind)
{
    InstallationStore rows;
    struct Case {
        const char* name;
        int32_t device;
        int32_t eventID;
        int32_t rule;  // 0: none found
        std::vector<int32_t> classes;
    };
    const Case cases[] = {
        {"rule's own classes", 41, 9, 9, {2, 3}},
        {"and those it shows together on the detail monitor", 41, 10, 10, {2, 3, 6}},
        {"not those it shows together elsewhere", 41, 11, 11, {2, 3}},
        {"no rule row: every rule of the device's regions", 42, 31, 0, {4, 2, 3}},
        {"built-in kind named by regions of a camera that knows class names", 41, 100009, 0, {2002, 2004, 2003}},
        {"camera of another make: the kind's classes on its server type", 42, 100009, 0,
         CTBLQelIntelligentEvent::GetBuiltInEventClassIdList(3, 100009)},
        {"kind no region names", 41, 100004, 0, CTBLQelIntelligentEvent::GetBuiltInEventClassIdList(3, 100004)},
        {"server row missing: type 1", 43, 100009, 0, CTBLQelIntelligentEvent::GetBuiltInEventClassIdList(1, 100009)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CInputCorrectiveMeasureArea::EventClasses(c.eventID, *rows.Device(c.device),
                                                            c.rule != 0 ? rows.Rule(c.rule) : nullptr),
                  c.classes)
            << c.name;
    }
}

TEST(InputAreaTest, ATakenOverEventIsTakenOnlyWhenItCanBeShown)
{
    InputAreaFixture f;
    struct Case {
        int32_t device;
        int taken;
    };
    for (const Case& c : {Case{99, 0}, Case{41, 1}}) {
        _OPEN_EVENT_DATA open;
        open.m_key = EventOf(c.device, 9, 0).m_key;
        open.m_nEventID = 9;
        int taken = 0;
        CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_CHOSEN, reinterpret_cast<uintptr_t>(&open),
                                               reinterpret_cast<intptr_t>(&taken));
        EXPECT_EQ(taken, c.taken) << c.device;
    }
    EXPECT_EQ(f.area->GetCurrentKey().m_nQelDeviceID, 41);
    EXPECT_EQ(f.area->AlarmPanel().GetEventID(), 9);
}

TEST(InputAreaTest, TheStoredActionGoesToThePlatformWithCopiesOfTheListedEvent)
{
    InputAreaFixture f;
    VAREventMessage e = EventOf(41, 9, 0);
    e.m_pVAR = std::make_shared<CVAR>();
    e.m_pVAR->SetTime("20210506070809000");
    f.List(e);
    std::vector<std::pair<std::shared_ptr<const CVAR>, CTBLQelEventActionHistory>> queued;
    f.area->m_queueForPlatform = [&](const std::shared_ptr<const CVAR>& record, const CTBLQelEventActionHistory& a) {
        queued.emplace_back(record, a);
    };
    CTBLQelEventActionHistory action;
    action.SetDescription("O'Brien said \"stop\"");
    action.SetAlarmResult(1);
    _EVENT_KEY key = e.m_key;
    _EVENT_KEY unlisted = EventOf(41, 9, 0, 5).m_key;
    CWMManager& hub = *CWMManagerEx::GetInstance();
    hub.SendToAll(UM_SEND_EVENT_TO_INTEGRATED_PLATFORM, 0, reinterpret_cast<intptr_t>(&action));
    hub.SendToAll(UM_SEND_EVENT_TO_INTEGRATED_PLATFORM, reinterpret_cast<uintptr_t>(&key), 0);
    hub.SendToAll(UM_SEND_EVENT_TO_INTEGRATED_PLATFORM, reinterpret_cast<uintptr_t>(&unlisted),
                  reinterpret_cast<intptr_t>(&action));
    EXPECT_TRUE(queued.empty());  // invalid arguments and events not in the list queue nothing
    hub.SendToAll(UM_SEND_EVENT_TO_INTEGRATED_PLATFORM, reinterpret_cast<uintptr_t>(&key),
                  reinterpret_cast<intptr_t>(&action));
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_TRUE(queued[0].first);
    EXPECT_NE(queued[0].first.get(), e.m_pVAR.get());  // the sender's own copy
    EXPECT_EQ(queued[0].first->GetTimeText(), "20210506070809000");
    EXPECT_EQ(queued[0].second.GetDescription(), "O'Brien said \"stop\"");
    EXPECT_EQ(queued[0].second.GetAlarmResult(), 1);
}

TEST(InputAreaTest, DisplayMenuTogglesOverlaysSavesThemAndTellsEveryWindow)
{
    QTemporaryDir folder;
    const std::string file = folder.filePath("AppSettings.xml").toStdString();
    const CAppSettings before = CGlobalLocalInfo::GetInstance().Values()->AppSettings;
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.SetFilePath(file);
        v.AppSettings.ShowObjectsOnDetailLive = true;
        v.AppSettings.ShowROIOnDetailLive = false;
        v.AppSettings.ShowObjectsOnDetailPlay = true;
        v.AppSettings.ShowROIOnDetailPlay = false;
    });
    InputAreaFixture f;
    HubProbe probe;
    int chosen = 0;
    std::vector<std::string> items;
    f.area->m_runMenu = [&](QMenu& menu) {
        items.clear();
        for (QAction* action : menu.actions()) {
            std::string text = action->text().toStdString();
            if (action->isChecked()) {
                text += " [x]";
            }
            items.push_back(text);
            if (QMenu* sub = action->menu()) {
                for (QAction* pause : sub->actions()) {
                    items.push_back("  " + pause->text().toStdString() + " = " +
                                    std::to_string(pause->data().toInt()));
                }
            }
        }
        return chosen;
    };
    // A right press on either picture opens the menu once the wall's call has returned.
    f.area->LivePanel().Publish("MSG_DISPLAYMOUSE", kWallLeftPress, 0, 0);
    f.area->LivePanel().Publish("MSG_DISPLAYMOUSE", kWallRightPress, static_cast<uintptr_t>(-1), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(items.empty());  // a left press and a press beside the cells open nothing
    f.area->LivePanel().Publish("MSG_DISPLAYMOUSE", kWallRightPress, 0, 0);
    EXPECT_TRUE(items.empty());
    QCoreApplication::processEvents();
    const std::vector<std::string> expected{LangText(224) + " [x]", LangText(426), LangText(444),
                                            "  " + LangText(445) + " = 10000", "  30 " + LangText(282) + " = 10001",
                                            "  1 " + LangText(281) + " = 10002", "  2 " + LangText(281) + " = 10003",
                                            "  3 " + LangText(281) + " = 10004", "  5 " + LangText(281) + " = 10005"};
    EXPECT_EQ(items, expected);

    using Heard = HubProbe::Heard;
    struct Case {
        bool live;
        int command;
        Heard heard;
        bool CAppSettings::*setting;
        bool value;
    };
    const Case cases[] = {
        {true, 1, {UM_LIVE_OVERLAY_MODE, 0, 0}, &CAppSettings::ShowObjectsOnDetailLive, false},
        {true, 2, {UM_LIVE_VIEW_ROI, 1, 0}, &CAppSettings::ShowROIOnDetailLive, true},
        {false, 1, {UM_PLAYBACK_OVERLAY_MODE, 0, 0}, &CAppSettings::ShowObjectsOnDetailPlay, false},
        {false, 2, {UM_PLAYBACK_VIEW_ROI, 1, 0}, &CAppSettings::ShowROIOnDetailPlay, true},
        {false, 1, {UM_PLAYBACK_OVERLAY_MODE, 1, 0}, &CAppSettings::ShowObjectsOnDetailPlay, true},
    };
    for (const Case& c : cases) {
        probe.heard.clear();
        chosen = c.command;
        (c.live ? static_cast<IMessagePublisher&>(f.area->LivePanel())
                : static_cast<IMessagePublisher&>(f.area->PlaybackPanel()))
            .Publish("MSG_DISPLAYMOUSE", kWallRightPress, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(probe.heard, std::vector<Heard>{c.heard}) << c.live << " " << c.command;
        EXPECT_EQ(CGlobalLocalInfo::GetInstance().Values()->AppSettings.*c.setting, c.value);
        CAppSettings saved;
        ASSERT_TRUE(uitest::WaitForLocalFileSaves());
        ASSERT_TRUE(saved.LoadFromFile(file));
        EXPECT_EQ(saved.*c.setting, c.value) << c.live << " " << c.command;
        if (!c.live && c.command == 1) {
            // The area itself heard it: the playback cell's objects follow.
            EXPECT_EQ(f.area->PlaybackPanel().Area()->GetDisplay().Layout().GetAnalyticsOverlayMode(0),
                      c.value ? 2 : 0);
        }
    }
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.AppSettings = before; });
}

// The menu of a picture as the area shows it: the client's skinned menu, with the tick of the overlay that is
// on; what is chosen there comes back to the area. Saved as pictures, the menu and its pause list.
TEST(InputAreaTest, TheDisplayMenuIsTheClientsMenuAndKeepsItsTicks)
{
    QTemporaryDir folder;
    const CAppSettings before = CGlobalLocalInfo::GetInstance().Values()->AppSettings;
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.SetFilePath(folder.filePath("AppSettings.xml").toStdString());
        v.AppSettings.ShowObjectsOnDetailLive = true;
        v.AppSettings.ShowROIOnDetailLive = false;
    });
    InputAreaFixture f;
    bool looked = false;
    uitest::WithShownMenu([&](QMenu& menu) {
        looked = true;
        EXPECT_TRUE(uitest::IsClientSkinnedMenu(menu));
        ASSERT_GE(menu.actions().size(), 3);
        EXPECT_TRUE(uitest::ItemHasTick(menu, menu.actions()[0])) << "objects shown: ticked";
        EXPECT_FALSE(uitest::ItemHasTick(menu, menu.actions()[1])) << "regions hidden: no tick";
        menu.setActiveAction(menu.actions()[1]);
        SavePanelShot(menu, "corrective_measure_display_menu");
        if (QMenu* pause = uitest::OpenSubmenu(menu, menu.actions().back())) {
            pause->setActiveAction(pause->actions().value(1));
            SavePanelShot(*pause, "corrective_measure_pause_menu");
            QTest::keyClick(pause, Qt::Key_Left);
        }
        uitest::ChooseCommand(menu, CCorrectiveMeasureAreaBase::kShowROICommand);
    });
    f.area->LivePanel().Publish("MSG_DISPLAYMOUSE", kWallRightPress, 0, 0);
    ASSERT_TRUE(uitest::WaitFor([&] { return looked && uitest::ShownMenu() == nullptr; }));
    EXPECT_TRUE(CGlobalLocalInfo::GetInstance().Values()->AppSettings.ShowROIOnDetailLive) << "the chosen command";
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.AppSettings = before; });
}

TEST(InputAreaTest, PauseAsksTheServerOfTheShownEventsChannelAndTellsTheOutcome)
{
    InputAreaFixture f;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> asked;
    bool answer = true;
    f.area->m_pauseEvents = [&](int32_t qelID, int32_t channel, int32_t minutes, int32_t* code) {
        asked.emplace_back(qelID, channel, minutes);
        *code = answer ? 0 : 7;
        return answer;
    };
    std::vector<std::string> messages;
    f.area->m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    int chosen = 10003;
    f.area->m_runMenu = [&](QMenu&) { return chosen; };

    f.area->ShowDisplayMenu(0, true);  // no event shown: nothing is asked
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(messages.empty());

    ASSERT_TRUE(f.area->ShowEvent(EventOf(41, 9, 0).m_key, 9, 0, 0, 0));
    f.area->ShowDisplayMenu(0, false);
    chosen = 10000;
    answer = false;
    f.area->ShowDisplayMenu(0, true);
    using Asked = std::tuple<int32_t, int32_t, int32_t>;
    EXPECT_EQ(asked, (std::vector<Asked>{{5, 3, 120}, {5, 3, 0}}));
    EXPECT_EQ(messages, (std::vector<std::string>{LangText(361), LangText(362) + "\r\nResult Code = 7"}));
}

TEST(InputAreaTest, ButtonsShowOnlyWhatTheInstallationOffers)
{
    const auto before = CGlobalLocalInfo::GetInstance().Values();
    struct Case {
        bool broadcast;  // the platform reports the broadcast status
        bool extras;     // a reporting integrated platform
        bool gis;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, true, true}}) {
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.UseAudioBroadcastStatus = c.broadcast;
            v.IntegratedPlatformMode = c.broadcast ? 1 : 0;
            v.IntegratedPlatformExtras = c.extras;
            v.AppSettings.GISInterlock = c.gis;
        });
        InputAreaFixture f;
        f.host.show();  // the panels lay their buttons out when shown
        QCoreApplication::processEvents();
        EXPECT_EQ(!f.area->LivePanel().Button(CLiveVideoPanel::kBroadcast)->isHidden(), c.broadcast);
        EXPECT_EQ(!f.area->LivePanel().Button(CLiveVideoPanel::kPopupDevice)->isHidden(), c.gis);
        EXPECT_FALSE(f.area->LivePanel().Button(CLiveVideoPanel::kPopupSite)->isHidden());
        EXPECT_EQ(!f.area->PlaybackPanel().Bottom().Button(CPBBottom::kReport)->isHidden(), c.extras);
        EXPECT_FALSE(f.area->PlaybackPanel().Bottom().Button(CPBBottom::kCapture)->isHidden());
        EXPECT_TRUE(f.area->EventList().ColumnButton().isHidden());  // the list keeps its columns
        if (c.gis) {
            // The input area as the operator sees it: listed events, one shown.
            for (int n = 0; n < 3; ++n) {
                f.List(EventOf(41, 7 + n, 1, n));
            }
            ASSERT_TRUE(f.area->ShowEvent(EventOf(41, 7, 1, 0).m_key, 7, 1, 0, 0));
            SavePanelShot(*f.area, "corrective_measure_input_area");
        }
    }
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v = *before; });
}

// ---- Both areas: the panels get the event's rule and the saved display settings -----------------------------------

namespace correcttest {

// A found action of the installation's device 41 (camera 11), of the rule given.
ACTION_HISTORY_RESULT FoundAction(int32_t eventID, const std::string& classes, int32_t number = 0)
{
    ACTION_HISTORY_RESULT r;
    r.m_nQelKey = MakeQelStorageKey(0, 1);
    r.m_nQelDeviceID = 41;
    r.m_nSubMilliseconds = static_cast<uint16_t>(number);
    r.m_stDetected = Time(2021, 5, 6, 7, 8, 9);
    r.m_stAdded = Time(2021, 5, 6, 7, 20, 0);
    r.m_nEventID = eventID;
    r.m_strClassList = classes;
    r.m_strCameraName = "Gate";
    r.m_strCameraAddress = "10.0.0.11";
    r.m_nProcessed = 1;
    return r;
}

// The local settings the test changes, put back when it ends.
struct SettingsRestored {
    LocalInfoValues saved = *CGlobalLocalInfo::GetInstance().Values();
    ~SettingsRestored()
    {
        CGlobalLocalInfo::GetInstance().Update([this](LocalInfoValues& v) { v = saved; });
    }
};

}  // namespace correcttest

TEST(CorrectiveAreaBaseTest, BothAreasGiveTheirPanelsTheEventsRuleAndTheSavedDetailPlaySettings)
{
    SettingsRestored restored;
    struct Case {
        bool search;
        bool objects;  // ShowObjectsOnDetailPlay
        bool regions;  // ShowROIOnDetailPlay
    };
    for (const Case& c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, true},
                          Case{true, true, false}}) {
        SCOPED_TRACE(std::string(c.search ? "search" : "input") + (c.objects ? " objects" : "") +
                     (c.regions ? " regions" : ""));
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.AppSettings.ShowObjectsOnDetailPlay = c.objects;
            v.AppSettings.ShowROIOnDetailPlay = c.regions;
        });
        InstallationStore rows;
        QWidget host;
        std::unique_ptr<CCorrectiveMeasureAreaBase> area;
        if (c.search) {
            auto search = std::make_unique<CSearchCorrectiveMeasureArea>(FakeParts(&rows.store));
            ASSERT_TRUE(search->Create(&host, 30003));
            const ACTION_HISTORY_RESULT found = FoundAction(9, "7");
            EXPECT_EQ(search->OnResultSelected(&found), 0);
            area = std::move(search);
        } else {
            auto input = std::make_unique<CInputCorrectiveMeasureArea>(FakeParts(&rows.store));
            ASSERT_TRUE(input->Create(&host, 30002));
            EXPECT_TRUE(input->ShowEvent(EventOf(41, 9, 0).m_key, 9, 0, 0, 0));
            area = std::move(input);
        }
        CPBVideoPanel& playback = area->PlaybackPanel();
        ASSERT_TRUE(playback.GetCurrentRequest().IsValid());
        // The caption names the rule; the live panel broadcasts the rule's message (the search area offers no
        // broadcast and gives its live panel no rule).
        EXPECT_EQ(playback.GetIntelligentEventID(), 9);
        EXPECT_EQ(area->LivePanel().GetIntelligentEventID(), c.search ? 0 : 9);
        EXPECT_EQ(playback.Area()->GetDisplay().Layout().GetAnalyticsOverlayMode(0), c.objects ? 2 : 0);
        std::vector<POINT> outline;
        EXPECT_EQ(playback.Area()->GetDisplay().Layout().Channel(0)->GetROIPoints(2, &outline) > 0, c.regions);
    }
}

TEST(SearchAreaRequestTest, AChosenResultsPlaybackSearchesTheClassesOfItsRuleOrKind)
{
    InstallationStore rows;
    QWidget host;
    CSearchCorrectiveMeasureArea area(FakeParts(&rows.store));
    ASSERT_TRUE(area.Create(&host, 30003));
    struct Case {
        const char* name;
        int32_t eventID;
        const char* stored;  // the class list the action was stored with
        std::vector<int32_t> classes;
    };
    const Case cases[] = {
        {"the rule's own classes", 9, "7", {2, 3}},
        {"a rule no longer configured: the stored classes", 31, "5,6", {5, 6}},
        {"a built-in kind named by the device's regions", 100009, "1", {2002, 2004, 2003}},
    };
    for (const Case& c : cases) {
        const ACTION_HISTORY_RESULT found = FoundAction(c.eventID, c.stored);
        ASSERT_EQ(area.OnResultSelected(&found), 0) << c.name;
        EXPECT_EQ(area.PlaybackPanel().GetCurrentRequest().search.m_listClassIDs, c.classes) << c.name;
    }
}

TEST(SearchAreaRequestTest, RowTextsCarryTheRulesLevelAndCrowdAndTheResultMarkOfTheInstallation)
{
    InstallationStore rows;
    const std::string crowd = " (" + LangText(513) + ": 12.5 \xE3\x8E\xA1, " + LangText(514) + ": 7)";
    struct Case {
        bool eventStatus;
        int32_t eventID;
        int32_t classID;  // the level of level and crowd rules
        int32_t kind;     // the searcher's result kind
        std::string caption;
        std::string mark;
    };
    const Case cases[] = {
        {false, 7, 1, 0, "Crowd - " + LangText(452) + crowd, "O"},  // the stored region's count, no flag needed
        {false, 8, 0, 1, "Water - " + LangText(451), "\u25B3"},     // the second result without the event status
        {true, 8, 5, 1, "Water", "O"},                               // with it: a real alarm, not a right event
        {true, 9, 2, 2, "Walk", "X"},
        {false, 100009, 1, 2, LangText(314), "X"},
    };
    SettingsRestored restored;
    for (const Case& c : cases) {
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.UseEventStatus = c.eventStatus; });
        CSearchCorrectiveMeasureArea area(FakeParts(&rows.store));
        ACTION_HISTORY_RESULT r = FoundAction(c.eventID, "");
        r.m_nClassID = c.classID;
        r.m_nResultKind = c.kind;
        r.m_nROINo = 2;
        r.m_nROICount = 7;
        const EventRowTexts texts = area.MakeRowTexts(r);
        EXPECT_EQ(texts.at(4), c.caption) << c.eventID;
        EXPECT_EQ(texts.at(5), c.mark) << c.eventID << " kind " << c.kind;
    }
}

// ---- The search area's display and controls -------------------------------------------------------------------------

namespace correcttest {

// The menu's items as "text [x]" for a checked one, with the sub-menus' items indented.
std::vector<std::string> MenuItems(QMenu& menu)
{
    std::vector<std::string> items;
    for (QAction* action : menu.actions()) {
        items.push_back(action->text().toStdString() + (action->isChecked() ? " [x]" : ""));
        if (QMenu* sub = action->menu()) {
            for (QAction* inner : sub->actions()) {
                items.push_back("  " + inner->text().toStdString());
            }
        }
    }
    return items;
}

}  // namespace correcttest

TEST(SearchAreaDisplayTest, AFoundActionOffersNoBroadcastReportOrMapAndHasTheDisplayMenu)
{
    SettingsRestored restored;
    QTemporaryDir folder;
    // An installation that offers all three to live events.
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.UseAudioBroadcastStatus = true;
        v.IntegratedPlatformMode = 1;
        v.IntegratedPlatformExtras = true;
        v.BuyerFlagA = true;  // the broadcast rows
        v.AppSettings.GISInterlock = true;
        v.AppSettings.SetFilePath(folder.filePath("AppSettings.xml").toStdString());
        v.AppSettings.ShowObjectsOnDetailLive = true;
        v.AppSettings.ShowROIOnDetailLive = true;
        v.AppSettings.ShowObjectsOnDetailPlay = true;
        v.AppSettings.ShowROIOnDetailPlay = false;
    });
    InstallationStore rows;
    QWidget host;
    host.resize(1600, 1000);
    CSearchCorrectiveMeasureArea area(FakeParts(&rows.store));
    ASSERT_TRUE(area.Create(&host, 30003));
    area.setGeometry(0, 0, 1600, 1000);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.LivePanel().Button(CLiveVideoPanel::kBroadcast)->isHidden());
    EXPECT_TRUE(area.LivePanel().Button(CLiveVideoPanel::kPopupDevice)->isHidden());
    EXPECT_FALSE(area.LivePanel().Button(CLiveVideoPanel::kPopupSite)->isHidden());
    EXPECT_TRUE(area.PlaybackPanel().Bottom().Button(CPBBottom::kReport)->isHidden());
    EXPECT_FALSE(area.PlaybackPanel().Bottom().Button(CPBBottom::kCapture)->isHidden());

    // A found action with its broadcasts: shown as stored, not to be changed, and no notice counts for it.
    ACTION_HISTORY_RESULT found = FoundAction(7, "1");
    found.m_nClassID = 1;
    found.m_nROINo = 2;
    found.m_nROICount = 7;
    found.m_nAutoBroadcastCount = 2;
    found.m_nAutoBroadcastResult = 1;
    found.m_nManualBroadcasted = 1;
    found.m_nManualBroadcastResult = 1;
    found.m_strDescription = "Guard sent";
    for (int n = 0; n < 3; ++n) {
        ACTION_HISTORY_RESULT row = found;
        row.m_nSubMilliseconds = static_cast<uint16_t>(n);
        auto record = std::make_shared<CActionResultRecord>();
        record->m_result = row;
        area.ResultList().AddRow(area.MakeRowTexts(row), record);
    }
    ASSERT_EQ(area.OnResultSelected(&found), 0);
    CAlarmInfoPanel& alarm = area.AlarmPanel();
    for (CColorButton* box : {&alarm.AutoBroadcastResult(), &alarm.ManualBroadcast(), &alarm.ManualBroadcastResult()}) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_FALSE(alarm.FinishInMonitor().isVisibleTo(&alarm));
    _EVENT_KEY shown = alarm.GetEventKey();
    CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_BROADCAST, reinterpret_cast<uintptr_t>(&shown), 0);
    EXPECT_EQ(alarm.GetBroadcastCount(), 2);
    EXPECT_FALSE(alarm.AutoBroadcastResult().isEnabled());
    alarm.ManualBroadcast().click();  // disabled: no click reaches it
    EXPECT_TRUE(alarm.ManualBroadcast().isChecked());

    // A right press on either picture opens the overlay switches (no pause of the event source here).
    HubProbe probe;
    int chosen = 0;
    std::vector<std::string> items;
    QWidget* pressed = &area.LivePanel();
    area.m_runMenu = [&](QMenu& menu) {
        items = MenuItems(menu);
        // The area as the operator sees it, the menu open where the picture was pressed.
        menu.adjustSize();
        QImage shot = area.grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(pressed->geometry().topLeft() + QPoint(140, 120), menu.grab().toImage());
        painter.end();
        SaveImageShot(shot, pressed == &area.LivePanel() ? "corrective_measure_search_area_live_menu"
                                                         : "corrective_measure_search_area_playback_menu");
        return chosen;
    };
    area.LivePanel().Publish("MSG_DISPLAYMOUSE", kWallRightPress, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(items, (std::vector<std::string>{LangText(224) + " [x]", LangText(426) + " [x]"}));
    chosen = CCorrectiveMeasureAreaBase::kShowObjectsCommand;
    items.clear();
    pressed = &area.PlaybackPanel();
    area.PlaybackPanel().Publish("MSG_DISPLAYMOUSE", kWallRightPress, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(items, (std::vector<std::string>{LangText(224) + " [x]", LangText(426)}));
    EXPECT_EQ(probe.heard, (std::vector<HubProbe::Heard>{{UM_PLAYBACK_OVERLAY_MODE, 0, 0}}));
    EXPECT_FALSE(CGlobalLocalInfo::GetInstance().Values()->AppSettings.ShowObjectsOnDetailPlay);
    // The area itself heard it: the playback cell's objects follow.
    EXPECT_EQ(area.PlaybackPanel().Area()->GetDisplay().Layout().GetAnalyticsOverlayMode(0), 0);
}

// ---- A measure saved while the database is slow -----------------------------------------------------------------

namespace correcttest {

// The keys of every 1246 ("this event was handled") as the windows hear it.
class CompletedProbe : public QObject {
public:
    CompletedProbe() { CWMManagerEx::GetInstance()->Register(this, UM_EVENT_COMPLETED); }
    ~CompletedProbe() override { CWMManagerEx::GetInstance()->Unregister(this); }
    bool event(QEvent* event) override
    {
        if (CHubEvent* message = CHubEvent::From(event)) {
            heard.push_back(*reinterpret_cast<const _EVENT_KEY*>(message->WParam()));
            return true;
        }
        return QObject::event(event);
    }
    std::vector<_EVENT_KEY> heard;
};

std::vector<int32_t> Numbers(const std::vector<_EVENT_KEY>& keys)
{
    std::vector<int32_t> numbers;
    for (const _EVENT_KEY& key : keys) {
        numbers.push_back(key.m_nNumber);
    }
    return numbers;
}

// The area's recorder over the analytics database, the day's layout given; the rest as the program has it.
CEventActionRecorder::Services RecorderOn(std::shared_ptr<IDataAdapter> adapter, int32_t layout,
                                          std::vector<int>* messages)
{
    CEventActionRecorder::Services s = CEventActionRecorder::DefaultServices();
    s.adapter = [adapter] { return adapter; };
    s.dayLayout = [layout](const SystemTime&) { return layout; };
    s.userNumber = [] { return 42; };
    s.sendToPlatform = [] { return false; };
    s.showMessage = [messages](int number, const std::string&) { messages->push_back(number); };
    s.logError = [](const std::string&) {};
    return s;
}

// A connection of its own to the seed's database.
std::shared_ptr<IDataAdapter> Connect(MetaSearchSeed& seed)
{
    auto adapters = seed.CreateSearchAdapters();
    return adapters.empty() ? nullptr : std::shared_ptr<IDataAdapter>(std::move(adapters.begin()->second));
}

}  // namespace correcttest

class SavedMeasureTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { seed.reset(); }

    // The day of the input area's events, 2021-05-06: the metadata rows of events 0 and 1 of device 41.
    void SetUp() override
    {
        ZEM_REQUIRE_MARIADB(server);
        if (!seed) {
            std::string error;
            seed = MetaSearchSeed::Create(server, error);
            ASSERT_TRUE(seed) << error;
            ASSERT_TRUE(seed->MakeCopies({"TBL_QelEventActionHistory", "TBL_QelMeta"}, "20210506"));
            for (int n = 0; n < 2; ++n) {
                ASSERT_TRUE(seed->Insert("TBL_QelMeta_20210506",
                                         {{"QelMetaID", Num(7001 + n)}, {"QelDeviceID", "41"},
                                          {"QelIntelligentEventID", "9"}, {"DateTimeDetected", "2021-05-06 07:08:09"},
                                          {"SyncPoint", Num(n)}, {"IsProcessed", "0"}}));
            }
        }
    }

    static std::unique_ptr<MetaSearchSeed> seed;
};

std::unique_ptr<MetaSearchSeed> SavedMeasureTest::seed;

TEST_F(SavedMeasureTest, TheSavedEventIsTheOneFinishedWhateverHappensWhileItsWriteWaits)
{
    SettingsRestored restored;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.AppSettings.FinishSameEventByOtherUsers = true;
        v.AppSettings.GISInterlock = false;
    });
    const _EVENT_KEY a = EventOf(41, 9, 0, 0).m_key;
    const _EVENT_KEY b = EventOf(41, 9, 0, 1).m_key;
    enum class Meanwhile { Nothing, AnotherChosen, EndedByMonitor, CompletedElsewhere, AnotherChosenThenEnded };
    struct Case {
        const char* name;
        bool listed;  // event 0 is in the list (else it was taken over from the event monitor)
        Meanwhile meanwhile;
        std::vector<int32_t> announced;  // the events announced as handled (1246)
        std::vector<int32_t> published;  // handed to the other clients
        int32_t shown;                    // the event shown at the end, -1 none
    };
    // Event 0 was saved; event 1 always stays listed. Event 0 is announced once when it was finished here or by
    // another client (the event monitor lets its cell go); ended by the event monitor while another event is
    // shown, it is the monitor's own doing, and its save, when it returns, finishes nothing.
    const Case cases[] = {
        {"finished here", true, Meanwhile::Nothing, {0}, {0}, -1},
        {"another event chosen meanwhile", true, Meanwhile::AnotherChosen, {0}, {0}, 1},
        {"taken over, another event chosen meanwhile", false, Meanwhile::AnotherChosen, {0}, {0}, 1},
        {"ended by the event monitor meanwhile", true, Meanwhile::EndedByMonitor, {0}, {0}, -1},
        {"completed by another client meanwhile", true, Meanwhile::CompletedElsewhere, {0}, {}, -1},
        {"another event chosen, then the saved one ended by the event monitor", true,
         Meanwhile::AnotherChosenThenEnded, {}, {}, 1},
        {"taken over, another event chosen, then the saved one ended by the event monitor", false,
         Meanwhile::AnotherChosenThenEnded, {}, {}, 1},
    };
    std::shared_ptr<IDataAdapter> holder = Connect(*seed);
    ASSERT_TRUE(holder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seed->Exec("DELETE FROM TBL_QelEventActionHistory_20210506"));
        ASSERT_TRUE(seed->Exec("UPDATE TBL_QelMeta_20210506 SET IsProcessed = 0"));
        InputAreaFixture f;
        std::vector<int> messages;
        f.area->SetRecorderServices(RecorderOn(Connect(*seed), 0, &messages));
        std::vector<_EVENT_KEY> published;
        f.area->m_publishCompleted = [&](const std::vector<_EVENT_KEY>& keys) {
            published.insert(published.end(), keys.begin(), keys.end());
        };
        if (c.listed) {
            f.List(EventOf(41, 9, 0, 0));
        }
        f.List(EventOf(41, 9, 0, 1));
        ASSERT_TRUE(f.area->ShowEvent(a, 9, 0, 0, 0));
        CompletedProbe probe;

        // Another client holds the day's action table: the write waits.
        ASSERT_TRUE(holder->Execute("LOCK TABLES TBL_QelEventActionHistory_20210506 WRITE"));
        f.area->AlarmPanel().m_onSave();
        ASSERT_TRUE(f.area->Recorder().IsBusy());
        _EVENT_KEY ended = a;
        std::vector<_EVENT_KEY> completed{a};
        switch (c.meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::AnotherChosen:
            ASSERT_TRUE(f.area->ShowEvent(b, 9, 0, 0, 0));
            break;
        case Meanwhile::EndedByMonitor:
            CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_FINISHED, reinterpret_cast<uintptr_t>(&ended), 0);
            break;
        case Meanwhile::CompletedElsewhere:
            CWMManagerEx::GetInstance()->SendToAll(UM_REMOTE_EVENTS_COMPLETED, reinterpret_cast<uintptr_t>(&completed), 0);
            break;
        case Meanwhile::AnotherChosenThenEnded:
            ASSERT_TRUE(f.area->ShowEvent(b, 9, 0, 0, 0));
            CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_FINISHED, reinterpret_cast<uintptr_t>(&ended), 0);
            break;
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(holder->Execute("UNLOCK TABLES"));
        ASSERT_TRUE(WaitFor([&] { return !f.area->Recorder().IsBusy(); }));
        QCoreApplication::processEvents();

        EXPECT_EQ(Numbers(probe.heard), c.announced);
        EXPECT_EQ(Numbers(published), c.published);
        ASSERT_EQ(f.area->EventList().GetRowCount(), 1);
        EXPECT_NE(f.area->EventList().FindEvent(b), nullptr);
        EXPECT_EQ(f.area->GetCurrentKey().m_nNumber, c.shown);
        EXPECT_TRUE(messages.empty());
        // The measure went to event 0's history, once.
        EXPECT_EQ(seed->Db().QueryText("SELECT GROUP_CONCAT(QelMetaID) FROM TBL_QelEventActionHistory_20210506"),
                  "7001");
    }
}

TEST_F(SavedMeasureTest, TheSearchAreaRewritesTheRowOfTheSavedActionNotTheOneSelectedMeanwhile)
{
    SettingsRestored restored;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.UseEventStatus = false;
        v.UseActionItemList = false;
    });
    // Two handled actions of camera 11 (device 101) on 2021-05-07, whose rows the server made.
    ASSERT_TRUE(seed->Exec("DROP TABLE IF EXISTS TBL_QelEventActionHistory_20210507, TBL_QelMeta_20210507"));
    ASSERT_TRUE(seed->MakeCopies({"TBL_QelEventActionHistory", "TBL_QelMeta"}, "20210507"));
    seed->SetDays(1, {{20210507, 1}});
    ASSERT_TRUE(seed->Exec("DELETE FROM TBL_QelIntelligentEvent WHERE QelIntelligentEventID = 9"));
    ASSERT_TRUE(seed->Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "9"}, {"Name", "Walk"},
                                                         {"ClassList", "2,3"}, {"EventType", "1"}}));
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(seed->Insert("TBL_QelEventActionHistory_20210507",
                                 {{"QelMetaID", Num(8001 + n)}, {"QelDeviceID", "101"}, {"UserID", "0"},
                                  {"ClassID", "2"}, {"QelIntelligentEventID", "9"}, {"AlarmResult", "1"},
                                  {"IsRightEvent", "1"}, {"IsProcessed", "1"}, {"SyncPoint", "0"},
                                  {"DateTimeDetected", n == 0 ? "2021-05-07 10:00:00" : "2021-05-07 10:10:00"},
                                  {"DateTimeAdded", "2021-05-07 11:00:00"}, {"Description", n == 0 ? "first" : "second"}}));
    }
    InstallationStore rows;
    QWidget host;
    std::unique_ptr<CSearchCorrectiveMeasureArea> made = MakeSearchArea(host, *seed, &rows.store, Time(2021, 5, 7, 0, 0, 0), 9);
    CSearchCorrectiveMeasureArea& area = *made;
    area.OnSearch();
    ASSERT_TRUE(WaitFor([&] { return !area.AreTimersRunning(); }));
    ASSERT_EQ(area.ResultList().GetRowCount(), 2);
    const auto rowAt = [&](const char* time) {
        for (int row = 0; row < area.ResultList().GetRowCount(); ++row) {
            if (area.ResultList().GetRowText(row, 0) == time) {
                return row;
            }
        }
        return -1;
    };
    const int first = rowAt("2021-05-07 10:00:00");
    const int second = rowAt("2021-05-07 10:10:00");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    std::vector<int> messages;
    area.SetRecorderServices(RecorderOn(Connect(*seed), 1, &messages));
    CListCtrlEx& list = area.ResultList().List();
    emit list.doubleClicked(list.model()->index(first, 0));
    ASSERT_EQ(area.AlarmPanel().CameraName().text().toStdString(), "Gate");
    area.AlarmPanel().ActionEdit().setPlainText("corrected");
    area.AlarmPanel().ResultButton(2).setChecked(true);

    std::shared_ptr<IDataAdapter> holder = Connect(*seed);
    ASSERT_TRUE(holder->Execute("LOCK TABLES TBL_QelEventActionHistory_20210507 WRITE"));
    area.AlarmPanel().m_onSave();
    ASSERT_TRUE(area.Recorder().IsBusy());
    emit list.doubleClicked(list.model()->index(second, 0));  // the operator looks at the other one meanwhile
    QCoreApplication::processEvents();
    ASSERT_TRUE(holder->Execute("UNLOCK TABLES"));
    ASSERT_TRUE(WaitFor([&] { return !area.Recorder().IsBusy(); }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(area.ResultList().GetRowText(first, 13), "corrected");
    EXPECT_EQ(area.ResultList().GetRowText(first, 5), "X");
    EXPECT_EQ(area.ResultList().GetRowText(second, 13), "second");
    EXPECT_EQ(area.ResultList().GetRowText(second, 5), "O");
    EXPECT_EQ(seed->Db().QueryText("SELECT Description FROM TBL_QelEventActionHistory_20210507 WHERE QelMetaID = 8001"),
              "corrected");
    EXPECT_EQ(seed->Db().QueryText("SELECT Description FROM TBL_QelEventActionHistory_20210507 WHERE QelMetaID = 8002"),
              "second");
}

// ---- A new search while the last one waits on the database ------------------------------------------------------

namespace correcttest {

// The program's texts with some replaced (as a translation may have them), put back when it ends.
class ReplacedTexts {
public:
    explicit ReplacedTexts(const std::map<int, std::string>& texts)
    {
        std::ifstream in(std::string(ZEM_LANGUAGE_DIR) + "/ZEM_ENG.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        for (const auto& [number, text] : texts) {
            lines.at(static_cast<size_t>(number)) = text;
        }
        std::ofstream out(m_folder.filePath("ZEM_ENG.txt").toStdString());
        for (const std::string& line : lines) {
            out << line << '\n';
        }
        out.close();
        CMultiLang::GetInstance().LoadTextFile(m_folder.path().toStdString(), "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
    }
    ~ReplacedTexts()
    {
        CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
    }

private:
    QTemporaryDir m_folder;
};

}  // namespace correcttest

TEST_F(SearchAreaTest, ANewSearchWhileTheLastWaitsOnTheDatabaseLeavesTheWindowBeatingAndShowsItWaits)
{
    // The progress texts as a translation may word them: the values go in as texts.
    ReplacedTexts texts({{CSearchCorrectiveMeasureArea::kSearchingText, "%s%% searched, %s found"},
                         {CSearchCorrectiveMeasureArea::kFinishedText, "%s found, done"}});
    auto area = MakeArea(true);
    // Another client holds the day's action table: the first search waits inside its query.
    std::shared_ptr<IDataAdapter> holder = Connect(*seed);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->Execute("LOCK TABLES TBL_QelEventActionHistory_20201006 WRITE"));
    area->OnSearch();
    QTest::qWait(300);
    ASSERT_TRUE(area->AreTimersRunning());
    uitest::CHeartbeat heartbeat;
    area->ResultList().Conditions().options[2] = 0;  // the unhandled only
    area->OnSearch();
    QTest::qWait(500);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "the new search waited for the last one";
    EXPECT_EQ(area->ResultList().GetTitle(), LangText(CSearchCorrectiveMeasureArea::kTitleText) + " (0% searched, 0 found)");
    ASSERT_TRUE(holder->Execute("UNLOCK TABLES"));
    ASSERT_TRUE(WaitFor([&] { return !area->AreTimersRunning(); }));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    // Only the new search's rows.
    ASSERT_EQ(area->ResultList().GetRowCount(), 1);
    EXPECT_EQ(area->ResultList().GetRowText(0, 0), "2020-10-06 10:30:00");
    EXPECT_EQ(area->ResultList().GetTitle(), LangText(CSearchCorrectiveMeasureArea::kTitleText) + " (1 found, done)");
}

// A double click on the detail monitor's live wall shows the event's cell alone, and another brings the panel's
// grid back; the playback wall shows its one cell already and keeps it. Saves the live panel's single-cell view
// as a picture (QT_SCALE_FACTOR=2 gives device pixel ratio 2).
TEST(InputAreaTest, ADoubleClickOnTheLiveWallShowsTheEventsCellAloneAndAnotherBringsTheGridBack)
{
    InputAreaFixture f;
    f.host.show();
    _OPEN_EVENT_DATA open;
    open.m_key = EventOf(41, 9, 0).m_key;
    open.m_nEventID = 9;
    int taken = 0;
    CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_CHOSEN, reinterpret_cast<uintptr_t>(&open),
                                           reinterpret_cast<intptr_t>(&taken));
    ASSERT_EQ(taken, 1);
    QCoreApplication::processEvents();
    auto doubleClickFirstCell = [](CD3Display& wall) {
        const CCell* cell = wall.Layout().GetCell(0);
        ASSERT_NE(cell, nullptr);
        const QPoint centre((cell->rect.left + cell->rect.right) / 2, (cell->rect.top + cell->rect.bottom) / 2);
        QTest::mouseDClick(&wall, Qt::LeftButton, Qt::NoModifier, centre);
    };

    CD3Display& live = f.area->LivePanel().Area()->GetDisplay();
    CLayoutList& layout = live.Layout();
    const std::string grid = layout.GetCurrentLayout().name;
    ASSERT_NE(grid, kSingleCellLayout);
    const int channel = layout.GetChannelOfCell(0);
    ASSERT_GE(channel, 0) << "the event's device is live in the first cell";
    doubleClickFirstCell(live);
    EXPECT_EQ(layout.GetCurrentLayout().name, kSingleCellLayout);
    EXPECT_EQ(layout.GetCellCount(), 1);
    EXPECT_EQ(layout.GetChannelOfCell(0), channel);
    const CCell* alone = layout.GetCell(0);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(QSize(alone->rect.right - alone->rect.left, alone->rect.bottom - alone->rect.top), live.size());
    const uint64_t passes = live.GetRenderPassCount();
    ASSERT_TRUE(WaitFor([&] { return live.GetRenderPassCount() > passes + 2; }));
    SavePanelShot(f.area->LivePanel(), "corrective_measure_live_single_cell");
    doubleClickFirstCell(live);
    EXPECT_EQ(layout.GetCurrentLayout().name, grid);
    EXPECT_EQ(layout.GetChannelOfCell(0), channel);

    CD3Display& playback = f.area->PlaybackPanel().Area()->GetDisplay();
    const int played = playback.Layout().GetChannelOfCell(0);
    ASSERT_GE(played, 0) << "the event's moment has the playback cell";
    doubleClickFirstCell(playback);
    EXPECT_EQ(playback.Layout().GetCurrentLayout().name, kSingleCellLayout);
    EXPECT_EQ(playback.Layout().GetChannelOfCell(0), played);
}

// The three results the alarm panel offers, stored as its save stores them (AlarmResult, IsRightEvent): a real event
// (1, 1), a false alarm (0, 1 kept) and "real, no action" (1, 0). Found again, each reads as it was chosen: its
// marks, the radio a double click reloads it with, and the summary, which counts the last as neither a real event
// nor a false alarm.
TEST_F(SearchAreaTest, EachStoredResultIsShownAndCountedAsItWasChosen)
{
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.UseEventStatus = false; });
    InstallationStore rows;  // device 101 on camera 11, which a reload looks up
    auto area = MakeSearchArea(host, *seed, &rows.store, Time(2020, 10, 6, 0, 0, 0), 31);
    ASSERT_TRUE(area->AlarmPanel().GetOptions().secondResult) << "the panel offers \"real, no action\"";
    area->OnSearch();
    ASSERT_TRUE(WaitFor([&] { return !area->AreTimersRunning(); }));
    ASSERT_EQ(area->ResultList().GetRowCount(), 4);
    const struct {
        const char* detected;
        const char* alarm;   // column 5
        const char* right;   // column 6
        int radio;           // the result choice reloaded
    } cases[] = {
        {"2020-10-06 10:00:00", "O", "O", 0},
        {"2020-10-06 10:10:00", "X", "O", 2},
        {"2020-10-06 10:20:00", "\u25B3", "X", 1},
    };
    CListCtrlEx& list = area->ResultList().List();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detected);
        int row = -1;
        for (int r = 0; r < 4; ++r) {
            if (Column(*area, r, 0) == c.detected) {
                row = r;
            }
        }
        ASSERT_GE(row, 0);
        EXPECT_EQ(Column(*area, row, 5), c.alarm);
        EXPECT_EQ(Column(*area, row, 6), c.right);
        // The operator's double click reloads it into the alarm panel.
        emit list.doubleClicked(list.model()->index(row, 0));
        QCoreApplication::processEvents();
        EXPECT_TRUE(area->AlarmPanel().ResultButton(c.radio).isChecked());
        EXPECT_EQ(area->AlarmPanel().GetResultChoice(), c.radio);
        // Alone in the selection, only the real event counts as judged and real.
        list.clearSelection();
        list.SelectRow(row);
        const std::string summary = area->ResultList().BuildStatistics();
        const std::string expected =
            c.radio == 0 ? "1, " + LangText(360) + ": 1, " + LangText(266) + ": 1, " + LangText(267) + ": 0"
                         : "1, " + LangText(360) + ": 0, " + LangText(266) + ": 0, " + LangText(267) + ": 0";
        EXPECT_NE(summary.find(expected), std::string::npos) << summary;
    }
    list.clearSelection();
    const std::string all = area->ResultList().BuildStatistics();
    EXPECT_EQ(all, LangText(459) + ": 4, " + LangText(360) + ": 1, " + LangText(266) + ": 1, " + LangText(267) +
                       ": 0, " + LangText(461) + ": 100.0%");
}
