// The detection rules without a database: class-id lists and their caches, the rule-type merges, the texts
// and the built-in event kinds.
#include "TablesTestSupport.h"

#include "tables/analytics/ClassIdList.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(AnalyticsRule, ClassListTextsGiveTheirIds)
{
    struct Case {
        const char* text;
        ClassIdList ids;
    };
    const Case cases[] = {
        {"", {}},
        {",3,,5,", {3, 5}},
        {",,7,,9,", {7, 9}},
        {"12, x ,,4", {12, 0, 4}},
        {"3,1,2", {3, 1, 2}},
        {" -4,+6,8abc", {-4, 6, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseClassIdList(c.text), c.ids) << c.text;
    }
}

TEST(AnalyticsRule, EventClassesFollowTheRuleType)
{
    struct Case {
        int32_t type;
        const char* classes;
        const char* overlap;
        int32_t optionalMethod;
        const char* optional;
        ClassIdList eventClasses;
        ClassIdList optionalClasses;
    };
    const Case cases[] = {
        {1, "", "", 0, "", {}, {}},
        {1, "3,1,2", "2,5", 1, "9", {3, 1, 2}, {}},   // not Type 6: text order, no overlap
        {6, "3,1,2", "2,5", 0, "9", {1, 2, 2, 3, 5}, {}},
        {6, "3,1,2", "2,5", 2, "9", {1, 2, 2, 3, 5}, {9}},  // sent as a list of its own
        {6, "3,1,2", "2,5", 1, "9,0", {0, 1, 2, 2, 3, 5, 9}, {9, 0}},
        {6, "5,5", "", 0, "", {5, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.classes) + " / " + c.overlap + " type " + std::to_string(c.type));
        CTBLQelIntelligentEvent rule;
        rule.SetType(c.type);
        rule.SetClassList(c.classes);
        rule.SetOverlapClassList(c.overlap);
        rule.SetOptionalClassUseMethod(c.optionalMethod);
        rule.SetOptionalClassList(c.optional);
        ClassIdList ids{99};
        rule.GetEventClassIdList(ids);
        EXPECT_EQ(ids, c.eventClasses);
        rule.GetOptionalClassIdList(ids);
        EXPECT_EQ(ids, c.optionalClasses);
    }
}

TEST(AnalyticsRule, CachesFollowTheirColumns)
{
    CTBLQelIntelligentEvent rule;
    rule.SetType(6);
    rule.SetClassList("1,2");
    rule.SetOverlapClassList("7");
    ClassIdList ids;
    rule.GetClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{1, 2}));
    rule.SetClassList("3,4");  // same length, other content
    rule.GetClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{3, 4}));

    rule.GetOverlapClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{7}));
    rule.SetType(1);
    rule.GetOverlapClassIdList(ids);
    EXPECT_TRUE(ids.empty());
    rule.SetType(6);
    rule.GetOverlapClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{7}));

    // A fill changes the columns without a setter; the next call reads the new text.
    rule.SetColumnValues(tablestest::MakeRecord({{"classestoshowtogether", "8,9"}, {"classlist", "5"}}));
    rule.GetClassesToShowTogetherIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{8, 9}));
    rule.GetClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{5}));

    // A copy reads its own columns.
    CTBLQelIntelligentEvent copy(rule);
    copy.SetClassList("6");
    copy.GetClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{6}));
    rule.GetClassIdList(ids);
    EXPECT_EQ(ids, (ClassIdList{5}));
}

