// Event types, result codes, the user and event logs, system and police events, schedules with their weekly
// grids, work schedules, production records and intelligent-search records.
#include "TablesTestSupport.h"

#include "ScopedEnv.h"
#include "core/DateTime.h"
#include "entity/EntityFactory.h"
#include "tables/TableEntity.h"
#include "tables/events/TBLEventLog.h"
#include "tables/events/TBLEventType.h"
#include "tables/events/TBLIntelligentSearchReason.h"
#include "tables/events/TBLPelkamProduct.h"
#include "tables/events/TBLResultCode.h"
#include "tables/events/TBLSchedule.h"
#include "tables/events/TBLScheduleTask.h"
#include "tables/events/TBLScheduleWeek.h"
#include "tables/events/TBLSystemEvent.h"
#include "tables/events/TBLTimeCoverages.h"
#include "tables/events/TBLUserLog.h"
#include "tables/events/TBLWorkSchedule.h"
#include "tables/events/TBLWorkScheduleTemplate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using tablestest::AddThroughStore;
using tablestest::Backend;
using tablestest::ColumnText;
using tablestest::MakeRecord;
using tablestest::MakeTime;
using tablestest::StoreRow;

namespace {

std::set<int> SetCells(const WeeklyGrid& grid)
{
    std::set<int> cells;
    for (size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] != 0) {
            cells.insert(static_cast<int>(i));
        }
    }
    return cells;
}

// Week-row day flags, in column order.
enum EventDays { kMonday = 1, kTuesday = 2, kWednesday = 4, kThursday = 8, kFriday = 16, kSaturday = 32, kSunday = 64 };

struct EventCoverage {
    const char* start;
    const char* end;
};
struct EventWeek {
    int days;
    std::vector<EventCoverage> coverages;
};

// A schedule of the task with its week rows and their coverages, added through the store; its key.
int32_t AddEventSchedule(CDataStore& store, int32_t task, const std::vector<EventWeek>& weeks)
{
    EntityPtr schedule = AddThroughStore(store, "TBL_Schedules", {{"ScheduleTaskID", std::to_string(task)}});
    if (!schedule) {
        return 0;
    }
    const std::string scheduleKey = std::to_string(schedule->GetKey());
    for (const EventWeek& week : weeks) {
        auto flag = [&](int day) { return std::string((week.days & day) != 0 ? "1" : "0"); };
        EntityPtr row = AddThroughStore(store, "TBL_ScheduleWeeks",
                                        {{"ScheduleID", scheduleKey}, {"Monday", flag(kMonday)},
                                         {"Tuesday", flag(kTuesday)}, {"Wednesday", flag(kWednesday)},
                                         {"Thursday", flag(kThursday)}, {"Friday", flag(kFriday)},
                                         {"Saturday", flag(kSaturday)}, {"Sunday", flag(kSunday)}});
        if (!row) {
            return 0;
        }
        for (const EventCoverage& coverage : week.coverages) {
            if (!AddThroughStore(store, "TBL_TimeCoverages",
                                 {{"ScheduleID", scheduleKey}, {"ScheduleWeekID", std::to_string(row->GetKey())},
                                  {"StartTime", coverage.start}, {"EndTime", coverage.end}})) {
                return 0;
            }
        }
    }
    return schedule->GetKey();
}

std::shared_ptr<CTBLScheduleTask> AddEventTask(CDataStore& store)
{
    EntityPtr task = AddThroughStore(store, "TBL_ScheduleTasks", {{"Name", "task"}});
    return task ? StoreRow<CTBLScheduleTask>(store, "TBL_ScheduleTasks", task->GetKey()) : nullptr;
}

}  // namespace

TEST(EventTables, CodeTablesKeepTheirDefaultsAndNames)
{
    CTBLEventType type;
    EXPECT_EQ(ColumnText(type, "Log"), "1");
    EXPECT_EQ(ColumnText(type, "Alarm"), "1");
    EXPECT_EQ(type.GetDisplayText(), "");
    type.SetColumnValues(MakeRecord({{"log", ""}}));
    EXPECT_EQ(type.GetLog(), 0);
    type.SetColumnValues(MakeRecord({{"name", "Login"}}));
    EXPECT_EQ(type.GetAlarm(), 1);  // absent keys keep their values
    EXPECT_FALSE(type.IsAutoIncrementKey());

    CTBLResultCode code;
    code.SetNameColumn("Handled");
    EXPECT_EQ(code.GetDisplayText(), "Handled");
    EXPECT_TRUE(code.IsAutoIncrementKey());
}

