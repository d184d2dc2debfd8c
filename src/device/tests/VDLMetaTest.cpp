#include "device/meta/VDLMeta.h"
#include "device/meta/VDLMetaXml.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

#include "VDLMetaTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

CVDLMeta VDLMetaRead(const std::string& xml)
{
    CVDLMeta meta;
    std::string error;
    EXPECT_TRUE(ReadVDLMetaXml(xml, meta, &error)) << error;
    return meta;
}

// A record of one item of the type with the detail's inner XML.
CVDLMeta VDLMetaReadItem(const std::string& type, const std::string& detail)
{
    return VDLMetaRead("<Meta><MetaItems><MetaItem><Type>" + type + "</Type><Detail>" + detail +
                       "</Detail></MetaItem></MetaItems></Meta>");
}

template <class T>
const T* VDLMetaDetailOf(const CVDLMeta& meta, size_t index = 0)
{
    if (index >= meta.GetMetaItems().size()) {
        return nullptr;
    }
    return dynamic_cast<const T*>(meta.GetMetaItems()[index].GetDetail().get());
}

CVDLMetaItem VDLMetaMakeItem(const std::string& type, std::shared_ptr<CVDLMetaItemDetail> detail)
{
    CVDLMetaItem item;
    item.SetType(type);
    item.SetDetail(std::move(detail));
    return item;
}

std::shared_ptr<CVDLMetaLineCross> VDLMetaMakeLine(int32_t id)
{
    auto line = std::make_shared<CVDLMetaLineCross>();
    line->SetID(id);
    line->SetLineName("Gate");
    line->SetBothway(1);
    line->SetPoints({{0, 540}, {1920, 540}});
    CVDLMetaDataLineCount count;
    count.SetForward(12);
    count.SetBackward(4);
    line->SetCount(count);
    return line;
}

TEST(VDLMeta, RecordWithoutItemsWritesNoItemListAndReadsBackEmpty)
{
    CVDLMeta meta;
    meta.SetVersion("1.0");
    CSerializationInfo root;
    meta.Serialize(root);
    EXPECT_EQ(root.GetName(), "Meta");
    EXPECT_EQ(root.GetTextValue("Version"), "1.0");
    EXPECT_EQ(root.GetFirstChild(), nullptr);

    CVDLMeta back = VDLMetaRead(CXmlSerializer::ToXml(meta));
    EXPECT_TRUE(back.GetMetaItems().empty());
    EXPECT_EQ(back.GetFirstTypeCode(), 0);
}

