// URL building and parsing.
#include "net/UrlFormatter.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlFormatter, BuildsUrls)
{
    struct Param {
        const char* name;
        const char* value;
    };
    struct Case {
        const char* scheme;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* path;
        std::vector<Param> query;
        const char* expected;
    } cases[] = {
        {"http", "", "", "10.0.0.1", 0, "/a/b.cgi", {}, "http://10.0.0.1/a/b.cgi"},
        {"http", "", "", "10.0.0.1", 8080, "a/b.cgi", {{"x", "1"}}, "http://10.0.0.1:8080/a/b.cgi?x=1"},
        {"https", "admin", "", "cam", 443, "/", {}, "https://admin@cam:443"},
        {"rtsp", "ad min", "p@ss:w/d", "cam", 554, "/live", {}, "rtsp://ad%20min:p%40ss%3aw%2fd@cam:554/live"},
        // a query without a path: with a host it still gets its "/?"; alone it is the query text
        {"http", "", "", "h", 80, "", {{"name", "value"}}, "http://h:80/?name=value"},
        {"", "", "", "", 0, "", {{"thumbnail", "0"}, {"linecross", "1"}}, "thumbnail=0&linecross=1"},
        // a scheme without host writes no authority
        {"http", "", "", "", 0, "/p", {{"a", "b"}}, "/p?a=b"},
        // values are UTF-8 percent-encoded with lower-case hex; a blank in a query is "+"
        {"http", "", "", "h", 0, "/search", {{"q", "한글 a&b=c"}}, "http://h/search?q=%ed%95%9c%ea%b8%80+a%26b%3dc"},
        {"http", "", "", "h", 0, "//x//y/", {}, "http://h/x/y"},
    };
    for (const auto& c : cases) {
        CUrlFormatter url;
        url.SetScheme(c.scheme);
        url.SetUser(c.user);
        url.SetPassword(c.password);
        url.SetHost(c.host);
        url.SetPort(c.port);
        url.SetPath(c.path);
        for (const auto& q : c.query) {
            url.SetQueryParameter(q.name, q.value);
        }
        EXPECT_EQ(url.GetUrl(), c.expected);
    }
}

TEST(UrlFormatter, QueryKeepsOrderAndReplacesInPlace)
{
    CUrlFormatter url;
    url.SetQueryParameter("a", "1");
    url.SetQueryParameter("b", "2");
    url.SetQueryParameter("c", "3");
    url.SetQueryParameter("a", "9");
    EXPECT_EQ(url.GetQuery(), "a=9&b=2&c=3");
    EXPECT_TRUE(url.RemoveQueryParameter("a"));
    EXPECT_FALSE(url.RemoveQueryParameter("zz"));
    url.SetQueryParameter("b", "7");
    EXPECT_EQ(url.GetQuery(), "b=7&c=3");
    EXPECT_EQ(url.GetQueryParameterCount(), 2);
    url.ClearQuery();
    EXPECT_EQ(url.GetQuery(), "");
}

TEST(UrlFormatter, ParsesUrls)
{
    CUrlFormatter url;
    url.SetQueryParameter("old", "1");
    ASSERT_TRUE(url.Parse("https://us%20er:p%40ss@cam.local:8443/a/b%20c.cgi?x=1&name=%ed%95%9c+x&flag"));
    EXPECT_EQ(url.GetScheme(), "https");
    EXPECT_TRUE(url.IsSecure());
    EXPECT_EQ(url.GetUser(), "us er");
    EXPECT_EQ(url.GetPassword(), "p@ss");
    EXPECT_EQ(url.GetHost(), "cam.local");
    EXPECT_EQ(url.GetPort(), 8443);
    EXPECT_EQ(url.GetPath(), "/a/b c.cgi");
    EXPECT_EQ(url.GetRelativePath(), "a/b c.cgi");
    EXPECT_EQ(url.GetQueryParameterCount(), 3);
    EXPECT_EQ(url.GetQueryParameter("old"), "");
    EXPECT_EQ(url.GetQueryParameter("name"), "한 x");
    EXPECT_EQ(url.GetDefaultPort(), 443);
    EXPECT_EQ(url.GetUrl(), "https://us%20er:p%40ss@cam.local:8443/a/b%20c.cgi?x=1&name=%ed%95%9c+x&flag=");
    EXPECT_FALSE(url.Parse("http://h:99999/"));
    EXPECT_FALSE(url.Parse("http://h:8o/"));
    ASSERT_TRUE(url.Parse("http://h/"));
    EXPECT_EQ(url.GetPort(), 0);
    EXPECT_EQ(url.GetDefaultPort(), 80);
}

