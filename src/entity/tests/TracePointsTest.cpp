#include "entity/TracePoints.h"

#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

#include <gtest/gtest.h>

namespace {

CTracePoint MakePoint(const std::string& time, int32_t utc, int32_t id, const std::string& kind)
{
    CTracePoint point;
    point.SetDateTime(time);
    point.SetIsUtcTime(utc);
    point.SetRelatedEntityID(id);
    point.SetRelatedEntityKind(kind);
    return point;
}

}  // namespace

TEST(TracePoints, XmlFormAsTheMapProgramReadsIt)
{
    CTracePoints points;
    points.GetPoints().push_back(MakePoint("2020-10-08 13:04:05", 0, 7, "TBL_Camera"));
    points.GetPoints().push_back(MakePoint("2020-10-08 13:05:00", 5, 9, "A&B"));
    const std::string xml = CXmlSerializer::ToXml(points);
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\"?>\r\n"
              "<TracePoints>\r\n"
              "\t<TracePoint>\r\n"
              "\t\t<DateTime>2020-10-08 13:04:05</DateTime>\r\n"
              "\t\t<IsUtcTime>0</IsUtcTime>\r\n"
              "\t\t<RelatedEntityID>7</RelatedEntityID>\r\n"
              "\t\t<RelatedEntityKind>TBL_Camera</RelatedEntityKind>\r\n"
              "\t</TracePoint>\r\n"
              "\t<TracePoint>\r\n"
              "\t\t<DateTime>2020-10-08 13:05:00</DateTime>\r\n"
              "\t\t<IsUtcTime>1</IsUtcTime>\r\n"
              "\t\t<RelatedEntityID>9</RelatedEntityID>\r\n"
              "\t\t<RelatedEntityKind>A&amp;B</RelatedEntityKind>\r\n"
              "\t</TracePoint>\r\n"
              "</TracePoints>\r\n");

    // Read back into a list that already holds a point: the read appends.
    CTracePoints read;
    read.GetPoints().push_back(MakePoint("x", 0, 1, "y"));
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, read));
    ASSERT_EQ(read.GetPoints().size(), 3u);
    EXPECT_EQ(read.GetPoints()[1].GetRelatedEntityID(), 7);
    EXPECT_EQ(read.GetPoints()[2].GetIsUtcTime(), 1);
    EXPECT_EQ(read.GetPoints()[2].GetRelatedEntityKind(), "A&B");
    EXPECT_EQ(read.GetPoints()[2].GetDateTime(), "2020-10-08 13:05:00");
}

TEST(TracePoints, ValuesAreEscapedOnceByTheWriter)
{
    CTracePoint point = MakePoint("<now>", 0, 3, "A&B \"x\"");
    CSerializationInfo node;
    point.Serialize(node);
    EXPECT_EQ(node.GetTextValue("RelatedEntityKind"), "A&B \"x\"");
    EXPECT_EQ(node.GetTextValue("DateTime"), "<now>");
    CTracePoints points;
    points.GetPoints().push_back(point);
    const std::string xml = CXmlSerializer::ToXml(points);
    EXPECT_NE(xml.find("<DateTime>&lt;now&gt;</DateTime>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("&amp;amp;"), std::string::npos) << xml;
    CTracePoints read;
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, read));
    ASSERT_EQ(read.GetPoints().size(), 1u);
    EXPECT_EQ(read.GetPoints()[0].GetRelatedEntityKind(), "A&B \"x\"");
    EXPECT_EQ(read.GetPoints()[0].GetDateTime(), "<now>");
}

TEST(TracePoints, EmptyListAndForeignNodes)
{
    CTracePoints empty;
    EXPECT_EQ(CXmlSerializer::ToXml(empty), "<?xml version=\"1.0\"?>\r\n");

    CSerializationInfo node("tracepoint");
    node.AddValue("isutctime", "true");
    node.AddValue("relatedentityid", "12");
    CTracePoint point;
    point.Deserialize(node);
    EXPECT_EQ(point.GetIsUtcTime(), 0);
    EXPECT_EQ(point.GetRelatedEntityID(), 12);

    CSerializationInfo other("Trace");
    other.AddValue("relatedentityid", "13");
    CTracePoint untouched;
    untouched.Deserialize(other);
    EXPECT_EQ(untouched.GetRelatedEntityID(), 0);

    CSerializationInfo utc("TracePoint");
    utc.AddValue("isutctime", "01");
    point.Deserialize(utc);
    EXPECT_EQ(point.GetIsUtcTime(), 0);
}