TEST(VDLMeta, TypeCodesFollowTheTypeInAnyCase)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"thermal", 1}, {"TextIn", 3}, {"Object", 4}, {"LINECROSS", 5}, {"region", 0}, {"", 0}, {"object ", 0}};
    for (const auto& [type, code] : cases) {
        CVDLMetaItem item;
        item.SetType(type);
        EXPECT_EQ(item.GetTypeCode(), code) << type;
        EXPECT_EQ(VDLMetaTypeCodeOf(type), code) << type;
    }
    EXPECT_EQ(CreateDetail(2), nullptr);
    EXPECT_NE(dynamic_cast<CVDLMetaThermal*>(CreateDetail(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVDLMetaTextIn*>(CreateDetail(3).get()), nullptr);

    CVDLMeta meta = VDLMetaReadItem("Object", "<Kind>Car</Kind>");
    EXPECT_EQ(meta.GetFirstTypeCode(), 4);
    ASSERT_NE(VDLMetaDetailOf<CVDLMetaObject>(meta), nullptr);
    CVDLMeta region = VDLMetaReadItem("region", "<Kind>Car</Kind>");
    EXPECT_EQ(region.GetFirstTypeCode(), 0);
    EXPECT_EQ(region.GetMetaItems()[0].GetDetail(), nullptr);
}

TEST(VDLMeta, ItemCopiesShareTheDetailAndAssignmentsMakeTheirOwn)
{
    CVDLMetaItem line = VDLMetaMakeItem("linecross", VDLMetaMakeLine(3));
    CVDLMetaItem shared(line);
    EXPECT_EQ(shared.GetDetail(), line.GetDetail());
    EXPECT_EQ(shared.GetTypeCode(), 5);

    // Assigning a line crossing to an object item gives it a line-crossing detail of its own.
    CVDLMetaItem target = VDLMetaMakeItem("object", std::make_shared<CVDLMetaObject>());
    EXPECT_EQ(target.GetTypeCode(), 4);
    target = line;
    EXPECT_EQ(target.GetType(), "linecross");
    EXPECT_EQ(target.GetTypeCode(), 5);
    ASSERT_NE(target.GetDetail(), nullptr);
    EXPECT_NE(target.GetDetail(), line.GetDetail());
    EXPECT_EQ(VDLMetaTestDetail(target.GetDetail().get()), VDLMetaTestDetail(line.GetDetail().get()));

    // An item without a detail gives none; self-assignment keeps the values.
    target = CVDLMetaItem();
    EXPECT_EQ(target.GetDetail(), nullptr);
    EXPECT_EQ(target.GetTypeCode(), 0);
    CVDLMetaItem& alias = line;
    line = alias;
    EXPECT_EQ(VDLMetaTestDetail(line.GetDetail().get()), VDLMetaTestDetail(shared.GetDetail().get()));
}

TEST(VDLMeta, ChangingTheTypeChangesTheCodeAndAMismatchedDetailCopiesNothing)
{
    CVDLMeta meta = VDLMetaReadItem("object", "<Kind>Car</Kind>");
    CVDLMetaItem item = meta.GetMetaItems()[0];
    EXPECT_EQ(item.GetTypeCode(), 4);
    item.SetType("linecross");
    EXPECT_EQ(item.GetTypeCode(), 5);

    // The item now holds an object detail under a line-crossing Type: the assigned copy gets a line
    // crossing as constructed.
    CVDLMetaItem target;
    target = item;
    EXPECT_EQ(VDLMetaTestDetail(target.GetDetail().get()),
              " line id=0 name= base=0x0 both=0 points= count=0/0");
}

TEST(VDLMeta, RecordAssignmentAssignsKeptPositionsAndCopiesFurtherOnes)
{
    CVDLMeta source;
    source.SetVersion("2");
    source.SetTime("t");
    source.SetUTCTime("u");
    source.SetMetaItems({VDLMetaMakeItem("linecross", VDLMetaMakeLine(1)), VDLMetaMakeItem("linecross", VDLMetaMakeLine(2))});

    CVDLMeta target;
    target.SetMetaItems({VDLMetaMakeItem("textin", std::make_shared<CVDLMetaTextIn>())});
    target = source;
    EXPECT_EQ(VDLMetaTestSummary(target), VDLMetaTestSummary(source));
    EXPECT_NE(target.GetMetaItems()[0].GetDetail(), source.GetMetaItems()[0].GetDetail());
    EXPECT_EQ(target.GetMetaItems()[1].GetDetail(), source.GetMetaItems()[1].GetDetail());

    CVDLMeta shorter;
    target = shorter;
    EXPECT_TRUE(target.GetMetaItems().empty());
    EXPECT_EQ(target.GetVersion(), "");
}

TEST(VDLMeta, ObjectTreeHoldsPointsColoursAndImageNodes)
{
    auto object = std::make_shared<CVDLMetaObject>();
    object->SetObjectType("rect");
    object->SetKind("Person");
    std::vector<CVDLMetaDataObjectColor> colors(3);
    colors[0].SetKind("Upper");
    colors[0].SetColor("Red");
    colors[2].SetColor("Blue");
    object->SetObjectColors(colors);
    CVDLMeta meta;
    meta.SetMetaItems({VDLMetaMakeItem("object", object)});

    CSerializationInfo root;
    meta.Serialize(root);
    const CSerializationInfo* items = root.GetFirstChild();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetName(), "MetaItems");
    const CSerializationInfo* detail = items->GetFirstChild()->GetFirstChild();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->GetName(), "Detail");
    EXPECT_EQ(detail->GetTextValue("HideOnLive"), "0");
    const CSerializationInfo* points = detail->GetFirstChild();
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetName(), "Points");
    EXPECT_EQ(points->GetFirstChild(), nullptr);
    const CSerializationInfo* colorList = points->GetNext();
    ASSERT_NE(colorList, nullptr);
    EXPECT_EQ(colorList->GetName(), "ObjectColors");
    int colorNodes = 0;
    for (const CSerializationInfo* c = colorList->GetFirstChild(); c != nullptr; c = c->GetNext()) {
        EXPECT_EQ(c->GetName(), "ObjectColor");
        ++colorNodes;
    }
    EXPECT_EQ(colorNodes, 3);
    const CSerializationInfo* image = colorList->GetNext();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), "Image");
    EXPECT_EQ(image->GetTextValue("Format", "missing"), "");
    EXPECT_EQ(image->GetTextValue("Data", "missing"), "");

    CVDLMeta back = VDLMetaRead(CXmlSerializer::ToXml(meta));
    const auto* read = VDLMetaDetailOf<CVDLMetaObject>(back);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetPoints().empty());
    EXPECT_FALSE(read->HasImage());
    ASSERT_EQ(read->GetObjectColors().size(), 3u);
    EXPECT_EQ(read->GetObjectColors()[0].GetColor(), "Red");
    EXPECT_EQ(read->GetObjectColors()[2].GetColor(), "Blue");
}

