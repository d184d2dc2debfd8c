// The analytics record: defaults, copies, the track index, lookups, time texts, the small-object remap
// and the detail area; and copies taken while another thread replaces the lists.

#include "VARTestSupport.h"
#include "analytics/records/VAR.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

VARObject VARTestObject(int32_t classID, RECT box, int32_t track = 0)
{
    VARObject object;
    object.m_vecClasses.push_back(VARClassScore{classID, 0.5f});
    object.m_rcBox = box;
    object.m_nTrackID = track;
    return object;
}

TEST(VARTest, NewRecordHasMinusOneIdentityAndNothingElse)
{
    CVAR record;
    EXPECT_EQ(record.GetChannel(), -1);
    EXPECT_EQ(record.m_nCameraID, -1);
    EXPECT_EQ(record.m_nQelDeviceID, -1);
    EXPECT_EQ(record.m_nQelID, -1);
    EXPECT_EQ(record.m_nSourceQelKey, -1);
    EXPECT_EQ(record.m_nEventKindCode, -1);
    EXPECT_EQ(record.GetGap(), 0);
    EXPECT_TRUE(record.GetType().empty());
    EXPECT_TRUE(record.GetTimeText().empty());
    EXPECT_TRUE(record.GetImage().empty());
    EXPECT_FALSE(record.IsIndexed());
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    EXPECT_TRUE(objects.empty());
    const SystemTime t = record.GetTime();
    EXPECT_EQ(t.wYear + t.wMonth + t.wDay + t.wHour + t.wMinute + t.wSecond + t.wMilliseconds, 0);
}

// A record with every field set.
void VARFill(CVAR& record)
{
    record.SetType("a");
    record.SetWidth(1920);
    record.SetHeight(1080);
    record.SetChannel(3);
    record.SetTime("20201008123456789");
    record.SetStartTime("20201008123400000");
    record.SetEndTime("20201008123500000");
    record.SetGap(4);
    record.SetImage("QUJD");
    record.SetCameraName("Gate");
    record.m_nCameraID = 11;
    record.m_nQelDeviceID = 12;
    record.m_nQelID = 13;
    record.m_nSourceQelKey = 14;
    record.m_bChannelOption = true;
    record.m_nEventKindCode = 100002;
    record.m_nQelIntelligentEventID = 1234567890123;
    record.m_stTime = record.GetTime();
    record.m_stReceived.wYear = 2021;
    record.SetObjects({VARTestObject(23, {1, 2, 3, 4}, 7)}, true);
    record.SetEvents({VAREvent{5, {1}, {0}, {2}, 7, 100009}});
    record.SetCrowds({VARCrowdDensity{4, 1, 0.5f, 9, 1, {{1, 1, 2, 2}}}});
    record.SetWaterLevels({VARWaterLevel{6, 2, 1.5f, 1}});
    record.SetTrackRegions({VARTrackRegions{5, 7, {1, 2}}});
    record.SetLineCounts(0, {{3, VARLineCount{4, 1}}});
}

void VARExpectSameButLineCounts(const CVAR& copy, const CVAR& source)
{
    // The dumps end with the line counts, which a copy does not take.
    const auto withoutCounts = [](const CVAR& record) {
        std::vector<std::string> lines = vartest::DumpVAR(true, record);
        while (!lines.empty() && lines.back().rfind("count ", 0) == 0) {
            lines.pop_back();
        }
        return lines;
    };
    EXPECT_EQ(withoutCounts(copy), withoutCounts(source));
    EXPECT_EQ(copy.GetCameraName(), source.GetCameraName());
    EXPECT_EQ(copy.m_nCameraID, source.m_nCameraID);
    EXPECT_EQ(copy.m_nQelDeviceID, source.m_nQelDeviceID);
    EXPECT_EQ(copy.m_nQelID, source.m_nQelID);
    EXPECT_EQ(copy.m_nSourceQelKey, source.m_nSourceQelKey);
    EXPECT_EQ(copy.m_bChannelOption, source.m_bChannelOption);
    EXPECT_EQ(copy.m_nEventKindCode, source.m_nEventKindCode);
    EXPECT_EQ(copy.m_nQelIntelligentEventID, source.m_nQelIntelligentEventID);
    EXPECT_EQ(copy.m_stReceived.wYear, source.m_stReceived.wYear);
    std::vector<VARCrowdDensity> c1, c2;
    copy.GetCrowds(c1);
    source.GetCrowds(c2);
    EXPECT_EQ(c1, c2);
    std::vector<VARWaterLevel> w1, w2;
    copy.GetWaterLevels(w1);
    source.GetWaterLevels(w2);
    EXPECT_EQ(w1, w2);
    ASSERT_TRUE(copy.FindObjectByTrackID(7).has_value());  // the index came along
}

TEST(VARTest, CopyTakesEverythingButTheLineCounts)
{
    CVAR source;
    VARFill(source);
    const CVAR copy(source);
    VARExpectSameButLineCounts(copy, source);
    VARLineCountMap counts;
    copy.GetLineCounts(counts);
    EXPECT_TRUE(counts.empty());
}

