#include "entity/XmlSerializer.h"
#include "entity/tests/SerializationTestSupport.h"

#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const char* const kXmlTaskBody =
    "<Task>\r\n"
    "\t<Name>A &amp; B &lt;&quot;x&quot;&gt; &apos;y&apos;</Name>\r\n"
    "\t<Count>2</Count>\r\n"
    "\t<Empty></Empty>\r\n"
    "\t<Camera>\r\n"
    "\t\t<id>1</id>\r\n"
    "\t</Camera>\r\n"
    "\t<Camera>\r\n"
    "\t\t<id>2</id>\r\n"
    "\t</Camera>\r\n"
    "\t<Schedule>\r\n"
    "\t\t<Week>\r\n"
    "\t\t\t<Monday>1</Monday>\r\n"
    "\t\t</Week>\r\n"
    "\t</Schedule>\r\n"
    "</Task>\r\n";

std::string XmlReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void XmlWriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool XmlLintAccepts(const std::string& path)
{
    return std::system(("xmllint --noout --nonet '" + path + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace

TEST(XmlSerializer, GoldenText)
{
    SampleTaskRecord task;
    EXPECT_EQ(CXmlSerializer::ToXml(task), std::string("<?xml version=\"1.0\"?>\r\n") + kXmlTaskBody);
    EXPECT_EQ(CXmlSerializer::ToXml(task, kXmlUtf8),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + kXmlTaskBody);
}

TEST(XmlSerializer, DeclarationOfEachEncoding)
{
    SampleTaskRecord task;
    const std::pair<int, const char*> cases[] = {
        {0, "<?xml version=\"1.0\"?>\r\n"},
        {1, "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\r\n"},
        {2, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"},
        {3, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"},
        {4, "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n"},
    };
    for (const auto& [encoding, declaration] : cases) {
        EXPECT_EQ(CXmlSerializer::ToXml(task, encoding).rfind(declaration, 0), 0u) << encoding;
    }
}

TEST(XmlSerializer, ReadsTheTreeItWrote)
{
    SampleTaskRecord task;
    ASSERT_TRUE(CXmlSerializer::FromXml(CXmlSerializer::ToXml(task), task));
    EXPECT_EQ(task.m_read,
              "task{name=A & B <\"x\"> 'y',count=2,empty=}[camera{id=1} camera{id=2} schedule{}[week{monday=1}]]");
}

TEST(XmlSerializer, ReaderCases)
{
    struct Case {
        std::string text;
        bool parses;
        std::string tree;
    };
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 12; ++i) {
        const std::string prior = "&l" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + prior + prior + prior + prior + "\">";
    }
    laughs += "]><r><v>&l11;</v></r>";
    const std::string largestValue(kMaxSettingsFileSize - 14, 'x');
    const Case cases[] = {
        {"not xml", false, ""},
        {"", false, ""},
        {"<?xml version=\"1.0\"?>", false, ""},
        {"<a><b>1</b>", false, ""},
        {"<Root><Value>1</Value><EMPTY/></Root>", true, "root{value=1,empty=}"},
        {"<r a=\"1\"><v b=\"2\">x</v></r>", true, "r{v=x}"},
        {"<r>dropped<c>also dropped<v>1</v></c></r>", true, "r{}[c{v=1}]"},
        {"<r><v>&amp;lt;</v></r>", true, "r{v=&lt;}"},
        {"<r><v>&#65;&#x42;</v></r>", true, "r{v=AB}"},
        {"<r><v><![CDATA[<a> & b]]></v></r>", true, "r{v=<a> & b}"},
        {"<r><v>a</v><v>b</v><l><i>1</i></l><l><i>2</i></l></r>", true, "r{v=a,v=b}[l{i=1} l{i=2}]"},
        // A document type declaration is refused before any entity it declares is read.
        {"<!DOCTYPE r [<!ENTITY e \"boom\">]><r><v>&e;</v></r>", false, ""},
        {laughs, false, ""},
        {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r><v>&e;</v></r>", false, ""},
        {"<!DOCTYPE r SYSTEM \"file:///etc/hostname\"><r/>", false, ""},
        {"<!DOCTYPE r><r><v>1</v></r>", false, ""},
        // A text is read up to the settings files' bound, and not past it.
        {"<r><v>" + largestValue + "</v></r>", true, "r{v=" + largestValue + "}"},
        {"<r><v>" + largestValue + "x</v></r>", false, ""},
        // The declared encoding is honoured.
        {"<?xml version=\"1.0\" encoding=\"euc-kr\"?><r><v>\xC7\xD1</v></r>", true, "r{v=\xED\x95\x9C}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        SampleTaskRecord record;
        EXPECT_EQ(CXmlSerializer::FromXml(c.text, record), c.parses);
        EXPECT_EQ(record.m_reads, c.parses ? 1 : 0);
        EXPECT_TRUE(record.m_read == c.tree) << record.m_read.substr(0, 120);
    }
}

TEST(XmlSerializer, TextsThatXmlCannotCarryPlainly)
{
    SampleTaskRecord task;
    task.m_name = "a\r\nb\tc\x01";
    std::string xml = CXmlSerializer::ToXml(task);
    EXPECT_NE(xml.find("<Name>a&#13;\nb\tc</Name>"), std::string::npos);
    SampleTaskRecord read;
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, read));
    EXPECT_EQ(read.m_read.find("name=a\r\nb\tc,"), 5u);
}

TEST(XmlSerializer, FilesInEveryEncodingReadBack)
{
    zemtest::TempDir dir;
    for (int encoding = 0; encoding <= 4; ++encoding) {
        SCOPED_TRACE(encoding);
        SampleTaskRecord task;
        task.m_name = "\xED\x95\x9C & caf\xC3\xA9 \xF0\x9F\x98\x80";  // Hangul, Latin and an emoji
        std::string path = dir.Path() + "/task" + std::to_string(encoding) + ".xml";
        ASSERT_TRUE(CXmlSerializer::ToXmlFile(path, task, encoding));
        EXPECT_TRUE(XmlLintAccepts(path));
        SampleTaskRecord read;
        ASSERT_TRUE(CXmlSerializer::FromXmlFile(path, read));
        // An empty element in a file stores no value.
        EXPECT_EQ(read.m_read, "task{name=" + task.m_name +
                                   ",count=2}[camera{id=1} camera{id=2} schedule{}[week{monday=1}]]");
    }
    EXPECT_EQ(XmlReadFile(dir.Path() + "/task3.xml").substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_NE(XmlReadFile(dir.Path() + "/task1.xml").find("&#54620; &amp; caf&#233; &#128512;"), std::string::npos);
}

// An absent optional file is told as information, an absent required or an unreadable one as an error.
TEST(XmlSerializer, AnAbsentOptionalFileIsInformation)
{
    zemtest::TempDir dir;
    std::filesystem::create_directory(dir.Path() + "/folder.xml");
    SampleTaskRecord record;
    const std::string absent = dir.Path() + "/absent.xml";
    const std::string required = dir.Path() + "/required.xml";
    const std::string folder = dir.Path() + "/folder.xml";
    EXPECT_FALSE(CXmlSerializer::FromXmlFile(absent, record, nullptr, FileNeed::Optional));
    EXPECT_FALSE(CXmlSerializer::FromXmlFile(required, record, nullptr, FileNeed::Required));
    EXPECT_FALSE(CXmlSerializer::FromXmlFile(folder, record, nullptr, FileNeed::Optional));
    std::string log;
    ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), log));
    EXPECT_NE(log.find("INFO - File(Path: " + absent + ") is not present: its defaults stand."), std::string::npos);
    EXPECT_EQ(log.find("Can't open file(Path: " + absent), std::string::npos);
    EXPECT_NE(log.find("ERROR - Can't open file(Path: " + required + ", no such file)"), std::string::npos);
    EXPECT_NE(log.find("ERROR - Can't open file(Path: " + folder), std::string::npos);
    EXPECT_EQ(record.m_reads, 0);
}

TEST(XmlSerializer, FileFailures)
{
    zemtest::TempDir dir;
    SampleTaskRecord record;
    EXPECT_FALSE(CXmlSerializer::FromXmlFile(dir.Path() + "/missing.xml", record));
    XmlWriteFile(dir.Path() + "/broken.xml", "<a><b>");
    EXPECT_FALSE(CXmlSerializer::FromXmlFile(dir.Path() + "/broken.xml", record));
    // A file another may have written: its entity is never read.
    const std::string declared = dir.Path() + "/declared.xml";
    XmlWriteFile(declared, "<!DOCTYPE a [<!ENTITY e \"boom\">]><a><v>&e;</v></a>");
    EXPECT_FALSE(CXmlSerializer::FromXmlFile(declared, record));
    std::string log;
    ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), log));
    EXPECT_NE(log.find("ERROR - Error raised when parse '" + declared + "' xml."), std::string::npos);
    EXPECT_EQ(record.m_reads, 0);
    EXPECT_FALSE(CXmlSerializer::ToXmlFile(dir.Path() + "/no/such/folder/x.xml", record));

    // Writing replaces an existing file.
    std::string path = dir.Path() + "/task.xml";
    XmlWriteFile(path, std::string(10000, 'x'));
    ASSERT_TRUE(CXmlSerializer::ToXmlFile(path, record));
    EXPECT_EQ(XmlReadFile(path), CXmlSerializer::ToXml(record));
}
