#include "device/rtsp/BaseRTSP.h"

#include "core/Base64.h"
#include "net/HttpDigest.h"

#include "Loopback.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

class AuthSession : public CBaseRTSP {
public:
    explicit AuthSession(const VDL_DEVICE_INFO& info) : CBaseRTSP(info, nullptr) {}
    using CBaseRTSP::HandleUnauthorized;
    void SetUrlCredentials(const std::string& user, const std::string& password)
    {
        m_user = user;
        m_password = password;
    }
    void SetDigestSeen() { m_digestSeen = true; }
    const std::string& Authorization() const { return m_authorization; }
};

VDL_DEVICE_INFO AuthInfo(const char* user, const char* password)
{
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, "auth");
    CopyVdlText(info.user, user);
    CopyVdlText(info.password, password);
    return info;
}

CRtspReply AuthReply(const std::string& header)
{
    CRtspReply reply;
    EXPECT_TRUE(reply.ParseHeader(header + "\r\n"));
    return reply;
}

// The parameters of the session's Authorization line.
std::map<std::string, std::string> AuthParams(const std::string& line, std::string& scheme)
{
    std::string value = line.substr(std::string("Authorization: ").size());
    value.resize(value.size() - 2);
    return ParseAuthParams(value, &scheme);
}

}  // namespace