TEST(EventTables, UserLogNamesItselfAndGivesItsDetails)
{
    CTBLUserLog log;
    log.SetEventTypeID(22);
    log.SetUserID(5);
    log.SetClientID(3);
    EXPECT_EQ(log.GetDisplayText(), "EventType: 22, UserID: 5, ClientID: 3");
    auto* details = GetEntityInterface<ILogDetails>(log);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->GetLogDetail2(), "");
    log.SetDetail2("second");
    EXPECT_EQ(details->GetLogDetail2(), "second");
    EXPECT_TRUE(log.IsColumnModified("Detail2"));

    CTBLSystemEvent event;
    event.SetDetail3("third");
    auto* eventDetails = GetEntityInterface<ILogDetails>(event);
    ASSERT_NE(eventDetails, nullptr);
    EXPECT_EQ(eventDetails->GetLogDetail3(), "third");

    // A copy holds every column of its source.
    log.SetDateTimeAddedNow();
    tablestest::RegisterTables();
    EntityPtr clone = log.Clone();
    ASSERT_NE(clone, nullptr);
    std::string mine;
    std::string theirs;
    for (const CColumnValue& value : log.GetColumnValues()) {
        mine += value.GetName() + "=" + value.GetValue() + ";";
    }
    for (const CColumnValue& value : clone->GetColumnValues()) {
        theirs += value.GetName() + "=" + value.GetValue() + ";";
    }
    EXPECT_EQ(mine, theirs);
}

TEST(EventTables, EventLogEntriesHaveIdsOfTheirOwn)
{
    CTBLEventLog first;
    CTBLEventLog second;
    EXPECT_EQ(second.GetKey(), first.GetKey() + 1);
    EXPECT_FALSE(first.HasKeyColumn());
    EXPECT_FALSE(first.IsModified());
    // `date` is the local time of construction, in the database form.
    SystemTime made;
    EXPECT_TRUE(StringToSystemTime(made, first.GetDate(), kDateOrderYMD));
    EXPECT_EQ(first.GetDate().size(), 19u);

    first.SetCameraName("Gate");
    first.SetEventType(4);
    const int32_t secondKey = second.GetKey();
    ASSERT_TRUE(first.CopyColumnValues(second));
    EXPECT_EQ(second.GetKey(), secondKey);
    EXPECT_EQ(second.GetCameraName(), "Gate");
    std::vector<std::string> names;
    for (const CColumnValue& value : second.GetColumnValues()) {
        names.push_back(value.GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"date", "camera_name", "event_type", "memo"}));
}

class EventStoreTest : public ::testing::TestWithParam<Backend> {};

// The user log is stamped in UTC: the stored text names the same instant whatever the local zone of the writer
// and of the reader.
TEST_P(EventStoreTest, UserLogIsStampedInUtc)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    using std::chrono::system_clock;
    int64_t before = 0;
    int64_t after = 0;
    int32_t key = 0;
    {
        zemtest::ScopedEnv zone("TZ", std::string("Asia/Seoul"));
        CTBLUserLog log;
        log.SetEventTypeID(19);
        log.SetUserID(1);
        before = system_clock::to_time_t(system_clock::now());
        log.SetDateTimeAddedNow();
        after = system_clock::to_time_t(system_clock::now());
        ASSERT_TRUE(db.Store().AddEntity(log));
        key = log.GetKey();
    }
    zemtest::ScopedEnv zone("TZ", std::string("America/New_York"));
    EntityMap rows = db.ReadBack("TBL_UserLog");
    ASSERT_EQ(rows.count(key), 1u);
    auto stored = std::dynamic_pointer_cast<CTBLUserLog>(rows.at(key));
    ASSERT_NE(stored, nullptr);
    SystemTime utc;
    ASSERT_TRUE(StringToSystemTime(utc, stored->GetDateTimeAdded(), kDateOrderYMD)) << stored->GetDateTimeAdded();
    const int64_t instant = UtcSystemTimeToTime(utc);
    EXPECT_GE(instant, before);
    EXPECT_LE(instant, after);
    // Not a local time of either zone: Seoul is 9 hours ahead and New York behind.
    EXPECT_NE(SystemTimeToTime(utc), instant);
}

