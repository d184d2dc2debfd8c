#include "entity/DBSchema.h"
#include "entity/JsonSerializer.h"
#include "entity/tests/JsonEventCheck.h"
#include "entity/tests/RegisterSampleTables.h"
#include "entity/tests/SerializationTestSupport.h"
#include "entity/tests/TBLSampleDevice.h"
#include "entity/tests/TBLSampleRecord.h"

#include "TestServices.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

TEST(JsonSerializer, WriteInfoGoldenText)
{
    SampleTaskRecord task;
    task.m_name = "q\"\\/\n\t\x01\xED\x95\x9C";
    CSerializationInfo root(task.GetName());
    task.Serialize(root);
    EXPECT_EQ(CJsonSerializer::ToJson(task), "{" + CJsonSerializer::WriteInfo(root) + "}");
    root.AddValue("Count", "3");
    EXPECT_EQ(CJsonSerializer::WriteInfo(root),
              "\"Name\":\"q\\\"\\\\/\\n\\t\\u0001\xED\x95\x9C\",\"Count\":[\"2\",\"3\"],\"Empty\":\"\","
              "\"Camera\":[{\"id\":\"1\"},{\"id\":\"2\"}],\"Schedule\":{\"Week\":{\"Monday\":\"1\"}}");
}

TEST(JsonSerializer, WholeNumbersReadFromNumbersAndTextsWithoutThrowing)
{
    const struct Case {
        const char* json;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},          {"\"0\"", true, 0},         {"-7", true, -7},          {"\" 12 \"", true, 12},
        {"0.0", true, 0},        {"3000000000", false, 0},  {"1e10", false, 0},        {"-99999999999", false, 0},
        {"\"4294967296\"", false, 0}, {"0.5", false, 0},    {"\"0junk\"", false, 0},   {"false", false, 0},
        {"null", false, 0},      {"[0]", false, 0},         {"{}", false, 0},
        // A real that is a whole number is one, within the range like any other.
        {"100000.0", true, 100000}, {"1e5", true, 100000},  {"-2147483648.0", true, INT32_MIN},
        {"-0.0", true, 0},       {"2147483648.0", false, 0}, {"1e300", false, 0},       {"100000.5", false, 0},
    };
    for (const Case& c : cases) {
        Json::Value root;
        ASSERT_TRUE(CJsonSerializer::ReadTree(std::string("{\"v\":") + c.json + "}", root, "test", "a test text"));
        int64_t value = -1;
        bool ok = !c.ok;
        EXPECT_NO_THROW(ok = CJsonSerializer::ReadWholeNumber(root["v"], value, INT32_MIN, INT32_MAX)) << c.json;
        EXPECT_EQ(ok, c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.json;
        }
    }
}

TEST(JsonSerializer, SerializeMembersInNameOrder)
{
    std::string json;
    EXPECT_TRUE(CJsonSerializer::Serialize({{"tablename", "TBL_X"}, {"entity", "{\"a\":\"1\"}"}, {"force", "1"}}, json));
    EXPECT_EQ(json, "{\"entity\":\"{\\\"a\\\":\\\"1\\\"}\",\"force\":\"1\",\"tablename\":\"TBL_X\"}");
    EXPECT_TRUE(CJsonSerializer::Serialize({}, json));
    EXPECT_EQ(json, "{}");
}

