#include "device/meta/VDLMetaXml.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"

#include "VDLMetaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct VDLMetaCorpusCase {
    const char* name;
    std::string xml;
    std::string expected;  // VDLMetaTestSummary of the record read
};

// The indented form with CR LF line ends that the system's own writer produces.
std::string VDLMetaCrLf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::vector<VDLMetaCorpusCase> VDLMetaCorpus()
{
    return {
        {"ObjectRectangleAsWrittenWithCrLf",
         VDLMetaCrLf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!-- one detection -->\n"
                     "<Meta>\n"
                     "\t<Version>1.0</Version>\n"
                     "\t<Time>2024-05-01 10:00:00</Time>\n"
                     "\t<UTCTime>2024-05-01 01:00:00</UTCTime>\n"
                     "\t<MetaItems>\n"
                     "\t\t<MetaItem>\n"
                     "\t\t\t<Type>object</Type>\n"
                     "\t\t\t<Detail>\n"
                     "\t\t\t\t<ObjectType>rect</ObjectType>\n"
                     "\t\t\t\t<BaseWidth>1920</BaseWidth>\n"
                     "\t\t\t\t<BaseHeight>1080</BaseHeight>\n"
                     "\t\t\t\t<Kind>Person</Kind>\n"
                     "\t\t\t\t<HideOnLive>1</HideOnLive>\n"
                     "\t\t\t\t<Description>Worker</Description>\n"
                     "\t\t\t\t<Points>\n"
                     "\t\t\t\t\t<Point>\n\t\t\t\t\t\t<X>100</X>\n\t\t\t\t\t\t<Y>200</Y>\n\t\t\t\t\t</Point>\n"
                     "\t\t\t\t\t<Point>\n\t\t\t\t\t\t<X>300</X>\n\t\t\t\t\t\t<Y>400</Y>\n\t\t\t\t\t</Point>\n"
                     "\t\t\t\t</Points>\n"
                     "\t\t\t\t<ObjectColors>\n"
                     "\t\t\t\t\t<ObjectColor>\n\t\t\t\t\t\t<Kind>Upper</Kind>\n\t\t\t\t\t\t<Color>Red</Color>\n"
                     "\t\t\t\t\t</ObjectColor>\n"
                     "\t\t\t\t\t<ObjectColor>\n\t\t\t\t\t\t<Kind>Lower</Kind>\n\t\t\t\t\t\t<Color>Blue</Color>\n"
                     "\t\t\t\t\t</ObjectColor>\n"
                     "\t\t\t\t</ObjectColors>\n"
                     "\t\t\t\t<Image>\n\t\t\t\t\t<Format>jpg</Format>\n\t\t\t\t\t<Data>QUJD</Data>\n\t\t\t\t</Image>\n"
                     "\t\t\t</Detail>\n"
                     "\t\t</MetaItem>\n"
                     "\t</MetaItems>\n"
                     "</Meta>\n"),
         "meta 1.0 time=2024-05-01 10:00:00 utc=2024-05-01 01:00:00 first=4\n"
         "item object code=4 object rect shape=1 base=1920x1080 kind=Person hide=1 desc=Worker "
         "points=100,200;300,400 colors=Upper:Red|Lower:Blue| image=1 jpg:QUJD\n"},
        {"ObjectPolygonInUpperCaseWithoutImage",
         "<META><VERSION>2.1</VERSION><METAITEMS><METAITEM><TYPE>OBJECT</TYPE><DETAIL>"
         "<OBJECTTYPE>Polygon</OBJECTTYPE><BASEWIDTH>10000</BASEWIDTH><BASEHEIGHT>10000</BASEHEIGHT>"
         "<KIND>Car</KIND><HIDEONLIVE>true</HIDEONLIVE><POINTS>"
         "<POINT><X>1</X><Y>2</Y></POINT><POINT><X>3</X><Y>4</Y></POINT><POINT><X>5</X><Y>6</Y></POINT>"
         "</POINTS></DETAIL></METAITEM></METAITEMS></META>",
         "meta 2.1 time= utc= first=4\n"
         "item OBJECT code=4 object Polygon shape=2 base=10000x10000 kind=Car hide=0 desc= "
         "points=1,2;3,4;5,6 colors= image=0 :\n"},
        {"LineCrossingBothWaysWithUtf8Name",
         "<Meta><Version>1.0</Version><Time>t</Time><MetaItems><MetaItem><Type>linecross</Type><Detail>"
         "<BaseWidth>1920</BaseWidth><BaseHeight>1080</BaseHeight><ID>3</ID><Name>\xEC\xA0\x95\xEB\xAC\xB8</Name>"
         "<Bothway>1</Bothway><Points><Point><X>0</X><Y>540</Y></Point><Point><X>1920</X><Y>540</Y></Point>"
         "</Points><Count><Forward>12</Forward><Backward>4</Backward></Count></Detail></MetaItem></MetaItems>"
         "</Meta>",
         "meta 1.0 time=t utc= first=5\n"
         "item linecross code=5 line id=3 name=\xEC\xA0\x95\xEB\xAC\xB8 base=1920x1080 both=1 "
         "points=0,540;1920,540 count=12/4\n"},
        {"LineCrossingOneWayInAnEucKrDocument",
         "<?xml version=\"1.0\" encoding=\"euc-kr\"?><Meta><Version>1.1</Version><MetaItems><MetaItem>"
         "<Type>LineCross</Type><Detail><BaseWidth>640</BaseWidth><BaseHeight>480</BaseHeight><ID>7</ID>"
         "<Name>\xC1\xA4\xB9\xAE</Name><Bothway>true</Bothway><Points><Point><X>10</X><Y>20</Y></Point>"
         "<Point><X>30</X><Y>40</Y></Point></Points><Count><Forward>1</Forward></Count></Detail></MetaItem>"
         "</MetaItems></Meta>",
         "meta 1.1 time= utc= first=5\n"
         "item LineCross code=5 line id=7 name=\xEC\xA0\x95\xEB\xAC\xB8 base=640x480 both=0 "
         "points=10,20;30,40 count=1/0\n"},
        {"ThermalTemperaturesOnATwoByTwoGrid",
         "<Meta><Version>1.0</Version><MetaItems><MetaItem><Type>thermal</Type><Detail>"
         "<BaseWidth>1000</BaseWidth><BaseHeight>1000</BaseHeight>"
         "<Region><Kind>Area</Kind><Name>Tank</Name><Type>Rect</Type><UnitWidth>2</UnitWidth>"
         "<UnitHeight>2</UnitHeight><Threshold>80.5</Threshold><ThresholdLow>-5</ThresholdLow>"
         "<Param>alarm=1</Param><Points><Point><X>10</X><Y>10</Y></Point><Point><X>110</X><Y>110</Y></Point>"
         "</Points></Region>"
         "<Objects><Object><Type>Temp</Type><Name>T1</Name><EventData>0,1,0,0</EventData>"
         "<Temperature>20.5,30,25,22</Temperature><UseData>Temperature</UseData><TempMin>99</TempMin>"
         "<TempMax>99</TempMax><TempAvg>99</TempAvg></Object></Objects>"
         "</Detail></MetaItem></MetaItems></Meta>",
         "meta 1.0 time= utc= first=1\n"
         "item thermal code=1 thermal base=1000x1000 region=Area/Tank/Rect rect=1 grid=2x2 threshold=80.5/-5 "
         "param=alarm=1 points=10,10;110,110 {Temp/T1 use=Temperature min=20.5@0 max=30@1 avg=24.375 cells=4 "
         "image=16 events=0,1,0,0 event=1}\n"},
        {"ThermalObjectsBeforeTheirRegionKeepNoPicture",
         "<Meta><MetaItems><MetaItem><Type>Thermal</Type><Detail><BaseWidth>100</BaseWidth>"
         "<Objects><Object><Type>Event</Type><Name>E</Name><EventData>0,0,2,0</EventData>"
         "<Temperature>1,2,3,4</Temperature><UseData>temperature</UseData></Object>"
         "<Object><Name>Empty</Name><Temperature></Temperature></Object></Objects>"
         "<Region><Type>polygon</Type><UnitWidth>2</UnitWidth><UnitHeight>2</UnitHeight></Region>"
         "</Detail></MetaItem></MetaItems></Meta>",
         "meta  time= utc= first=1\n"
         "item Thermal code=1 thermal base=100x0 region=//polygon rect=0 grid=2x2 threshold=0/0 param= points= "
         "{Event/E use=temperature min=1@0 max=4@3 avg=2.5 cells=4 image=0 events=0,0,2,0 event=0} "
         "{/Empty use= min=1000@0 max=-1000@0 avg=0 cells=0 image=0 events= event=0}\n"},
        {"TextWithCDataAndReferences",
         "<Meta><MetaItems><MetaItem><Type>TextIn</Type><Detail><text><![CDATA[Gate <A> open]]> &amp; 5 &lt; 6 "
         "&#xC548;</text></Detail></MetaItem></MetaItems></Meta>",
         "meta  time= utc= first=3\n"
         "item TextIn code=3 text=Gate <A> open & 5 < 6 \xEC\x95\x88\n"},
        {"ItemsOfSeveralGroupsWithUnknownKindsAndElements",
         "<Meta><Version>1.0</Version><Extra>x</Extra><MetaItems>"
         "<MetaItem><Type>region</Type><Detail><A>1</A></Detail></MetaItem>"
         "<MetaItem><Type>textin</Type><Detail><text>a</text></Detail></MetaItem></MetaItems>"
         "<Other><Item><X>1</X></Item></Other>"
         "<MetaItems><MetaItem><Type>object</Type></MetaItem>"
         "<Item><Type>object</Type><Detail><Kind>ignored</Kind></Detail></Item></MetaItems></Meta>",
         "meta 1.0 time= utc= first=0\n"
         "item region code=0 no detail\n"
         "item textin code=3 text=a\n"
         "item object code=4 no detail\n"
         "item  code=0 no detail\n"},
        {"DetailNodeOfAnotherNameLeavesConstructionValues",
         "<Meta><MetaItems><MetaItem><Type>linecross</Type><Line><ID>5</ID><X>1</X></Line></MetaItem>"
         "</MetaItems></Meta>",
         "meta  time= utc= first=5\n"
         "item linecross code=5 line id=0 name= base=0x0 both=0 points= count=0/0\n"},
        {"NumbersWithBlanksSignsAndJunk",
         "<Meta><MetaItems><MetaItem><Type>linecross</Type><Detail><BaseWidth> +1920px</BaseWidth>"
         "<BaseHeight>-5</BaseHeight><ID>abc</ID><Points><Point><X>99999999999</X><Y> -7.9</Y></Point>"
         "</Points></Detail></MetaItem><MetaItem><Type>thermal</Type><Detail><Region><Threshold>1.5e2</Threshold>"
         "<ThresholdLow>  -2.25xyz</ThresholdLow></Region></Detail></MetaItem></MetaItems></Meta>",
         "meta  time= utc= first=5\n"
         "item linecross code=5 line id=0 name= base=1920x-5 both=0 points=2147483647,-7 count=0/0\n"
         "item thermal code=1 thermal base=0x0 region=// rect=0 grid=0x0 threshold=150/-2.25 param= points=\n"},
        {"RecordWithoutItems", "<Meta><Version>3</Version></Meta>", "meta 3 time= utc= first=0\n"},
        {"EmptyRootElement", "<meta/>", "meta  time= utc= first=0\n"},
    };
}