TEST_P(EventStoreTest, SystemEventsTakeTheirChangesAndPoliceEventsDoNot)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CDataStore& store = db.Store();
    EntityPtr first = AddThroughStore(store, "TBL_SystemEvents", {{"EventTypeID", "4"}});
    EntityPtr second = AddThroughStore(store, "TBL_SystemEvents", {{"EventTypeID", "5"}});
    ASSERT_TRUE(first && second);
    for (EntityPtr event : {first, first, second}) {
        ASSERT_TRUE(AddThroughStore(store, "TBL_SystemEventChanges",
                                    {{"SystemEventID", std::to_string(event->GetKey())}, {"Description", "d"}}));
    }
    ASSERT_TRUE(store.DeleteEntity(*first));
    EXPECT_EQ(db.Count("TBL_SystemEvents"), 1);
    EXPECT_EQ(db.Count("TBL_SystemEventChanges", "`SystemEventID` = " + std::to_string(first->GetKey())), 0);
    EXPECT_EQ(db.Count("TBL_SystemEventChanges", "`SystemEventID` = " + std::to_string(second->GetKey())), 1);
    // Deleting a change leaves its event.
    EntityMap changes;
    ASSERT_TRUE(db.Service().GetEntityList("TBL_SystemEventChanges", std::nullopt, changes));
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_TRUE(store.DeleteEntity(*changes.begin()->second));
    EXPECT_EQ(db.Count("TBL_SystemEvents"), 1);

    EntityPtr police = AddThroughStore(store, "TBL_GavrelEvents", {{"Message", "m"}});
    ASSERT_NE(police, nullptr);
    ASSERT_TRUE(AddThroughStore(store, "TBL_GavrelChanges", {{"GavrelEventID", std::to_string(police->GetKey())}}));
    ASSERT_TRUE(store.DeleteEntity(*police));
    EXPECT_EQ(db.Count("TBL_GavrelEvents"), 0);
    EXPECT_EQ(db.Count("TBL_GavrelChanges"), 1);
}