TEST(JsonSerializer, EntitiesFromText)
{
    RegisterSampleTables();
    EntityPtr entity;
    ASSERT_TRUE(CJsonSerializer::Deserialize(
        "{\"DeviceID\":\"5\",\"NAME\":\"Gate\",\"port\":80,\"Gain\":2.5,\"isonline\":true,\"extra\":{\"x\":\"1\"}}",
        "TBL_SampleDevice", entity));
    auto* device = dynamic_cast<CTBLSampleDevice*>(entity.get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceID(), 5);
    EXPECT_EQ(device->GetNameColumn(), "Gate");
    EXPECT_EQ(device->GetPort(), 80);
    EXPECT_EQ(device->GetGain(), 2.5);
    EXPECT_EQ(device->GetIsOnline(), 1);
    // Columns the text lacks are read as empty, as from XML.
    EXPECT_EQ(device->GetEnable(), 0);
    EXPECT_EQ(device->GetMemo(), "");
    EXPECT_FALSE(device->IsModified());

    const char* list = "[{\"DeviceID\":\"2\",\"Name\":\"b\"},{\"DeviceID\":\"1\",\"Name\":\"a\"},"
                       "{\"DeviceID\":\"2\",\"Name\":\"c\"}]";
    EntityList entities;
    ASSERT_TRUE(CJsonSerializer::Deserialize(list, "TBL_SampleDevice", entities));
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0]->GetKey(), 2);
    EntityMap map;
    ASSERT_TRUE(CJsonSerializer::Deserialize(list, "TBL_SampleDevice", map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(static_cast<CTBLSampleDevice&>(*map[2]).GetNameColumn(), "c");
    EntityMap64 map64;
    ASSERT_TRUE(CJsonSerializer::Deserialize("[{\"RecordID\":\"8589934592\"}]", "TBL_SampleRecord", map64));
    ASSERT_EQ(map64.count(8589934592), 1u);
    EXPECT_TRUE(CJsonSerializer::Deserialize("[]", "TBL_SampleDevice", map));
    EXPECT_EQ(map.size(), 2u);
}

// Lists are read by a one-pass reader; every entity of a list must be what the reader of one entity makes of
// the same object (that reader builds a document tree), whatever the members hold.
TEST(JsonSerializer, ListRowsReadAsTheSingleEntityReaderReadsThem)
{
    RegisterSampleTables();
    struct Case {
        const char* what;
        std::string row;
        std::string after;  // text after the list (and after the lone object)
    };
    const Case cases[] = {
        {"texts and numbers", R"({"DeviceID":"5","Name":"Gate","port":80,"Gain":2.5,"isonline":true})", ""},
        {"integer edges", R"({"DeviceID":-0,"TotalBytes":-9223372036854775808,"Bitrate":18446744073709551615})", ""},
        {"too large for 64 bits", R"({"DeviceID":7,"port":99999999999999999999,"TotalBytes":-99999999999999999999})",
         ""},
        {"fractions and exponents", R"({"DeviceID":8,"Gain":1e2,"Scale":0.1,"port":2E+1,"Bitrate":1.0})", ""},
        {"names of one column in several cases", R"({"name":"a","Name":"b","NAME":"c","Name":"d","DeviceID":9})", ""},
        {"null, false, arrays of values", R"({"DeviceID":10,"Name":null,"isonline":false,"Memo":["a",1,null],"port":[]})",
         ""},
        {"escapes", R"({"DeviceID":11,"Name":"a\u00e9\"\\\n\/","Memo":"\ud83d\ude00"})", ""},
        {"comments", "{\"DeviceID\":12 /* the key */, // the name\n\"Name\":\"x\"}", ""},
        {"nested object and array", R"({"DeviceID":13,"extra":{"x":"1"},"tags":[{"a":1}],"grid":[[1,2]]})", ""},
        {"control character in a text", "{\"DeviceID\":14,\"Name\":\"a\tb\"}", ""},
        {"text after the list", R"({"DeviceID":15})", " trailing"},
        {"broken", R"({"DeviceID":16,"Name":)", ""},
        {"lone surrogate", R"({"DeviceID":17,"Name":"\ud800"})", ""},
        {"huge exponent", R"({"DeviceID":18,"Gain":1e999})", ""},
    };
    for (const Case& c : cases) {
        EntityPtr single;
        const bool singleRead = CJsonSerializer::Deserialize(c.row + c.after, "TBL_SampleDevice", single);
        EntityList list;
        const bool listRead =
            CJsonSerializer::Deserialize("[" + c.row + ", " + c.row + "]" + c.after, "TBL_SampleDevice", list);
        ASSERT_EQ(listRead, singleRead) << c.what;
        if (!listRead) {
            continue;
        }
        ASSERT_EQ(list.size(), 2u) << c.what;
        for (const EntityPtr& entity : list) {
            EXPECT_EQ(CJsonSerializer::ToJson(*entity), CJsonSerializer::ToJson(*single)) << c.what;
        }
    }
}

