// The analytics configuration over seeded rows in a real database, read through the cached store: the lookups
// of servers, devices, regions, lines and rules, the caches that follow edits, and the cascades that deleting a
// row runs (checked in the database with SELECT COUNT(*)).
#include "TablesTestSupport.h"

#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelDeviceEventPausedStatus.h"
#include "tables/analytics/TBLQelEventAreaColor.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/analytics/TBLQelWaterLevel.h"
#include "tables/accounts/TBLUser.h"
#include "tables/devices/TBLCamera.h"
#include "tables/events/TBLScheduleTask.h"
#include "tables/servers/TBLXUN.h"
#include "tables/status/LTBLQelDeviceStatus.h"
#include "tables/status/LTBLQelGPUStatus.h"
#include "tables/status/LTBLQelStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

// Cameras 7 Gate, 8 Lobby and 9 Roof (recording channels 5, 6, 7). Analytics server 1 "Lab" (Type 1) with
// devices 11 (camera 7, channel 2), 12 (camera 8, channel 2) and 13 (camera 9, channel 3); server 2 "AI"
// (Type 3) with devices 21 (camera 9, channel 1) and 22 (camera 99, which does not exist, channel 4).
// Device 11: class groups 31 "5,,3" and 32 "9"; rules 41 (Type 1, "3,1,2"), 42 (Type 6, "3,1,2" with overlap
// "2,5") and 43 (Type 9); regions
//   51 #1 Type 1 rule 41, points (order 3, 1, 2, and a second row of order 2)
//   52 #2 Type 1 rule 42, two points
//   53 #3 Type 2 (whole picture) rule 41
//   54 #4 Type 3 rule 43, crowd-density rows 81 and 82
//   55 #4 Type 1 without a rule
//   56 #5 Type 1 built-in kind 100004, drawn in place of #2, Detail1 "Events=,3,,x&Classes=person,car"
// and lines 91 #1 (events, rule 42), 92 #2 (disabled, rule 41), 93 #3 (counting only).
bool AnalyticsSeed(TablesDatabase& db)
{
    bool ok = true;
    auto row = [&](const char* table, std::initializer_list<std::pair<const char*, std::string>> values) {
        ok = ok && db.Insert(table, values);
    };
    for (const auto& [key, name, channel] : {std::tuple{7, "Gate", 5}, {8, "Lobby", 6}, {9, "Roof", 7}}) {
        row("TBL_Camera", {{"no", std::to_string(key)}, {"name", name}, {"addr", std::string("cam-") + name},
                           {"xun_no", "2"}, {"xun_channel", std::to_string(channel)}, {"IsDeleted", "0"},
                           {"MetaEnabled", key == 7 ? "1" : "0"}});
    }
    row("TBL_Qel", {{"QelID", "1"}, {"Name", "Lab"}, {"Type", "1"}, {"Addr", "10.0.0.9"}, {"WebPort", "7080"},
                    {"IsDeleted", "0"}});
    row("TBL_Qel", {{"QelID", "2"}, {"Name", "AI"}, {"Type", "3"}, {"Addr", "10.0.0.10"}, {"IsDeleted", "0"}});
    for (const auto& [key, server, camera, channel] :
         {std::tuple{11, 1, 7, 2}, {12, 1, 8, 2}, {13, 1, 9, 3}, {21, 2, 9, 1}, {22, 2, 99, 4}}) {
        row("TBL_QelDevice", {{"QelDeviceID", std::to_string(key)}, {"QelID", std::to_string(server)},
                              {"DeviceID", std::to_string(camera)}, {"ChannelNo", std::to_string(channel)},
                              {"Enable", "1"}, {"IsDeleted", "0"}});
    }
    row("TBL_QelClassGroup", {{"QelClassGroupID", "31"}, {"QelDeviceID", "11"}, {"ClassList", "5,,3"}});
    row("TBL_QelClassGroup", {{"QelClassGroupID", "32"}, {"QelDeviceID", "11"}, {"ClassList", "9"}});
    row("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "41"}, {"Name", "Walk"}, {"Type", "1"},
                                    {"ClassList", "3,1,2"}, {"ScreensToShowTogether", "1"},
                                    {"ClassesToShowTogether", "7,3"}, {"IsDeleted", "0"}});
    row("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "42"}, {"Name", "Overlap"}, {"Type", "6"},
                                    {"ClassList", "3,1,2"}, {"OverlapClassList", "2,5"},
                                    {"ScreensToShowTogether", "3"}, {"ClassesToShowTogether", "3,9"},
                                    {"IsDeleted", "0"}});
    row("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "43"}, {"Name", "Special"}, {"Type", "9"},
                                    {"ScreensToShowTogether", "2"}, {"ClassesToShowTogether", "100"},
                                    {"IsDeleted", "0"}});
    row("TBL_QelEventAreaColor", {{"QelEventAreaColorID", "45"}, {"QelIntelligentEventID", "42"}});
    row("TBL_QelEventAreaColor", {{"QelEventAreaColorID", "44"}, {"QelIntelligentEventID", "42"}});
    auto region = [&](int key, int number, int type, int rule, int insteadOf, const char* detail) {
        row("TBL_QelROI", {{"QelROIID", std::to_string(key)}, {"QelDeviceID", "11"}, {"Enable", "1"},
                           {"ROINumber", std::to_string(number)}, {"Type", std::to_string(type)},
                           {"QelIntelligentEventID", std::to_string(rule)},
                           {"DisplayInsteadOf", std::to_string(insteadOf)}, {"Detail1", detail}});
    };
    region(51, 1, 1, 41, 0, "");
    region(52, 2, 1, 42, 0, "");
    region(53, 3, 2, 41, 0, "");
    region(54, 4, 3, 43, 0, "");
    region(55, 4, 1, 0, 0, "");
    region(56, 5, 1, 100004, 2, "Events=,3,,x&Classes=person,car");
    auto point = [&](int key, int roi, int x, int y, int order) {
        row("TBL_QelROIPoints", {{"QelROIPointID", std::to_string(key)}, {"QelROIID", std::to_string(roi)},
                                 {"ROIPointX", std::to_string(x)}, {"ROIPointY", std::to_string(y)},
                                 {"PointOrder", std::to_string(order)}});
    };
    point(71, 51, 30, 31, 3);
    point(72, 51, 10, 11, 1);
    point(73, 51, 20, 21, 2);
    point(74, 51, 22, 23, 2);  // the same order again: the higher key counts
    point(75, 52, 1, 1, 1);
    point(76, 52, 2, 2, 2);
    row("TBL_QelCrowdDensity", {{"QelCrowdDensityID", "82"}, {"QelROIID", "54"}, {"Area", "20"}});
    row("TBL_QelCrowdDensity", {{"QelCrowdDensityID", "81"}, {"QelROIID", "54"}, {"Area", "10"}});
    row("TBL_QelROIClassGroup", {{"QelROIClassGroupID", "85"}, {"QelROIID", "51"}, {"ClassList", "1"}});
    auto line = [&](int key, int number, int enable, int useEvent, int counting, int rule) {
        row("TBL_QelLineCross", {{"QelLineCrossID", std::to_string(key)}, {"QelDeviceID", "11"},
                                 {"Number", std::to_string(number)}, {"Enable", std::to_string(enable)},
                                 {"UseEvent", std::to_string(useEvent)},
                                 {"UseObjectCounting", std::to_string(counting)},
                                 {"QelIntelligentEventID", std::to_string(rule)}});
    };
    line(91, 1, 1, 1, 0, 42);
    line(92, 2, 0, 1, 0, 41);
    line(93, 3, 1, 0, 1, 0);
    return ok;
}

