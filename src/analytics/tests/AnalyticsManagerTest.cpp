// The live channel's rules: recorded texts of both dialects go through one manager whose device has
// regions of priorities 3 and 1, a built-in-kind region, a class group, a line, a region whose schedule is
// off and region number 65. A hub receiver keeps every event message; the received callback keeps every
// delivered record.
#include "analytics/live/AnalyticsManager.h"
#include "core/WindowMessageHub.h"
#include "tables/analytics/TBLQelDevice.h"

#include "../../tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps a copy of every UM_NEW_EVENT it is sent, as a window would.
class RecordingHub : public IWindowMessageHub {
public:
    intptr_t SendToAll(uint32_t message, uintptr_t wParam, intptr_t) override
    {
        if (message == UM_NEW_EVENT) {
            std::lock_guard<std::mutex> lock(m_lock);
            events.push_back(*reinterpret_cast<const VAREventMessage*>(wParam));
        }
        return 1;
    }
    void PostToAll(uint32_t, uintptr_t, intptr_t, std::any) override {}
    std::mutex m_lock;
    std::vector<VAREventMessage> events;
};

struct Receiver {
    std::vector<VARMessage> records;
    int filterResult = 1;
    static void Received(const VARMessage& message, void* context)
    {
        static_cast<Receiver*>(context)->records.push_back(message);
    }
    static int Filter(CVAR&, void* context) { return static_cast<Receiver*>(context)->filterResult; }
};

char* Text(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// 4 March 2024 is a Monday; the schedule of region #3 is on from 10:00 only.
constexpr const char* kTime = "\"S\":\"20240304091500123_2\"";

bool Seed(tablestest::TablesDatabase& db)
{
    bool ok = true;
    ok = ok && db.Insert("TBL_Camera", {{"no", "5"}, {"name", "Gate"}});
    ok = ok && db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "qel"}, {"Type", "1"}});
    ok = ok && db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "5"}, {"ChannelNo", "1"}});
    ok = ok && db.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "21"}, {"Type", "1"}, {"ClassList", "3,4"}});
    ok = ok && db.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "22"}, {"Type", "1"}, {"ClassList", "3,2002"}});
    ok = ok && db.Insert("TBL_QelIntelligentEvent", {{"QelIntelligentEventID", "23"}, {"Type", "1"}, {"ClassList", "4"}});
    ok = ok && db.Insert("TBL_QelROI", {{"QelROIID", "51"}, {"QelDeviceID", "11"}, {"Enable", "1"}, {"ROINumber", "1"},
                        {"QelIntelligentEventID", "21"}, {"Priority", "3"}});
    ok = ok && db.Insert("TBL_QelROI", {{"QelROIID", "52"}, {"QelDeviceID", "11"}, {"Enable", "1"}, {"ROINumber", "2"},
                        {"QelIntelligentEventID", "22"}, {"Priority", "1"}});
    ok = ok && db.Insert("TBL_QelROI", {{"QelROIID", "53"}, {"QelDeviceID", "11"}, {"Enable", "1"}, {"ROINumber", "3"},
                        {"QelIntelligentEventID", "21"}, {"Priority", "1"}, {"ScheduleTaskID", "61"}});
    ok = ok && db.Insert("TBL_QelROI", {{"QelROIID", "54"}, {"QelDeviceID", "11"}, {"Enable", "1"}, {"ROINumber", "65"},
                        {"QelIntelligentEventID", "21"}, {"Priority", "1"}});
    ok = ok && db.Insert("TBL_QelROI", {{"QelROIID", "55"}, {"QelDeviceID", "11"}, {"Enable", "1"}, {"ROINumber", "4"},
                        {"QelIntelligentEventID", "100004"}, {"Priority", "2"}});
    ok = ok && db.Insert("TBL_QelROI", {{"QelROIID", "56"}, {"QelDeviceID", "11"}, {"Enable", "1"}, {"ROINumber", "9"},
                        {"Type", "2"}, {"QelIntelligentEventID", "21"}, {"Priority", "1"}});
    ok = ok && db.Insert("TBL_QelLineCross", {{"QelLineCrossID", "91"}, {"QelDeviceID", "11"}, {"Number", "1"}, {"Enable", "1"},
                              {"UseEvent", "1"}, {"QelIntelligentEventID", "23"}, {"Priority", "2"}});
    ok = ok && db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "71"}, {"QelDeviceID", "11"}, {"ClassList", "1,3"}});
    ok = ok && db.Insert("TBL_ScheduleTasks", {{"ScheduleTaskID", "61"}, {"Name", "Late mornings"}});
    ok = ok && db.Insert("TBL_Schedules", {{"ScheduleID", "62"}, {"ScheduleTaskID", "61"}});
    ok = ok && db.Insert("TBL_ScheduleWeeks", {{"ScheduleWeekID", "63"}, {"ScheduleID", "62"}, {"Monday", "1"}});
    ok = ok && db.Insert("TBL_TimeCoverages", {{"TimeCoverageID", "64"}, {"ScheduleID", "62"}, {"ScheduleWeekID", "63"},
                               {"StartTime", "10:00:00"}, {"EndTime", "10:59:59"}});
    EXPECT_TRUE(ok) << "cannot seed";
    return ok;
}

