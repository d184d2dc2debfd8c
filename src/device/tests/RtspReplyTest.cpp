#include "device/rtsp/RtspReply.h"

#include <gtest/gtest.h>

TEST(RtspReply, StatusLines)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"RTSP/1.0 200 OK\r\n", true},
        {"HTTP/1.0 200 OK\r\n", true},
        {"HTTP/1.1 200 OK\r\n", false},      // the tunnel answers HTTP/1.0
        {"RTSP/1.0 200\r\n", false},         // version and code only
        {"RTSP/2.0 200 OK\r\n", false},
        {"RTSP/1.0 200 OK", false},          // no line end
        {"rtsp/1.0 200 OK\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRtspReply::CheckStatusLine(c.text), c.ok) << c.text;
    }
}

TEST(RtspReply, HeaderFieldsAreParsedByName)
{
    CRtspReply reply;
    ASSERT_TRUE(reply.ParseHeader("RTSP/1.0 401 Unauthorized\r\ncseq:  7 \r\ncontent-length:12\r\n"
                                  "WWW-Authenticate: Basic realm=\"a\"\r\n"
                                  "WWW-Authenticate: Digest realm=\"a\"\r\n\r\n"));
    EXPECT_EQ(reply.GetStatusCode(), 401);
    EXPECT_EQ(reply.GetCSeq(), 7);
    EXPECT_EQ(reply.GetContentLength(), 12u);
    auto challenges = reply.GetHeaders("www-authenticate");
    ASSERT_EQ(challenges.size(), 2u);
    EXPECT_EQ(challenges[1], "Digest realm=\"a\"");
    std::string value;
    EXPECT_FALSE(reply.GetHeader("Session", value));
    EXPECT_FALSE(reply.IsOkFor(7));
}

TEST(RtspReply, OkOnlyForTheRequestsCSeq)
{
    CRtspReply reply;
    ASSERT_TRUE(reply.ParseHeader("RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n"));
    EXPECT_TRUE(reply.IsOkFor(3));
    EXPECT_FALSE(reply.IsOkFor(4));
    EXPECT_TRUE(reply.IsOkFor(0));  // the tunnel's HTTP replies carry none
}

// The status code and the body length are the digits there are (0 without); a wrong status line and a header
// longer than 8191 bytes fail.
TEST(RtspReply, StatusCodesAndLengthsAreTheirDigits)
{
    const struct {
        const char* text;
        bool ok;
        int status;
        size_t length;
    } cases[] = {
        {"RTSP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\n", true, 200, 12},
        {"RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", true, 200, 0},
        {"RTSP/1.0 200 OK\r\nContent-Length:8000\r\n\r\n", true, 200, 8000},  // no blank: every digit
        {"RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", true, 200,
         CRtspReply::kMaxReply + 1},  // more than a reply holds: it cannot complete
        {"RTSP/1.0 abc OK\r\n\r\n", true, 0, 0},
        {"GARBAGE\r\n\r\n", false, 0, 0},
    };
    for (const auto& c : cases) {
        CRtspReply reply;
        ASSERT_EQ(reply.ParseHeader(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(reply.GetStatusCode(), c.status) << c.text;
            EXPECT_EQ(reply.GetContentLength(), c.length) << c.text;
        }
    }
    CRtspReply big;
    EXPECT_FALSE(big.ParseHeader("RTSP/1.0 200 OK\r\nX: " + std::string(CRtspReply::kMaxReply, 'x') + "\r\n\r\n"));
}

TEST(RtspReply, HeaderEnd)
{
    EXPECT_EQ(CRtspReply::FindHeaderEnd("RTSP/1.0 200 OK\r\n\r\nbody"), 19u);
    EXPECT_EQ(CRtspReply::FindHeaderEnd("RTSP/1.0 200 OK\r\n"), std::string_view::npos);
}

TEST(RtspReply, HeaderValuesAreBounded)
{
    std::string value;
    EXPECT_TRUE(GetHeaderValue("Transport: RTP/AVP/TCP;INTERLEAVED=2-3;ssrc=1", "interleaved=", ";", value));
    EXPECT_EQ(value, "2-3");
    EXPECT_FALSE(GetHeaderValue("a=b", "c=", ";", value));
    EXPECT_FALSE(GetHeaderValue("x=" + std::string(2000, 'v') + ";", "x=", ";", value));
    EXPECT_FALSE(GetHeaderValue("x=vvv", "x=", ";", value));
}