// The keys of a map joined by ",".
template <class Map>
std::string AnalyticsKeys(const Map& rows)
{
    std::string text;
    for (const auto& [key, row] : rows) {
        text += (text.empty() ? "" : ",") + std::to_string(key);
    }
    return text;
}

template <class Number>
std::string AnalyticsJoin(const std::vector<Number>& items)
{
    std::string text;
    for (const auto& item : items) {
        if constexpr (std::is_arithmetic_v<Number>) {
            text += (text.empty() ? "" : ",") + std::to_string(item);
        } else {
            text += (text.empty() ? "" : ",") + std::string(item);
        }
    }
    return text;
}

template <class T>
std::string AnalyticsKeyOf(const std::shared_ptr<T>& row)
{
    return row ? std::to_string(row->GetKey()) : "none";
}

}  // namespace

class AnalyticsSeededTest : public ::testing::TestWithParam<Backend> {};

TEST_P(AnalyticsSeededTest, LookupsOfServersDevicesRegionsAndRules)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    CDataStore& store = db.Store();
    auto lab = tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 1);
    auto ai = tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 2);
    auto gate = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11);
    auto roof = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 21);
    auto lost = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 22);
    auto overlap = tablestest::StoreRow<CTBLQelIntelligentEvent>(store, "TBL_QelIntelligentEvent", 42);
    auto first = tablestest::StoreRow<CTBLQelROI>(store, "TBL_QelROI", 51);
    auto second = tablestest::StoreRow<CTBLQelROI>(store, "TBL_QelROI", 52);
    auto fifth = tablestest::StoreRow<CTBLQelROI>(store, "TBL_QelROI", 56);
    auto crowd = tablestest::StoreRow<CTBLQelROI>(store, "TBL_QelROI", 54);
    ASSERT_TRUE(lab && ai && gate && roof && lost && overlap && first && second && fifth && crowd);

    auto polygon = [](const CTBLQelROI& roi) {
        std::vector<RegionPoint> points{{-1, -1}};
        roi.GetPolygonPoints(points);
        std::string text;
        for (const RegionPoint& p : points) {
            text += "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
        }
        return text;
    };
    auto classIn = [&](std::vector<int32_t> numbers, int32_t classId) {
        bool listed = true;
        const bool found = gate->IsClassInROIs(numbers, classId, listed);
        return std::string(found ? "found" : "none") + (listed ? " listed" : "");
    };
    auto classInActive = [&](std::vector<int32_t> numbers, int32_t classId) {
        bool listed = true;
        SystemTime monday{};
        monday.wYear = 2024;
        monday.wMonth = 3;
        monday.wDay = 4;
        monday.wHour = 9;
        const bool found = gate->IsClassInActiveROIs(numbers, classId, monday, listed);
        return std::string(found ? "found" : "none") + (listed ? " listed" : "");
    };
    struct Case {
        const char* what;
        std::function<std::string()> answer;
        const char* expected;
    };
    const Case cases[] = {
        // Servers: devices by channel (the highest key of a shared channel; kind 3 by the camera's channel).
        {"Lab devices", [&] { return AnalyticsKeys(lab->GetQelDevices()); }, "11,12,13"},
        {"Lab channel 2", [&] { return AnalyticsKeyOf(lab->FindQelDeviceByChannel(2)); }, "12"},
        {"Lab channel 3", [&] { return AnalyticsKeyOf(lab->FindQelDeviceByChannel(3)); }, "13"},
        {"Lab channel 7", [&] { return AnalyticsKeyOf(lab->FindQelDeviceByChannel(7)); }, "none"},
        {"AI channel 7", [&] { return AnalyticsKeyOf(ai->FindQelDeviceByChannel(7)); }, "21"},
        {"AI channel 1", [&] { return AnalyticsKeyOf(ai->FindQelDeviceByChannel(1)); }, "none"},
        {"AI channel 4 (no camera)", [&] { return AnalyticsKeyOf(ai->FindQelDeviceByChannel(4)); }, "none"},
        {"Lab channel list", [&] { return lab->GetChannelList(); }, "2,2,3"},
        {"Lab tree children", [&] { return AnalyticsKeys(lab->GetChildNodes()); }, "11,12,13"},
        {"Lab xun", [&] { return AnalyticsKeyOf(lab->GetXun()); }, "none"},
        // Devices: server, camera, analysis channel, class group.
        {"gate server", [&] { return AnalyticsKeyOf(gate->GetQel()); }, "1"},
        {"gate camera", [&] { return gate->GetCameraName() + " " + gate->GetCameraAddress(); }, "Gate cam-Gate"},
        {"gate recording channel", [&] { return std::to_string(gate->GetCameraXunChannel()); }, "5"},
        {"gate meta", [&] { return std::to_string(gate->IsCameraMetaEnabled()); }, "1"},
        {"gate analysis channel", [&] { return std::to_string(gate->GetAnalysisChannelNo()); }, "2"},
        {"roof analysis channel", [&] { return std::to_string(roof->GetAnalysisChannelNo()); }, "7"},
        {"lost analysis channel", [&] { return std::to_string(lost->GetAnalysisChannelNo()); }, "4"},
        {"lost camera channel", [&] { return std::to_string(lost->GetCameraXunChannel()); }, "-1"},
        {"lost log", [&] { return lost->GetLogDescription(); }, "QelDeviceID=22"},
        {"gate log", [&] { return gate->GetLogDescription().substr(0, 32); }, "QelDeviceID=11&Type=CAMERA&DBInd"},
        {"gate class group", [&] { return AnalyticsKeyOf(gate->GetClassGroup()); }, "31"},
        {"gate class ids", [&] { ClassIdList ids; gate->GetClassIds(ids); return AnalyticsJoin(ids); }, "5,3"},
        {"gate has class 3", [&] { return std::to_string(gate->HasClassId(3)); }, "1"},
        {"lost class ids", [&] { ClassIdList ids{1}; lost->GetClassIds(ids); return AnalyticsJoin(ids); }, ""},
        {"gate all class ids", [&] { ClassIdList ids; gate->GetAllClassIds(ids); return AnalyticsJoin(ids); },
         "5,3,1,2"},
        // Regions.
        {"ROIs", [&] { return AnalyticsKeys(gate->GetROIs()); }, "51,52,54,55,56"},
        {"ROIs by number", [&] { return AnalyticsKeys(gate->GetROIsByNumber(false)); }, "1,2,4,5"},
        {"ROI #4 by number", [&] { return AnalyticsKeyOf(gate->GetROIsByNumber(false).at(4)); }, "55"},
        {"ROIs by number with whole", [&] { return AnalyticsKeys(gate->GetROIsByNumber(true)); }, "1,2,3,4,5"},
        {"ROIs by number cached", [&] { return AnalyticsKeyOf(gate->GetROIsByNumberCached().at(4)); }, "55"},
        {"find ROI #4", [&] { return AnalyticsKeyOf(gate->FindROIByNumber(4)); }, "54"},
        {"find ROI #3 (whole)", [&] { return AnalyticsKeyOf(gate->FindROIByNumber(3)); }, "none"},
        {"type one ROIs", [&] { return AnalyticsKeys(gate->GetTypeOneROIs()); }, "51,52,55,56"},
        {"class 3 in ROIs", [&] { return classIn({2}, 3); }, "found listed"},
        {"class 3 in other ROIs", [&] { return classIn({7}, 3); }, "found"},
        {"class 9 in ROIs (built-in kind)", [&] { return classIn({}, 9); }, "found"},
        {"class 9 in listed #5", [&] { return classIn({5}, 9); }, "found listed"},
        {"class -1 in #4 (Type 9 rule)", [&] { return classIn({4}, -1); }, "found listed"},
        {"class 5 in #4", [&] { return classIn({4}, 5); }, "found"},
        {"class 5 in active #2", [&] { return classInActive({2}, 5); }, "found listed"},
        // Rules: the Type 6 merge, area colour, names.
        {"rule 42 event classes",
         [&] {
             ClassIdList ids;
             overlap->GetEventClassIdList(ids);
             return AnalyticsJoin(ids);
         },
         "1,2,2,3,5"},
        {"rule 42 area colour", [&] { return AnalyticsKeyOf(overlap->GetEventAreaColor()); }, "44"},
        {"ROI #1 rule", [&] { return first->GetQelIntelligentEventName(); }, "Walk"},
        {"ROI #5 rule (built-in)", [&] { return AnalyticsKeyOf(fifth->GetQelIntelligentEvent()); }, "none"},
        {"ROI #4 special", [&] { return std::to_string(crowd->HasEventType8To10()); }, "1"},
        {"ROI #4 crowd density", [&] { return AnalyticsKeyOf(crowd->GetCrowdDensity()); }, "81"},
        {"ROI #4 water level", [&] { return AnalyticsKeyOf(crowd->GetWaterLevel()); }, "none"},
        {"device rules", [&] { return AnalyticsKeys(gate->GetIntelligentEvents()); }, "41,42,43"},
        {"line rules", [&] { return AnalyticsKeys(gate->GetLineCrossIntelligentEvents()); }, "42"},
        {"show together", [&] { ClassIdList ids; gate->GetShowTogetherClassIds(ids); return AnalyticsJoin(ids); },
         "3,7,9"},
        {"show together 100", [&] { return std::to_string(gate->HasShowTogetherClass(100)); }, "0"},
        // Points, replacing regions, the Detail1 lists.
        {"ROI #1 point count", [&] { return std::to_string(first->GetPoints()); }, "3"},
        {"ROI #1 polygon", [&] { return polygon(*first); }, "(-1 -1)(10 11)(22 23)(30 31)"},
        {"ROI #2 polygon (two points)", [&] { return polygon(*second); }, "(-1 -1)"},
        {"ROI #1 first two points",
         [&] {
             RegionPoint two[2];
             const int32_t count = first->GetPoints(two);
             return std::to_string(count) + ":" + std::to_string(two[0].x) + "," + std::to_string(two[1].x);
         },
         "3:10,22"},
        {"replacing #2", [&] { return std::to_string(second->FindReplacingROI(gate->GetROIs()).GetKey()); }, "56"},
        {"replacing #1", [&] { return std::to_string(first->FindReplacingROI(gate->GetROIs()).GetKey()); }, "51"},
        {"event list", [&] { return AnalyticsJoin(fifth->GetEventList()); }, "100004,100001"},
        {"class list", [&] { return AnalyticsJoin(fifth->GetClassList()); }, "person,car"},
        // Lines.
        {"lines", [&] { return AnalyticsKeys(gate->GetLineCrosses()); }, "91,92,93"},
        {"enabled lines", [&] { return AnalyticsKeys(gate->GetEnabledLineCrosses()); }, "91,93"},
        {"event lines", [&] { return AnalyticsKeys(gate->GetEventLineCrosses()); }, "91"},
        {"counting lines", [&] { return AnalyticsKeys(gate->GetCountingLineCrosses()); }, "93"},
        {"lines by number", [&] { return AnalyticsKeys(gate->GetLineCrossesByNumber()); }, "1,3"},
        {"line #2 (disabled)", [&] { return AnalyticsKeyOf(gate->FindLineCrossByNumber(2)); }, "none"},
        {"line class 5", [&] { return std::to_string(gate->HasLineCrossClass(5)); }, "0"},
        {"line class 3", [&] { return std::to_string(gate->HasLineCrossClass(3)); }, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer(), c.expected) << c.what;
    }
}