struct Expected {
    bool event;
    int32_t eventID, regionValue, classID, roiKey, lineKey;
};

struct Case {
    const char* name;
    int kind;
    std::string text;
    Expected expected;
    // What the delivered record keeps: "class:regions" per item.
    std::vector<std::string> items;
};

std::vector<std::string> ItemTexts(const CVAR& record)
{
    std::vector<VAREvent> events;
    record.GetEvents(events);
    std::vector<std::string> out;
    for (const VAREvent& e : events) {
        std::string text = std::to_string(e.m_nClassID) + ":";
        for (size_t i = 0; i < e.m_vecRegions.size(); ++i) {
            text += (i ? "," : "") + std::to_string(e.m_vecRegions[i]);
        }
        if (!e.m_vecLines.empty()) {
            text += "/L";
            for (size_t i = 0; i < e.m_vecLines.size(); ++i) {
                text += (i ? "," : "") + std::to_string(e.m_vecLines[i]);
            }
        }
        out.push_back(text);
    }
    return out;
}

std::string Own(const std::string& body)
{
    return std::string("{\"T\":\"a\",\"C\":1,") + kTime + "," + body + "}";
}

}  // namespace

TEST(AnalyticsManager, RulesOfBothDialectsGiveTheExpectedEvents)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    ASSERT_TRUE(Seed(db));
    auto device = tablestest::StoreRow<CTBLQelDevice>(db.Store(), "TBL_QelDevice", 11);
    ASSERT_NE(device, nullptr);
    device->SetStoreNumber(3);

    const Case cases[] = {
        {"priority 1 beats 3 in either order", 1, Own(R"("N":[{"o":3,"t":7,"e":[1]},{"o":3,"t":8,"e":[2]}])"),
         {true, 22, 0, 3, 52, 0}, {"3:1", "3:2"}},
        {"priority 1 first", 1, Own(R"("N":[{"o":3,"t":8,"e":[2]},{"o":4,"t":7,"e":[1]}])"),
         {true, 22, 0, 3, 52, 0}, {"3:2", "4:1"}},
        {"class group only", 1, Own(R"("N":[{"o":9,"t":1,"e":[1]},{"o":1,"t":2,"e":[0]}])"),
         {true, 0, 0, 1, 0, 0}, {"1:0"}},
        {"inactive schedule", 1, Own(R"("N":[{"o":3,"t":1,"e":[3]}])"), {false, 0, 0, 0, 0, 0}, {}},
        {"region 65", 1, Own(R"("N":[{"o":3,"t":1,"e":[65]}])"), {false, 0, 0, 0, 0, 0}, {}},
        {"whole-picture region is no rule", 1, Own(R"("N":[{"o":3,"t":1,"e":[9]}])"), {false, 0, 0, 0, 0, 0}, {}},
        {"line", 1, Own(R"("P":[{"I":1,"E":[{"o":4,"t":5,"d":"f"}]}])"), {true, 23, 0, 4, 0, 91}, {"4:/L1"}},
        {"line of a class it does not list", 1, Own(R"("P":[{"I":1,"E":[{"o":3,"t":5,"d":"f"}]}])"),
         {false, 0, 0, 0, 0, 0}, {}},
        {"track gives the class", 1,
         Own(R"("DO":[{"tid":7,"o":[4,9],"c":[0.9,0.5]}],"N":[{"o":9,"t":7,"e":[1]}])"), {true, 21, 0, 4, 51, 0},
         {"4:1"}},
        {"built-in kind needs no class", 1, Own(R"("N":[{"o":77,"t":1,"e":[4]}])"), {true, 100004, 0, 77, 55, 0},
         {"77:4"}},
        {"line priority 2 beats region priority 3", 1,
         Own(R"("N":[{"o":4,"t":1,"e":[1]}],"P":[{"I":1,"E":[{"o":4,"t":1,"d":"f"}]}])"), {true, 23, 0, 4, 51, 91},
         {"4:1/L1"}},
        {"no items", 1, Own(R"("w":10)"), {false, 0, 0, 0, 0, 0}, {}},
        {"XunAI intrusion keeps its own id", 3,
         std::string(R"({"T":"a",)") + kTime + R"(,"N":[{"o":[10],"tid":5,"rid":2,"evt":"Intrusion"}]})",
         {true, 100009, 0, 2002, 52, 0}, {"2002:2"}},
        {"XunAI loitering in a built-in region", 3,
         std::string(R"({"T":"a",)") + kTime + R"(,"N":[{"o":[70],"tid":3,"rid":4,"evt":"Loitering"}]})",
         {true, 100004, 0, 2004, 55, 0}, {"2004:4"}},
        {"XunAI other name, class not listed", 3,
         std::string(R"({"T":"a",)") + kTime + R"(,"N":[{"o":[70],"tid":3,"rid":1,"evt":"Fall"}]})",
         {false, 0, 0, 0, 0, 0}, {}},
    };

    auto hub = std::make_shared<RecordingHub>();
    InstallWindowMessageHub(hub);
    SystemTime now{};
    now.wYear = 2024;
    now.wMonth = 3;
    now.wDay = 4;
    now.wHour = 9;
    now.wMinute = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub->events.clear();
        Receiver receiver;
        CAnalyticsManager manager;
        manager.SetClock([&] { return now; });
        AnalyticsCallbacks callbacks{&receiver, Receiver::Received, Receiver::Filter};
        ASSERT_TRUE(manager.Open(0, 11, device, 0, c.kind, callbacks));
        ASSERT_TRUE(manager.Push(Text(c.text)));
        ASSERT_TRUE(manager.ProcessOne());

        ASSERT_EQ(receiver.records.size(), 1u);
        const VARMessage& delivered = receiver.records[0];
        EXPECT_EQ(delivered.m_key.m_nQelDeviceID, -1);
        EXPECT_EQ(delivered.m_key.m_nNumber, -1);
        ASSERT_NE(delivered.m_pVAR, nullptr);
        EXPECT_EQ(ItemTexts(*delivered.m_pVAR), c.items);
        EXPECT_EQ(delivered.m_pVAR->m_nQelDeviceID, 11);
        EXPECT_EQ(delivered.m_pVAR->m_nQelID, 1);
        EXPECT_EQ(delivered.m_pVAR->m_nCameraID, 5);
        EXPECT_EQ(delivered.m_pVAR->GetCameraName(), "Gate");
        EXPECT_EQ(delivered.m_pVAR->m_nSourceQelKey, 0);

        ASSERT_EQ(hub->events.size(), c.expected.event ? 1u : 0u);
        if (!c.expected.event) {
            continue;
        }
        const VAREventMessage& e = hub->events[0];
        EXPECT_EQ(e.m_nEventID, c.expected.eventID);
        EXPECT_EQ(e.m_nRegionValue, c.expected.regionValue);
        EXPECT_EQ(e.m_nClassID, c.expected.classID);
        EXPECT_EQ(e.m_nROIKey, c.expected.roiKey);
        EXPECT_EQ(e.m_nLineCrossKey, c.expected.lineKey);
        EXPECT_EQ(e.m_key.m_nDBIndex, 3);
        EXPECT_EQ(e.m_key.m_nQelDeviceID, 11);
        EXPECT_EQ(e.m_key.m_nNumber, 2);
        EXPECT_EQ(e.m_key.m_stDetected.wHour, 9);
        EXPECT_EQ(e.m_key.m_stDetected.wMinute, 15);
        EXPECT_EQ(e.m_key.m_stDetected.wMilliseconds, 123);
        EXPECT_EQ(e.m_key.m_stCreated.wMinute, 16);
        ASSERT_NE(e.m_pVAR, nullptr);
        EXPECT_NE(e.m_pVAR, delivered.m_pVAR);  // each receiver shares a copy of its own
        EXPECT_EQ(ItemTexts(*e.m_pVAR), c.items);
    }

    // The filter's 0 stops rules and delivery.
    {
        hub->events.clear();
        Receiver receiver;
        receiver.filterResult = 0;
        CAnalyticsManager manager;
        ASSERT_TRUE(manager.Open(0, 11, device, 0, 1, {&receiver, Receiver::Received, Receiver::Filter}));
        ASSERT_TRUE(manager.Push(Text(cases[0].text)));
        EXPECT_TRUE(manager.ProcessOne());
        EXPECT_TRUE(receiver.records.empty());
        EXPECT_TRUE(hub->events.empty());
    }
    InstallWindowMessageHub(nullptr);
}

