#include "core/XmlCfg.h"

#include "CoreTestTools.h"
#include "HostileXml.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/XmlParse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

using XmlTokens = std::vector<std::pair<std::string, std::string>>;

XmlTokens XmlTokensOf(const CXmlCfg& cfg)
{
    XmlTokens tokens;
    for (int i = 0; i < cfg.GetCount(); ++i) {
        tokens.emplace_back(cfg.GetName(i), cfg.GetValueAt(i));
    }
    return tokens;
}

// A settings file as the installation keeps it: code page 949 declared "euc-kr" ("똠" is outside EUC-KR
// proper), repeated elements, attributes, entities, CDATA, a comment and an empty element.
std::string XmlSampleDocument()
{
    std::string body =
        "<!-- settings -->\r\n"
        "<Settings version=\"2\">\r\n"
        "\t<Buyer>\r\n"
        "\t\t<Company>제조사 &amp; 파트너 &lt;KR&gt; &#65;</Company>\r\n"
        "\t\t<Name>똠방각하</Name>\r\n"
        "\t</Buyer>\r\n"
        "\t<Shortcuts>\r\n"
        "\t\t<Shortcut key=\"F1\"><Action>live</Action></Shortcut>\r\n"
        "\t\t<Shortcut key='F2'><Action><![CDATA[a<b]]></Action></Shortcut>\r\n"
        "\t</Shortcuts>\r\n"
        "\t<Empty/>\r\n"
        "\t<Spaces>  two  </Spaces>\r\n"
        "</Settings>\r\n";
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n" + Utf8ToAnsi(body);
}

const XmlTokens kXmlSampleTokens = {
    {"$Settings$", ""},
    {"$Settings$$version$", "2"},
    {"$Settings$$Buyer$", ""},
    {"$Settings$$Buyer$$Company$", "제조사 & 파트너 <KR> A"},
    {"$Settings$$Buyer$$Name$", "똠방각하"},
    {"$Settings$$Shortcuts$", ""},
    {"$Settings$$Shortcuts$$Shortcut%1$", ""},
    {"$Settings$$Shortcuts$$Shortcut%1$$key$", "F1"},
    {"$Settings$$Shortcuts$$Shortcut%1$$Action$", "live"},
    {"$Settings$$Shortcuts$$Shortcut%2$", ""},
    {"$Settings$$Shortcuts$$Shortcut%2$$key$", "F2"},
    {"$Settings$$Shortcuts$$Shortcut%2$$Action$", "a<b"},
    {"$Settings$$Empty$", ""},
    {"$Settings$$Spaces$", "  two  "},
};

}  // namespace

TEST(XmlCfg, ReadsAnEucKrSettingsFileToKeyPaths)
{
    CXmlCfg cfg;
    ASSERT_TRUE(cfg.ToCfg(XmlSampleDocument(), {"Shortcut"}));
    EXPECT_EQ(XmlTokensOf(cfg), kXmlSampleTokens);
    EXPECT_EQ(cfg.GetItemCount("$Settings$$Shortcuts$$Shortcut$"), 2);
    EXPECT_EQ(cfg.GetValue("$Settings$$Shortcuts$$Shortcut$"), "2");
    EXPECT_EQ(cfg.GetValue("$Settings$$Shortcuts$$Shortcut%2$$Action$"), "a<b");
    EXPECT_EQ(cfg.GetValue("$Settings$$Buyer$", "Name"), "똠방각하");
    EXPECT_EQ(cfg.GetValue("$Settings$$buyer$$Name$"), "");  // case counts
    EXPECT_EQ(cfg.GetValue("$Missing$"), "");
    EXPECT_EQ(cfg.GetItemCount("$Settings$$Buyer$"), 0);
}

