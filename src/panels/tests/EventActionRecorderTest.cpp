// Recording the operator's action in a real analytics database: the history row and the processed mark, the
// update of a pre-made row, texts with quotes stored as typed, and what the operator and the other windows are
// told when the database is missing or the event cannot be found.

#include "QtTestEnvironment.h"
#include "Heartbeat.h"
#include "TestServices.h"

#include "app/ClientMessages.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "data/DataAdapter.h"
#include "data/tests/TableHold.h"
#include "eventmonitor/core/EventRecords.h"
#include "panels/EventActionRecorder.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelMeta.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace recordertest {

// A database of the test's own on the test server with the two day tables of 2026-03-05.
class AnalyticsDay {
public:
    static constexpr const char* kMeta = "TBL_QelMeta_20260305";
    static constexpr const char* kHistory = "TBL_QelEventActionHistory_20260305";

    bool Open(const zemtest::MariaDbService& server)
    {
        static std::once_flag once;
        std::call_once(once, [] { RegisterTableEntities(); });
        m_server = server;
        std::random_device random;
        m_name = "zem_panels_" + std::to_string(random());
        auto admin = CreateDataAdapter("mariadb");
        if (!admin || !admin->Open(server.address.host, server.address.port, "", server.user, server.password) ||
            !admin->Execute("CREATE DATABASE `" + m_name + "` CHARACTER SET utf8mb4")) {
            return false;
        }
        m_created = true;
        m_adapter = std::shared_ptr<IDataAdapter>(CreateDataAdapter("mariadb"));
        if (!m_adapter->Open(server.address.host, server.address.port, m_name, server.user, server.password)) {
            return false;
        }
        return Copy(CTBLQelMetaBase::CreateStatement(SqlDialect::MariaDB), "TBL_QelMeta", kMeta) &&
               Copy(CTBLQelEventActionHistoryBase::CreateStatement(SqlDialect::MariaDB), "TBL_QelEventActionHistory",
                    kHistory);
    }
    ~AnalyticsDay()
    {
        m_adapter.reset();
        if (m_created) {
            auto admin = CreateDataAdapter("mariadb");
            if (admin->Open(m_server.address.host, m_server.address.port, "", m_server.user, m_server.password)) {
                admin->Execute("DROP DATABASE IF EXISTS `" + m_name + "`");
            }
        }
    }
    std::shared_ptr<IDataAdapter> Adapter() { return m_adapter; }
    // Another connection to the day's database (another client of the server).
    std::shared_ptr<IDataAdapter> Connect()
    {
        std::shared_ptr<IDataAdapter> adapter(CreateDataAdapter("mariadb"));
        if (!adapter || !adapter->Open(m_server.address.host, m_server.address.port, m_name, m_server.user,
                                       m_server.password)) {
            return nullptr;
        }
        return adapter;
    }
    std::string Query(const std::string& statement)
    {
        SqlColumnMap columns;
        SqlRows rows;
        if (!m_adapter->ExecuteQuery(statement, columns, rows) || rows.empty() || rows[0].empty()) {
            return "<none>";
        }
        std::string joined;
        for (const auto& value : rows[0]) {
            joined += (joined.empty() ? "" : "|") + value;
        }
        return joined;
    }

private:
    bool Copy(std::string statement, const std::string& base, const std::string& copy)
    {
        const std::string name = "`" + base + "`";
        statement.replace(statement.find(name), name.size(), "`" + copy + "`");
        return m_adapter->Execute(statement);
    }

    zemtest::MariaDbService m_server;
    std::string m_name;
    bool m_created = false;
    std::shared_ptr<IDataAdapter> m_adapter;
};

// The event of the tests: device 7, detected 2026-03-05 13:05:07.250, duplicate number 2.
_EVENT_KEY TestKey()
{
    SystemTime t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 13;
    t.wMinute = 5;
    t.wSecond = 7;
    t.wMilliseconds = 250;
    _EVENT_KEY key(0, 7, t, 2);
    key.m_stCreated = t;
    return key;
}

