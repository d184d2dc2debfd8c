#include "core/Base64.h"

#include <gtest/gtest.h>

TEST(Base64, Rfc4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},        {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(std::string_view(c.plain)), c.encoded);
        std::string decoded;
        EXPECT_TRUE(Base64Decode(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, c.plain);
    }
    EXPECT_EQ(Base64Encode(""), "");
}

TEST(Base64, AllByteValuesRoundTrip)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
    }
    std::string text = Base64Encode(bytes.data(), bytes.size());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    std::string decoded;
    ASSERT_TRUE(Base64Decode(text, decoded));
    EXPECT_EQ(decoded, bytes);
}

TEST(Base64, DecodeRejectsWhatIsNotBase64)
{
    const char* bad[] = {"", "   ", "Zm9v!", "Z", "Zm9vY", "Zg=", "Zg===", "Zm=9", "=Zg="};
    for (const char* text : bad) {
        std::string out = "old";
        EXPECT_FALSE(Base64Decode(text, out)) << text;
        EXPECT_EQ(out, "") << text;
    }
    std::string out;
    EXPECT_TRUE(Base64Decode("Zm9v\r\nYmFy", out));
    EXPECT_EQ(out, "foobar");
    EXPECT_TRUE(Base64Decode("Zm8", out));  // padding left off
    EXPECT_EQ(out, "fo");
}