TEST(XmlCfg, WrittenBackPassesXmllintAndReadsToTheSameMap)
{
    zemtest::TempDir dir;
    std::string source = dir.Path() + "/settings.xml";
    std::string sample = XmlSampleDocument();
    ASSERT_TRUE(WriteDataToFile(source, sample.data(), sample.size()));

    CXmlCfg cfg;
    ASSERT_TRUE(cfg.ToCfgCore(source, {"Shortcut"}));
    EXPECT_EQ(cfg.GetFilePath(), source);
    std::string copy = dir.Path() + "/copy.xml";
    ASSERT_TRUE(cfg.ToXml2(copy));
    EXPECT_TRUE(coretest::RunTool({"xmllint", "--noout", copy}));

    CXmlCfg again;
    ASSERT_TRUE(again.ToCfgCore(copy, {"Shortcut"}));
    EXPECT_EQ(XmlTokensOf(again), kXmlSampleTokens);
    EXPECT_EQ(again.GetItemCount("$Settings$$Shortcuts$$Shortcut$"), 2);

    // Without a path the document goes back where it was read from.
    ASSERT_TRUE(again.SetValue("$Settings$$Buyer$$Name$", "새 이름"));
    ASSERT_TRUE(again.ToXml2());
    CXmlCfg third;
    ASSERT_TRUE(third.ToCfgCore(copy, {"Shortcut"}));
    EXPECT_EQ(third.GetValue("$Settings$$Buyer$$Name$"), "새 이름");
}

TEST(XmlCfg, WriterLayoutAndImpliedParents)
{
    CXmlCfg cfg;
    cfg.Add("$Shortcuts$", "");
    cfg.Add("$Shortcuts$$Shortcut%1$", "");
    cfg.Add("$Shortcuts$$Shortcut%1$$Key$", "F1");
    cfg.Add("$Shortcuts$$Shortcut%2$$Key$", "F2 & <x>");
    cfg.Add("$Shortcuts$$Note$", "line1\r\nline2");
    EXPECT_EQ(cfg.BuildXmlText(),
              "<Shortcuts>\r\n"
              "\t<Shortcut>\r\n"
              "\t\t<Key>F1</Key>\r\n"
              "\t</Shortcut>\r\n"
              "\t<Shortcut>\r\n"
              "\t\t<Key>F2 &amp; &lt;x&gt;</Key>\r\n"
              "\t</Shortcut>\r\n"
              "\t<Note>line1&#13;\nline2</Note>\r\n"
              "</Shortcuts>\r\n");
    CXmlCfg back;
    ASSERT_TRUE(back.ToCfg(cfg.BuildXmlText(), {"Shortcut"}));
    EXPECT_EQ(back.GetValue("$Shortcuts$$Shortcut%2$$Key$"), "F2 & <x>");
    EXPECT_EQ(back.GetValue("$Shortcuts$$Note$"), "line1\r\nline2");
    EXPECT_EQ(back.GetItemCount("$Shortcuts$$Shortcut$"), 2);
}

TEST(XmlCfg, SetValueBuildsAncestorsAndAnElementKeepsItsText)
{
    CXmlCfg cfg;
    cfg.SetValue("$Root$$Group$$Item$", "1");
    cfg.SetValue("$Root$$Group$", "label");
    EXPECT_EQ(cfg.BuildXmlText(), "<Root>\r\n\t<Group>label\r\n\t\t<Item>1</Item>\r\n\t</Group>\r\n</Root>\r\n");
    CXmlCfg back;
    ASSERT_TRUE(back.ToCfg(cfg.BuildXmlText()));
    EXPECT_EQ(XmlTokensOf(back), XmlTokensOf(cfg));
}

TEST(XmlCfg, BadDocumentsAreRefusedAndLeaveNothing)
{
    const char* bad[] = {"", "   \r\n", "<?xml version=\"1.0\"?>", "just text", "<a><b></a>", "<a>&undefined;</a>",
                         "<a></a><b></b>"};
    for (const char* text : bad) {
        CXmlCfg cfg;
        cfg.Add("$Old$", "x");
        cfg.SetItemCount("$Old$", 3);
        EXPECT_FALSE(cfg.ToCfg(text)) << text;
        EXPECT_EQ(cfg.GetCount(), 0) << text;
        EXPECT_EQ(cfg.GetItemCount("$Old$"), 0) << text;
    }
}