TEST_P(EventStoreTest, WeeklyGridsFromScheduleRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    CDataStore& store = db.Store();
    struct Case {
        const char* name;
        std::vector<std::vector<EventWeek>> schedules;  // in key order; the first one counts
        std::set<int> cells;
    };
    const Case cases[] = {
        {"Monday 08:00 to 09:00", {{{kMonday, {{"08:00:00", "09:00:00"}}}}}, {64, 65, 66}},
        {"over midnight", {{{kMonday, {{"22:00:00", "02:00:00"}}}}}, {}},
        {"a time of two parts", {{{kMonday, {{"08:00", "09:00:00"}}}}}, {}},
        {"Monday and Tuesday", {{{kMonday | kTuesday, {{"00:00:00", "00:00:00"}}}}}, {48}},
        {"Saturday and Sunday", {{{kSaturday | kSunday, {{"00:00:00", "00:29:59"}}}}}, {0}},
        {"until 24:00", {{{kSaturday, {{"23:00:00", "24:00:00"}}}}}, {334, 335}},
        {"all week",
         {{{kMonday | kTuesday, {{"00:00:00", "23:59:59"}}}, {kSunday, {{"00:00:00", "23:59:59"}}},
           {kTuesday, {{"00:00:00", "23:59:59"}}}, {kWednesday, {{"00:00:00", "23:59:59"}}},
           {kThursday, {{"00:00:00", "23:59:59"}}}, {kFriday, {{"00:00:00", "23:59:59"}}},
           {kSaturday, {{"00:00:00", "23:59:59"}}}}},
         {}},
        {"no day flag", {{{0, {{"08:00:00", "09:00:00"}}}}}, {}},
        {"two coverages of a day", {{{kFriday, {{"01:00:00", "01:10:00"}, {"01:20:00", "02:00:00"}}}}},
         {242, 243, 244}},
        {"the first schedule", {{{kMonday, {{"00:00:00", "00:00:00"}}}}, {{kTuesday, {{"00:00:00", "00:00:00"}}}}},
         {48}},
    };
    std::set<int> allWeek;
    for (int i = 0; i < 336; ++i) {
        allWeek.insert(i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = AddEventTask(store);
        ASSERT_NE(task, nullptr);
        for (const std::vector<EventWeek>& weeks : c.schedules) {
            ASSERT_NE(AddEventSchedule(store, task->GetKey(), weeks), 0);
        }
        std::shared_ptr<const WeeklyGrid> grid = task->GetWeeklyGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(SetCells(*grid), std::string(c.name) == "all week" ? allWeek : c.cells);
    }

    // A schedule whose week rows have no coverage: a grid of zeros.
    auto empty = AddEventTask(store);
    ASSERT_NE(AddEventSchedule(store, empty->GetKey(), {{kMonday, {}}}), 0);
    ASSERT_NE(empty->GetWeeklyGrid(), nullptr);
    EXPECT_TRUE(SetCells(*empty->GetWeeklyGrid()).empty());
    EXPECT_EQ(empty->GetSlotValue(MakeTime(2024, 1, 1, 8, 0)), 0);
}

TEST_P(EventStoreTest, GridFollowsTheScheduleRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    zemtest::ScopedEnv zone("TZ", std::string("UTC"));
    CDataStore& store = db.Store();
    const SystemTime mondayMorning = MakeTime(2024, 1, 1, 8, 15);  // a Monday

    // Without a schedule: nothing, and nothing kept; a schedule added later is used at once.
    auto task = AddEventTask(store);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetWeeklyGrid(), nullptr);
    EXPECT_EQ(task->GetSlotValue(mondayMorning), 0);
    ASSERT_NE(AddEventSchedule(store, task->GetKey(), {{kMonday, {{"08:00:00", "08:30:00"}}}}), 0);
    std::shared_ptr<const WeeklyGrid> first = task->GetWeeklyGrid();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(task->GetSlotValue(mondayMorning), 1);
    EXPECT_EQ(task->GetWeeklyGrid(), first);  // kept while nothing changes

    // An edited coverage takes effect; a grid held by a caller stays as it was.
    auto schedule = task->GetSchedule();
    ASSERT_NE(schedule, nullptr);
    auto week = FirstRowAs<CTBLScheduleWeek>(schedule->GetScheduleWeeks());
    ASSERT_NE(week, nullptr);
    auto coverage = FirstRowAs<CTBLTimeCoverages>(week->GetTimeCoverages());
    ASSERT_NE(coverage, nullptr);
    coverage->SetStartTime("09:00:00");
    coverage->SetEndTime("09:00:00");
    ASSERT_TRUE(store.UpdateEntity(*coverage));
    EXPECT_EQ(task->GetSlotValue(mondayMorning), 0);
    EXPECT_EQ(task->GetSlotValue(MakeTime(2024, 1, 1, 9, 10)), 1);
    EXPECT_EQ(SetCells(*first), (std::set<int>{64, 65}));

    // Deleting the schedule (and through it its rows) leaves no grid; deleting the task takes its schedules.
    ASSERT_TRUE(store.DeleteEntity(*schedule));
    EXPECT_EQ(db.Count("TBL_ScheduleWeeks"), 0);
    EXPECT_EQ(db.Count("TBL_TimeCoverages"), 0);
    EXPECT_EQ(task->GetWeeklyGrid(), nullptr);
    ASSERT_NE(AddEventSchedule(store, task->GetKey(), {{kMonday, {}}}), 0);
    ASSERT_TRUE(store.DeleteEntity(*task));
    EXPECT_EQ(db.Count("TBL_Schedules"), 0);

    // A task that no store owns, or whose key is 0, has no schedules.
    CTBLScheduleTask lone;
    EXPECT_TRUE(lone.GetSchedules().empty());
    EXPECT_EQ(lone.GetWeeklyGrid(), nullptr);
}

// Eight analytics workers ask a task for the first time at once: one grid is built and every answer agrees.
TEST_P(EventStoreTest, FirstQuestionsFromSeveralThreads)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    zemtest::ScopedEnv zone("TZ", std::string("UTC"));
    CDataStore& store = db.Store();
    auto task = AddEventTask(store);
    ASSERT_NE(task, nullptr);
    ASSERT_NE(AddEventSchedule(store, task->GetKey(), {{kWednesday, {{"12:00:00", "13:59:59"}}}}), 0);
    std::vector<std::thread> workers;
    std::vector<int> answers(8 * 50, -1);
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                answers[t * 50 + i] = task->GetSlotValue(MakeTime(2024, 1, 3, 12 + i % 4, 10));  // a Wednesday
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], (i % 50) % 4 < 2 ? 1 : 0) << i;
    }
}