struct Sent {
    uint32_t message;
    _EVENT_KEY key;
    int32_t eventID = 0;
    std::string description;
};

// The recorder with its outside world recorded.
class Harness {
public:
    explicit Harness(std::shared_ptr<IDataAdapter> adapter, int32_t layout = 0, bool platform = false)
    {
        CEventActionRecorder::Services s;
        s.adapter = [adapter] { return adapter; };
        s.dayLayout = [layout](const SystemTime&) { return layout; };
        s.userNumber = [] { return 42; };
        s.sendToPlatform = [platform] { return platform; };
        s.showMessage = [this](int number, const std::string&) { messages.push_back(number); };
        s.logError = [this](const std::string& text) { log += text; };
        s.completed = [this](const EventActionInput&) { ++completed; };
        s.sendToAll = [this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            Sent sent{message, {}, 0, {}};
            if (message == UM_EVENT_HANDLED) {
                const auto* handled = reinterpret_cast<const EventHandledRecord*>(wParam);
                sent.key = handled->m_key;
                sent.eventID = handled->m_nEventID;
            } else if (message == UM_SEND_EVENT_TO_INTEGRATED_PLATFORM) {
                sent.key = *reinterpret_cast<const _EVENT_KEY*>(wParam);
                sent.description = reinterpret_cast<const CTBLQelEventActionHistory*>(lParam)->GetDescription();
            }
            this->sent.push_back(sent);
            return 0;
        };
        recorder = std::make_unique<CEventActionRecorder>(s);
        recorder->SetFinishedCallback([this](const CEventActionRecorder::WriteResult& r) {
            last = r;
            ++finished;
        });
    }
    // Presses save and waits for the outcome.
    bool Press(const EventActionInput& input)
    {
        const int before = finished;
        if (!recorder->Save(input)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (finished == before && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return finished > before;
    }
    std::vector<uint32_t> Messages() const
    {
        std::vector<uint32_t> numbers;
        for (const auto& s : sent) {
            numbers.push_back(s.message);
        }
        return numbers;
    }

    std::unique_ptr<CEventActionRecorder> recorder;
    std::vector<int> messages;
    std::vector<Sent> sent;
    std::string log;
    int completed = 0;
    int finished = 0;
    CEventActionRecorder::WriteResult last;
};

EventActionInput Input()
{
    EventActionInput input;
    input.key = TestKey();
    input.eventID = 12;
    input.classValue = 3;
    input.resultChoice = 0;
    input.autoBroadcastCount = 2;
    input.autoBroadcastResult = true;
    input.manualBroadcasted = true;
    input.manualBroadcastResult = true;
    input.description = "O'Brien: x\"; DROP TABLE t; -- \\";
    input.finishInEventMonitor = true;
    return input;
}

class EventActionRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = zemtest::FindMariaDb();
        if (!server) {
            GTEST_SKIP() << "no MariaDB test server";
        }
        ASSERT_TRUE(m_day.Open(*server));
    }
    // The event's metadata row, not yet processed.
    void AddMetaRow(int64_t id = 5000000001LL, int syncPoint = 250 * 10000 + 2)
    {
        ASSERT_TRUE(m_day.Adapter()->Execute(FormatText(
            "INSERT INTO %s (QelMetaID, QelDeviceID, QelIntelligentEventID, DateTimeDetected, SyncPoint, IsProcessed) "
            "VALUES (%lld, 7, 12, '2026-03-05 13:05:07', %d, 0)",
            AnalyticsDay::kMeta, static_cast<long long>(id), syncPoint)));
    }
    AnalyticsDay m_day;
};