// A reply may come from anyone: a document type declaration is refused before any entity it declares is
// read, and so is a text over the bound, each with a line saying why; nothing of the entity is ever read.
TEST(XmlCfg, DocumentTypesAndOversizeTextsAreRefusedWithALine)
{
    zemtest::TempDir dir;
    const std::string secret = dir.Path() + "/secret.txt";
    ASSERT_TRUE(WriteDataToFile(secret, "SECRET", 6));
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 12; ++i) {
        const std::string prior = "&l" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + prior + prior + prior + prior + "\">";
    }
    laughs += "]><a>&l11;</a>";
    const std::string oversize = "<a>" + std::string(kMaxSettingsFileSize - 6, 'x') + "</a>";
    struct Row {
        std::string text;
        int line;            // where the declaration stands; 0 for a text over the bound
        const char* entity;  // what the entity would have given
    };
    const Row rows[] = {
        {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE Result [<!ENTITY e \"boom\">]><Result><Code>&e;</Code></Result>", 2,
         "boom"},
        {laughs, 1, "haha"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a><b>&x;</b></a>", 1,
         "SECRET"},
        {"<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a/>", 1, "SECRET"},
        {oversize, 0, ""},
    };
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 120));
        std::string before;
        ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), before));
        CXmlCfg cfg;
        cfg.Add("$Old$", "x");
        EXPECT_FALSE(cfg.ToCfg(row.text));
        EXPECT_EQ(cfg.GetCount(), 0);
        std::string log;
        ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), log));
        const std::string added = log.substr(std::min(before.size(), log.size()));
        EXPECT_NE(added.find("ERROR - Error raised when tokenize xml."), std::string::npos) << added;
        const std::string reason =
            row.line > 0
                ? "ERROR - XML line " + std::to_string(row.line) + ": document type declarations are not accepted"
                : FormatText("ERROR - XML text of %zu bytes is over the limit of %zu.", row.text.size(),
                             kMaxSettingsFileSize);
        EXPECT_NE(added.find(reason), std::string::npos) << added;
        if (*row.entity != '\0') {
            EXPECT_EQ(added.find(row.entity), std::string::npos) << added;
        }
    }
    // Plain XML up to the bound still reads.
    const std::string largest = "<a>" + std::string(kMaxSettingsFileSize - 7, 'x') + "</a>";
    CXmlCfg cfg;
    ASSERT_TRUE(cfg.ToCfg(largest));
    EXPECT_EQ(cfg.GetValue("$a$").size(), kMaxSettingsFileSize - 7);
}

TEST(XmlCfg, EncodingsWithAndWithoutDeclaration)
{
    const std::string hangul = "한글";
    CXmlCfg cfg;
    ASSERT_TRUE(cfg.ToCfg("<a>" + hangul + "</a>"));  // UTF-8, undeclared
    EXPECT_EQ(cfg.GetValue("$a$"), hangul);
    ASSERT_TRUE(cfg.ToCfg(Utf8ToAnsi("<a>" + hangul + "</a>")));  // code page 949, undeclared
    EXPECT_EQ(cfg.GetValue("$a$"), hangul);
    ASSERT_TRUE(cfg.ToCfg("<?xml version='1.0' encoding='UTF-8'?><a>" + hangul + "</a>"));
    EXPECT_EQ(cfg.GetValue("$a$"), hangul);
    ASSERT_TRUE(cfg.ToCfg("<?xml version=\"1.0\" encoding=\"EUC-KR\"?>" + Utf8ToAnsi("<a>" + hangul + "</a>")));
    EXPECT_EQ(cfg.GetValue("$a$"), hangul);
}

TEST(XmlCfg, CopiesAndItemCounts)
{
    CXmlCfg cfg;
    ASSERT_TRUE(cfg.ToCfg("<r><i>1</i><i>2</i><i>3</i></r>", {"i"}));
    EXPECT_EQ(cfg.GetItemCount("$r$$i$"), 3);
    CXmlCfg copy;
    copy = cfg;
    EXPECT_EQ(XmlTokensOf(copy), XmlTokensOf(cfg));
    EXPECT_EQ(copy.GetValue("$r$$i%3$"), "3");
    EXPECT_EQ(copy.GetItemCount("$r$$i$"), 3);
    copy.SetItemCount("$r$$j$", 4);
    EXPECT_EQ(copy.GetItemCount("$r$$j$"), 4);
    EXPECT_EQ(cfg.GetItemCount("$r$$j$"), 0);
    // Without the repeat list the elements share one path; the last value is the one looked up.
    ASSERT_TRUE(cfg.ToCfg("<r><i>1</i><i>2</i></r>"));
    EXPECT_EQ(cfg.GetValue("$r$$i$"), "2");
    EXPECT_EQ(cfg.GetCount(), 3);
    EXPECT_EQ(cfg.GetItemCount("$r$$i$"), 0);
    // The token list's RemoveAll keeps the counts; Clear drops both.
    ASSERT_TRUE(cfg.ToCfg("<r><i>1</i></r>", {"i"}));
    cfg.RemoveAll();
    EXPECT_EQ(cfg.GetItemCount("$r$$i$"), 1);
    cfg.Clear();
    EXPECT_EQ(cfg.GetItemCount("$r$$i$"), 0);
}