TEST(RtspAuth, SessionCookieIsRandomHex)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string cookie = CBaseRTSP::MakeSessionCookie();
        ASSERT_EQ(cookie.size(), 24u);
        EXPECT_EQ(cookie.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(cookie);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(RtspAuth, BasicFromTheDescriptionsCredentials)
{
    AuthSession none(AuthInfo("", ""));
    none.MakeBasicAuth();
    EXPECT_EQ(none.Authorization(), "");

    AuthSession described(AuthInfo("admin", "secret"));
    described.MakeBasicAuth();
    EXPECT_EQ(described.Authorization(), "Authorization: Basic " + Base64Encode("admin:secret") + "\r\n");

    // Credentials of the URL are not used for Basic.
    AuthSession fromUrl(AuthInfo("admin", "secret"));
    fromUrl.SetUrlCredentials("viewer", "pw");
    fromUrl.MakeBasicAuth();
    EXPECT_EQ(fromUrl.Authorization(), "Authorization: Basic " + Base64Encode("admin:secret") + "\r\n");
    AuthSession urlOnly(AuthInfo("", ""));
    urlOnly.SetUrlCredentials("viewer", "pw");
    urlOnly.MakeBasicAuth();
    EXPECT_EQ(urlOnly.Authorization(), "");
}

TEST(RtspAuth, StrongestDigestChallengeIsTaken)
{
    AuthSession session(AuthInfo("admin", "secret"));
    auto reply = AuthReply("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n"
                           "WWW-Authenticate: Basic realm=\"cam\"\r\n"
                           "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", algorithm=MD5\r\n"
                           "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\", qop=\"auth,auth-int\", "
                           "algorithm=SHA-256\r\n");
    ASSERT_TRUE(session.CheckDigestAuth(reply, false));
    EXPECT_TRUE(session.IsDigestActive());
    session.MakeDigestAuth("DESCRIBE", "rtsp://cam/live");
    std::string scheme;
    auto first = AuthParams(session.Authorization(), scheme);
    EXPECT_EQ(scheme, "Digest");
    EXPECT_EQ(first["nonce"], "n2");
    EXPECT_EQ(first["algorithm"], "SHA-256");
    EXPECT_EQ(first["qop"], "auth");
    EXPECT_EQ(first["nc"], "00000001");
    EXPECT_EQ(first["uri"], "rtsp://cam/live");
    EXPECT_NE(first["cnonce"], "n2");
    EXPECT_EQ(first["response"], ExpectedDigestResponse(first, "DESCRIBE", "secret"));
    EXPECT_EQ(first["response"].size(), 64u);
    session.MakeDigestAuth("SETUP", "rtsp://cam/live/track1");
    auto second = AuthParams(session.Authorization(), scheme);
    EXPECT_EQ(second["nc"], "00000002");
    EXPECT_EQ(second["response"], ExpectedDigestResponse(second, "SETUP", "secret"));
}

TEST(RtspAuth, NoQopAnswersWithoutCounter)
{
    AuthSession session(AuthInfo("admin", "secret"));
    auto reply = AuthReply("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", "
                           "nonce=\"abc\", qop=\"auth\"\r\n");
    ASSERT_TRUE(session.CheckDigestAuth(reply, true));
    session.MakeDigestAuth("OPTIONS", "rtsp://cam/");
    std::string scheme;
    auto params = AuthParams(session.Authorization(), scheme);
    EXPECT_EQ(params.count("nc"), 0u);
    EXPECT_EQ(params.count("qop"), 0u);
    EXPECT_EQ(params["response"], ExpectedDigestResponse(params, "OPTIONS", "secret"));
}

TEST(RtspAuth, BasicOnlyWhereDigestWasNeverSeen)
{
    auto basic = AuthReply("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n");
    AuthSession session(AuthInfo("admin", "secret"));
    EXPECT_TRUE(session.HandleUnauthorized(basic));
    EXPECT_FALSE(session.HandleUnauthorized(basic));  // once

    // A camera that asked for Digest before never gets Basic.
    AuthSession remembered(AuthInfo("admin", "secret"));
    remembered.SetDigestSeen();
    EXPECT_FALSE(remembered.HandleUnauthorized(basic));
    EXPECT_EQ(remembered.Authorization(), "");

    // Nor one that did in this negotiation, whatever it says later.
    AuthSession downgraded(AuthInfo("admin", "secret"));
    EXPECT_TRUE(downgraded.HandleUnauthorized(
        AuthReply("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"c\", nonce=\"1\"\r\n")));
    downgraded.MakeDigestAuth("DESCRIBE", "rtsp://cam/");
    EXPECT_FALSE(downgraded.HandleUnauthorized(basic));
    EXPECT_EQ(downgraded.Authorization().find("Basic"), std::string::npos);

    // Unknown schemes and missing credentials give no retry.
    AuthSession other(AuthInfo("admin", "secret"));
    EXPECT_FALSE(other.HandleUnauthorized(AuthReply("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Bearer x\r\n")));
    AuthSession anonymous(AuthInfo("", ""));
    EXPECT_FALSE(anonymous.HandleUnauthorized(basic));
}

// A reply's body alone, and a reply header read without what follows it.
TEST(RtspReplyReads, TheBodyOfAReplyAndAHeaderWithoutWhatFollows)
{
    // A peer that sends the text to its one client and keeps the connection a while.
    struct Peer {
        explicit Peer(std::string text)
        {
            listener = zemtest::ListenOnLoopback(port, 1);
            thread = std::thread([this, text = std::move(text)] {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client >= 0) {
                    (void)::send(client, text.data(), text.size(), MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    ::close(client);
                }
            });
        }
        ~Peer()
        {
            thread.join();
            ::close(listener);
        }
        int port = 0;
        int listener = -1;
        std::thread thread;
    };
    AuthSession session(AuthInfo("", ""));
    {
        Peer peer("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 4\r\n\r\nbody");
        CRtspConnection connection(false);
        ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port, 5000));
        std::string body;
        EXPECT_TRUE(session.RecvReplyBody(connection, body, 5000));
        EXPECT_EQ(body, "body");
    }
    {
        Peer peer("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
        CRtspConnection connection(false);
        ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port, 5000));
        std::string body;
        EXPECT_FALSE(session.RecvReplyBody(connection, body, 5000)) << "no Content-Length, no body";
    }
    {
        Peer peer("RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n$abc");
        CRtspConnection connection(false);
        ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port, 5000));
        std::string header;
        ASSERT_TRUE(session.PeekReplyHeader(connection, header));
        EXPECT_EQ(header, "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n");
        EXPECT_EQ(connection.Fill(4, 5000, nullptr), 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(connection.Data()), 4), "$abc") << "what follows stays";
    }
}