TEST_F(EventActionRecorderTest, ASaveInsertsOneHistoryRowWithThePanelsValuesAndMarksTheMetadataRow)
{
    AddMetaRow();
    Harness h(m_day.Adapter(), 0, true);
    const EventActionInput input = Input();
    {
        // Another client holds the day's tables for a while: the save waits for them beside this thread.
        datatest::TableHold hold(m_day.Connect(), {AnalyticsDay::kHistory, AnalyticsDay::kMeta},
                                 std::chrono::milliseconds(uitest::kGuardedWaitMs));
        ASSERT_TRUE(hold.Held());
        uitest::CHeartbeat heartbeat;
        ASSERT_TRUE(h.Press(input));
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    EXPECT_TRUE(h.last.written);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(m_day.Query(FormatText("SELECT COUNT(*) FROM %s", AnalyticsDay::kHistory)), "1");
    EXPECT_EQ(m_day.Query(FormatText("SELECT QelMetaID, QelDeviceID, UserID, AlarmKind, ClassID, QelIntelligentEventID, "
                                     "AlarmResult, DateTimeDetected, AutoBroadcastCount, AutoBroadcastResult, "
                                     "ManualBroadcasted, ManualBroadcastResult, IsRightEvent FROM %s",
                                     AnalyticsDay::kHistory)),
              "5000000001|7|42|2|3|12|1|2026-03-05 13:05:07|2|1|1|1|1");
    EXPECT_EQ(m_day.Query(FormatText("SELECT Description FROM %s", AnalyticsDay::kHistory)), input.description);
    EXPECT_EQ(m_day.Query(FormatText("SELECT IsProcessed FROM %s", AnalyticsDay::kMeta)), "1");
    // Handed to the platform, finished in the event monitor, today's counts recounted; completed once.
    EXPECT_EQ(h.Messages(), (std::vector<uint32_t>{UM_SEND_EVENT_TO_INTEGRATED_PLATFORM, UM_EVENT_HANDLED,
                                                   UM_TODAY_EVENTS_CHANGED}));
    EXPECT_EQ(h.sent[0].description, input.description);
    EXPECT_TRUE(IsSameEventKey(h.sent[1].key, input.key));
    EXPECT_EQ(h.sent[1].eventID, 12);
    EXPECT_EQ(h.completed, 1);
    EXPECT_EQ(h.recorder->GetAttemptCount(), 0);

    // A second save of the same event adds a second history row; the metadata row stays processed.
    EventActionInput again = input;
    again.finishInEventMonitor = false;
    again.description = "second";
    ASSERT_TRUE(h.Press(again));
    EXPECT_EQ(m_day.Query(FormatText("SELECT COUNT(*) FROM %s", AnalyticsDay::kHistory)), "2");
    EXPECT_EQ(h.Messages().back(), UM_TODAY_EVENTS_CHANGED);
    EXPECT_EQ(h.completed, 2);
}

TEST_F(EventActionRecorderTest, OnADayWithPreMadeRowsTheRowIsUpdatedByItsKey)
{
    ASSERT_TRUE(m_day.Adapter()->Execute(FormatText(
        "INSERT INTO %s (QelEventActionHistoryID, QelMetaID, QelDeviceID, AlarmKind, QelIntelligentEventID, "
        "DateTimeDetected, SyncPoint, IsProcessed) VALUES (77, 9, 7, 1, 99, '2026-03-05 13:05:07', %d, 0)",
        AnalyticsDay::kHistory, 250 * 10000 + 2)));
    Harness h(m_day.Adapter(), 1);
    EventActionInput input = Input();
    input.resultChoice = 2;
    input.finishInEventMonitor = false;
    ASSERT_TRUE(h.Press(input));
    EXPECT_TRUE(h.last.written);
    // The rule, kind and metadata id stay as the server wrote them.
    EXPECT_EQ(m_day.Query(FormatText("SELECT QelMetaID, AlarmKind, QelIntelligentEventID, UserID, ClassID, AlarmResult, "
                                     "IsRightEvent, IsProcessed, Description FROM %s WHERE QelEventActionHistoryID = 77",
                                     AnalyticsDay::kHistory)),
              "9|1|99|42|3|0|0|1|" + input.description);
    EXPECT_EQ(m_day.Query(FormatText("SELECT COUNT(*) FROM %s", AnalyticsDay::kHistory)), "1");
    EXPECT_EQ(h.Messages(), (std::vector<uint32_t>{UM_TODAY_EVENTS_CHANGED}));
}

TEST_F(EventActionRecorderTest, WithoutADatabaseTheOperatorIsToldAndTheEventIsKept)
{
    Harness h(nullptr);
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(h.Press(Input()));
        EXPECT_EQ(h.recorder->GetAttemptCount(), press);
    }
    // Three refusals, and never a completion: nothing was stored.
    EXPECT_EQ(h.messages, (std::vector<int>{140, 140, 140}));
    EXPECT_EQ(h.completed, 0);
    EXPECT_TRUE(h.sent.empty());
}

