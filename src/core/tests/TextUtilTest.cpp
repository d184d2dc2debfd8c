#include "core/TextUtil.h"

#include <gtest/gtest.h>

namespace {

const std::string kHangulUtf8 = "\xED\x95\x9C\xEA\xB8\x80";  // "한글"
const std::string kHangulCp949 = "\xC7\xD1\xB1\xDB";

}  // namespace

TEST(TextUtil, FormatTextHandlesLongTexts)
{
    std::string long_text(1000, 'x');
    EXPECT_EQ(FormatText("%s-%d", long_text.c_str(), 7), long_text + "-7");
    EXPECT_EQ(FormatText("%04d-%02d", 2024, 3), "2024-03");
    EXPECT_EQ(FormatText("%s", "100%"), "100%");
}

TEST(TextUtil, CodePageConversions)
{
    EXPECT_EQ(Utf8ToAnsi(kHangulUtf8), kHangulCp949);
    EXPECT_EQ(AnsiToUtf8(kHangulCp949), kHangulUtf8);
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(AnsiToUtf8("plain ascii"), "plain ascii");

    // Lenient forms replace what does not convert and keep the rest.
    EXPECT_EQ(AnsiToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b" + kHangulUtf8), "a?b" + kHangulCp949);

    // Strict forms fail and leave nothing.
    std::string out = "old";
    EXPECT_FALSE(ConvertUtf8ToAnsi("a\xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(ConvertAnsiToUtf8("\xFF\xFF", out));
    EXPECT_TRUE(ConvertUtf8ToAnsi(kHangulUtf8, out));
    EXPECT_EQ(out, kHangulCp949);
}

TEST(TextUtil, Utf8Validity)
{
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},           {"abc", true},        {kHangulUtf8, true}, {"\xF0\x9F\x98\x80", true},
        {kHangulCp949, false}, {"\xC0\x80", false}, {"\xED\xA0\x80", false}, {"\xE2\x82", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    }
}

TEST(TextUtil, CaseFoldingLeavesMultibyteCharactersAlone)
{
    EXPECT_EQ(LowerText("ABC" + kHangulUtf8 + "xY"), "abc" + kHangulUtf8 + "xy");
    EXPECT_EQ(UpperText("abc" + kHangulUtf8), "ABC" + kHangulUtf8);
    EXPECT_TRUE(EqualsNoCase("LocalHost", "localhost"));
    EXPECT_FALSE(EqualsNoCase("localhost", "localhost."));
    EXPECT_EQ(FindNoCase("Camera " + kHangulUtf8 + " FRONT", "front"), 14u);
    EXPECT_EQ(FindNoCase("abc", "ABC", 1), std::string::npos);
    EXPECT_EQ(FindNoCase("abc", ""), 0u);
    EXPECT_EQ(FindNoCase("ab", "abc"), std::string::npos);
}

TEST(TextUtil, XmlEscapes)
{
    EXPECT_EQ(EscapeXmlText("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(UnescapeXmlText("a&lt;b&gt;&amp;&quot;c&apos;"), "a<b>&\"c'");
    // One pass: an escaped entity stays an entity.
    EXPECT_EQ(UnescapeXmlText("&amp;lt;"), "&lt;");
    EXPECT_EQ(UnescapeXmlText("&unknown; & &am"), "&unknown; & &am");
    std::string text = "x&y<z>\"'" + kHangulUtf8;
    EXPECT_EQ(UnescapeXmlText(EscapeXmlText(text)), text);
}

TEST(TextUtil, JsonEscapes)
{
    EXPECT_EQ(EscapeJsonText("a\"b\\c/d"), "a\\\"b\\\\c\\/d");
    EXPECT_EQ(EscapeJsonText("\b\t\n\f\r"), "\\b\\t\\n\\f\\r");
    EXPECT_EQ(EscapeJsonText(std::string("\x01\x1f", 2) + kHangulUtf8), "\\u0001\\u001f" + kHangulUtf8);
    EXPECT_EQ(EscapeJsonText(std::string(1, '\0')), "\\u0000");
}

TEST(TextUtil, UrlEncoding)
{
    EXPECT_EQ(UrlEncodeText("aZ09-_.~"), "aZ09-_.~");
    EXPECT_EQ(UrlEncodeText("a b&c=d/e?"), "a+b%26c%3dd%2fe%3f");
    EXPECT_EQ(UrlEncodeText(kHangulUtf8), "%ed%95%9c%ea%b8%80");
    EXPECT_EQ(UrlEncodeText("\r\n"), "%0d%0a");
}

TEST(TextUtil, InvalidFileNameCharacters)
{
    EXPECT_EQ(RemoveInvalidFileNameChars("a\\b/c:d*e?f\"g<h>i|j"), "abcdefghij");
    EXPECT_EQ(RemoveInvalidFileNameChars("Cam 1 " + kHangulUtf8 + ".jpg"), "Cam 1 " + kHangulUtf8 + ".jpg");
}

TEST(TextUtil, HexText)
{
    EXPECT_EQ(BytesToHexText(std::string("\x00\xAB\x7f", 3), true), "00AB7F");
    EXPECT_EQ(BytesToHexText(std::string("\x00\xAB\x7f", 3), false), "00ab7f");
    std::string bytes;
    EXPECT_TRUE(HexTextToBytes("00aB7F", bytes));
    EXPECT_EQ(bytes, std::string("\x00\xAB\x7f", 3));
    EXPECT_FALSE(HexTextToBytes("abc", bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(HexTextToBytes("zz", bytes));
    EXPECT_TRUE(HexTextToBytes("", bytes));
}

TEST(TextUtil, LanguageTextPlaceholders)
{
    const struct {
        const char* pattern;
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"%s is already running.", {"Zem"}, "Zem is already running."},
        {"%s: %d", {"Left", "3"}, "Left: 3"},
        {"100%% of %s", {"x"}, "100% of x"},
        // A file's conversions that the caller does not fill: nothing for a missing value, others as written.
        {"%s and %s", {"one"}, "one and "},
        {"%n %x %", {"unused"}, "%n %x %"},
        {"", {"a"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillTextPlaceholders(c.pattern, c.values), c.expected) << c.pattern;
    }
}

TEST(TextUtil, WholeNumbersWithinTheirRange)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"200", true, 200},         {" 200\r\n", true, 200},  {"+7", true, 7},           {"-5", true, -5},
        {"200junk", false, 0},      {"4294967496", false, 0},  {"", false, 0},            {"  ", false, 0},
        {"2 00", false, 0},         {"0x10", false, 0},        {"+-1", false, 0},         {"99999999999999999999", false, 0},
        {"1000", false, 0},         {"-1001", false, 0},
    };
    for (const Case& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(ParseWholeNumber(c.text, value, -1000, 999), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