// Rows that name their members as the row before them are read by that row's plan of which member fills which
// column; every row still reads as it reads alone, whatever the rows before it named.
TEST(JsonSerializer, ListRowsReadAsAloneWhateverTheRowsBefore)
{
    RegisterSampleTables();
    const std::string a1 = R"({"DeviceID":"1","Name":"Gate","port":"80","Memo":"m","isonline":true})";
    const std::string a2 = R"({"DeviceID":"2","Name":"","port":null,"Memo":"","isonline":false})";
    const std::string a3 = R"({"DeviceID":3,"Name":["x","y"],"port":[],"Memo":null,"isonline":"1"})";
    struct Case {
        const char* what;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"one shape, values of every kind", {a1, a2, a3, a1}},
        {"members in another order, then the first order",
         {a1, R"({"Name":"Back","DeviceID":"4","Memo":"x","isonline":true,"port":"81"})", a2}},
        {"a member fewer, then one more",
         {a1, R"({"DeviceID":"5","Name":"Less","port":"82","Memo":"y"})",
          R"({"DeviceID":"6","Name":"More","port":"83","Memo":"z","isonline":true,"Gain":"2.5"})", a2}},
        {"a name given twice: the later wins",
         {a1, R"({"DeviceID":"7","Name":"first","port":"84","Name":"second","isonline":true})", a1}},
        {"two names differing only in case, between rows of the plan",
         {a1, R"({"DeviceID":"8","Name":"upper","port":"85","Memo":"w","name":"lower"})", a2, a3}},
        {"one name in another case", {a1, R"({"DeviceID":"9","name":"Low","port":"86","Memo":"v","isonline":true})", a1}},
        {"a member no column takes", {R"({"DeviceID":"10","other":"o","Name":"N"})", R"({"DeviceID":"11","other":"p","Name":"M"})"}},
        {"empty rows", {"{}", a1, "{}", "{}"}},
    };
    for (const Case& c : cases) {
        std::string json = "[";
        for (const std::string& row : c.rows) {
            json += (json.size() > 1 ? "," : "") + row;
        }
        json += "]";
        for (const bool scan : {true, false}) {
            JsonUseListScan(scan);
            EntityList list;
            const bool read = CJsonSerializer::Deserialize(json, "TBL_SampleDevice", list);
            JsonUseListScan(true);
            ASSERT_TRUE(read) << c.what;
            ASSERT_EQ(list.size(), c.rows.size()) << c.what;
            for (size_t i = 0; i < c.rows.size(); ++i) {
                EntityPtr alone;
                ASSERT_TRUE(CJsonSerializer::Deserialize(c.rows[i], "TBL_SampleDevice", alone)) << c.what;
                EXPECT_EQ(CJsonSerializer::ToJson(*list[i]), CJsonSerializer::ToJson(*alone))
                    << c.what << ", row " << i << (scan ? "" : " (event reader)");
            }
        }
    }
}

TEST(JsonSerializer, FailuresLeaveTheOutputAlone)
{
    RegisterSampleTables();
    EntityPtr entity = std::make_shared<CTBLSampleRecord>();
    EntityPtr before = entity;
    EXPECT_FALSE(CJsonSerializer::Deserialize("{\"a\":", "TBL_SampleDevice", entity));
    EXPECT_FALSE(CJsonSerializer::Deserialize("[1]", "TBL_SampleDevice", entity));
    EXPECT_FALSE(CJsonSerializer::Deserialize("{}", "TBL_Unknown", entity));
    EXPECT_EQ(entity, before);

    EntityList list;
    EXPECT_FALSE(CJsonSerializer::Deserialize("{}", "TBL_SampleDevice", list));
    EXPECT_FALSE(CJsonSerializer::Deserialize("[{}, 3]", "TBL_SampleDevice", list));
    EXPECT_FALSE(CJsonSerializer::Deserialize("[{}]", "TBL_Unknown", list));
    EXPECT_TRUE(list.empty());

    std::string value = "kept";
    EXPECT_FALSE(CJsonSerializer::Deserialize("nope", value));
    EXPECT_FALSE(CJsonSerializer::Deserialize("[\"Value\"]", value));
    EXPECT_EQ(value, "kept");
}

TEST(JsonSerializer, ValueMember)
{
    std::string value;
    ASSERT_TRUE(CJsonSerializer::Deserialize("{\"Value\":\"57\"}", value));
    EXPECT_EQ(value, "57");
    ASSERT_TRUE(CJsonSerializer::Deserialize("{\"Value\":12}", value));
    EXPECT_EQ(value, "12");
    ASSERT_TRUE(CJsonSerializer::Deserialize("{\"Other\":12}", value));
    EXPECT_EQ(value, "");
}

TEST(JsonSerializer, ObjectsReadBackTheTreeTheyWrote)
{
    SampleTaskRecord task;
    SampleTaskRecord read;
    ASSERT_TRUE(CJsonSerializer::FromJson(CJsonSerializer::ToJson(task), read));
    // Members come in name order, as the JSON reader keeps them.
    EXPECT_EQ(read.m_read, "Task{count=2,empty=,name=A & B <\"x\"> 'y'}"
                           "[camera{id=1} camera{id=2} schedule{}[week{monday=1}]]");
    EXPECT_FALSE(CJsonSerializer::FromJson("[1]", read));
    EXPECT_FALSE(CJsonSerializer::FromJson("{", read));
    EXPECT_EQ(read.m_reads, 1);
}

