// A generated row through the JSON and XML front ends and back, column by column.
#include "entity/JsonSerializer.h"
#include "entity/XmlSerializer.h"
#include "entity/tests/LTBLSampleStatus.h"
#include "entity/tests/RegisterSampleTables.h"
#include "entity/tests/TBLSampleDevice.h"

#include "TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

CTBLSampleDevice RoundTripSampleRow(bool withEmptyTexts)
{
    CTBLSampleDevice device;
    device.SetDeviceID(42);
    device.SetNameColumn(withEmptyTexts ? "" : "Gate <north> & \"south\" 'x' \xED\x95\x9C\xEA\xB8\x80");
    device.SetEnable(0);
    device.SetPort(-8080);
    device.SetGain(0.1);
    device.SetDateTimeAdded(withEmptyTexts ? "" : "2024-02-29 23:59:59");
    device.SetStartDate("2024-02-29");
    device.SetStartTime("00:00:01");
    device.SetTotalBytes(9223372036854775807);
    device.SetBitrate(4294967295u);
    device.SetScale(1.1f);
    device.SetMemo(withEmptyTexts ? "" : "line 1\r\nline 2\ttab \\ back");
    device.SetIsOnline(1);
    device.SetIsDeleted(1);
    return device;
}

void RoundTripExpectEqual(const std::vector<CColumnValue>& expected, const CDBEntity& actual)
{
    std::vector<CColumnValue> values = actual.GetColumnValues();
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(expected[i].GetName());
        EXPECT_EQ(values[i].GetName(), expected[i].GetName());
        EXPECT_EQ(values[i].GetValue(), expected[i].GetValue());
        EXPECT_EQ(values[i].GetKind(), expected[i].GetKind());
    }
}

}  // namespace

TEST(RoundTrip, SampleRowThroughJsonAndXmlFile)
{
    RegisterSampleTables();
    zemtest::TempDir dir;
    for (bool withEmptyTexts : {false, true}) {
        SCOPED_TRACE(withEmptyTexts);
        CTBLSampleDevice device = RoundTripSampleRow(withEmptyTexts);
        std::vector<CColumnValue> expected = device.GetColumnValues();

        // JSON: valid for an outside parser, and back through the factory.
        std::string json = CJsonSerializer::ToJson(device);
        std::string jsonPath = dir.Path() + "/row.json";
        std::ofstream(jsonPath, std::ios::binary) << json;
        EXPECT_EQ(std::system((std::string(ZEM_PYTHON3) + " -m json.tool '" + jsonPath + "' >/dev/null").c_str()), 0) << json;
        EntityPtr read;
        ASSERT_TRUE(CJsonSerializer::Deserialize(json, "TBL_SampleDevice", read));
        RoundTripExpectEqual(expected, *read);
        EntityList list;
        ASSERT_TRUE(CJsonSerializer::Deserialize("[" + json + "," + json + "]", "TBL_SampleDevice", list));
        ASSERT_EQ(list.size(), 2u);
        RoundTripExpectEqual(expected, *list[1]);

        // XML file: valid for xmllint, and back onto a row whose columns all differ, so every column must
        // come from the file.
        std::string xmlPath = dir.Path() + "/row.xml";
        ASSERT_TRUE(CXmlSerializer::ToXmlFile(xmlPath, device, kXmlUtf8));
        EXPECT_EQ(std::system(("xmllint --noout --nonet '" + xmlPath + "'").c_str()), 0);
        CTBLSampleDevice fromFile;
        fromFile.SetNameColumn("stale");
        fromFile.SetMemo("stale");
        fromFile.SetDateTimeAdded("1999-01-01 00:00:00");
        ASSERT_TRUE(CXmlSerializer::FromXmlFile(xmlPath, fromFile));
        RoundTripExpectEqual(expected, fromFile);
    }
}

TEST(RoundTrip, StatusRowWithAColumnLockThroughXmlText)
{
    CLTBLSampleStatus status;
    status.SetStatusID(3);
    status.SetDeviceID(9);
    status.SetCodec("H.264 <main>");
    status.SetBps(4000000000u);
    status.SetMemory(0.5f);
    status.SetUsingRate(12.25f);
    status.SetEnabled(1);
    CLTBLSampleStatus read;
    ASSERT_TRUE(CXmlSerializer::FromXml(CXmlSerializer::ToXml(status), read));
    RoundTripExpectEqual(status.GetColumnValues(), read);
}
