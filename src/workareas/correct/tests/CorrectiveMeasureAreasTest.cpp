// The corrective-measure work areas and their search-condition dialog: the search area against a real MariaDB
// action history (searched on its thread, collected by its timer while the user-interface thread keeps beating),
// the input area's pending events and finishing, and the dialog's checks.
#include "Heartbeat.h"
#include "PanelScreenshot.h"
#include "QelMetaSearchSeed.h"
#include "QtTestEnvironment.h"

#include "core/MultiLang.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"
#include "panels/AlarmInfoPanel.h"
#include "panels/CorrectiveMeasurePanel.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PBVideoPanel.h"
#include "panels/SelectionPanels.h"
#include "workareas/correct/CorrectiveMeasureAreas.h"
#include "workareas/correct/DlgSearchCorrectiveMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
    bool open = false;
    int state = 3;
};

CorrectiveMeasureParts FakeParts()
{
    CorrectiveMeasureParts parts;
    parts.livePlayer = std::make_unique<FakeLive>();
    parts.playbackPlayer = std::make_unique<FakePlayback>();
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

// ---- Search area against MariaDB --------------------------------------------------------------------------------------

class SearchAreaTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { seed.reset(); }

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
        auto area = std::make_unique<CSearchCorrectiveMeasureArea>(FakeParts(), seed.get());
        area->m_devicesOf = [](const EventActionSearchConditions&) {
            return std::vector<SEARCH_DEVICE>{seed->Camera(11)};
        };
        host.resize(1600, 1000);
        EXPECT_TRUE(area->Create(&host, 30003));
        area->setGeometry(0, 0, 1600, 1000);
        EventActionSearchConditions& c = area->ResultList().Conditions();
        c.start = Time(2020, 10, 6, 0, 0, 0);
        c.useStart = true;
        c.end = Time(2020, 10, 6, 23, 59, 59);
        c.useEnd = true;
        c.options[0] = 7;
        c.options[1] = 2;
        c.options[2] = 2;
        c.eventIDs = {31};
        c.userID = 0;
        return area;
    }

    static std::string Column(CSearchCorrectiveMeasureArea& area, int row, int column)
    {
        return area.ResultList().GetRowText(row, column);
    }

    QWidget host;
    static std::unique_ptr<MetaSearchSeed> seed;
};

std::unique_ptr<MetaSearchSeed> SearchAreaTest::seed;

TEST_F(SearchAreaTest, SearchRunsOnItsThreadAndTheTimerFillsTheList)
{
    auto area = MakeArea(true);
    uitest::CHeartbeat heartbeat;
    // The panel's search request reaches the area as the conditions dialog's OK sends it.
    CHubEvent search(CEventActionSearchResultListPanel::UM_RUN_EVENT_ACTION_SEARCH, 0, 0, true);
    QCoreApplication::sendEvent(area.get(), &search);
    EXPECT_TRUE(area->AreTimersRunning());
    ASSERT_TRUE(WaitFor([&] { return !area->AreTimersRunning(); }));
    EXPECT_LT(heartbeat.LongestStallMs(), 100);

    ASSERT_EQ(area->ResultList().GetRowCount(), 4);
    std::map<std::string, std::vector<std::string>> byTime;
    for (int row = 0; row < 4; ++row) {
        byTime[Column(*area, row, 0)] = {Column(*area, row, 1), Column(*area, row, 5), Column(*area, row, 6),
                                         Column(*area, row, 7), Column(*area, row, 13)};
    }
    using Cols = std::vector<std::string>;
    EXPECT_EQ(byTime["2020-10-06 10:00:00"], (Cols{"2020-10-06 11:00:00", "O", "O", "O", "checked"}));
    EXPECT_EQ(byTime["2020-10-06 10:10:00"], (Cols{"2020-10-06 11:00:00", "X", "O", "O", "false alarm"}));
    EXPECT_EQ(byTime["2020-10-06 10:20:00"], (Cols{"2020-10-06 11:00:00", "\u25B3", "X", "O", "O'Brien said \"no\""}));
    EXPECT_EQ(byTime["2020-10-06 10:30:00"], (Cols{"-", "-", "-", "X", ""}));
    // The title carries the finished count.
    EXPECT_NE(area->ResultList().GetTitle().find("4"), std::string::npos) << area->ResultList().GetTitle();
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
    ACTION_HISTORY_RESULT r;
    r.m_stDetected = Time(2021, 1, 2, 3, 4, 5);
    r.m_nProcessed = 0;
    r.m_nAutoBroadcastCount = 3;
    r.m_nManualBroadcasted = 1;
    const EventRowTexts texts = CSearchCorrectiveMeasureArea::MakeRowTexts(r);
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