TEST(VDLMeta, ImageTextsAreWrittenOnlyForAnObjectWithAPicture)
{
    CVDLMetaObject object;
    object.SetImageFormat("jpg");
    CSerializationInfo node;
    object.Serialize(node);
    const CSerializationInfo* image = node.GetFirstChild()->GetNext()->GetNext();
    EXPECT_EQ(image->GetTextValue("Format", "missing"), "");

    object.SetImageData("QUJD");
    EXPECT_TRUE(object.HasImage());
    CSerializationInfo withImage;
    object.Serialize(withImage);
    image = withImage.GetFirstChild()->GetNext()->GetNext();
    EXPECT_EQ(image->GetTextValue("Format"), "jpg");
    EXPECT_EQ(image->GetTextValue("Data"), "QUJD");

    // A copy keeps the picture flag and the drawing colour, which are never written.
    object.SetDrawColor(0x0000FF);
    CVDLMetaObject copy;
    object.CopyTo(copy);
    EXPECT_TRUE(copy.HasImage());
    EXPECT_EQ(copy.GetDrawColor(), 0x0000FF);
    EXPECT_EQ(CVDLMetaObject().GetDrawColor(), 0xFF00);
}

TEST(VDLMeta, FlagsReadAsTheirRulesSay)
{
    struct FlagCase {
        const char* text;
        int32_t bothway;
        int32_t hideOnLive;
    };
    const FlagCase cases[] = {{"1", 1, 1}, {"true", 0, 0}, {"2", 0, 2}, {" 1", 0, 1}, {"", 0, 0}};
    for (const FlagCase& c : cases) {
        CVDLMeta line = VDLMetaReadItem("linecross", std::string("<Bothway>") + c.text + "</Bothway>");
        ASSERT_NE(VDLMetaDetailOf<CVDLMetaLineCross>(line), nullptr);
        EXPECT_EQ(VDLMetaDetailOf<CVDLMetaLineCross>(line)->GetBothway(), c.bothway) << c.text;
        CVDLMeta object = VDLMetaReadItem("object", std::string("<HideOnLive>") + c.text + "</HideOnLive>");
        ASSERT_NE(VDLMetaDetailOf<CVDLMetaObject>(object), nullptr);
        EXPECT_EQ(VDLMetaDetailOf<CVDLMetaObject>(object)->GetHideOnLive(), c.hideOnLive) << c.text;
    }
}