TEST(JsonSerializer, SchemaRoundTrip)
{
    const char* json =
        "{\"adaptertype\":\"REMOTEDB\",\"name\":\"zem\",\"tables\":[{\"name\":\"TBL_Camera\",\"columns\":["
        "{\"Field\":\"no\",\"Type\":\"int(11)\",\"Null\":\"NO\",\"Key\":\"PRI\",\"Extra\":\"auto_increment\"},"
        "{\"field\":\"IsDeleted\",\"type\":\"int(11)\",\"null\":\"YES\",\"key\":\"\",\"extra\":\"\"}]},"
        "{\"name\":\"TBL_Empty\"}]}";
    CDBSchema schema;
    schema.AddTable("TBL_Old");
    ASSERT_TRUE(CJsonSerializer::Deserialize(json, schema));
    EXPECT_EQ(schema.GetAdapterType(), "REMOTEDB");
    EXPECT_EQ(schema.GetName(), "zem");
    EXPECT_FALSE(schema.HasTable("TBL_Old"));
    ASSERT_TRUE(schema.HasTable("tbl_camera"));
    auto camera = schema.GetTable("TBL_CAMERA");
    EXPECT_EQ(camera->GetName(), "TBL_Camera");
    EXPECT_TRUE(camera->HasColumn("ISDELETED"));
    auto no = camera->GetColumn("no");
    ASSERT_TRUE(no);
    EXPECT_TRUE(no->primary);
    EXPECT_TRUE(no->autoIncrement);
    EXPECT_FALSE(no->nullable);
    EXPECT_TRUE(camera->GetColumn("isdeleted")->nullable);
    EXPECT_TRUE(schema.HasTable("TBL_Empty"));

    CDBSchema again;
    ASSERT_TRUE(CJsonSerializer::Deserialize(CJsonSerializer::ToJson(schema), again));
    EXPECT_EQ(CJsonSerializer::ToJson(again), CJsonSerializer::ToJson(schema));

    EXPECT_FALSE(CJsonSerializer::Deserialize("{\"tables\":{}}", again));
    EXPECT_FALSE(CJsonSerializer::Deserialize("{\"tables\":[{\"columns\":[]}]}", again));
    EXPECT_FALSE(CJsonSerializer::Deserialize("[]", again));
    EXPECT_TRUE(again.HasTable("TBL_Camera"));
}

namespace {

// JsonCheckEvents over exactly the text's bytes, so that the sanitizers see any read past them.
JsonListScan JsonCompareEvents(const std::string& text, size_t refuseAt, const std::string& what)
{
    const std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const JsonEventCheck check = JsonCheckEvents(exact.get(), text.size(), refuseAt);
    EXPECT_EQ(check.disagreement, "") << what;
    return check.scan;
}

struct JsonListRead {
    bool read = false;
    std::vector<std::string> rows;
    bool operator==(const JsonListRead&) const = default;
};

JsonListRead JsonReadDevices(const std::string& text, bool scan)
{
    JsonUseListScan(scan);
    EntityList list;
    JsonListRead out;
    out.read = CJsonSerializer::Deserialize(text, "TBL_SampleDevice", list);
    JsonUseListScan(true);
    for (const EntityPtr& entity : list) {
        out.rows.push_back(CJsonSerializer::ToJson(*entity));
    }
    return out;
}

}  // namespace

