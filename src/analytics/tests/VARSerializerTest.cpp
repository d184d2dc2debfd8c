// The readers' other operations: message types and channels found without parsing, all-count messages,
// the small-object remap as the own reader applies it, the code tables of the outside dialects, and
// texts that must not bring a reader down.

#include "VARTestSupport.h"
#include "analytics/records/VARSerializer.h"
#include "analytics/records/VARSerializerOGQ.h"
#include "analytics/records/VARSerializerXunAI.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

// A writable zero-terminated copy, as a stream client hands a message to a reader.
struct VARBuffer {
    explicit VARBuffer(const std::string& text) : bytes(text.begin(), text.end()) { bytes.push_back(0); }
    char* Data() { return bytes.data(); }
    int32_t Size() const { return static_cast<int32_t>(bytes.size() - 1); }
    std::vector<char> bytes;
};

TEST(VARSerializerTest, MessageTypeBySearch)
{
    struct Case {
        const char* text;
        int32_t own, xunai;
    };
    const Case cases[] = {
        {R"({"T":"a","C":1})", 1, 1},
        {R"({"T":"h"})", 2, 2},
        {R"({"T":"c","AC":[]})", 3, 0},
        {R"({"T":"ab"})", 0, 0},
        {R"({"T":""})", 0, 0},
        {R"({"C":1})", 0, 0},
        {R"({"T": "a"})", 0, 0},  // the marker has no blank
        {R"({"T":"a)", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVARSerializer::GetMessageType(c.text), c.own) << c.text;
        EXPECT_EQ(CVARSerializerXunAI::GetMessageType(c.text), c.xunai) << c.text;
    }
}

TEST(VARSerializerTest, ChannelIsTheTopLevelC)
{
    struct Case {
        const char* text;
        bool found;
        int32_t type, channel;
    };
    const Case cases[] = {
        {R"({"T":"a","C":7,"w":1})", true, 1, 7},
        // A "C" inside a line element comes first in the text; the channel is the top-level one.
        {R"({"T":"a","P":[{"I":0,"C":[{"o":1,"FC":2,"BC":3}]}],"C":5,"w":1})", true, 1, 5},
        {R"({"T":"a","S":"C","C":3})", true, 1, 3},
        {R"({"T":"a","S":"x\"C\":9","C" : 4})", true, 1, 4},
        {R"({"T":"h","C":1})", false, 2, -1},
        {R"({"T":"a","w":1})", false, 1, -1},
        {R"({"T":"a","C":,"w":1})", false, 1, -1},
    };
    for (const Case& c : cases) {
        int32_t type = -9, channel = -1;
        EXPECT_EQ(CVARSerializer::GetChannel(c.text, type, channel), c.found) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(channel, c.channel) << c.text;
    }
}

TEST(VARSerializerTest, AllCountReplacesTheChannelsItNames)
{
    VARAllCountMap counts;
    counts[2][9][9] = VARLineCount{9, 9};
    counts[3][1][1] = VARLineCount{1, 1};
    const char* text = R"({"T":"c","AC":[{"C":2,"P":[{"I":0,"C":[{"o":1,"FC":4,"BC":5},{"o":1,"FC":6,"BC":7},)"
                       R"({"o":2,"FC":1,"BC":0}]},{"I":1,"C":[]},{"C":[{"o":1,"FC":1,"BC":1}]}]},{"C":4,"P":"x"}]})";
    ASSERT_TRUE(CVARSerializer::DeserializeAllCount(text, counts));
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[2].size(), 2u);  // line 9 gone, lines 0 and 1 read
    EXPECT_EQ(counts[2][0][1], (VARLineCount{6, 7}));  // the later entry of a class wins
    EXPECT_EQ(counts[2][0][2], (VARLineCount{1, 0}));
    EXPECT_TRUE(counts[2][1].empty());
    EXPECT_EQ(counts[3][1][1], (VARLineCount{1, 1}));  // not named: kept
    EXPECT_TRUE(counts[4].empty());

    struct Bad {
        const char* text;
        size_t channelsAfter;
    };
    const Bad bad[] = {
        {R"({"T":"c"})", 0},
        {R"({"T":"c","AC":[{"C":1,"P":[]},{"P":[]}]})", 1},  // the first channel stays filled
        {R"({"T":"c","AC":[{"C":1}]})", 0},
        {R"({"T":"c","AC":[)", 0},
    };
    for (const Bad& b : bad) {
        VARAllCountMap partial;
        EXPECT_FALSE(CVARSerializer::DeserializeAllCount(b.text, partial)) << b.text;
        EXPECT_EQ(partial.size(), b.channelsAfter) << b.text;
    }
}