class VDLMetaCorpusTest : public testing::TestWithParam<VDLMetaCorpusCase> {};

TEST_P(VDLMetaCorpusTest, ReadsToTheExpectedRecord)
{
    const VDLMetaCorpusCase& c = GetParam();
    CVDLMeta meta;
    std::string error;
    ASSERT_TRUE(ReadVDLMetaXml(c.xml, meta, &error)) << error;
    EXPECT_EQ(VDLMetaTestSummary(meta), c.expected);

    // The entity model's general XML reader builds the same record from the same text.
    CVDLMeta general;
    ASSERT_TRUE(CXmlSerializer::FromXml(c.xml, general));
    EXPECT_EQ(VDLMetaTestSummary(general), c.expected);

    // What the record writes reads back to a record that writes the same text.
    const std::string written = CXmlSerializer::ToXml(meta);
    CVDLMeta again;
    ASSERT_TRUE(ReadVDLMetaXml(written, again, &error)) << error;
    EXPECT_EQ(CXmlSerializer::ToXml(again), written);
}

INSTANTIATE_TEST_SUITE_P(Corpus, VDLMetaCorpusTest, testing::ValuesIn(VDLMetaCorpus()),
                         [](const testing::TestParamInfo<VDLMetaCorpusCase>& info) { return info.param.name; });