TEST_F(EventActionRecorderTest, AnEventWithoutMetadataRowIsLoggedWithItsQueryAndKept)
{
    // A row of the same second whose SyncPoint is of another duplicate number does not count.
    AddMetaRow(5000000001LL, 250 * 10000 + 3);
    Harness h(m_day.Adapter());
    ASSERT_TRUE(h.Press(Input()));
    EXPECT_EQ(h.last.status, CEventActionRecorder::kStatusNoMetaRow);
    EXPECT_NE(h.log.find("Failed to find the event data.\n\tevent_key : db_index=0, qel_dev_id=7, "
                         "sync_data=20260305130507250_2\n"),
              std::string::npos)
        << h.log;
    EXPECT_NE(h.log.find("\tlast_status : 3\n"), std::string::npos);
    EXPECT_NE(h.log.find("Query = SELECT * FROM TBL_QelMeta_20260305 WHERE QelDeviceID='7' AND "
                         "DateTimeDetected='2026-03-05 13:05:07' AND SyncPoint='2500002'"),
              std::string::npos)
        << h.log;
    EXPECT_EQ(h.messages, (std::vector<int>{165}));
    EXPECT_EQ(h.completed, 0);
    EXPECT_EQ(m_day.Query(FormatText("SELECT COUNT(*) FROM %s", AnalyticsDay::kHistory)), "0");
}

TEST_F(EventActionRecorderTest, AFailedInsertLeavesNeitherRowNorMark)
{
    AddMetaRow();
    ASSERT_TRUE(m_day.Adapter()->Execute(FormatText("DROP TABLE %s", AnalyticsDay::kHistory)));
    Harness h(m_day.Adapter());
    ASSERT_TRUE(h.Press(Input()));
    EXPECT_EQ(h.last.status, CEventActionRecorder::kStatusWriteFailed);
    EXPECT_EQ(h.messages, (std::vector<int>{165}));
    EXPECT_EQ(m_day.Query(FormatText("SELECT IsProcessed FROM %s", AnalyticsDay::kMeta)), "0");
    EXPECT_EQ(h.completed, 0);
}

TEST_F(EventActionRecorderTest, ADatabaseThatIsNotOpenIsReportedAsSuchOnEitherLayout)
{
    // The adapter is there but its connection is not open: the failure line names status 2 (not open), on a day
    // whose rows the server makes as well as on one whose rows the client makes.
    for (int32_t layout : {1, 0}) {
        SCOPED_TRACE(layout);
        std::shared_ptr<IDataAdapter> closed(CreateDataAdapter("mariadb"));
        Harness h(closed, layout);
        ASSERT_TRUE(h.Press(Input()));
        EXPECT_EQ(h.last.status, CEventActionRecorder::kStatusQueryFailed);
        EXPECT_NE(h.log.find("\tlast_status : 2\n"), std::string::npos) << h.log;
        EXPECT_EQ(h.messages, (std::vector<int>{165}));
        EXPECT_EQ(h.completed, 0);
    }
}

