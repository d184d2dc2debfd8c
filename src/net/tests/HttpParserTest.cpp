// Reply and request parsing, and chunked decoding fed in every possible split.
#include "core/TextUtil.h"
#include "net/ChunkedDecoder.h"
#include "net/HttpResult.h"
#include "net/SimpleHttpParser.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SimpleHttpParser, CannedMessages)
{
    CSimpleHttpParser ok("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\ncontent-length: 5\r\nX-Empty:\r\n\r\nhello");
    EXPECT_EQ(ok.GetStatusCode(), 200);
    EXPECT_EQ(ok.GetReason(), "OK");
    EXPECT_EQ(ok.GetHeader("CONTENT-TYPE"), "text/xml");
    EXPECT_EQ(ok.GetContentLength(), 5);
    EXPECT_TRUE(ok.HasHeader("x-empty"));
    EXPECT_EQ(ok.GetHeader("x-missing"), "");
    EXPECT_EQ(ok.GetBody(), "hello");
    EXPECT_TRUE(ok.HasCompleteHead());

    struct Case {
        const char* raw;
        int status;
        int64_t length;
        bool chunked;
        const char* body;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\n", 404, -1, false, ""},
        {"HTTP/1.1 204\r\n\r\n", 204, -1, false, ""},
        {"HTTP/1.1 20x OK\r\n\r\n", 0, -1, false, ""},
        {"<Result><Code>1</Code></Result>", 0, -1, false, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n0\r\n\r\n", 200, -1, true, "0\r\n\r\n"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 200, -2, false, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\n", 200, -2, false, ""},
        {"HTTP/1.1 200 OK\nContent-Length: 2\n\nab", 200, 2, false, "ab"},
        // The first empty line ends the head, whatever the body holds.
        {"HTTP/1.1 200 OK\nContent-Length: 12\n\nab\r\n\r\nX-No: 1\r\n", 200, 12, false, "ab\r\n\r\nX-No: 1\r\n"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\na\n\nb", 200, 4, false, "a\n\nb"},
        {"HTTP/1.1 200 OK\nContent-Length: 200junk\n\n", 200, -2, false, ""},
        {"HTTP/1.1 200 OK\nContent-Length: 9223372036854775807\n\n", 200, -2, false, ""},
    };
    for (const auto& c : cases) {
        CSimpleHttpParser p(c.raw);
        EXPECT_EQ(p.GetStatusCode(), c.status) << c.raw;
        EXPECT_EQ(p.GetContentLength(), c.length) << c.raw;
        EXPECT_EQ(p.IsChunked(), c.chunked) << c.raw;
        EXPECT_EQ(p.GetBody(), c.body) << c.raw;
    }

    CSimpleHttpParser request("GET /cat/cgi.cgi?x=1 HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(request.GetStatusCode(), 0);
    EXPECT_EQ(request.GetMethod(), "GET");
    EXPECT_EQ(request.GetTarget(), "/cat/cgi.cgi?x=1");
}

TEST(HttpResult, XmlResultCodeOverridesStatus)
{
    const std::string eucKr = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<Result>\r\n\t<Code>7</Code>\r\n"
                              "\t<Comment>" +
                              Utf8ToAnsi("로그인 실패") + "</Comment>\r\n</Result>";
    // The head of a reply with a Content-Length of its body.
    auto reply = [](const std::string& status, const std::string& body) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string coded = "<Result><Code>12</Code><Comment>x</Comment></Result>";
    constexpr int64_t kAll = -9;
    struct Case {
        std::string reply;
        int code;
        int status;
        std::string comment;
        std::string body;
        int64_t length;  // kAll: the body's own length
    } cases[] = {
        {reply("200 OK", "plain"), 200, 200, "", "plain", kAll},
        {reply("200 OK", coded), 12, 200, "x", coded, kAll},
        {reply("200 OK", "<Result><Code>0</Code><Comment>fine</Comment></Result>"), 200, 200, "",
         "<Result><Code>0</Code><Comment>fine</Comment></Result>", kAll},
        {reply("500 Internal Server Error", "\r\n <Result><Code>-3 left</Code></Result>"), -3, 500, "",
         "\r\n <Result><Code>-3 left</Code></Result>", kAll},
        {reply("404 Not Found", "<Result><Code>x1</Code></Result>"), 404, 404, "", "<Result><Code>x1</Code></Result>",
         kAll},
        {reply("200 OK", "<Result><Code>5"), 200, 200, "", "<Result><Code>5", kAll},
        // A code past int is no code: the status stays, not the 200 that 4294967496 wraps to.
        {reply("500 Internal Server Error", "<Result><Code>4294967496</Code><Comment>x</Comment></Result>"), 500, 500,
         "", "<Result><Code>4294967496</Code><Comment>x</Comment></Result>", kAll},
        {reply("503 Busy", "<Result><Code>99999999999 left</Code></Result>"), 503, 503, "",
         "<Result><Code>99999999999 left</Code></Result>", kAll},
        {reply("200 OK", eucKr), 7, 200, "로그인 실패", eucKr, kAll},
        // Without a Content-Length (chunked, or none) or with length 0 the body is not read for a code.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + coded, 200, 200, "", coded, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, 200, "", "", 0},
        // Without a status line the whole text is the body, and its code still counts.
        {coded, 12, 0, "x", coded, kAll},
        {"garbage", 0, 0, "", "garbage", kAll},
    };
    for (const auto& c : cases) {
        CHttpResult r(c.reply);
        EXPECT_EQ(r.GetCode(), c.code) << c.reply;
        EXPECT_EQ(r.GetHttpStatus(), c.status) << c.reply;
        EXPECT_EQ(r.GetComment(), c.comment) << c.reply;
        EXPECT_EQ(r.GetBody(), c.body) << c.reply;
        EXPECT_EQ(r.GetBodyLength(), c.length == kAll ? static_cast<int64_t>(c.body.size()) : c.length) << c.reply;
    }
}

TEST(HttpResult, PasswordSetupIsAskedByCode401WithItsComment)
{
    const auto body = [](const std::string& code, const std::string& comment) {
        return "<Result><Code>" + code + "</Code><Comment>" + comment + "</Comment></Result>";
    };
    const std::string asks = "Administrator Password Setup Required";
    const struct Case {
        std::string reply;
        bool asks;
    } cases[] = {
        {body("401", asks), true},
        {"\r\n " + body("401", "administrator password setup required"), true},
        {body("401", "Unauthorized"), false},
        {body("400", asks), false},
        // 4294967697 wraps to 401 in 32 bits.
        {body("4294967697", asks), false},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", false},
        {"garbage", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHttpResult(c.reply).AsksForPasswordSetup(), c.asks) << c.reply;
    }
}

TEST(ChunkedDecoder, DecodesSplitAcrossReads)
{
    const std::string wire =
        "4;ext=1\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    const std::string expected = "Wikipedia in\r\n\r\nchunks.";
    const size_t bodyEnd = wire.size() - 4;
    // Every split into two reads, and one byte at a time.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        CChunkedDecoder d(1000);
        std::string body;
        size_t used1 = 0;
        size_t used2 = 0;
        auto s1 = d.Feed(wire.data(), cut, body, &used1);
        auto s2 = s1 == CChunkedDecoder::State::Done ? s1 : d.Feed(wire.data() + cut, wire.size() - cut, body, &used2);
        ASSERT_EQ(s2, CChunkedDecoder::State::Done) << cut;
        EXPECT_EQ(body, expected) << cut;
        EXPECT_EQ(s1 == CChunkedDecoder::State::Done ? used1 : used1 + used2, bodyEnd) << cut;
    }
    CChunkedDecoder d(1000);
    std::string body;
    for (char c : wire.substr(0, bodyEnd)) {
        ASSERT_NE(d.Feed(&c, 1, body), CChunkedDecoder::State::Error);
    }
    EXPECT_EQ(d.GetState(), CChunkedDecoder::State::Done);
    EXPECT_EQ(body, expected);
}

TEST(ChunkedDecoder, RefusesBadOrOversizedInput)
{
    // Not hex, data longer than its size, a sign, too many digits, 16 bytes over a limit of 8.
    const char* bad[] = {"zz\r\n", "4\r\nWikiX\r\n", "-1\r\n", "FFFFFFFFFFFFFFFFFF\r\n", "10\r\n"};
    for (const char* wire : bad) {
        CChunkedDecoder d(8);
        std::string body;
        EXPECT_EQ(d.Feed(wire, strlen(wire), body), CChunkedDecoder::State::Error) << wire;
    }
    // A size line that never ends is cut off.
    CChunkedDecoder d(8);
    std::string body;
    std::string endless(10000, '0');
    EXPECT_EQ(d.Feed(endless.data(), endless.size(), body), CChunkedDecoder::State::Error);
}

// The bytes around the data (size lines, extensions, line ends, trailers) may exceed the data by a bounded amount:
// a body made of them is refused once past it, one whose framing stays near its data size decodes to the end.
TEST(ChunkedDecoder, BoundsTheBytesAroundTheData)
{
    const std::string extension = "; e=" + std::string(4000, 'e');
    const std::string trailer = "X-Trailer: " + std::string(4000, 't') + "\r\n";
    struct Case {
        const char* what;
        std::string start;
        std::string piece;  // sent `times` times after the start
        int times;
        std::string end;
        bool done;
    } cases[] = {
        {"one-byte chunks with long extensions", "", "1" + extension + "\r\nx\r\n", 1000, "0\r\n\r\n", false},
        {"extensions on an empty chunk", "", "", 0, "0" + extension + "\r\n\r\n", true},
        {"long trailer lines", "2\r\nok\r\n0\r\n", trailer, 60, "\r\n", false},
        {"five-byte chunks", "", "5\r\nabcde\r\n", 100000, "0\r\n\r\n", true},
        {"chunks with short extensions", "", "10;a=b\r\n0123456789abcdef\r\n", 20000, "0\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChunkedDecoder d(1 << 20);
        std::string body;
        size_t fed = 0;
        const auto feed = [&](const std::string& bytes) {
            if (d.GetState() == CChunkedDecoder::State::NeedMore) {
                d.Feed(bytes.data(), bytes.size(), body);
                fed += bytes.size();
            }
        };
        feed(c.start);
        for (int i = 0; i < c.times; ++i) {
            feed(c.piece);
        }
        feed(c.end);
        if (c.done) {
            EXPECT_EQ(d.GetState(), CChunkedDecoder::State::Done);
        } else {
            EXPECT_EQ(d.GetState(), CChunkedDecoder::State::Error);
            EXPECT_LE(fed, static_cast<size_t>(CChunkedDecoder::kMaxFraming) + 2 * c.piece.size()) << body.size();
        }
    }
}

}  // namespace