TEST(VDLMeta, TemperaturesGiveMinimumMaximumAndMeanWhateverWasSent)
{
    struct TemperatureCase {
        const char* temperature;
        double min;
        int32_t minIndex;
        double max;
        int32_t maxIndex;
        double avg;
        size_t cells;
    };
    const TemperatureCase cases[] = {
        {"20.5,30,25", 20.5, 0, 30, 1, 75.5 / 3, 3},
        {"", 1000, 0, -1000, 0, 0, 0},
        {"5,,5,,", 5, 0, 5, 0, 5, 2},
        {"3,1,1,3", 1, 1, 3, 0, 2, 4},
        {"1000,1001", 1000, 0, 1001, 1, 1000.5, 2},
        {"-1000,-2000", -2000, 1, -1000, 0, -1500, 2},
    };
    for (const TemperatureCase& c : cases) {
        CVDLMeta meta = VDLMetaReadItem(
            "thermal", std::string("<Objects><Object><Temperature>") + c.temperature +
                           "</Temperature><TempMin>-7</TempMin><TempMax>77</TempMax><TempAvg>7</TempAvg></Object>"
                           "</Objects>");
        const auto* thermal = VDLMetaDetailOf<CVDLMetaThermal>(meta);
        ASSERT_NE(thermal, nullptr);
        ASSERT_EQ(thermal->GetObjects().size(), 1u);
        const CVDLMetaThermalObject& object = thermal->GetObjects()[0];
        EXPECT_DOUBLE_EQ(object.GetTempMin(), c.min) << c.temperature;
        EXPECT_EQ(object.GetMinIndex(), c.minIndex) << c.temperature;
        EXPECT_DOUBLE_EQ(object.GetTempMax(), c.max) << c.temperature;
        EXPECT_EQ(object.GetMaxIndex(), c.maxIndex) << c.temperature;
        EXPECT_NEAR(object.GetTempAvg(), c.avg, 1e-12) << c.temperature;
        EXPECT_EQ(object.GetTemperatures().size(), c.cells) << c.temperature;
    }
}

TEST(VDLMeta, PicturesAreBuiltForAGridOfOneCellPerTemperature)
{
    struct PictureCase {
        const char* temperature;
        int32_t columns;
        int32_t rows;
        std::vector<uint8_t> image;
    };
    // The coldest cell takes the scale's first colour (1, 3, 74), the hottest its last (255, 233, 208),
    // written blue, green, red, 255.
    const std::vector<uint8_t> cold = {74, 3, 1, 255};
    const std::vector<uint8_t> hot = {208, 233, 255, 255};
    auto cells = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> image;
        for (const std::vector<uint8_t>& part : parts) {
            image.insert(image.end(), part.begin(), part.end());
        }
        return image;
    };
    const PictureCase cases[] = {
        {"10,30,30,10", 2, 2, cells({cold, hot, hot, cold})},
        {"30,10,10,30", 4, 1, cells({hot, cold, cold, hot})},
        {"10,20,30", 2, 2, {}},
        {"25,25,25,25", 2, 2, std::vector<uint8_t>(16, 0)},
        {"10,20", -1, -2, {}},
        {"", 0, 0, {}},
    };
    for (const PictureCase& c : cases) {
        CVDLMetaThermalObject object;
        object.SetTemperature(c.temperature);
        object.ParseTemperature();
        object.BuildImage(c.columns, c.rows);
        EXPECT_EQ(object.GetImage(), c.image) << c.temperature << " " << c.columns << "x" << c.rows;
    }

    // Cells between the ends get opaque colours of the scale.
    CVDLMetaThermalObject ramp;
    ramp.SetTemperature("0,1,2,3,4,5,6,7,8,9");
    ramp.ParseTemperature();
    ramp.BuildImage(5, 2);
    ASSERT_EQ(ramp.GetImage().size(), 40u);
    for (size_t i = 3; i < 40; i += 4) {
        EXPECT_EQ(ramp.GetImage()[i], 255) << i;
    }
}