TEST(AnalyticsRule, ListsAreParsedSafelyFromSeveralThreads)
{
    CTBLQelIntelligentEvent rule;
    rule.SetType(6);
    rule.SetOverlapClassList("4");
    rule.SetClassList("1");
    std::atomic<bool> bad{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                ClassIdList ids;
                rule.GetEventClassIdList(ids);
                // Either text, never a mix: one or two classes beside the overlap class.
                if (ids != ClassIdList{1, 4} && ids != ClassIdList{1, 2, 4}) {
                    bad = true;
                }
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        rule.SetClassList(i % 2 == 0 ? "1" : "2,1");
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(bad.load());
}

TEST(AnalyticsRule, TextsAndFlags)
{
    CTBLQelIntelligentEvent rule;
    const char* const crops[] = {"Whole", "Top", "Bottom", "Left", "Right", "", ""};
    const int32_t criteria[] = {0, 1, 2, 3, 4, 5, -1};
    for (size_t i = 0; i < std::size(criteria); ++i) {
        rule.SetObjectCropCriteria(criteria[i]);
        EXPECT_EQ(rule.GetObjectCropCriteriaText(), crops[i]) << criteria[i];
    }
    const std::pair<const char*, int32_t> groups[] = {{"", 0}, {"7,8", 7}, {",,5", 5}, {"x", 0}};
    for (const auto& [list, first] : groups) {
        rule.SetFaceGroupList(list);
        EXPECT_EQ(rule.GetFirstFaceGroupId(), first) << list;
    }
    for (int32_t type = 6; type <= 11; ++type) {
        rule.SetType(type);
        EXPECT_EQ(rule.IsType8To10(), type >= 8 && type <= 10) << type;
    }
    for (int32_t screens = 0; screens <= 4; ++screens) {
        rule.SetScreensToShowTogether(screens);
        EXPECT_EQ(rule.UsesClassesToShowTogether(), screens == 2 || screens == 3) << screens;
    }
    EXPECT_EQ(rule.GetEventAreaColor(), nullptr);  // no store
    EXPECT_EQ(CastToIntelligentEvent(nullptr), nullptr);
}

TEST(AnalyticsRule, BuiltInEventKinds)
{
    const std::map<int32_t, std::string> names = CTBLQelIntelligentEvent::GetBuiltInEventNameMap();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names.at(100001), "Leak");
    EXPECT_EQ(names.at(100005), "Fall down");
    EXPECT_EQ(names.at(100008), "No Helmet");
    EXPECT_EQ(names.at(100009), "Intrusion");
    EXPECT_EQ(CTBLQelIntelligentEvent::GetBuiltInEventKinds(2),
              (std::vector<int32_t>{100001, 100002, 100003, 100004, 100005, 100006, 100007, 100008}));
    EXPECT_EQ(CTBLQelIntelligentEvent::GetBuiltInEventKinds(3), (std::vector<int32_t>{100004, 100009}));
    EXPECT_TRUE(CTBLQelIntelligentEvent::GetBuiltInEventKinds(1).empty());

    auto keys = [](const std::map<int32_t, std::string>& map) {
        std::vector<int32_t> ids;
        for (const auto& [id, name] : map) {
            ids.push_back(id);
        }
        return ids;
    };
    EXPECT_TRUE(CTBLQelIntelligentEvent::GetBuiltInEventNameMapForTypes({1}).empty());
    EXPECT_EQ(CTBLQelIntelligentEvent::GetBuiltInEventNameMapForTypes({3, 2}).size(), 9u);
    EXPECT_EQ(keys(CTBLQelIntelligentEvent::GetBuiltInEventNameMapForTypes({3})),
              (std::vector<int32_t>{100004, 100009}));

    struct Case {
        int32_t serverType;
        int32_t kind;
        ClassIdList classes;
    };
    const Case cases[] = {
        {2, 100001, {2001}}, {2, 100002, {42, 43}}, {2, 100007, {44}}, {2, 100009, {}},
        {3, 100001, {}},     {3, 100004, {2002, 2003, 2004}},          {3, 100009, {2002, 2003, 2004}},
        {1, 100004, {}},     {2, 100010, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTBLQelIntelligentEvent::GetBuiltInEventClassIdList(c.serverType, c.kind), c.classes)
            << c.serverType << "/" << c.kind;
    }
}