TEST_P(AnalyticsSeededTest, GroupLinesFollowTheirOrder)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    auto line = [&](int key, int device, int number, int grouping, int group, int order, int enable) {
        return db.Insert("TBL_QelLineCross", {{"QelLineCrossID", std::to_string(key)},
                                              {"QelDeviceID", std::to_string(device)},
                                              {"Number", std::to_string(number)},
                                              {"IsLineGrouping", std::to_string(grouping)},
                                              {"GroupNumber", std::to_string(group)},
                                              {"OrderInGroup", std::to_string(order)},
                                              {"Enable", std::to_string(enable)}});
    };
    // Group 2 of device 12 in the order 11, 12, 10 (line 103 disabled, still in); line 104 of the group does not
    // group, line 105 groups on another device; group 3 has two lines of order 1, of which 108 stays.
    ASSERT_TRUE(line(101, 12, 10, 1, 2, 3, 1) && line(102, 12, 11, 1, 2, 1, 1) && line(103, 12, 12, 1, 2, 2, 0));
    ASSERT_TRUE(line(104, 12, 13, 0, 2, 0, 1) && line(105, 13, 14, 1, 2, 0, 1));
    ASSERT_TRUE(line(107, 12, 20, 1, 3, 1, 1) && line(108, 12, 21, 1, 3, 1, 1));
    CDataStore& store = db.Store();
    struct Case {
        int32_t line;
        const char* separator;
        const char* text;
    };
    const Case cases[] = {
        {101, "", "11,12,10"}, {103, " / ", "11 / 12 / 10"}, {104, "", ""}, {105, "", "14"}, {107, ",", "21"},
    };
    for (const Case& c : cases) {
        auto row = tablestest::StoreRow<CTBLQelLineCross>(store, "TBL_QelLineCross", c.line);
        ASSERT_NE(row, nullptr) << c.line;
        EXPECT_EQ(row->GetGroupLineNumbersText(c.separator), c.text) << c.line;
    }
    auto start = tablestest::StoreRow<CTBLQelLineCross>(store, "TBL_QelLineCross", 101);
    std::vector<int32_t> keys;
    for (const auto& member : start->GetGroupLines()) {
        keys.push_back(member->GetKey());
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{102, 103, 101}));
    EXPECT_EQ(CastToLineCross(store.GetEntity("TBL_QelROI", 51)), nullptr);
    EXPECT_EQ(CastToLineCross(store.GetEntity("TBL_QelLineCross", 101)), start);
    CTBLQelLineCross alone;
    alone.SetIsLineGrouping(1);
    EXPECT_TRUE(alone.GetGroupLines().empty());  // no store
}