TEST(VDLMeta, ThermalItemOfATwoByTwoRegionGetsSixteenBytesPerObject)
{
    const std::string region = "<Region><Type>rect</Type><UnitWidth>2</UnitWidth><UnitHeight>2</UnitHeight></Region>";
    CVDLMeta four = VDLMetaReadItem(
        "thermal", region + "<Objects><Object><Temperature>1,2,3,4</Temperature></Object></Objects>");
    ASSERT_NE(VDLMetaDetailOf<CVDLMetaThermal>(four), nullptr);
    EXPECT_EQ(VDLMetaDetailOf<CVDLMetaThermal>(four)->GetObjects()[0].GetImage().size(), 16u);

    CVDLMeta three =
        VDLMetaReadItem("thermal", region + "<Objects><Object><Temperature>1,2,3</Temperature></Object></Objects>");
    EXPECT_TRUE(VDLMetaDetailOf<CVDLMetaThermal>(three)->GetObjects()[0].GetImage().empty());

    CVDLMeta equal =
        VDLMetaReadItem("thermal", region + "<Objects><Object><Temperature>5,5,5,5</Temperature></Object></Objects>");
    EXPECT_EQ(VDLMetaDetailOf<CVDLMetaThermal>(equal)->GetObjects()[0].GetImage(), std::vector<uint8_t>(16, 0));
}

TEST(VDLMeta, EventValuesAndUseData)
{
    CVDLMetaThermalObject object;
    object.SetEventData("0,,1, 2,x");
    EXPECT_EQ(object.GetEventValues(), std::vector<int32_t>({0, 1, 2, 0}));
    EXPECT_TRUE(object.HasEvent());
    object.SetEventData("0,2,3");
    EXPECT_FALSE(object.HasEvent());
    EXPECT_EQ(object.GetUseDataCode(), 1);
    object.SetUseData("temperature");
    EXPECT_EQ(object.GetUseDataCode(), 1);
    object.SetUseData("Temperature");
    EXPECT_EQ(object.GetUseDataCode(), 2);
}

TEST(VDLMeta, TextsAreHeldInUtf8AsSent)
{
    CVDLMeta meta = VDLMetaRead(
        "<Meta><MetaItems><MetaItem><Type>linecross</Type><Detail><Name>\xEC\xA0\x95\xEB\xAC\xB8</Name></Detail>"
        "</MetaItem><MetaItem><Type>object</Type><Detail><Kind>\xEC\x82\xAC\xEB\x9E\x8C</Kind>"
        "<Description>\xEC\xA0\x95\xEB\xAC\xB8 1</Description></Detail></MetaItem></MetaItems></Meta>");
    ASSERT_NE(VDLMetaDetailOf<CVDLMetaLineCross>(meta, 0), nullptr);
    EXPECT_EQ(VDLMetaDetailOf<CVDLMetaLineCross>(meta, 0)->GetLineName(), "\xEC\xA0\x95\xEB\xAC\xB8");
    ASSERT_NE(VDLMetaDetailOf<CVDLMetaObject>(meta, 1), nullptr);
    EXPECT_EQ(VDLMetaDetailOf<CVDLMetaObject>(meta, 1)->GetKind(), "\xEC\x82\xAC\xEB\x9E\x8C");
    EXPECT_EQ(VDLMetaDetailOf<CVDLMetaObject>(meta, 1)->GetDescription(), "\xEC\xA0\x95\xEB\xAC\xB8 1");
}

