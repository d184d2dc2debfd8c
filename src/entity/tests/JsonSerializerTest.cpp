#include "entity/DBSchema.h"
#include "entity/JsonSerializer.h"
#include "entity/tests/RegisterSampleTables.h"
#include "entity/tests/SerializationTestSupport.h"
#include "entity/tests/TBLSampleDevice.h"
#include "entity/tests/TBLSampleRecord.h"

#include <gtest/gtest.h>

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