TEST_P(AnalyticsSeededTest, DeletingAServerKeepsItsDevicesAndDropsItsStatus)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    CDataStore& store = db.Store();
    for (int32_t server : {1, 2}) {
        CLTBLQelStatus status;
        status.SetQelID(server);
        ASSERT_TRUE(store.AddEntity(status));
        CLTBLQelGPUStatus gpu;
        gpu.SetQelGPUStatusID(server * 10);
        gpu.SetQelID(server);
        ASSERT_TRUE(store.AddEntity(gpu));
    }
    auto lab = tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 1);
    ASSERT_NE(lab, nullptr);
    ASSERT_TRUE(store.DeleteEntity(*lab));

    EXPECT_EQ(db.Count("TBL_QelDevice", "QelID = 1"), 0);
    EXPECT_EQ(db.Count("TBL_QelDevice", "QelID = 0 AND QelDeviceID IN (11, 12, 13)"), 3);
    EXPECT_EQ(db.Count("TBL_QelDevice", "QelID = 2"), 2);
    EXPECT_EQ(db.Count("TBL_Qel", "QelID = 1 AND IsDeleted = 1"), 1);  // marked, not removed
    EXPECT_EQ(AnalyticsKeys(store.GetEntityList("LTBL_QelStatus")), "2");
    EXPECT_EQ(AnalyticsKeys(store.GetEntityList("LTBL_QelGPUStatus")), "20");
    // The cached devices follow.
    EXPECT_EQ(tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11)->GetQelID(), 0);
    EXPECT_EQ(store.GetEntity("TBL_Qel", 1), nullptr);
}