TEST(VARSerializerTest, OwnReaderAppliesTheSmallObjectRule)
{
    vartest::ScopedSmallObjectRule rule(SmallObjectClassRule{true, 1001, 50});
    VARBuffer text(R"({"T":"a","w":1920,"h":1080,"DO":[{"b":{"l":0,"t":0,"w":100,"h":100},"o":[23,30],"c":[0.5,0.25]},)"
                   R"({"b":{"l":0,"t":0,"w":101,"h":105},"o":[23]},{"b":{"l":0,"t":0,"w":1,"h":1},"o":[30]}]})");
    CVAR record;
    ASSERT_TRUE(CVARSerializer::Deserialize(text.Data(), text.Size(), record));
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].m_vecClasses[0], (VARClassScore{1001, 0.5f}));
    EXPECT_EQ(objects[0].m_vecClasses[1], (VARClassScore{30, 0.25f}));
    EXPECT_EQ(objects[1].m_vecClasses[0].m_nClassID, 23);
    EXPECT_EQ(objects[2].m_vecClasses[0].m_nClassID, 30);
}

// The lists depend on each other (the frame size remaps objects, lines and groups find objects by track and join
// events of "N", crowds and water levels add events after them), yet a message reads the same whatever the order
// of its members.
TEST(VARSerializerTest, OwnReaderListsReadTheSameInAnyOrder)
{
    vartest::ScopedSmallObjectRule rule(SmallObjectClassRule{true, 1001, 50});
    const std::vector<std::string> members = {
        R"("T":"a")",
        R"("w":1920)",
        R"("h":1080)",
        R"("DO":[{"b":{"l":0,"t":0,"w":100,"h":100},"o":[23],"tid":7},{"o":[5],"tid":8}])",
        R"("N":[{"o":5,"t":8,"e":[1]}])",
        R"("E":[{"o":5,"t":8,"e":[1,2]}])",
        R"("P":[{"I":3,"C":[{"o":5,"FC":2,"BC":1}],"T":[{"t":7,"s":"O","ccw":1}],)"
        R"("E":[{"o":5,"t":8,"d":"f"},{"o":-1,"t":9,"d":"b"}]}])",
        R"("PG":[{"I":1,"L":[4],"T":[{"t":8,"s":"S","ec":2}],"E":[{"o":-1,"t":10}]}])",
        R"("CWD":[{"I":2,"S":1,"C":3,"E":1,"W":0.5,"B":[]}])",
        R"("WL":[{"I":6,"S":2,"E":1,"W":1.5}])",
    };
    const auto join = [](auto first, auto last) {
        std::string text = "{";
        for (auto it = first; it != last; ++it) {
            text += (text.size() > 1 ? "," : "") + *it;
        }
        return text + "}";
    };
    VARBuffer inOrder(join(members.begin(), members.end()));
    VARBuffer reversed(join(members.rbegin(), members.rend()));
    CVAR a, b;
    ASSERT_TRUE(CVARSerializer::Deserialize(inOrder.Data(), inOrder.Size(), a));
    ASSERT_TRUE(CVARSerializer::Deserialize(reversed.Data(), reversed.Size(), b));
    EXPECT_EQ(vartest::DumpVAR(true, a), vartest::DumpVAR(true, b));

    std::vector<VARObject> objects;
    b.GetObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].m_vecClasses[0].m_nClassID, 1001);
    EXPECT_EQ(objects[0].m_nLineState, 2);
    EXPECT_EQ(objects[0].m_nLineDirection, 1);
    EXPECT_EQ(objects[1].m_nLineState, 1);
    EXPECT_EQ(objects[1].m_nLineDirection, 0);
    // The group's event joins the line's event of its class, not the crowd's that the text gives first.
    std::vector<VAREvent> events;
    b.GetEvents(events);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].m_nClassID, 5);
    EXPECT_EQ(events[0].m_vecLines, (VARIntList{3}));
    EXPECT_EQ(events[1].m_nTrackID, 9);
    EXPECT_EQ(events[1].m_vecLines, (VARIntList{3, 4}));
    EXPECT_EQ(events[2].m_vecRegions, (VARIntList{2}));
    EXPECT_EQ(events[3].m_vecRegions, (VARIntList{6}));
    EXPECT_EQ(events[3].m_vecRegionStages, (VARIntList{2}));
    VARLineCountMap counts;
    b.GetLineCounts(counts);
    EXPECT_EQ(counts, (VARLineCountMap{{3, {{5, VARLineCount{2, 1}}}}}));
}

TEST(VARSerializerTest, LongDetailTextsAreCut)
{
    const std::string feature(800, 'F');
    const std::string plate(900, 'P');
    VARBuffer text(R"({"T":"a","DO":[{"FI":{"fm":")" + feature + R"("}},{"LP":{"n":")" + plate + R"("}}]})");
    CVAR record;
    ASSERT_TRUE(CVARSerializer::Deserialize(text.Data(), text.Size(), record));
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].GetFaceFeature(), std::string(700, 'F'));
    EXPECT_EQ(objects[1].GetPlate(), std::string(707, 'P'));
}

TEST(VARSerializerTest, SplitImageAlone)
{
    VARBuffer text(R"({"T":"a","C":1,"i":"QUJD","t_size":4})");
    CVAR record;
    EXPECT_TRUE(CVARSerializer::SplitImage(text.Data(), text.Size(), record));
    EXPECT_EQ(record.GetImage(), "QUJD");
    EXPECT_STREQ(text.Data(), R"({"T":"a","C":1})");

    VARBuffer tiny(R"("t_size")");
    EXPECT_FALSE(CVARSerializer::SplitImage(tiny.Data(), tiny.Size(), record));
    EXPECT_FALSE(CVARSerializer::SplitImage(nullptr, 40, record));
}