TEST(VDLMeta, NodesOfAnotherNameAreNotReadAndMissingListsAreKept)
{
    CVDLMeta meta;
    meta.SetVersion("kept");
    CSerializationInfo other("other");
    other.AddValue("version", "2");
    meta.Deserialize(other);
    EXPECT_EQ(meta.GetVersion(), "kept");

    // A detail read again without a "points" node keeps its points; its values are all assigned.
    CVDLMetaLineCross line;
    line.SetPoints({{1, 2}});
    line.SetID(9);
    CSerializationInfo detail("detail");
    detail.AddValue("name", "n");
    line.Deserialize(detail);
    EXPECT_EQ(line.GetPoints(), CVDLMetaDataPoints({{1, 2}}));
    EXPECT_EQ(line.GetID(), 0);
    EXPECT_EQ(line.GetLineName(), "n");
}

TEST(VDLMeta, WrittenFormOfALineCrossing)
{
    CVDLMeta meta;
    meta.SetVersion("1.0");
    meta.SetTime("2024-05-01 10:00:00");
    meta.SetMetaItems({VDLMetaMakeItem("linecross", VDLMetaMakeLine(3))});
    EXPECT_EQ(CXmlSerializer::ToXml(meta),
              "<?xml version=\"1.0\"?>\r\n"
              "<Meta>\r\n"
              "\t<Version>1.0</Version>\r\n"
              "\t<Time>2024-05-01 10:00:00</Time>\r\n"
              "\t<UTCTime></UTCTime>\r\n"
              "\t<MetaItems>\r\n"
              "\t\t<MetaItem>\r\n"
              "\t\t\t<Type>linecross</Type>\r\n"
              "\t\t\t<Detail>\r\n"
              "\t\t\t\t<BaseWidth>0</BaseWidth>\r\n"
              "\t\t\t\t<BaseHeight>0</BaseHeight>\r\n"
              "\t\t\t\t<ID>3</ID>\r\n"
              "\t\t\t\t<Name>Gate</Name>\r\n"
              "\t\t\t\t<Bothway>1</Bothway>\r\n"
              "\t\t\t\t<Points>\r\n"
              "\t\t\t\t\t<Point>\r\n"
              "\t\t\t\t\t\t<X>0</X>\r\n"
              "\t\t\t\t\t\t<Y>540</Y>\r\n"
              "\t\t\t\t\t</Point>\r\n"
              "\t\t\t\t\t<Point>\r\n"
              "\t\t\t\t\t\t<X>1920</X>\r\n"
              "\t\t\t\t\t\t<Y>540</Y>\r\n"
              "\t\t\t\t\t</Point>\r\n"
              "\t\t\t\t</Points>\r\n"
              "\t\t\t\t<Count>\r\n"
              "\t\t\t\t\t<Forward>12</Forward>\r\n"
              "\t\t\t\t\t<Backward>4</Backward>\r\n"
              "\t\t\t\t</Count>\r\n"
              "\t\t\t</Detail>\r\n"
              "\t\t</MetaItem>\r\n"
              "\t</MetaItems>\r\n"
              "</Meta>\r\n");
}

TEST(VDLMeta, RealsAreWrittenWithSixDecimals)
{
    CVDLMetaThermalObject object;
    object.SetTempMin(20.5);
    object.SetTempMax(-0.25);
    object.SetTempAvg(1e20);
    CSerializationInfo node;
    object.Serialize(node);
    EXPECT_EQ(node.GetName(), "Object");
    EXPECT_EQ(node.GetTextValue("TempMin"), "20.500000");
    EXPECT_EQ(node.GetTextValue("TempMax"), "-0.250000");
    EXPECT_EQ(node.GetTextValue("TempAvg"), "100000000000000000000.000000");

    CVDLMetaDataRegion region;
    region.SetThresholdHigh(80.5);
    EXPECT_EQ(region.GetThreshold(), 80.5);
    CSerializationInfo regionNode;
    region.Serialize(regionNode);
    EXPECT_EQ(regionNode.GetTextValue("Threshold"), "80.500000");
    EXPECT_EQ(regionNode.GetFirstChild(), nullptr);  // no points, no "Points"
}

}  // namespace