TEST_P(AnalyticsSeededTest, DeletingADeviceDeletesItsRegionsLinesAndTheirPoints)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    // A region of another device, to stay.
    ASSERT_TRUE(db.Insert("TBL_QelROI", {{"QelROIID", "57"}, {"QelDeviceID", "12"}, {"ROINumber", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_QelROIPoints", {{"QelROIPointID", "77"}, {"QelROIID", "57"}}));
    CDataStore& store = db.Store();
    CLTBLQelDeviceStatus status;
    status.SetQelDeviceID(11);
    ASSERT_TRUE(store.AddEntity(status));
    auto gate = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11);
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(store.DeleteEntity(*gate));

    EXPECT_EQ(db.Count("TBL_QelDevice", "QelDeviceID = 11 AND IsDeleted = 1"), 1);
    EXPECT_EQ(db.Count("TBL_QelROI", "QelDeviceID = 11"), 0);
    EXPECT_EQ(db.Count("TBL_QelROIPoints", "QelROIID IN (51, 52)"), 0);
    EXPECT_EQ(db.Count("TBL_QelCrowdDensity"), 0);
    EXPECT_EQ(db.Count("TBL_QelClassGroup", "QelDeviceID = 11"), 0);
    EXPECT_EQ(db.Count("TBL_QelLineCross", "QelDeviceID = 11"), 0);
    EXPECT_EQ(db.Count("TBL_QelROIClassGroup", "QelROIID = 51"), 1);  // not a relation of regions
    EXPECT_EQ(db.Count("TBL_QelROI", "QelROIID = 57"), 1);
    EXPECT_EQ(db.Count("TBL_QelROIPoints", "QelROIID = 57"), 1);
    EXPECT_TRUE(store.GetEntityList("LTBL_QelDeviceStatus").empty());
}

TEST_P(AnalyticsSeededTest, DeletingARuleClearsItsRegionsAndLeavesLinesHarmless)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    CDataStore& store = db.Store();
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_QelIntelligentEvent", 42)));
    EXPECT_EQ(db.Count("TBL_QelROI", "QelIntelligentEventID = 42"), 0);
    EXPECT_EQ(db.Count("TBL_QelROI", "QelROIID = 52 AND QelIntelligentEventID = 0"), 1);
    EXPECT_EQ(db.Count("TBL_QelEventAreaColor"), 0);
    EXPECT_EQ(db.Count("TBL_QelIntelligentEvent", "QelIntelligentEventID = 42 AND IsDeleted = 1"), 1);
    // A line keeps the id of the deleted rule and simply has no rule any more.
    auto line = tablestest::StoreRow<CTBLQelLineCross>(store, "TBL_QelLineCross", 91);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetQelIntelligentEventID(), 42);
    EXPECT_EQ(line->GetQelIntelligentEvent(), nullptr);
    EXPECT_EQ(line->GetQelIntelligentEventName(), "");
    ClassIdList ids{7};
    line->GetClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{7}));
    auto gate = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11);
    EXPECT_EQ(AnalyticsKeys(gate->GetIntelligentEvents()), "41,43");
    EXPECT_FALSE(gate->HasLineCrossClass(3));
}