TEST(VARTest, AssignmentKeepsTheTargetsLineCounts)
{
    CVAR source;
    VARFill(source);
    CVAR target;
    target.SetLineCounts(9, {{1, VARLineCount{2, 3}}});
    target = source;
    VARExpectSameButLineCounts(target, source);
    VARLineCountMap counts;
    target.GetLineCounts(counts);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[9][1], (VARLineCount{2, 3}));
    const CVAR& itself = target;
    target = itself;  // assignment to itself changes nothing
    VARExpectSameButLineCounts(target, source);
}

TEST(VARTest, TrackIndexTakesTheLaterObjectAndNeverTrackZero)
{
    CVAR record;
    std::vector<VARObject> objects = {VARTestObject(1, {}, 7), VARTestObject(2, {}, 7), VARTestObject(3, {}, 0)};
    record.SetObjects(objects, true);
    ASSERT_TRUE(record.FindObjectByTrackID(7).has_value());
    EXPECT_EQ(record.FindObjectByTrackID(7)->m_vecClasses[0].m_nClassID, 2);
    EXPECT_FALSE(record.FindObjectByTrackID(0).has_value());

    record.SetObjects(objects, false);
    EXPECT_EQ(record.FindObjectByTrackID(7)->m_vecClasses[0].m_nClassID, 1);
    EXPECT_EQ(record.FindObjectByTrackID(0)->m_vecClasses[0].m_nClassID, 3);

    // A new list leaves nothing of the old index behind.
    record.SetObjects(objects, true);
    record.SetObjects({VARTestObject(4, {}, 8)}, true);
    EXPECT_FALSE(record.FindObjectByTrackID(7).has_value());
    EXPECT_EQ(record.FindObjectByTrackID(8)->m_vecClasses[0].m_nClassID, 4);
}

TEST(VARTest, FindObjectAtTakesTheLargestOverlapOfRemappableClasses)
{
    const RECT area{100, 100, 200, 200};
    struct Case {
        const char* what;
        std::vector<VARObject> objects;
        int expectedClass;  // -1: none
    };
    const std::vector<Case> cases = {
        {"other classes are ignored", {VARTestObject(30, {100, 100, 200, 200}), VARTestObject(21, area)}, -1},
        {"a box that only touches the area", {VARTestObject(22, {200, 100, 300, 200})}, -1},
        {"the larger overlap wins",
         {VARTestObject(22, {150, 150, 160, 160}), VARTestObject(56, {90, 90, 150, 150}), VARTestObject(28, area)},
         56},
        {"a tie keeps the earlier", {VARTestObject(24, {100, 100, 110, 110}), VARTestObject(25, {190, 190, 200, 200})},
         24},
        {"every remappable class counts",
         {VARTestObject(27, {0, 0, 101, 101}), VARTestObject(54, {0, 0, 102, 102})},
         54},
    };
    for (const Case& c : cases) {
        CVAR record;
        std::vector<VARObject> objects = c.objects;
        objects.push_back(VARObject());  // no class at all: skipped
        record.SetObjects(objects, false);
        const std::optional<VARObject> found = record.FindObjectAt(area);
        if (c.expectedClass < 0) {
            EXPECT_FALSE(found.has_value()) << c.what;
        } else {
            ASSERT_TRUE(found.has_value()) << c.what;
            EXPECT_EQ(found->m_vecClasses[0].m_nClassID, c.expectedClass) << c.what;
        }
    }
}