TEST(EventTables, SlotOfALocalTime)
{
    struct Case {
        const char* zone;
        SystemTime time;
        int32_t index;
    };
    const Case cases[] = {
        {"UTC", MakeTime(2024, 1, 1, 10, 29, 59), 48 + 20},       // Monday
        {"UTC", MakeTime(2024, 1, 1, 10, 45, 0), 48 + 21},
        {"UTC", MakeTime(2024, 1, 7, 0, 0, 0), 0},                // Sunday
        {"UTC", MakeTime(2024, 1, 6, 23, 59, 59), 288 + 47},      // Saturday
        {"Asia/Seoul", MakeTime(2024, 1, 6, 23, 59, 59), 288 + 47},
        {"UTC", MakeTime(1950, 6, 15, 12, 0, 0), 4 * 48 + 24},    // a Thursday before 1970
        {"UTC", MakeTime(2024, 2, 29, 0, 0, 0), 4 * 48},          // a leap day, Thursday
        // Before 1900: the weekday of 1970-01-01 00:00:00 UTC where the test runs.
        {"UTC", MakeTime(1899, 5, 5, 10, 0, 0), 4 * 48 + 20},
        {"Asia/Seoul", MakeTime(1899, 5, 5, 10, 0, 0), 4 * 48 + 20},
        {"America/New_York", MakeTime(1899, 5, 5, 10, 0, 0), 3 * 48 + 20},
        // A time that daylight saving skips still lies on its day (a Sunday).
        {"America/New_York", MakeTime(2024, 3, 10, 2, 30, 0), 5},
        // No time of day, or no calendar date: no cell.
        {"UTC", MakeTime(2024, 1, 1, 24, 0, 0), -1},
        {"UTC", MakeTime(2024, 1, 1, 10, 60, 0), -1},
        {"UTC", MakeTime(1899, 1, 1, 25, 0, 0), -1},
        {"UTC", MakeTime(2024, 0, 1, 10, 0, 0), -1},
        {"UTC", MakeTime(2023, 2, 29, 10, 0, 0), -1},
        {"UTC", MakeTime(2024, 1, 1, 10, 0, 61), -1},
    };
    for (const Case& c : cases) {
        zemtest::ScopedEnv zone("TZ", std::string(c.zone));
        SCOPED_TRACE(std::string(c.zone) + " " + FormatSystemTimeText(c.time, false));
        EXPECT_EQ(CTBLScheduleTask::GetSlotIndex(c.time), c.index);
    }
    // Without a grid every answer is 0.
    EXPECT_EQ(CTBLScheduleTask().GetSlotValue(MakeTime(2024, 1, 1, 10, 0, 0)), 0);
}

TEST(EventTables, WeekRowsNameTheirDaySundayFirst)
{
    struct Case {
        int days;
        int32_t day;
    };
    const Case cases[] = {{0, 0},          {kSunday, 1},          {kMonday, 2},         {kSaturday, 7},
                          {kMonday | kTuesday, 2}, {kSaturday | kSunday, 1}, {kFriday | kThursday, 5}};
    for (const Case& c : cases) {
        CTBLScheduleWeek week;
        week.SetMonday((c.days & kMonday) != 0);
        week.SetTuesday((c.days & kTuesday) != 0);
        week.SetWednesday((c.days & kWednesday) != 0);
        week.SetThursday((c.days & kThursday) != 0);
        week.SetFriday((c.days & kFriday) != 0);
        week.SetSaturday((c.days & kSaturday) != 0);
        week.SetSunday((c.days & kSunday) != 0);
        EXPECT_EQ(week.GetDayOfWeek(), c.day) << c.days;
    }
    CTBLTimeCoverages coverage;
    coverage.SetStartTime("07:45:10");
    SystemTime start;
    ASSERT_TRUE(coverage.GetStartTime(start));
    EXPECT_EQ(start.wHour, 7);
    EXPECT_EQ(start.wMinute, 45);
    coverage.SetEndTime("7:45");
    SystemTime end;
    EXPECT_FALSE(coverage.GetEndTime(end));
}