TEST(XmlCfg, FileErrorsAreLogged)
{
    zemtest::TempDir dir;
    std::string missing = dir.Path() + "/missing.xml";
    CXmlCfg cfg;
    EXPECT_FALSE(cfg.ToCfgCore(missing));
    EXPECT_EQ(cfg.GetFilePath(), missing);
    std::string unwritable = dir.Path() + "/no/such/folder/out.xml";
    cfg.Add("$a$", "1");
    EXPECT_FALSE(cfg.ToXml2(unwritable));
    CXmlCfg empty;
    EXPECT_FALSE(empty.ToXml2());  // no path remembered

    CGenericLogger* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    std::string log;
    ASSERT_TRUE(ReadFileData(logger->GetFilePath(), log));
    EXPECT_NE(log.find("INFO - Try parse '" + missing + "' xml."), std::string::npos);
    EXPECT_NE(log.find("ERROR - Error raised when read '" + missing + "' xml."), std::string::npos);
    EXPECT_NE(log.find("ERROR - Error raised when write to '" + unwritable + "' file."), std::string::npos);
}

// A settings file the program does without: absent, it is told as information (its defaults stand); present but
// unreadable (here a folder in its place), or absent when required, it is an error.
TEST(XmlCfg, AnAbsentOptionalFileIsInformationAndAnUnreadableOneAnError)
{
    zemtest::TempDir dir;
    std::filesystem::create_directory(dir.Path() + "/folder.xml");
    struct Case {
        const char* file;
        FileNeed need;
        const char* line;  // what the log says of it
    };
    const Case cases[] = {
        {"absent-optional.xml", FileNeed::Optional, "INFO - '%s' xml is not present: its defaults stand."},
        {"absent-required.xml", FileNeed::Required, "ERROR - Error raised when read '%s' xml. (no such file)"},
        {"folder.xml", FileNeed::Optional, "ERROR - Error raised when read '%s' xml."},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path() + "/" + c.file;
        CXmlCfg cfg;
        EXPECT_FALSE(cfg.ToCfgCore(path, {}, nullptr, c.need)) << c.file;
        std::string log;
        ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), log));
        std::string line = c.line;
        line.replace(line.find("%s"), 2, path);
        EXPECT_NE(log.find(line), std::string::npos) << line;
        if (c.need == FileNeed::Optional && std::string(c.file) == "absent-optional.xml") {
            EXPECT_EQ(log.find("Error raised when read '" + path), std::string::npos);
        }
    }
}