TEST_P(AnalyticsSeededTest, CachesFollowEditsThroughTheStore)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    CDataStore& store = db.Store();
    auto lab = tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 1);
    auto gate = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11);
    ASSERT_TRUE(lab && gate);
    ASSERT_EQ(AnalyticsKeyOf(lab->FindQelDeviceByChannel(3)), "13");
    ClassIdList ids;
    gate->GetShowTogetherClassIds(ids);
    ASSERT_EQ(AnalyticsJoin(ids), "3,7,9");
    ASSERT_EQ(AnalyticsKeys(gate->GetROIsByNumberCached()), "1,2,4,5");

    // A device moved to another channel, and a new one.
    auto moved = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 13);
    moved->SetChannelNo(8);
    ASSERT_TRUE(store.UpdateEntity(*moved));
    CTBLQelDevice added;
    added.SetQelID(1);
    added.SetChannelNo(9);
    ASSERT_TRUE(store.AddEntity(added));
    EXPECT_EQ(AnalyticsKeyOf(lab->FindQelDeviceByChannel(3)), "none");
    EXPECT_EQ(AnalyticsKeyOf(lab->FindQelDeviceByChannel(8)), "13");
    EXPECT_EQ(AnalyticsKeyOf(lab->FindQelDeviceByChannel(9)), std::to_string(added.GetKey()));

    // A rule's classes shown together, a new region, a class group's list.
    auto walk = tablestest::StoreRow<CTBLQelIntelligentEvent>(store, "TBL_QelIntelligentEvent", 41);
    walk->SetClassesToShowTogether("8");
    ASSERT_TRUE(store.UpdateEntity(*walk));
    gate->GetShowTogetherClassIds(ids);
    EXPECT_EQ(AnalyticsJoin(ids), "3,8,9");
    CTBLQelROI region;
    region.SetQelDeviceID(11);
    region.SetROINumber(6);
    ASSERT_TRUE(store.AddEntity(region));
    EXPECT_EQ(AnalyticsKeys(gate->GetROIsByNumberCached()), "1,2,4,5,6");
    auto group = tablestest::StoreRow<CTBLQelClassGroup>(store, "TBL_QelClassGroup", 31);
    group->SetClassList("6");
    ASSERT_TRUE(store.UpdateEntity(*group));
    gate->GetClassIds(ids);
    EXPECT_EQ(AnalyticsJoin(ids), "6");
}