TEST_P(EventStoreTest, WorkSchedulesInDateOrderUnderTheirTemplate)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(db.Insert("TBL_Resources", {{"ResourceID", "12"}, {"Kind", "1"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_WorkScheduleTemplates",
                          {{"WorkScheduleTemplateID", "1"}, {"Name", "Night Shift"}, {"ResourceID", "12"}}));
    ASSERT_TRUE(db.Insert("TBL_WorkScheduleTemplates", {{"WorkScheduleTemplateID", "2"}, {"Name", "Day"}}));
    const std::pair<const char*, const char*> dated[] = {
        {"1", "2021-03-01"}, {"2", "2020-12-31"}, {"3", "2021-01-15"}, {"4", "2021-01-15"}, {"5", "2021-01-15"},
    };
    for (const auto& [key, date] : dated) {
        ASSERT_TRUE(db.Insert("TBL_WorkSchedules",
                              {{"WorkScheduleID", key}, {"WorkScheduleTemplateID", "1"}, {"WorkScheduleDate", date}}));
    }
    ASSERT_TRUE(db.Insert("TBL_WorkSchedules", {{"WorkScheduleID", "9"}, {"WorkScheduleTemplateID", "2"},
                                                {"WorkScheduleDate", "2019-01-01"}}));
    ASSERT_TRUE(db.Insert("TBL_Workers", {{"WorkScheduleID", "1"}, {"Name", "w"}}));
    ASSERT_TRUE(db.Insert("TBL_WorkScheduleMessages", {{"WorkScheduleID", "2"}, {"Message", "m"}}));
    ASSERT_TRUE(db.Insert("TBL_Workers", {{"WorkScheduleID", "9"}, {"Name", "w"}}));
    CDataStore& store = db.Store();
    auto night = StoreRow<CTBLWorkScheduleTemplate>(store, "TBL_WorkScheduleTemplates", 1);
    ASSERT_NE(night, nullptr);
    std::vector<int32_t> order;
    for (const auto& schedule : night->GetSortedWorkSchedules()) {
        order.push_back(schedule->GetKey());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 4, 5, 1}));  // one date keeps the key order

    IEntityTreeNode* node = GetEntityTreeNode(night.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeKind(), 18);
    EXPECT_EQ(node->GetNodeSortWeight(), 100);
    EXPECT_EQ(node->GetChildNodes().size(), 5u);
    const std::pair<const char*, bool> terms[] = {{"night", true}, {"ght s", true}, {"Night", false}, {"", true}};
    for (const auto& [term, matched] : terms) {
        EXPECT_EQ(node->IsNodeMatched(3, term), matched) << term;
    }
    auto schedule = StoreRow<CTBLWorkSchedule>(store, "TBL_WorkSchedules", 3);
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(schedule->GetNodeKind(), 19);
    EXPECT_EQ(schedule->GetNodeText(), "2021-01-15");
    EXPECT_EQ(schedule->GetParentNodes().count(1), 1u);
    EXPECT_EQ(schedule->GetInterface("IEntityTreeNode"), static_cast<IEntityTreeNode*>(schedule.get()));
    EXPECT_EQ(schedule->GetInterface("IEntitytreenode"), nullptr);

    // A date without dashes: no day, and first in the order.
    CTBLWorkSchedule undated;
    undated.SetWorkScheduleDate("20210301");
    SystemTime day;
    day.wYear = 7;
    EXPECT_FALSE(undated.GetScheduleDay(day));
    EXPECT_EQ(day.wYear + day.wMonth + day.wDay, 0);
    EXPECT_TRUE(undated.GetParentNodes().empty());
    ASSERT_TRUE(AddThroughStore(store, "TBL_WorkSchedules",
                                {{"WorkScheduleTemplateID", "1"}, {"WorkScheduleDate", "20210301"}}));
    EXPECT_EQ(night->GetSortedWorkSchedules().front()->GetWorkScheduleDate(), "20210301");

    // Deleting a template takes its schedules, their workers and messages; a resource is unlinked.
    ASSERT_TRUE(store.DeleteEntity(*night));
    EXPECT_EQ(db.Count("TBL_WorkSchedules"), 1);
    EXPECT_EQ(db.Count("TBL_Workers"), 1);
    EXPECT_EQ(db.Count("TBL_WorkScheduleMessages"), 0);
    ASSERT_TRUE(db.Insert("TBL_WorkScheduleTemplates", {{"WorkScheduleTemplateID", "3"}, {"ResourceID", "12"}}));
    store.UnloadEntityList("TBL_WorkScheduleTemplates");
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Resources", 12)));
    EXPECT_EQ(db.Count("TBL_WorkScheduleTemplates", "`ResourceID` = 0"), 2);
}