namespace {

// The log's lines written while `work` ran.
std::string XmlLogAddedBy(const std::function<void()>& work)
{
    std::string before;
    ReadFileData(GetDefaultLogger()->GetFilePath(), before);
    work();
    std::string log;
    ReadFileData(GetDefaultLogger()->GetFilePath(), log);
    return log.substr(std::min(before.size(), log.size()));
}

std::string XmlRepeated(const std::string& piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

}  // namespace

// What a document may hold, at the bounds and one past them: past one, the text is refused with a line like any
// malformed text, saying which bound and where. Markup the scan passes over (quoted values with ">", comments and
// character data with "<") counts for nothing, in any of the encodings the library reads.
TEST(XmlCfg, TheParseBoundsElementsAttributesAndDepth)
{
    const auto attributes = [](size_t n) {
        std::string text = "<r";
        for (size_t i = 1; i <= n; ++i) {
            text += " a" + std::to_string(i) + "=\">\"";
        }
        return text + "/>";
    };
    const auto nested = [](size_t levels) { return XmlRepeated("<a>", levels) + XmlRepeated("</a>", levels); };
    const auto utf16 = [](const std::string& ascii) {
        std::string text = "\xFF\xFE";
        for (char c : ascii) {
            text += c;
            text += '\0';
        }
        return text;
    };
    struct Row {
        const char* what;
        std::string text;
        const char* refusal;  // the line's reason; empty: read
    };
    const Row rows[] = {
        {"elements at the bound", "<r>" + XmlRepeated("<e/>", kMaxXmlElements - 1) + "</r>", ""},
        {"elements past the bound", "<r>" + XmlRepeated("<e/>", kMaxXmlElements) + "</r>",
         "ERROR - XML line 1: more than 500000 elements"},
        {"attributes at the bound", attributes(kMaxXmlAttributes), ""},
        {"attributes past the bound", "<?xml version=\"1.0\"?>\n" + attributes(kMaxXmlAttributes + 1),
         "ERROR - XML line 2: an element with more than 256 attributes"},
        {"attributes past the bound in UTF-16", utf16(attributes(kMaxXmlAttributes + 1)),
         "ERROR - XML line 1: an element with more than 256 attributes"},
        {"depth at the bound", nested(kMaxXmlDepth), ""},
        {"depth past the bound", nested(kMaxXmlDepth + 1), "ERROR - XML line 1: elements nested deeper than 257"},
        {"markup passed over", "<r x='>'><!-- <a> <b x=\"\"> --><![CDATA[<c y=\"\">]]><?pi <d> ?><e/></r>", ""},
    };
    GetDefaultLogger()->SetLineLimit(CGenericLogger::kDefaultLineBurst, CGenericLogger::kDefaultLinesPerSecond);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CXmlCfg cfg;
        bool read = false;
        const std::string added = XmlLogAddedBy([&] { read = cfg.ToCfg(row.text); });
        if (row.refusal[0] == '\0') {
            EXPECT_TRUE(read) << added;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(cfg.GetCount(), 0);
        EXPECT_NE(added.find("ERROR - Error raised when tokenize xml."), std::string::npos) << added;
        EXPECT_NE(added.find(row.refusal), std::string::npos) << added;
    }
}

// Replies that cost far more than their size where keys are whole paths (a chain of long names with thousands of
// elements inside it) or where the library checks attributes against one another (50,000 of them): each is read
// or refused within 64 MiB and a second, and what is read is whole.
TEST(XmlCfg, RepliesThatCostMoreThanTheirSizeAreReadOrRefusedWithinTheirSize)
{
    struct Row {
        const char* what;
        std::string text;
        bool read;
    };
    const Row rows[] = {
        {"key-path amplification", zemtest::XmlKeyPathAmplification(), true},
        {"50,000 attributes", zemtest::XmlManyAttributes(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const bool measured = !zemtest::UnderSanitizer() && zemtest::ResetResidentPeak();
        const size_t before = zemtest::ProcessMemory("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        size_t peak = 0;
        {
            CXmlCfg cfg;
            EXPECT_EQ(cfg.ToCfg(row.text), row.read);
            peak = zemtest::ProcessMemory("VmHWM");
            if (row.read) {
                // The innermost elements under the whole chain of names, and the chain's last name.
                std::string path;
                for (int level = 0; level < 250; ++level) {
                    path += "$" + std::string(222, static_cast<char>('a' + level % 26)) + "$";
                }
                EXPECT_TRUE(cfg.Exists(path + "$b$"));
                EXPECT_EQ(cfg.GetCount(), 250 + 28000);
                EXPECT_EQ(cfg.GetName(cfg.GetCount() - 1), path + "$b$");
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
        if (measured) {
            EXPECT_LT(peak - std::min(peak, before), size_t{64} << 20) << "resident growth";
        } else {
            std::printf("memory not measured here (a sanitizer's allocator, or no resident peak to reset)\n");
        }
    }
}

// The library's own errors (a conversion of the declared encoding that fails among them) stay out of standard
// error: the text is refused with a line of the log instead.
TEST(XmlCfg, TheXmlLibraryWritesNothingToStandardError)
{
    zemtest::TempDir dir;
    const std::string captured = dir.Path() + "/stderr";
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ::dup2(file, 2);
    CXmlCfg cfg;
    const bool read[] = {
        cfg.ToCfg("<?xml version=\"1.0\" encoding=\"euc-kr\"?><a>\xFF\xFF\xFF\xFF</a>"),
        cfg.ToCfg("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><a>x</a>"),
        cfg.ToCfg("<a>\xC3\x28</a><b"),
    };
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    for (bool r : read) {
        EXPECT_FALSE(r);
    }
    EXPECT_EQ(zemtest::ReadFile(captured), "");
}
