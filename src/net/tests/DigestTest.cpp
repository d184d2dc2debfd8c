// Digest computations against the published examples, and the client's challenge handling.
#include "net/HttpDigest.h"
#include "net/MyHttp.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpDigest, PublishedExamples)
{
    struct Case {
        const char* name;
        bool sha256;
        const char* user;
        const char* realm;
        const char* password;
        const char* nonce;
        const char* cnonce;
        const char* expected;
    } cases[] = {
        // RFC 2617 section 3.5
        {"rfc2617", false, "Mufasa", "testrealm@host.com", "Circle Of Life", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
         "0a4f113b", "6629fae49393a05397450978507c4ef1"},
        // RFC 7616 section 3.9.1, MD5 and SHA-256
        {"rfc7616-md5", false, "Mufasa", "http-auth@example.org", "Circle of Life",
         "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "8ca523f5e9506fed4657c9700eebdbec"},
        {"rfc7616-sha256", true, "Mufasa", "http-auth@example.org", "Circle of Life",
         "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const auto& c : cases) {
        std::string response;
        if (c.sha256) {
            auto ha1 = CalcDigestHA1Sha256("SHA-256", c.user, c.realm, c.password, c.nonce, c.cnonce);
            EXPECT_EQ(ha1.size(), 64u);
            response =
                CalcDigestResponseSha256(ha1, c.nonce, "00000001", c.cnonce, "auth", "GET", "/dir/index.html", "");
        } else {
            auto ha1 = CalcDigestHA1Md5("MD5", c.user, c.realm, c.password, c.nonce, c.cnonce);
            EXPECT_EQ(ha1.size(), 32u);
            response = CalcDigestResponseMd5(ha1, c.nonce, "00000001", c.cnonce, "auth", "GET", "/dir/index.html", "");
        }
        EXPECT_EQ(response, c.expected) << c.name;
    }
}

TEST(HttpDigest, SessionFormIsRecognisedInAnyCase)
{
    auto plain = CalcDigestHA1Md5("MD5", "u", "r", "p", "n", "c");
    auto session = CalcDigestHA1Md5("MD5-sess", "u", "r", "p", "n", "c");
    EXPECT_NE(plain, session);
    EXPECT_EQ(CalcDigestHA1Md5("md5-sess", "u", "r", "p", "n", "c"), session);
    EXPECT_NE(CalcDigestHA1Sha256("sha-256-SESS", "u", "r", "p", "n", "c"),
              CalcDigestHA1Sha256("SHA-256", "u", "r", "p", "n", "c"));
    // Without qop the response leaves nc, cnonce and qop out.
    EXPECT_EQ(CalcDigestResponseMd5(plain, "n", "00000001", "c", "", "GET", "/", ""),
              CalcDigestResponseMd5(plain, "n", "zzz", "yyy", "", "GET", "/", ""));
}

TEST(HttpDigest, ParsesAuthParameters)
{
    std::string scheme;
    auto p = ParseAuthParams(R"(Digest realm="a \"b\", c", nonce=xyz,qop="auth,auth-int" , Algorithm=MD5)", &scheme);
    EXPECT_EQ(scheme, "Digest");
    EXPECT_EQ(p["realm"], "a \"b\", c");
    EXPECT_EQ(p["nonce"], "xyz");
    EXPECT_EQ(p["qop"], "auth,auth-int");
    EXPECT_EQ(p["algorithm"], "MD5");
}

TEST(HttpDigest, ServerChallengeReadsBack)
{
    HttpDigestState state;
    ASSERT_TRUE(ParseDigestChallenge(MakeDigestChallengeValue(R"(a "b" \ c)", "0123abcd", true), state));
    EXPECT_EQ(state.realm, R"(a "b" \ c)");
    EXPECT_EQ(state.nonce, "0123abcd");
    EXPECT_EQ(state.algorithm, "MD5");
    EXPECT_EQ(state.qop, "auth");
    EXPECT_TRUE(state.stale);
    EXPECT_EQ(MakeDigestChallengeValue("r", "n", false), R"(Digest realm="r", nonce="n", algorithm=MD5, qop="auth")");
}

TEST(HttpDigest, ChallengeAnswerCountsInHex)
{
    HttpDigestState state;
    const std::string head =
        "HTTP/1.1 401 Unauthorized\r\nwww-authenticate: Basic realm=\"x\"\r\n"
        "WWW-Authenticate: Digest realm=\"zone\", nonce=\"abc\", opaque=\"op\", qop=\"auth-int, auth\", "
        "algorithm=MD5\r\n\r\n";
    ASSERT_TRUE(CMyHttp::CheckDigestAuth(head, state));
    EXPECT_EQ(state.realm, "zone");
    EXPECT_EQ(state.opaque, "op");
    EXPECT_EQ(state.qop, "auth");
    EXPECT_EQ(state.cnonce.size(), 16u);
    std::string line;
    for (int i = 0; i < 10; ++i) {
        line = CMyHttp::MakeDigestAuthorization(state, "GET", "user", "secret", "/a?b=1");
    }
    ASSERT_EQ(line.rfind("Authorization: Digest ", 0), 0u);
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_NE(line.find("nc=0000000a"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos);
    // The server side recomputes the same response from the header.
    auto params = ParseAuthParams(line.substr(std::string("Authorization: ").size(), line.size() - 17));
    EXPECT_EQ(params["response"], ExpectedDigestResponse(params, "GET", "secret"));
    EXPECT_NE(params["response"], ExpectedDigestResponse(params, "GET", "wrong"));

    EXPECT_FALSE(CMyHttp::CheckDigestAuth("HTTP/1.1 200 OK\r\nWWW-Authenticate: Digest nonce=\"n\"\r\n\r\n", state));
    EXPECT_FALSE(CMyHttp::CheckDigestAuth("HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n", state));
    EXPECT_FALSE(CMyHttp::CheckDigestAuth(
        "HTTP/1.1 401 No\r\nWWW-Authenticate: Digest nonce=\"n\", algorithm=SHA-512\r\n\r\n", state));
    // A line break in the user name would start a header of its own.
    ASSERT_TRUE(CMyHttp::CheckDigestAuth(head, state));
    EXPECT_EQ(CMyHttp::MakeDigestAuthorization(state, "GET", "user\r\nX-Evil: 1", "p", "/"), "");
}

}  // namespace
