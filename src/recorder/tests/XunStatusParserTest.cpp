// The readers of a status connection's heads and documents, on the bytes recorders (and broken peers) send.

#include "recorder/XunEventStream.h"
#include "recorder/XunStatusParser.h"

#include <gtest/gtest.h>

#include <string>

TEST(XunStatusParser, HeadsOfRepliesAndParts)
{
    struct Case {
        std::string head;
        bool ok;
        int status;
        int64_t length;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", true, 200, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, 200, 0},
        {"HTTP/1.1 401 Unauthorized\r\ncontent-length: 12\r\n\r\n", true, 401, 12},
        {"--1234567890\r\nContent-Type: text/xml\r\nContent-Length: 10\r\n\r\n", true, 200, 10},
        {"--1234567890\r\n\r\n", true, 200, 0},
        {"--1234567890x\r\nContent-Length: 10\r\n\r\n", false, 0, 0},
        {"--123456789\r\n\r\n", false, 0, 0},
        {"\r\nContent-Length: 10\r\n\r\n", false, 0, 0},
        {"   \r\n\r\n", false, 0, 0},
        {"no line at all", false, 0, 0},
        {"HTTP/1.1 2000 OK\r\n\r\n", false, 0, 0},
        {"HTTP/1.1 OK\r\n\r\n", false, 0, 0},
        {"--1234567890\r\nContent-Length: -4\r\n\r\n", false, 0, 0},
        {"--1234567890\r\nContent-Length: 12abc\r\n\r\n", false, 0, 0},
        {"--1234567890\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false, 0, 0},
        {"--1234567890\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", true, 200, 5},
        {"--1234567890\r\nContent-Length: 4194304\r\n\r\n", true, 200, 4194304},
        {"--1234567890\r\nContent-Length: 4194305\r\n\r\n", false, 0, 0},
        {"--1234567890\r\nContent-Length: 99999999999999999999\r\n\r\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        XunStatusHead head;
        std::string error;
        EXPECT_EQ(ParseXunStatusHead(c.head, head, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(head.status, c.status);
            EXPECT_EQ(head.contentLength, c.length);
            EXPECT_EQ(head.boundary, c.head[0] == '-');
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(XunStatusParser, DocumentsArePlainBoundedXml)
{
    CXunEventStream record;
    std::string error;
    ASSERT_TRUE(ReadXunDocument("<?xml version=\"1.0\" encoding=\"euc-kr\"?><EventStream><StartDate>d\xC7\xD1"
                                "</StartDate></EventStream>",
                                record, error))
        << error;
    EXPECT_EQ(record.GetStartDate(), "d\xED\x95\x9C");  // read from the declared code page into UTF-8

    const std::string refused[] = {
        "",
        "<EventStream><Status>",
        "not xml",
        "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><EventStream><StartDate>&a;</StartDate></EventStream>",
        "<EventStream><StartDate>&undeclared;</StartDate></EventStream>",
        "<EventStream><StartDate>" + std::string(static_cast<size_t>(kXunMaxPartSize), 'x') +
            "</StartDate></EventStream>",
    };
    for (const std::string& text : refused) {
        CXunEventStream kept;
        kept.SetStartDate("kept");
        std::string why;
        EXPECT_FALSE(ReadXunDocument(text, kept, why)) << text.substr(0, 80);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(kept.GetStartDate(), "kept");
    }
}