// The quick list reader gives the entities RapidJSON's reader gives (and, where that reader gives up, the tree
// reader), reading the common form itself and leaving every other form to them.
TEST(JsonSerializer, QuickListReaderReadsAsTheEventReader)
{
    RegisterSampleTables();
    const auto text = [](size_t n) { return std::string(n, 'x'); };
    const JsonListScan read = JsonListScan::Read;
    const JsonListScan notMine = JsonListScan::NotMine;
    struct Case {
        std::string what;
        std::string json;
        JsonListScan scan;
    };
    std::vector<Case> cases = {
        {"plain rows", R"([{"DeviceID":"5","Name":"Gate","port":"80"},{"DeviceID":"6","Memo":""}])", read},
        {"numbers", R"([{"DeviceID":-5,"port":0,"Gain":-0.25,"Scale":1e2,"Bitrate":1E+2,"TotalBytes":2.5e-3}])", read},
        {"minus zero", R"([{"DeviceID":-0,"port":0.0,"Gain":-0e0}])", read},
        {"19 and more digits", R"([{"TotalBytes":-9223372036854775809,"Bitrate":18446744073709551616,)"
                               R"("port":1234567890123456789012345,"DeviceID":9223372036854775807}])", read},
        {"exponents near the end of a double's range", R"([{"Gain":1e308,"Scale":0.0001e310,"port":1e-400}])", read},
        {"exponent past a double's range", R"([{"DeviceID":1,"Gain":1e309}])", notMine},
        {"integer past a double's range", "[{\"DeviceID\":1,\"Gain\":1" + std::string(400, '0') + "}]", notMine},
        {"true, false, null", R"([{"DeviceID":7,"isonline":true,"enable":false,"Name":null}])", read},
        {"white space everywhere", " \t\r\n[ \n{ \"DeviceID\" : 8 ,\t\"Name\"\r: \"a b\" } ,\n{ } ] ", read},
        {"bytes past ASCII", "[{\"Name\":\"\xC3\xA9\xFF\x80\",\"Memo\":\"\xED\x95\x9C\"}]", read},
        {"repeated names", R"([{"Name":"a","name":"b","NAME":"c","Name":"d"}])", read},
        {"unknown member", R"([{"DeviceID":9,"other":"x"}])", read},
        {"empty list", "[]", read},
        {"empty list with spaces", " [ \n ] ", read},
        {"empty rows", "[{},{ },{}]", read},
        {"text after the list", R"([{"DeviceID":10}] trailing {"x":)", read},
        {"comment after the list", R"([{"DeviceID":10}] // done)", read},
        {"zero byte after the list", std::string("[{\"DeviceID\":10}]\0", 18), read},
        {"escape in a value", R"([{"DeviceID":11,"Name":"a\"b"}])", notMine},
        {"unicode escape in a value", R"([{"DeviceID":11,"Name":"a\u00e9"}])", notMine},
        {"escape in a key", R"([{"Device\u0049D":11,"Name":"a"}])", notMine},
        {"control byte in a value", "[{\"DeviceID\":11,\"Name\":\"a\tb\"}]", notMine},
        {"member array", R"([{"DeviceID":12,"Memo":["a",1,null]}])", notMine},
        {"empty member array", R"([{"DeviceID":12,"port":[]}])", notMine},
        {"member object", R"([{"DeviceID":12,"extra":{"x":"1"}}])", notMine},
        {"comment before the list", "/* rows */[{\"DeviceID\":13}]", notMine},
        {"comment between members", "[{\"DeviceID\":13 // id\n,\"Name\":\"x\"}]", notMine},
        {"missing colon", R"([{"DeviceID" 14}])", notMine},
        {"missing comma", R"([{"DeviceID":14 "Name":"x"}])", notMine},
        {"trailing comma in a row", R"([{"DeviceID":14,}])", notMine},
        {"trailing comma in the list", R"([{"DeviceID":14},])", notMine},
        {"unclosed string at the end", R"([{"DeviceID":14,"Name":"ab)", notMine},
        {"unclosed key at the end", R"([{"DeviceID":14,"Na)", notMine},
        {"cut after a string", R"([{"DeviceID":14,"Name":"ab")", notMine},
        {"cut in a number", R"([{"DeviceID":14,"port":12)", notMine},
        {"cut after a minus", R"([{"DeviceID":-)", notMine},
        {"cut after a point", R"([{"Gain":1.)", notMine},
        {"cut after an exponent", R"([{"Gain":1e+)", notMine},
        {"cut in a literal", R"([{"isonline":tru)", notMine},
        {"cut after a row", R"([{"DeviceID":14})", notMine},
        {"leading zero", R"([{"DeviceID":01}])", notMine},
        {"plus sign", R"([{"DeviceID":+1}])", notMine},
        {"point without digits", R"([{"Gain":1.e5}])", notMine},
        {"misspelt literal", R"([{"isonline":ture}])", notMine},
        {"literal run on", R"([{"isonline":truex}])", notMine},
        {"zero byte in a value", std::string("[{\"Name\":\"a\0b\"}]", 16), notMine},
        {"zero byte between members", std::string("[{\"DeviceID\":1,\0\"Name\":\"b\"}]", 28), notMine},
        {"nothing", "", notMine},
        {"only spaces", "  \n", notMine},
        {"an object, not a list", R"({"DeviceID":15})", notMine},
        {"a number in the list", "[{}, 3]", notMine},
        {"a list in the list", "[[]]", notMine},
    };
    // Strings of every length across the readers' 16- and 64-byte steps, and strings that end at the text's
    // last bytes.
    for (size_t n = 0; n <= 140; ++n) {
        const std::string size = std::to_string(n);
        cases.push_back({"value of " + size, "[{\"Name\":\"" + text(n) + "\",\"Memo\":\"" + text(n) + "\"}]", read});
        cases.push_back({"key of " + size, "[{\"" + text(n) + "\":\"" + text(n) + "\",\"DeviceID\":1}]", read});
        cases.push_back({"unclosed value of " + size, "[{\"Name\":\"" + text(n), notMine});
        cases.push_back({"unclosed key of " + size, "[{\"" + text(n), notMine});
        cases.push_back({"value of " + size + " at the end", "[{\"Name\":\"" + text(n) + "\"", notMine});
        cases.push_back({"escape after " + size, "[{\"Name\":\"" + text(n) + "\\n\"}]", notMine});
        cases.push_back({"control byte after " + size, "[{\"Name\":\"" + text(n) + "\x1F\"}]", notMine});
        cases.push_back({"delete byte after " + size, "[{\"Name\":\"" + text(n) + "\x7F\x20\"}]", read});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(JsonCompareEvents(c.json, SIZE_MAX, c.what), c.scan) << c.what;
        const JsonListRead scanned = JsonReadDevices(c.json, true);
        EXPECT_EQ(scanned, JsonReadDevices(c.json, false)) << c.what;
        if (c.scan == read && c.json.find('\0') == std::string::npos) {
            EXPECT_TRUE(scanned.read) << c.what;
        }
    }
    // A handler that refuses an event stops both readers there.
    const std::string rows = R"([{"DeviceID":1,"Name":"a","isonline":true},{"Memo":null},{}])";
    for (size_t refuse = 0; refuse < 16; ++refuse) {
        EXPECT_EQ(JsonCompareEvents(rows, refuse, "refused " + std::to_string(refuse)), JsonListScan::Refused);
    }
    EXPECT_EQ(JsonCompareEvents(rows, 16, "nothing refused"), JsonListScan::Read);
    // A table the factory does not know: the rows are refused, and the tree reader says why.
    JsonUseListScan(true);
    EntityList list;
    EXPECT_FALSE(CJsonSerializer::Deserialize(rows, "TBL_Unknown", list));
    EXPECT_TRUE(list.empty());
}