TEST_F(EventActionRecorderTest, ARecorderGoesAtOnceWhileItsSaveWaitsOnTheDatabase)
{
    AddMetaRow();
    // Another client holds the day's tables for a while: the save's statements wait for it.
    std::shared_ptr<IDataAdapter> holder = m_day.Connect();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->Execute(FormatText("LOCK TABLES %s WRITE, %s WRITE", AnalyticsDay::kHistory, AnalyticsDay::kMeta)));
    std::shared_ptr<IDataAdapter> adapter = m_day.Connect();
    ASSERT_TRUE(adapter);
    auto h = std::make_unique<Harness>(adapter);
    const long held = adapter.use_count();  // the test's and the services'
    ASSERT_TRUE(h->recorder->Save(Input()));
    QElapsedTimer clock;
    clock.start();
    while (adapter.use_count() <= held && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);  // until the save's worker has the adapter
    }
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        holder->Execute("UNLOCK TABLES");
    });
    uitest::CHeartbeat heartbeat;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    h.reset();  // the window closes while the statement waits
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs)
        << "the user-interface thread waited for the statement";
    release.join();
    // The save ends on its own and lets the connection go; its outcome has nobody to go to.
    clock.restart();
    while (adapter.use_count() > 1 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(adapter.use_count(), 1);
    EXPECT_EQ(m_day.Query(FormatText("SELECT COUNT(*) FROM %s", AnalyticsDay::kHistory)), "1");
}

TEST_F(EventActionRecorderTest, AnInvalidKeyIsRefusedBeforeAnyAttempt)
{
    Harness h(m_day.Adapter());
    EventActionInput input = Input();
    input.key = _EVENT_KEY();
    EXPECT_FALSE(h.Press(input));
    EXPECT_EQ(h.messages, (std::vector<int>{405}));
    EXPECT_EQ(h.recorder->GetAttemptCount(), 0);
}

// The judgement columns for the panel's inputs.
TEST_F(EventActionRecorderTest, TheRecordTakesTheJudgementAsThePanelShowsIt)
{
    struct Case {
        int choice;
        bool secondOption, eventStatus, rightEvent;
        int autoCount;
        bool autoResult, manual, manualResult;
        int classValue;
        const char* expected;  // AlarmResult|IsRightEvent|AutoBroadcastResult|ManualBroadcastResult|ClassID
    };
    const Case cases[] = {
        {0, true, false, false, 2, true, true, true, 3, "1|1|1|1|3"},
        {1, true, false, false, 0, true, false, true, -1, "1|0|0|0|0"},   // no count, no manual: results 0
        {1, false, false, false, 1, false, true, false, 4, "1|1|0|0|4"},  // without the option IsRightEvent stays
        {2, true, true, true, 0, false, false, false, 0, "0|1|0|0|0"},    // the event status decides last
        {0, true, true, false, 0, false, false, false, 0, "1|0|0|0|0"},
    };
    int64_t id = 6000000000LL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(m_day.Adapter()->Execute(FormatText("DELETE FROM %s", AnalyticsDay::kMeta)));
        AddMetaRow(++id);
        Harness h(m_day.Adapter());
        EventActionInput input = Input();
        input.resultChoice = c.choice;
        input.secondResultOption = c.secondOption;
        input.eventStatus = c.eventStatus;
        input.rightEvent = c.rightEvent;
        input.autoBroadcastCount = c.autoCount;
        input.autoBroadcastResult = c.autoResult;
        input.manualBroadcasted = c.manual;
        input.manualBroadcastResult = c.manualResult;
        input.classValue = c.classValue;
        ASSERT_TRUE(h.Press(input));
        EXPECT_EQ(m_day.Query(FormatText("SELECT AlarmResult, IsRightEvent, AutoBroadcastResult, ManualBroadcastResult, "
                                         "ClassID FROM %s WHERE QelMetaID = %lld",
                                         AnalyticsDay::kHistory, static_cast<long long>(id))),
                  c.expected);
    }
}

}  // namespace recordertest