TEST(VARTest, TimeFromTheTimeText)
{
    struct Case {
        const char* text;
        int year, month, day, hour, minute, second, milliseconds, suffix;
    };
    const Case cases[] = {
        {"20201008123456789", 2020, 10, 8, 12, 34, 56, 789, 0},
        {"20201008123456", 2020, 10, 8, 12, 34, 56, 0, 0},
        {"20201008123456789_123", 2020, 10, 8, 12, 34, 56, 789, 123},
        {"2020100812", 0, 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CVAR record;
        record.SetTime(c.text);
        const SystemTime t = record.GetTime();
        EXPECT_EQ(t.wYear, c.year) << c.text;
        EXPECT_EQ(t.wMonth, c.month) << c.text;
        EXPECT_EQ(t.wDay, c.day) << c.text;
        EXPECT_EQ(t.wHour, c.hour) << c.text;
        EXPECT_EQ(t.wMinute, c.minute) << c.text;
        EXPECT_EQ(t.wSecond, c.second) << c.text;
        EXPECT_EQ(t.wMilliseconds, c.milliseconds) << c.text;
        EXPECT_EQ(t.wDayOfWeek, 0) << c.text;
        EXPECT_EQ(record.GetTimeSuffix(), c.suffix) << c.text;
    }
}

TEST(VARTest, SmallObjectRemap)
{
    const SmallObjectClassRule rule{true, 1001, 50};
    struct Case {
        const char* what;
        SmallObjectClassRule rule;
        int frameWidth, frameHeight, classID;
        RECT box;
        int expectedClass;
    };
    const Case cases[] = {
        {"ratio 48", rule, 1920, 1080, 23, {0, 0, 100, 100}, 1001},
        {"ratio 50", rule, 1920, 1080, 23, {10, 10, 110, 115}, 1001},
        {"ratio 51", rule, 1920, 1080, 23, {0, 0, 101, 105}, 23},
        {"not a remappable class", rule, 1920, 1080, 30, {0, 0, 1, 1}, 30},
        {"rule off", SmallObjectClassRule{false, 1001, 50}, 1920, 1080, 23, {0, 0, 1, 1}, 23},
        {"no frame size", rule, 0, 1080, 23, {0, 0, 1, 1}, 23},
        {"a box over the whole 32-bit range", rule, 1920, 1080, 55, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 55},
    };
    for (const Case& c : cases) {
        CVAR record;
        record.SetWidth(c.frameWidth);
        record.SetHeight(c.frameHeight);
        VARObject object = VARTestObject(c.classID, c.box);
        object.m_vecClasses.push_back(VARClassScore{22, 0.25f});
        RemapSmallObjectClass(&record, object, c.rule);
        EXPECT_EQ(object.m_vecClasses[0].m_nClassID, c.expectedClass) << c.what;
        EXPECT_EQ(object.m_vecClasses[0].m_fScore, 0.5f) << c.what;  // the score stays
        EXPECT_EQ(object.m_vecClasses[1].m_nClassID, 22) << c.what;  // other candidates untouched
    }
    VARObject object = VARTestObject(23, {0, 0, 1, 1});
    RemapSmallObjectClass(nullptr, object, rule);
    EXPECT_EQ(object.m_vecClasses[0].m_nClassID, 23);
}

TEST(VARTest, ProcessRuleIsSetByTheSetter)
{
    vartest::ScopedSmallObjectRule saved(SmallObjectClassRule{});
    SetSmallObjectClass(1001, 25);
    const SmallObjectClassRule rule = GetSmallObjectClassRule();
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.classID, 1001);
    EXPECT_EQ(rule.minSize, 25);
    CVAR record;
    record.SetWidth(100);
    record.SetHeight(100);
    VARObject object = VARTestObject(26, {0, 0, 5, 5});
    RemapSmallObjectClass(&record, object);
    EXPECT_EQ(object.m_vecClasses[0].m_nClassID, 1001);
}

TEST(VARTest, ClearLeavesCameraNameAndRegionListsAlone)
{
    CVAR record;
    VARFill(record);
    record.Clear();
    EXPECT_TRUE(record.GetType().empty());
    EXPECT_EQ(record.GetChannel(), -1);
    EXPECT_EQ(record.m_nQelID, -1);
    EXPECT_EQ(record.m_nEventKindCode, -1);
    EXPECT_FALSE(record.IsIndexed());
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(record.GetCameraName(), "Gate");
    std::vector<VAREvent> events;
    record.GetEvents(events);
    EXPECT_EQ(events.size(), 1u);
    VARLineCountMap counts;
    record.GetLineCounts(counts);
    EXPECT_EQ(counts.size(), 1u);
}

TEST(VARTest, DetailAreaHoldsAFaceOrAPlate)
{
    VARObject object;
    object.SetDetailKind(VARObject::kFaceDetail);
    object.SetFaceNumber(17);
    object.SetFaceScore(0.875f);
    object.SetFaceFeature(std::string(800, 'A'));
    EXPECT_EQ(object.GetFaceNumber(), 17);
    EXPECT_EQ(object.GetFaceScore(), 0.875f);
    EXPECT_EQ(object.GetFaceFeature(), std::string(700, 'A'));
    object.SetFaceFeature("BC");
    EXPECT_EQ(object.GetFaceFeature(), "BC");

    // A plate replaces the face whole.
    object.SetDetailKind(VARObject::kPlateDetail);
    EXPECT_EQ(object.GetPlate(), "");
    object.SetPlate(std::string(708, 'P'));
    EXPECT_EQ(object.GetPlate(), std::string(707, 'P'));
    object.SetPlate("12\xEA\xB0\x80" "3456");
    EXPECT_EQ(object.GetPlate(), "12\xEA\xB0\x80" "3456");
}

// Holders copy a shared record while its maker still replaces the lists: every copy must see the
// objects and events of one and the same replacement.
TEST(VARTest, CopiesNeverSeeHalfReplacedLists)
{
    CVAR shared;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 0; round < 3000; ++round) {
            const size_t n = 1 + round % 5;
            std::vector<VARObject> objects(n, VARTestObject(23, {0, 0, 1, 1}, 1));
            std::vector<VAREvent> events(n);
            // Both lists of one round change under one hold of the record's lock, as a maker would.
            CVAR next;
            next.SetObjects(objects, true);
            next.SetEvents(events);
            shared = next;
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int> torn{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                const CVAR copy(shared);
                std::vector<VARObject> objects;
                std::vector<VAREvent> events;
                copy.GetObjects(objects);
                copy.GetEvents(events);
                if (objects.size() != events.size()) {
                    ++torn;
                }
            }
        });
    }
    writer.join();
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(torn, 0);
}

}  // namespace
