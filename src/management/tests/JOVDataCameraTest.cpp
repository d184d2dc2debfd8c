#include "management/ClientAddressInfo.h"
#include "management/JOVDataCamera.h"

#include "core/XmlCfg.h"
#include "entity/JsonSerializer.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

#include <gtest/gtest.h>

namespace {

CJOVDataCamera SampleCamera(int key)
{
    CJOVDataCamera camera;
    camera.SetKey(key);
    camera.SetEnable(true);
    camera.SetCameraName("Gate " + std::to_string(key) + " <east> & \"west\"");
    camera.SetType("PTZ");
    camera.SetAddress("10.1.1." + std::to_string(key));
    camera.SetPort(8080);
    camera.SetRtspUrl1("rtsp://10.1.1.1/1?a=b&c=d");
    camera.SetRtspUrl2("rtsp://10.1.1.1/2");
    camera.SetLatitude("37.5665");
    camera.SetLongitude("126.9780");
    CJOVDataServer server;
    server.SetAddress("10.2.2.2");
    server.SetPort(9000);
    server.SetID("xun");
    server.SetPassword("xun-secret");
    server.SetChannel(key + 10);
    camera.SetRecordingServer(server);
    camera.SetUserFields({{"Area", "North"}, {"Order", "3"}});
    camera.SetOtherValues({{"vendor", "zem"}});
    return camera;
}

}  // namespace

TEST(JOVDataCamera, RoundTripsThroughXmlAndJson)
{
    CJOVDataCameraList list;
    list.GetCameras() = {SampleCamera(1), SampleCamera(2)};
    CJOVDataCameraList fromXml;
    ASSERT_TRUE(CXmlSerializer::FromXml(CXmlSerializer::ToXml(list), fromXml));
    EXPECT_EQ(fromXml.GetCameras(), list.GetCameras());
    CJOVDataCameraList fromJson;
    ASSERT_TRUE(CJsonSerializer::FromJson(CJsonSerializer::ToJson(list), fromJson));
    EXPECT_EQ(fromJson.GetCameras(), list.GetCameras());

    // One camera alone comes out as an object rather than a list, and reads back the same.
    list.GetCameras().resize(1);
    ASSERT_TRUE(CJsonSerializer::FromJson(CJsonSerializer::ToJson(list), fromJson));
    EXPECT_EQ(fromJson.GetCameras(), list.GetCameras());
}

TEST(JOVDataCamera, TheDocumentsShape)
{
    const std::string xml = CXmlSerializer::ToXml(SampleCamera(7));
    EXPECT_NE(xml.find("<CameraListItem>\r\n\t<Key>7</Key>\r\n\t<Enable>1</Enable>\r\n"
                       "\t<Name>Gate 7 &lt;east&gt; &amp; "),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("\t<RecordingServer>\r\n\t\t<Address>10.2.2.2</Address>\r\n\t\t<Port>9000</Port>\r\n"
                       "\t\t<ID>xun</ID>\r\n\t\t<Password>xun-secret</Password>\r\n\t\t<Channel>17</Channel>\r\n"
                       "\t</RecordingServer>\r\n\t<UserField>\r\n\t\t<FieldName>Area</FieldName>"),
              std::string::npos)
        << xml;
    // The other values stand with the camera's own, after the ten.
    EXPECT_LT(xml.find("<Longitude>"), xml.find("<vendor>zem</vendor>"));
}

TEST(JOVDataCamera, EdgeCasesOfReading)
{
    CJOVDataCamera camera;
    ASSERT_TRUE(CXmlSerializer::FromXml("<CameraListItem><Key>4</Key><Enable>true</Enable><Model>X-1</Model>"
                                        "<UserField><FieldName>Area</FieldName><FieldValue>A</FieldValue></UserField>"
                                        "<UserField><FieldName>Area</FieldName><FieldValue>B</FieldValue></UserField>"
                                        "<recordingserver><port>77</port></recordingserver></CameraListItem>",
                                        camera));
    EXPECT_EQ(camera.GetKey(), 4);
    EXPECT_FALSE(camera.GetEnable());  // only exactly "1" is true
    EXPECT_EQ(camera.GetOtherValues(), (CJOVDataCamera::TextMap{{"model", "X-1"}}));
    EXPECT_EQ(camera.GetUserFields(), (CJOVDataCamera::TextMap{{"Area", "B"}}));
    EXPECT_EQ(camera.GetRecordingServer().GetPort(), 77);
    EXPECT_EQ(camera.GetCameraName(), "");
    // An unknown value is written back under its key.
    EXPECT_NE(CXmlSerializer::ToXml(camera).find("<model>X-1</model>"), std::string::npos);

    // A node of another name changes nothing.
    CJOVDataCamera kept = SampleCamera(3);
    ASSERT_TRUE(CXmlSerializer::FromXml("<Camera><Key>9</Key></Camera>", kept));
    EXPECT_EQ(kept, SampleCamera(3));
    CJOVDataServer server = SampleCamera(3).GetRecordingServer();
    CSerializationInfo other("Server");
    other.AddValue("port", "1");
    server.Deserialize(other);
    EXPECT_EQ(server.GetPort(), 9000);

    CJOVDataCameraList list;
    list.GetCameras() = {SampleCamera(1)};
    ASSERT_TRUE(CXmlSerializer::FromXml("<CameraList><CameraListItem/></CameraList>", list));
    EXPECT_EQ(list.GetCameras().size(), 1u);  // not the list's own node: unchanged
    ASSERT_TRUE(CXmlSerializer::FromXml("<CameraListDocument/>", list));
    EXPECT_TRUE(list.GetCameras().empty());
}

TEST(ClientAddressInfo, ReadsAndWritesItsTwoValues)
{
    CXmlCfg document;
    CClientAddressInfo info;
    info.Read(document);
    EXPECT_EQ(info.Address, "");
    EXPECT_EQ(info.External, 0);
    info.Address = "203.0.113.5";
    info.External = 1;
    info.Write(document);
    EXPECT_EQ(document.GetValue("$ClientAddressInfo$$Address$"), "203.0.113.5");
    EXPECT_EQ(document.GetValue("$ClientAddressInfo$$External$"), "1");

    CXmlCfg read;
    ASSERT_TRUE(read.ToCfg("<ClientAddressInfo><Address>a.example</Address><External></External></ClientAddressInfo>"));
    CClientAddressInfo again;
    again.Read(read);
    EXPECT_EQ(again.Address, "a.example");
    EXPECT_EQ(again.External, 0);
}