// Texts no server sends but a broken or hostile peer may: each reader answers without crashing.
TEST(VARSerializerTest, HostileTextsAreRefusedQuietly)
{
    const std::vector<std::string> texts = {
        std::string(200000, '['),
        std::string(100000, '{') ,
        R"({"T":"a","DO":[{"b":{"l":2147483647,"t":-2147483648,"w":2147483647,"h":-2147483648}}]})",
        R"({"t_size":99999999999999999999})",
        R"(,"t_size":-5})",
        "\"t_size\":4}",
        std::string("{\"T\":\"a\"}\0garbage", 18),
        "",
    };
    for (const std::string& t : texts) {
        CVAR record;
        VARBuffer own(t);
        CVARSerializer::Deserialize(own.Data(), own.Size(), record);
        VARBuffer xunai(t);
        std::vector<std::string> names;
        CVARSerializerXunAI::Deserialize(xunai.Data(), xunai.Size(), record, names);
        CVARSerializerOGQ::Deserialize(t.c_str(), static_cast<int32_t>(t.size()), record, nullptr, nullptr);
        VARAllCountMap counts;
        CVARSerializer::DeserializeAllCount(t.c_str(), counts);
        int32_t type, channel;
        CVARSerializer::GetChannel(t.c_str(), type, channel);
    }
    CVAR record;
    VARBuffer deep(std::string(200000, '['));
    EXPECT_FALSE(CVARSerializer::Deserialize(deep.Data(), deep.Size(), record));
    VARBuffer box(texts[2]);
    ASSERT_TRUE(CVARSerializer::Deserialize(box.Data(), box.Size(), record));
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].m_rcBox, (RECT{INT32_MAX, INT32_MIN, -2, 0}));  // sums kept to 32 bits
}

TEST(VARSerializerTest, OGQFailureLeavesTheRecordAlone)
{
    CVAR record;
    record.SetType("x");
    record.SetChannel(5);
    int32_t camera = 42;
    std::string name = "kept";
    EXPECT_FALSE(CVARSerializerOGQ::Deserialize(R"({"cameraId":1,"eventName":"fire","status":"start"})", 0, record,
                                                &camera, &name));
    EXPECT_EQ(record.GetType(), "x");
    EXPECT_EQ(record.GetChannel(), 5);
    EXPECT_EQ(camera, 42);
    EXPECT_EQ(name, "kept");
}

TEST(VARSerializerTest, MemberTypeTests)
{
    rapidjson::Document document;
    document.Parse(R"({"a":[1],"i":5,"big":4294967296,"d":0.5,"whole":2,"s":"x"})");
    ASSERT_FALSE(document.HasParseError());
    EXPECT_TRUE(CVARSerializer::CheckArray(document, "a"));
    EXPECT_FALSE(CVARSerializer::CheckArray(document, "i"));
    EXPECT_TRUE(CVARSerializer::CheckInt(document, "i"));
    EXPECT_FALSE(CVARSerializer::CheckInt(document, "big"));
    EXPECT_FALSE(CVARSerializer::CheckInt(document, "d"));
    EXPECT_TRUE(CVARSerializer::CheckDouble(document, "d"));
    EXPECT_FALSE(CVARSerializer::CheckDouble(document, "whole"));
    EXPECT_FALSE(CVARSerializer::CheckDouble(document, "big"));
    EXPECT_TRUE(CVARSerializer::CheckString(document, "s"));
    EXPECT_FALSE(CVARSerializer::CheckString(document, "missing"));
    EXPECT_FALSE(CVARSerializer::CheckString(document["a"], "s"));
}

TEST(VARSerializerTest, CodeTablesOfTheOutsideDialects)
{
    const std::pair<int32_t, int32_t> classes[] = {{10, 2002}, {50, 2003}, {51, 2003}, {70, 2004}, {99, -1}, {0, -1}};
    for (const auto& [code, id] : classes) {
        EXPECT_EQ(XunAIClassToClassID(code), id) << code;
    }
    const std::pair<const char*, int32_t> colors[] = {
        {"black", 1}, {"GRAY", 2}, {"White", 3}, {"red", 4},     {"orange", 5},  {"yellow", 6},  {"green", 7},
        {"blue", 8},  {"navy", 9}, {"purple", 10}, {"pink", 101}, {"Brown", 102}, {"beige", 103}, {"grey", 0},
        {"", 0},      {"Orangered", 0},
    };
    for (const auto& [name, code] : colors) {
        EXPECT_EQ(XunAIColorCode(name), code) << name;
    }
    const std::pair<const char*, int32_t> ogq[] = {
        {"person", 44}, {"FLAME", 42}, {"Smoke", 43}, {"water", 2001}, {"car", -1}, {"", -1}};
    for (const auto& [name, id] : ogq) {
        EXPECT_EQ(OGQClassToClassID(name), id) << name;
    }
}

}  // namespace