TEST_P(AnalyticsSeededTest, DeletingZonesEndsOnCyclesAndTakesTheirRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    // Zones 1 and 2 point at each other, 3 at itself, 5 at 1; 4 points at none.
    for (const auto& [zone, target] : {std::pair{1, 2}, {2, 1}, {3, 3}, {4, 0}, {5, 1}}) {
        ASSERT_TRUE(db.Insert("TBL_Zones", {{"ZoneID", std::to_string(zone)}, {"TargetZoneID", std::to_string(target)},
                                            {"MapID", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_ZonePoints", {{"ZoneID", std::to_string(zone)}, {"CoordinateX", "0.1"}}));
        ASSERT_TRUE(db.Insert("TBL_ZoneSettings", {{"ZoneID", std::to_string(zone)}, {"Key", "k"}}));
        ASSERT_TRUE(db.Insert("TBL_Associations", {{"ZoneID", std::to_string(zone)}, {"DeviceID", "7"}}));
    }
    CDataStore& store = db.Store();
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Zones", 1)));
    EXPECT_EQ(AnalyticsKeys(db.ReadBack("TBL_Zones")), "3,4");
    for (const char* table : {"TBL_ZonePoints", "TBL_ZoneSettings", "TBL_Associations"}) {
        EXPECT_EQ(db.Count(table, "ZoneID IN (1, 2, 5)"), 0) << table;
        EXPECT_EQ(db.Count(table, "ZoneID IN (3, 4)"), 2) << table;
    }
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Zones", 3)));
    EXPECT_EQ(AnalyticsKeys(db.ReadBack("TBL_Zones")), "4");
    EXPECT_EQ(db.Count("TBL_ZonePoints"), 1);
    // A coordinate keeps every digit.
    EXPECT_EQ(db.ReadBack("TBL_ZonePoints").begin()->second->GetColumnValues()[2].GetValue(), "0.100000000000000006");
}

TEST_P(AnalyticsSeededTest, DeletingSettingsCamerasAndPlatesTakesTheirRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    for (const auto& [settings, camera] : {std::pair{1, 7}, {2, 8}, {3, 9}}) {
        ASSERT_TRUE(db.Insert("TBL_VideoAnalysisSettings", {{"VideoAnalysisSettingID", std::to_string(settings)},
                                                            {"DeviceID", std::to_string(camera)}}));
        ASSERT_TRUE(db.Insert("TBL_VideoAnalysisZones", {{"VideoAnalysisZoneID", std::to_string(settings * 10)},
                                                         {"VideoAnalysisSettingID", std::to_string(settings)}}));
        ASSERT_TRUE(db.Insert("TBL_VideoAnalysisPoints", {{"VideoAnalysisZoneID", std::to_string(settings * 10)},
                                                          {"PointX", "0.5"}}));
    }
    for (const auto& [image, plate] : {std::pair{1, 1}, {2, 1}, {3, 2}}) {
        ASSERT_TRUE(db.Insert("TBL_VehiclePlateImages", {{"VehiclePlateImageID", std::to_string(image)},
                                                         {"VehiclePlateID", std::to_string(plate)}}));
    }
    ASSERT_TRUE(db.Insert("TBL_VehiclePlates", {{"VehiclePlateID", "1"}, {"PlateNumber", "12가3456"}}));
    ASSERT_TRUE(db.Insert("TBL_VehiclePlates", {{"VehiclePlateID", "2"}, {"PlateNumber", "34나5678"}}));
    CDataStore& store = db.Store();

    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_VideoAnalysisSettings", 1)));
    EXPECT_EQ(db.Count("TBL_VideoAnalysisZones", "VideoAnalysisSettingID = 1"), 0);
    EXPECT_EQ(db.Count("TBL_VideoAnalysisPoints", "VideoAnalysisZoneID = 10"), 0);
    ASSERT_TRUE(store.DeleteEntity(*store.GetEntity("TBL_Camera", 8)));
    EXPECT_EQ(db.Count("TBL_VideoAnalysisSettings"), 1);
    EXPECT_EQ(db.Count("TBL_VideoAnalysisPoints"), 1);

    // Plates are kept out of the caches: the store finds their images in the database.
    EntityMap plates;
    ASSERT_TRUE(store.QueryEntityList("TBL_VehiclePlates", SqlCondition(), plates));
    ASSERT_EQ(plates.size(), 2u);
    ASSERT_TRUE(store.DeleteEntity(*plates.at(1)));
    EXPECT_EQ(db.Count("TBL_VehiclePlates"), 1);
    EXPECT_EQ(db.Count("TBL_VehiclePlateImages", "VehiclePlateID = 1"), 0);
    EXPECT_EQ(db.Count("TBL_VehiclePlateImages", "VehiclePlateID = 2"), 1);
    // An image alone goes alone.
    EntityMap images;
    ASSERT_TRUE(store.QueryEntityList("TBL_VehiclePlateImages", SqlCondition(), images));
    ASSERT_TRUE(store.DeleteEntity(*images.at(3)));
    EXPECT_EQ(db.Count("TBL_VehiclePlates"), 1);
}

TEST_P(AnalyticsSeededTest, PausesFindTheirDeviceAndUser)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    ASSERT_TRUE(db.Insert("TBL_User", {{"no", "3"}, {"id", "operator"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(db.Insert("TBL_QelDeviceEventPausedStatus",
                          {{"QelDeviceEventPausedStatusID", "1"}, {"QelDeviceID", "11"}, {"UserID", "3"}}));
    ASSERT_TRUE(db.Insert("TBL_QelDeviceEventPausedStatus",
                          {{"QelDeviceEventPausedStatusID", "2"}, {"QelDeviceID", "99"}, {"UserID", "9"}}));
    CDataStore& store = db.Store();
    auto pause = tablestest::StoreRow<CTBLQelDeviceEventPausedStatus>(store, "TBL_QelDeviceEventPausedStatus", 1);
    auto orphan = tablestest::StoreRow<CTBLQelDeviceEventPausedStatus>(store, "TBL_QelDeviceEventPausedStatus", 2);
    ASSERT_TRUE(pause && orphan);
    EXPECT_EQ(AnalyticsKeyOf(pause->GetQelDevice()), "11");
    EXPECT_EQ(AnalyticsKeyOf(pause->GetUser()), "3");
    EXPECT_EQ(AnalyticsKeyOf(orphan->GetQelDevice()), "none");
    EXPECT_EQ(AnalyticsKeyOf(orphan->GetUser()), "none");
}

TEST_P(AnalyticsSeededTest, SchedulesOfNumberedRegionsAndLines)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    // Task 61 is on Mondays from 09:00 to 09:59; region #1 and line #1 follow it, region #2 names a task that
    // does not exist.
    ASSERT_TRUE(db.Insert("TBL_ScheduleTasks", {{"ScheduleTaskID", "61"}, {"Name", "Mornings"}}));
    ASSERT_TRUE(db.Insert("TBL_Schedules", {{"ScheduleID", "62"}, {"ScheduleTaskID", "61"}}));
    ASSERT_TRUE(db.Insert("TBL_ScheduleWeeks", {{"ScheduleWeekID", "63"}, {"ScheduleID", "62"}, {"Monday", "1"}}));
    ASSERT_TRUE(db.Insert("TBL_TimeCoverages", {{"TimeCoverageID", "64"}, {"ScheduleID", "62"},
                                                {"ScheduleWeekID", "63"}, {"StartTime", "09:00:00"},
                                                {"EndTime", "09:59:59"}}));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelROI SET ScheduleTaskID = 61 WHERE QelROIID = 51"));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelROI SET ScheduleTaskID = 77 WHERE QelROIID = 52"));
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_QelLineCross SET ScheduleTaskID = 61 WHERE QelLineCrossID = 91"));
    CDataStore& store = db.Store();
    auto gate = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11);
    ASSERT_NE(gate, nullptr);
    auto at = [](int day, int hour) {
        SystemTime t{};
        t.wYear = 2024;
        t.wMonth = 3;
        t.wDay = static_cast<uint16_t>(day);  // 4 March 2024 is a Monday
        t.wHour = static_cast<uint16_t>(hour);
        t.wMinute = 15;
        return t;
    };
    struct Case {
        bool region;
        int32_t number;
        SystemTime local;
        bool active;
    };
    const Case cases[] = {
        {true, 1, at(4, 9), true},   {true, 1, at(4, 10), false}, {true, 1, at(5, 9), false},
        {true, 2, at(4, 10), true},  {true, 4, at(5, 3), true},   {true, 0, at(4, 9), false},
        {true, 65, at(4, 9), false}, {false, 1, at(4, 9), true},  {false, 1, at(11, 10), false},
        {false, 3, at(4, 10), true}, {false, 11, at(4, 9), false},
    };
    for (const Case& c : cases) {
        const bool active = c.region ? gate->IsROIScheduleActive(c.number, c.local)
                                     : gate->IsLineCrossScheduleActive(c.number, c.local);
        EXPECT_EQ(active, c.active) << (c.region ? "region " : "line ") << c.number << " on day " << c.local.wDay
                                    << " at " << c.local.wHour;
    }
    EXPECT_EQ(AnalyticsKeyOf(gate->GetROISchedule(1)), "61");
    EXPECT_EQ(AnalyticsKeyOf(gate->GetROISchedule(2)), "none");
    EXPECT_EQ(AnalyticsKeyOf(gate->GetLineCrossSchedule(1)), "61");
    EXPECT_EQ(AnalyticsKeyOf(gate->GetLineCrossSchedule(2)), "none");  // disabled line

    // Outside the schedule region #1 does not count, so class 1 is only in #2.
    bool listed = true;
    EXPECT_TRUE(gate->IsClassInActiveROIs({1}, 1, at(4, 10), listed));
    EXPECT_FALSE(listed);
    EXPECT_TRUE(gate->IsClassInActiveROIs({1}, 1, at(4, 9), listed));
    EXPECT_TRUE(listed);

    // The region loses its schedule: the next question sees it.
    auto first = tablestest::StoreRow<CTBLQelROI>(store, "TBL_QelROI", 51);
    first->SetScheduleTaskID(0);
    ASSERT_TRUE(store.UpdateEntity(*first));
    EXPECT_TRUE(gate->IsROIScheduleActive(1, at(4, 10)));
    CTBLQelDevice alone;
    EXPECT_FALSE(alone.IsROIScheduleActive(1, at(4, 9)));  // no store
}

TEST_P(AnalyticsSeededTest, ServerSettingsAreTheServersOwnRows)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(AnalyticsSeed(db));
    ASSERT_TRUE(db.Insert("TBL_QelSettings", {{"QelSettingID", "1"}, {"QelID", "1"}, {"Category", "2"},
                                              {"Key", "Fps"}, {"Setting", "15"}}));
    ASSERT_TRUE(db.Insert("TBL_QelSettings", {{"QelSettingID", "2"}, {"QelID", "2"}, {"Category", "2"},
                                              {"Key", "Fps"}, {"Setting", "30"}}));
    CDataStore& store = db.Store();
    auto lab = tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 1);
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->GetSettingManager().GetInt(2, "fps", 0), 15);
    ASSERT_TRUE(lab->GetSettingManager().SetString(3, "Mode", "fast"));
    EXPECT_EQ(db.Count("TBL_QelSettings", "QelID = 1"), 2);
    EXPECT_EQ(lab->GetQelSettings().size(), 2u);
    EXPECT_EQ(tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 2)->GetSettingManager().GetString(3, "Mode", "-"), "-");
}