TEST(AnalyticsManager, OpenReadsTheRulesItCanUse)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    ASSERT_TRUE(Seed(db));
    // A device with a class group only, and one with no rule at all.
    ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "12"}, {"QelID", "1"}, {"DeviceID", "-1"}}));
    ASSERT_TRUE(db.Insert("TBL_QelClassGroup", {{"QelClassGroupID", "72"}, {"QelDeviceID", "12"}, {"ClassList", "1,3"}}));
    ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "13"}, {"QelID", "1"}, {"DeviceID", "5"}}));
    Receiver receiver;
    const AnalyticsCallbacks callbacks{&receiver, Receiver::Received, nullptr};

    CAnalyticsManager full;
    ASSERT_TRUE(full.Open(0, 11, tablestest::StoreRow<CTBLQelDevice>(db.Store(), "TBL_QelDevice", 11), 0, 1, callbacks));
    using Lists = std::map<int32_t, std::vector<int32_t>>;
    EXPECT_EQ(full.GetROIClassLists(), (Lists{{0, {1, 3}}, {1, {3, 4}}, {2, {3, 2002}}, {3, {3, 4}}, {65, {3, 4}}}));
    EXPECT_EQ(full.GetROIKeys(), (std::map<int32_t, int32_t>{{1, 51}, {2, 52}, {3, 53}, {4, 55}, {65, 54}}));
    EXPECT_EQ(full.GetLineClassLists(), (Lists{{1, {4}}}));
    EXPECT_EQ(full.GetLineKeys(), (std::map<int32_t, int32_t>{{1, 91}}));

    CAnalyticsManager group;
    EXPECT_TRUE(group.Open(0, 12, tablestest::StoreRow<CTBLQelDevice>(db.Store(), "TBL_QelDevice", 12), 0, 1, callbacks));
    EXPECT_EQ(group.GetROIClassLists(), (Lists{{0, {1, 3}}}));

    CAnalyticsManager none;
    EXPECT_FALSE(none.Open(0, 13, tablestest::StoreRow<CTBLQelDevice>(db.Store(), "TBL_QelDevice", 13), 0, 1, callbacks));
    EXPECT_FALSE(none.IsBound());
    // Unbound: texts are parsed but nothing is delivered.
    ASSERT_TRUE(none.Push(Text(Own(R"("N":[{"o":3,"t":7,"e":[1]}])"))));
    EXPECT_TRUE(none.ProcessOne());
    EXPECT_TRUE(receiver.records.empty());

    CAnalyticsManager missing;
    EXPECT_FALSE(missing.Open(0, 11, nullptr, 0, 1, callbacks));
    EXPECT_FALSE(missing.Open(0, 11, tablestest::StoreRow<CTBLQelDevice>(db.Store(), "TBL_QelDevice", 11), 0, 1, {}));
}

TEST(AnalyticsManager, QueueIsBoundedAndResetWakesATaker)
{
    CAnalyticsManager manager;
    for (uint32_t i = 0; i < CAnalyticsManager::kQueueLimit; ++i) {
        ASSERT_TRUE(manager.Push(Text("{}")));
    }
    EXPECT_FALSE(manager.Push(Text("{}")));
    EXPECT_EQ(manager.GetDropCount(), 1u);
    manager.Reset();
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_FALSE(manager.ProcessOne());  // the empty item: no text
}

TEST(AnalyticsManager, DuplicateNumbers)
{
    EXPECT_EQ(CAnalyticsManager::ExtractDupNo("20240304091500123_2"), 2);
    EXPECT_EQ(CAnalyticsManager::ExtractDupNo("20240304091500123_12_x"), 12);
    EXPECT_EQ(CAnalyticsManager::ExtractDupNo("20240304091500123"), -1);
    EXPECT_EQ(CAnalyticsManager::ExtractDupNo(""), -1);
}