// Production records keep 64-bit keys whole: a row above 2^32 is written, updated and deleted by its own key,
// never by its low 32 bits.
TEST_P(EventStoreTest, ProductionRecordsKeepWholeKeys)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(db.Insert("TBL_PelkamProduct", {{"ProductID", "1"}, {"ProcessCount", "7"}}));
    ASSERT_TRUE(db.Insert("TBL_PelkamProduct", {{"ProductID", "4294967296"}, {"ProcessCount", "8"}}));
    CDataStore& store = db.Store();
    CTBLPelkamProduct product;
    product.SetProcessCount(3);
    ASSERT_TRUE(store.AddEntity(product));
    EXPECT_EQ(product.GetKey64(), INT64_C(4294967297));
    EXPECT_EQ(product.GetKey(), 1);
    EXPECT_TRUE(store.GetEntityList("TBL_PelkamProduct").empty());  // kept out of the cache

    product.SetProcessCount(4);
    ASSERT_TRUE(store.UpdateEntity(product));
    EXPECT_EQ(db.Count("TBL_PelkamProduct", "`ProductID` = 4294967297 AND `ProcessCount` = 4"), 1);
    EXPECT_EQ(db.Count("TBL_PelkamProduct", "`ProductID` = 1 AND `ProcessCount` = 7"), 1);
    ASSERT_TRUE(store.DeleteEntity(product));
    EXPECT_EQ(db.Count("TBL_PelkamProduct", "`ProductID` = 4294967297"), 0);
    EXPECT_EQ(db.Count("TBL_PelkamProduct"), 2);
    EntityMap64 rows;
    ASSERT_TRUE(db.Service().GetEntityList64("TBL_PelkamProduct", std::nullopt, rows));
    EXPECT_EQ(rows.count(INT64_C(4294967296)), 1u);
}

TEST(EventTables, SixtyFourBitKeysSurviveTheirTextForm)
{
    CTBLPelkamProduct product;
    product.SetKey64(INT64_C(4294967297));
    EXPECT_EQ(product.GetKey64(), INT64_C(4294967297));
    EXPECT_EQ(product.GetKey(), 1);
    // A key of -1 (every bit set) reads back as it was written.
    product.SetKey(-1);
    EXPECT_EQ(product.GetKey64(), -1);
    CTBLPelkamProduct copy;
    copy.SetColumnValues(MakeRecord({{"productid", ColumnText(product, "ProductID").c_str()}}));
    EXPECT_EQ(copy.GetKey64(), -1);
    copy.SetColumnValues(MakeRecord({{"productid", "9223372036854775807"}}));
    EXPECT_EQ(copy.GetKey64(), INT64_MAX);
    // A new row lists zeros and empty times; setting a column records its old value.
    copy.ClearModified();
    copy.SetProcessCount(2);
    EXPECT_EQ(copy.GetOriginalValue("ProcessCount"), "0");
    copy.SetProcessCount(2);
    EXPECT_EQ(copy.GetOriginalValue("ProcessCount"), "0");
}

TEST(EventTables, SearchReasonFillAndCopy)
{
    CTBLIntelligentSearchReason reason;
    reason.SetUserID(9);
    reason.SetColumnValues(MakeRecord({{"captured", "1"}, {"departmentid", "-1"}}));
    EXPECT_EQ(reason.GetUserID(), 9);
    EXPECT_EQ(reason.GetCaptured(), 1);
    EXPECT_EQ(reason.GetDepartmentID(), -1);
    reason.SetColumnValues(MakeRecord({{"userid", ""}}));
    EXPECT_EQ(reason.GetUserID(), 0);

    // The copy assignment takes the columns and leaves the target's change record as it was.
    CTBLIntelligentSearchReason held;
    held.SetSearcherName("Kim");
    reason.SetOfficialDocNum("2024-17");
    held = reason;
    EXPECT_EQ(held.GetOfficialDocNum(), "2024-17");
    EXPECT_EQ(held.GetSearcherName(), "");
    EXPECT_TRUE(held.IsColumnModified("SearcherName"));
    EXPECT_FALSE(held.IsColumnModified("OfficialDocNum"));
    const CTBLIntelligentSearchReason& same = held;
    held = same;
    EXPECT_EQ(held.GetOfficialDocNum(), "2024-17");
}

INSTANTIATE_TEST_SUITE_P(Tables, EventStoreTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