// The device and server caches are asked from several threads while the store changes the rows they come from.
TEST(AnalyticsSeeded, CachesServeSeveralThreadsWhileRowsChange)
{
    TABLES_OPEN_DATABASE(db, Backend::SQLite);
    ASSERT_TRUE(AnalyticsSeed(db));
    CDataStore& store = db.Store();
    auto lab = tablestest::StoreRow<CTBLQel>(store, "TBL_Qel", 1);
    auto gate = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 11);
    auto group = tablestest::StoreRow<CTBLQelClassGroup>(store, "TBL_QelClassGroup", 31);
    auto moved = tablestest::StoreRow<CTBLQelDevice>(store, "TBL_QelDevice", 13);
    ASSERT_TRUE(lab && gate && group && moved);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            SystemTime monday{};
            monday.wYear = 2024;
            monday.wMonth = 3;
            monday.wDay = 4;
            while (!stop.load()) {
                if (AnalyticsKeyOf(lab->FindQelDeviceByChannel(2)) != "12") {
                    ++wrong;
                }
                const std::string channel3 = AnalyticsKeyOf(lab->FindQelDeviceByChannel(3));
                if (channel3 != "13" && channel3 != "none") {
                    ++wrong;
                }
                if (gate->GetROIsByNumberCached().size() != 4u) {
                    ++wrong;
                }
                ClassIdList ids;
                gate->GetClassIds(ids);
                gate->GetShowTogetherClassIds(ids);
                gate->IsROIScheduleActive(1, monday);
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        moved->SetChannelNo(i % 2 == 0 ? 8 : 3);
        ASSERT_TRUE(store.UpdateEntity(*moved));
        group->SetClassList(i % 2 == 0 ? "1,2" : "3");
        ASSERT_TRUE(store.UpdateEntity(*group));
    }
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(AnalyticsKeyOf(lab->FindQelDeviceByChannel(3)), "13");
    ClassIdList ids;
    gate->GetClassIds(ids);
    EXPECT_EQ(ids, (ClassIdList{3}));
}

INSTANTIATE_TEST_SUITE_P(Tables, AnalyticsSeededTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(tablestest::BackendName(info.param));
                         });