struct VDLMetaRefusedCase {
    const char* name;
    std::string xml;
    const char* reason;  // part of the error text
};

std::string VDLMetaNested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

std::vector<VDLMetaRefusedCase> VDLMetaRefused()
{
    const std::string lol =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Meta [\n<!ENTITY lol \"lol\">\n"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
        "]>\n<Meta><Version>&lol9;</Version></Meta>";
    const char* dtd = "document type declarations are not accepted";
    const char* broken = "not well-formed XML";
    return {
        {"BillionLaughs", lol, dtd},
        {"ExternalEntityFile",
         "<?xml version=\"1.0\"?><!DOCTYPE Meta [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
         "<Meta><Version>&xxe;</Version></Meta>",
         dtd},
        {"ExternalDtd", "<!DOCTYPE Meta SYSTEM \"file:///etc/passwd\"><Meta><Version>1</Version></Meta>", dtd},
        {"ParameterEntityFromTheNetwork",
         "<!DOCTYPE Meta [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;]><Meta/>", dtd},
        {"DocumentTypeWithoutEntities", "<!DOCTYPE Meta><Meta/>", dtd},
        {"UndeclaredEntity", "<Meta><Version>&xxe;</Version></Meta>", "Entity 'xxe' not defined"},
        {"Empty", "", "empty metadata text"},
        {"OnlyBlanks", " \r\n\t", broken},
        {"NotXml", "Version=1.0;Items=3", broken},
        {"UnclosedRoot", "<Meta><Version>1.0</Version>", broken},
        {"MismatchedTags", "<Meta><Version>1.0</Time></Meta>", broken},
        {"TwoRoots", "<Meta/><Meta/>", broken},
        {"Truncated", "<Meta><MetaItems><MetaItem><Type>obj", broken},
        {"InvalidUtf8", "<Meta><Version>\xFF\xFE\xFD</Version></Meta>", broken},
        {"NulByte", std::string("<Meta><Version>1\0</Version></Meta>", 34), broken},
        {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><Meta/>", broken},
        {"DuplicateAttribute", "<Meta a=\"1\" a=\"2\"/>", broken},
        {"TooDeep", VDLMetaNested(300), "elements nested deeper than 257 levels"},
    };
}

class VDLMetaRefusedTest : public testing::TestWithParam<VDLMetaRefusedCase> {};

TEST_P(VDLMetaRefusedTest, IsRefusedWithAReasonAndTheRecordKept)
{
    const VDLMetaRefusedCase& c = GetParam();
    CVDLMeta meta;
    meta.SetVersion("kept");
    std::string error;
    EXPECT_FALSE(ReadVDLMetaXml(c.xml, meta, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(meta.GetVersion(), "kept");
    EXPECT_TRUE(meta.GetMetaItems().empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, VDLMetaRefusedTest, testing::ValuesIn(VDLMetaRefused()),
                         [](const testing::TestParamInfo<VDLMetaRefusedCase>& info) { return info.param.name; });

// A well-formed document of exactly `size` bytes.
std::string VDLMetaOfSize(size_t size)
{
    const std::string head = "<Meta><Version>";
    const std::string tail = "</Version></Meta>";
    return head + std::string(size - head.size() - tail.size(), 'v') + tail;
}

TEST(VDLMetaXml, TextUpToTheLimitIsReadAndOneByteMoreIsRefusedBeforeParsing)
{
    CVDLMeta meta;
    std::string error;
    ASSERT_TRUE(ReadVDLMetaXml(VDLMetaOfSize(kVDLMetaMaxXmlSize), meta, &error)) << error;
    EXPECT_EQ(meta.GetVersion().size(), kVDLMetaMaxXmlSize - 32);

    CVDLMeta refused;
    EXPECT_FALSE(ReadVDLMetaXml(VDLMetaOfSize(kVDLMetaMaxXmlSize + 1), refused, &error));
    EXPECT_NE(error.find("over the limit of 131072"), std::string::npos) << error;
    // Over the limit nothing is parsed, so even text that is no XML at all gets the size as its reason.
    EXPECT_FALSE(ReadVDLMetaXml(std::string(kVDLMetaMaxXmlSize * 4, '<'), refused, &error));
    EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
}

TEST(VDLMetaXml, TreeKeepsTheFormOfTheGeneralReader)
{
    const std::string xml = "<Meta><Version> 1 </Version><Empty/><List><A>x<!-- c --><?pi y?>y</A></List>"
                            "<List><B>1</B></List></Meta>";
    CSerializationInfo mine;
    std::string error;
    ASSERT_TRUE(ReadVDLMetaTree(xml, mine, error)) << error;
    CSerializationInfo general;
    ASSERT_TRUE(CXmlSerializer::ReadTree(xml, general));

    for (const CSerializationInfo* tree : {&mine, &general}) {
        EXPECT_EQ(tree->GetName(), "meta");
        EXPECT_EQ(tree->GetTextValue("version", "missing"), " 1 ");
        EXPECT_EQ(tree->GetTextValue("empty", "missing"), "");
        const CSerializationInfo* first = tree->GetFirstChild();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetName(), "list");
        EXPECT_EQ(first->GetTextValue("a"), "xy");
        ASSERT_NE(first->GetNext(), nullptr);
        EXPECT_EQ(first->GetNext()->GetTextValue("b"), "1");
        EXPECT_EQ(first->GetNext()->GetNext(), nullptr);
    }
}

TEST(VDLMetaXml, ReadersOnSeveralThreadsKeepToTheirOwnRecords)
{
    const std::vector<VDLMetaCorpusCase> corpus = VDLMetaCorpus();
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&corpus, &mismatches, t] {
            for (int round = 0; round < 50; ++round) {
                const VDLMetaCorpusCase& c = corpus[(t + static_cast<size_t>(round)) % corpus.size()];
                CVDLMeta meta;
                if (!ReadVDLMetaXml(c.xml, meta) || VDLMetaTestSummary(meta) != c.expected) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