// An escape at the very end of a part, or cut short there, is where an off-by-one would show.
TEST(UrlFormatter, DecodesEscapesUpToTheEndOfAPart)
{
    struct Case {
        const char* in;
        bool query;
        const char* out;
    } cases[] = {
        {"%41", false, "A"},          {"ab%40", false, "ab@"},   {"ab%4", false, "ab%4"},
        {"ab%", false, "ab%"},        {"a+b%2B", true, "a b+"},  {"a+b%2B", false, "a+b+"},
        {"%zz%41", false, "%zzA"},    {"%ed%95%9c", false, "\xed\x95\x9c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlDecodeText(c.in, c.query), c.out) << c.in;
    }
    CUrlFormatter url;
    ASSERT_TRUE(url.Parse("http://us%40:p%40@h/a%20?x=%41"));
    EXPECT_EQ(url.GetUser(), "us@");
    EXPECT_EQ(url.GetPassword(), "p@");
    EXPECT_EQ(url.GetPath(), "/a ");
    EXPECT_EQ(url.GetQueryParameter("x"), "A");
}

TEST(UrlFormatter, MasksAndStripsCredentials)
{
    struct Case {
        const char* in;
        const char* masked;
        const char* stripped;
    } cases[] = {
        {"rtsp://admin:secret@10.0.0.1:554/live", "rtsp://***:***@10.0.0.1:554/live", "rtsp://10.0.0.1:554/live"},
        {"rtsp://admin@10.0.0.1/live", "rtsp://***@10.0.0.1/live", "rtsp://10.0.0.1/live"},
        {"/cgi/a.cgi?id=admin&password=s3cr%26t&x=1", "/cgi/a.cgi?id=***&password=***&x=1",
         "/cgi/a.cgi?id=admin&password=s3cr%26t&x=1"},
        {"http://u:p@h/x?PW=1&pwd=2&passwd=3", "http://***:***@h/x?PW=***&pwd=***&passwd=***",
         "http://h/x?PW=1&pwd=2&passwd=3"},
        {"/plain/path", "/plain/path", "/plain/path"},
        {"rtsp://admin:se:cret@10.0.0.1:554/a@b", "rtsp://***:***@10.0.0.1:554/a@b", "rtsp://10.0.0.1:554/a@b"},
        {"rtsp://@10.0.0.1/live", "rtsp://@10.0.0.1/live", "rtsp://10.0.0.1/live"},
        {"rtsp://10.0.0.1/live?x=a@b", "rtsp://10.0.0.1/live?x=a@b", "rtsp://10.0.0.1/live?x=a@b"},
        // A login beside a password is hidden as well; an id alone is no login.
        {"/x.cgi?USER=op&Pwd=1&loginid=op", "/x.cgi?USER=***&Pwd=***&loginid=***", "/x.cgi?USER=op&Pwd=1&loginid=op"},
        {"/data/find.cgi?table=cam&id=5", "/data/find.cgi?table=cam&id=5", "/data/find.cgi?table=cam&id=5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskUrlCredentials(c.in), c.masked) << c.in;
        EXPECT_EQ(StripUrlCredentials(c.in), c.stripped) << c.in;
    }
}

}  // namespace