// Pages of random rows, the odd ones among them, read both ways.
TEST(JsonSerializer, QuickListReaderOnRandomPages)
{
    RegisterSampleTables();
    std::mt19937 random(20261215);
    const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    const char* const names[] = {"DeviceID", "Name", "name", "port", "Gain", "Memo", "isonline", "TotalBytes",
                                 "Scale", "other", "", "Bitrate"};
    const char* const numbers[] = {"0", "-0", "7", "-12", "123456789012345678", "1234567890123456789",
                                   "-98765432109876543210", "0.5", "-3.25e2", "1E-7", "2e+308", "1e309", "01",
                                   "1.", "-", ".5", "+3", "1e", "0x10", "123456789012345678901234567890"};
    const char* const literals[] = {"true", "false", "null", "tru", "nul", "falsey"};
    const std::string alphabet = "abcXYZ 0123:,{}[]/\x7F\xC3\xA9\xFF";
    const char* const spaces[] = {"", "", "", "", " ", "\n", "\t", "\r\n  "};
    int mine = 0;
    for (int page = 0; page < 3000; ++page) {
        // One page in three gets one fault: a character that is not the plain form, or a cut.
        const bool odd = pick(3) == 0;
        const auto space = [&] { return std::string(odd ? spaces[pick(8)] : ""); };
        const auto string = [&] {
            std::string s;
            for (size_t n = pick(pick(4) == 0 ? 40 : 10); n > 0; --n) {
                s += alphabet[pick(alphabet.size())];
            }
            if (odd && pick(20) == 0) {
                s.insert(pick(s.size() + 1), pick(2) == 0 ? std::string("\\u00e9") : std::string(1, char(pick(32))));
            }
            return "\"" + s + "\"";
        };
        std::string json = space() + "[" + space();
        for (size_t row = 0, rows = pick(6); row < rows; ++row) {
            json += (row > 0 ? "," + space() : "") + "{" + space();
            for (size_t member = 0, members = pick(8); member < members; ++member) {
                json += (member > 0 ? "," + space() : "") + "\"" + names[pick(std::size(names))] + "\"" + space() +
                        ":" + space();
                switch (pick(odd ? 6 : 4)) {
                case 0:
                case 1: json += string(); break;
                case 2: json += numbers[pick(odd ? std::size(numbers) : 9)]; break;
                case 3: json += literals[pick(odd ? std::size(literals) : 3)]; break;
                case 4: json += "[" + string() + "]"; break;
                default: json += "/* c */" + string(); break;
                }
                json += space();
            }
            json += "}" + space();
        }
        json += "]";
        if (odd && pick(4) == 0) {
            json += pick(2) == 0 ? std::string(" trailing") : std::string(1, '\0');
        }
        if (odd && pick(3) == 0) {
            json.resize(pick(json.size() + 1));
        }
        const std::string what = "page " + std::to_string(page) + ": " + json;
        const JsonListScan scan = JsonCompareEvents(json, SIZE_MAX, what);
        if (!odd) {
            EXPECT_EQ(scan, JsonListScan::Read) << what;
        }
        mine += scan == JsonListScan::Read ? 1 : 0;
        EXPECT_EQ(JsonReadDevices(json, true), JsonReadDevices(json, false)) << what;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // The odd pages are not all left to the event reader.
    EXPECT_GT(mine, 2000);
}

// A list whose entities would take more than their bound is refused by each of the three readers (the quick one,
// RapidJSON's for strings with escapes, the tree reader for rows holding objects), counting each entity whole
// however few members its row names, and the texts it keeps; a list not in the common form is read through a
// tree only up to its bound of text. The entity bound is lowered for the test, so that a few rows pass it.
TEST(JsonSerializer, ListsWhoseEntitiesWouldTakeTooMuchAreRefused)
{
    RegisterSampleTables();
    using ListRead = CJsonSerializer::ListRead;
    constexpr size_t kBound = 64 * 1024;
    // `count` rows, each naming its key and then `members`.
    const auto rows = [](int count, const std::string& members) {
        std::string json = "[";
        for (int no = 1; no <= count; ++no) {
            json += std::string(no == 1 ? "" : ",") + "{\"DeviceID\":\"" + std::to_string(no) + "\"" + members + "}";
        }
        return json + "]";
    };
    const std::string longText(30000, 'a');
    const std::string treeText(CJsonSerializer::kMaxTreeBytes, 'a');
    const struct {
        const char* what;
        std::string json;
        size_t bound;    // 0: the program's own
        ListRead flat;   // what the flat reader makes of it
        size_t entities;  // read by Deserialize; 0: refused
    } cases[] = {
        {"100 rows naming their key", rows(100, ""), kBound, ListRead::Read, 100},
        {"200 rows naming their key", rows(200, ""), kBound, ListRead::TooLarge, 0},
        {"200 rows with an escape", rows(200, R"(,"Memo":"a\nb")"), kBound, ListRead::TooLarge, 0},
        {"3 rows of long texts", rows(3, ",\"Name\":\"" + longText + "\""), kBound, ListRead::TooLarge, 0},
        {"100 rows holding an object", rows(100, R"(,"x":{})"), kBound, ListRead::NotFlat, 100},
        {"200 rows holding an object", rows(200, R"(,"x":{})"), kBound, ListRead::NotFlat, 0},
        {"a row holding an object, past the tree's text", rows(1, ",\"x\":{},\"Memo\":\"" + treeText + "\""), 0,
         ListRead::NotFlat, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JsonSetListEntityBoundForTest(c.bound);
        EntityList flat;
        size_t bytes = 0;
        EXPECT_EQ(CJsonSerializer::DeserializeFlatList(c.json, "TBL_SampleDevice", flat, &bytes), c.flat);
        EXPECT_EQ(flat.size(), c.flat == ListRead::Read ? c.entities : 0u);
        if (c.flat == ListRead::Read) {
            EXPECT_GT(bytes, c.entities * sizeof(CTBLSampleDevice) / 2);
            EXPECT_LE(bytes, c.bound);
        }
        EntityList list;
        EXPECT_EQ(CJsonSerializer::Deserialize(c.json, "TBL_SampleDevice", list), c.entities > 0);
        EXPECT_EQ(list.size(), c.entities);
        EntityMap map;
        EXPECT_EQ(CJsonSerializer::Deserialize(c.json, "TBL_SampleDevice", map), c.entities > 0);
        EXPECT_EQ(map.size(), c.entities);
    }
    JsonSetListEntityBoundForTest(0);
}

// Every text read through a document tree (a schema, an entity, an object with its value, a list not in the
// common form) is read up to the tree's bound and refused past it, the output left as it was.
TEST(JsonSerializer, TextsReadThroughATreeAreRefusedPastItsBound)
{
    RegisterSampleTables();
    // A text of exactly `size` bytes: the members, then a long text.
    const auto sized = [](const std::string& open, const std::string& close, size_t size) {
        const std::string head = open + "\"Memo\":\"";
        return head + std::string(size - head.size() - 1 - close.size(), 'a') + "\"" + close;
    };
    const size_t bound = CJsonSerializer::kMaxTreeBytes;
    for (const size_t size : {bound, bound + 1}) {
        SCOPED_TRACE(size);
        const bool read = size <= bound;
        CDBSchema schema;
        schema.SetName("old");
        EXPECT_EQ(CJsonSerializer::Deserialize(sized(R"({"name":"zem",)", "}", size), schema), read);
        EXPECT_EQ(schema.GetName(), read ? "zem" : "old");
        EntityPtr entity;
        EXPECT_EQ(CJsonSerializer::Deserialize(sized(R"({"DeviceID":"7",)", "}", size), "TBL_SampleDevice", entity),
                  read);
        EXPECT_EQ(entity ? entity->GetKey() : 0, read ? 7 : 0);
        std::string value = "old";
        EXPECT_EQ(CJsonSerializer::Deserialize(sized(R"({"Value":"57",)", "}", size), value), read);
        EXPECT_EQ(value, read ? "57" : "old");
        EntityList list;
        EXPECT_EQ(CJsonSerializer::Deserialize(sized(R"([{"DeviceID":"7","x":{},)", "}]", size), "TBL_SampleDevice",
                                               list),
                  read);
        EXPECT_EQ(list.size(), read ? 1u : 0u);
    }
}

// Every kind of text read through a tree (a list, a streamed page read within its list's room, a find, a schema, a
// count or a key's value, an object) holding a member nested to the tree's depth is read; nested one level past it,
// or far past it, it is refused with a line like any text the reader cannot read, the output left as it was and
// nothing thrown.
TEST(JsonSerializer, TextsNestedPastTheTreesDepthAreRefusedWithALine)
{
    RegisterSampleTables();
    // A page's room in its list: what is left of the list's bound.
    struct Room : CJsonSerializer::ListRoom {
        bool Take(size_t pieceBytes) override { return pieceBytes <= CJsonSerializer::kMaxListEntityBytes; }
    };
    enum Outcome { kRead, kRefused, kWrong };  // read with its values; refused, the output as it was
    const auto outcome = [](bool read, bool values, bool untouched) {
        return read ? (values ? kRead : kWrong) : (untouched ? kRefused : kWrong);
    };
    const struct {
        const char* what;
        int start;  // the depth of the object holding the nested member
        std::string head;
        std::string tail;
        std::function<Outcome(const std::string&)> read;
    } kinds[] = {
        {"a list", 2, R"([{"DeviceID":"7","x":)", "}]",
         [&](const std::string& json) {
             EntityList list;
             const bool read = CJsonSerializer::Deserialize(json, "TBL_SampleDevice", list);
             return outcome(read, list.size() == 1 && list[0]->GetKey() == 7, list.empty());
         }},
        {"a list by key", 2, R"([{"DeviceID":"7","x":)", "}]",
         [&](const std::string& json) {
             EntityMap map{{1, nullptr}};
             const bool read = CJsonSerializer::Deserialize(json, "TBL_SampleDevice", map);
             return outcome(read, map.size() == 2 && map.count(7) == 1, map.size() == 1);
         }},
        {"a list by 64-bit key", 2, R"([{"DeviceID":"7","x":)", "}]",
         [&](const std::string& json) {
             EntityMap64 map;
             const bool read = CJsonSerializer::Deserialize(json, "TBL_SampleDevice", map);
             return outcome(read, map.size() == 1 && map.count(7) == 1, map.empty());
         }},
        {"a streamed page", 2, R"([{"DeviceID":"7","x":)", "}]",
         [&](const std::string& json) {
             // Not the flat form: read as the list's pages are then, within the list's room.
             EntityList page;
             size_t bytes = 0;
             Room room;
             if (CJsonSerializer::DeserializeFlatList(json, "TBL_SampleDevice", page, &bytes, &room) !=
                 CJsonSerializer::ListRead::NotFlat) {
                 return kWrong;
             }
             const bool read = CJsonSerializer::Deserialize(json, "TBL_SampleDevice", page, &bytes, &room);
             return outcome(read, page.size() == 1 && bytes > 0, page.empty());
         }},
        {"a find", 1, R"({"DeviceID":"7","x":)", "}",
         [&](const std::string& json) {
             EntityPtr entity;
             const bool read = CJsonSerializer::Deserialize(json, "TBL_SampleDevice", entity);
             return outcome(read, entity && entity->GetKey() == 7, !entity);
         }},
        {"a schema", 1, R"({"name":"zem","tables":[{"name":"TBL_A","columns":[{"field":"a"}]}],"x":)", "}",
         [&](const std::string& json) {
             CDBSchema schema;
             schema.SetName("old");
             const bool read = CJsonSerializer::Deserialize(json, schema);
             return outcome(read, schema.GetName() == "zem" && schema.HasTable("TBL_A"), schema.GetName() == "old");
         }},
        {"a count or a key", 1, R"({"Value":"57","x":)", "}",
         [&](const std::string& json) {
             std::string value = "old";
             const bool read = CJsonSerializer::Deserialize(json, value);
             return outcome(read, value == "57", value == "old");
         }},
        {"an object", 1, R"({"Name":"n","x":)", "}",
         [&](const std::string& json) {
             SampleTaskRecord task;
             const bool read = CJsonSerializer::FromJson(json, task);
             return outcome(read, task.m_reads == 1 && task.m_read.find("name=n") != std::string::npos,
                            task.m_reads == 0);
         }},
    };
    // A fresh allowance of lines: the refusals are counted.
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    const int limit = CJsonSerializer::kMaxTreeDepth;
    // Only the depth's refusals: the tests of this binary that run beside this one share its log file, and their
    // other refusals land there meanwhile.
    const auto refusals = [] {
        return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "Exceeded stackLimit").size();
    };
    for (const auto& kind : kinds) {
        for (const int depth : {limit, limit + 1, 100 * limit}) {
            SCOPED_TRACE(std::string(kind.what) + " nested " + std::to_string(depth) + " deep");
            const int levels = depth - kind.start;
            const std::string json = kind.head + std::string(levels, '[') + std::string(levels, ']') + kind.tail;
            const size_t before = refusals();
            Outcome read = kWrong;
            EXPECT_NO_THROW(read = kind.read(json));
            EXPECT_EQ(read, depth <= limit ? kRead : kRefused);
            EXPECT_EQ(refusals() > before, depth > limit);
        }
    }
}
