// Speakers: the audio server's gate for audio data, and the speaker's transmit request against the
// speaker fixture (Digest with MD5 and SHA-256), Apache's Digest and peers that refuse or stay silent.

#include "AudioTestSupport.h"
#include "HostilePeer.h"
#include "core/FileUtil.h"
#include "audio/AudioServer.h"
#include "device/makers/AxisSpeakerDevice.h"
#include "device/makers/CellinxDev.h"
#include "device/tests/MakersTestSupport.h"

#include "net/HttpDigest.h"

#include <gtest/gtest.h>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using audiotest::WaitFor;

// Accepts connections on a free loopback port and answers each request head with `reply` (nothing when
// empty), keeping the connection open until the peer goes.
class CannedPeer {
public:
    explicit CannedPeer(std::string reply) : m_reply(std::move(reply))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = accept(m_listen, nullptr, nullptr);
                if (peer < 0) {
                    return;
                }
                ++m_accepted;
                char buffer[4096];
                const ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
                if (n > 0 && !m_reply.empty()) {
                    send(peer, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
                }
                while (recv(peer, buffer, sizeof(buffer), 0) > 0) {
                }
                close(peer);
            }
        });
    }
    ~CannedPeer()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }

private:
    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

VDL_DEVICE_INFO SpeakerInfo(int port, const std::string& user = "", const std::string& password = "")
{
    VDL_DEVICE_INFO info = audiotest::DeviceInfo("speaker", VDL_DEV_AXIS_AUDIO, "127.0.0.1", static_cast<uint16_t>(port));
    CopyVdlText(info.user, user);
    CopyVdlText(info.password, password);
    return info;
}

// Starts the speaker's thread and a transmission, and waits until its connection is made or failed.
void StartTransmission(CAxisSpeakerDevice& speaker)
{
    if (!speaker.IsDeviceRunning()) {
        speaker.SendCommand("speaker", VDL_CMD_DEV_START);
    }
    speaker.SendCommand("speaker", VDL_CMD_TRANS_START);
    WaitFor([&] { return !speaker.IsConnecting(); }, 15000);
}

int32_t SendAudio(CBaseDev& device, const std::vector<uint8_t>& bytes)
{
    VDL_COMMAND_DATA command = VdlCommandRecord("", VDL_CMD_TALK_SEND_ENCODED, 0, static_cast<int64_t>(bytes.size()),
                                                reinterpret_cast<int64_t>(bytes.data()));
    return device.ExecCommand(&command);
}

// Audio data passes the server only while its speaker runs and transmits; without channels it is refused.
TEST(AudioServer, GatesAudioData)
{
    CannedPeer peer("HTTP/1.0 200 OK\r\n\r\n");
    VDL_DEVICE_INFO none = SpeakerInfo(peer.Port());
    none.streamCount = 0;
    CAxisAudioServer empty(nullptr, none, VDL_CALLBACK_INFO{});
    EXPECT_EQ(empty.GetInnerDevice(), nullptr);
    EXPECT_EQ(SendAudio(empty, {1, 2}), VDL_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(empty.SendCommand("speaker", VDL_CMD_EVENT_OPEN), VDL_RESULT_NO_DEVICE);

    CAxisAudioServer server(nullptr, SpeakerInfo(peer.Port()), VDL_CALLBACK_INFO{});
    ASSERT_NE(server.GetInnerDevice(), nullptr);
    EXPECT_EQ(SendAudio(server, {1, 2}), VDL_RESULT_NO_DEVICE);  // before any transmission
    ASSERT_EQ(server.SendCommand("speaker", VDL_CMD_DEV_START), VDL_RESULT_OK);
    ASSERT_EQ(server.SendCommand("speaker", VDL_CMD_TRANS_START), VDL_RESULT_OK);
    auto* speaker = static_cast<CAxisSpeakerDevice*>(server.GetInnerDevice());
    EXPECT_EQ(speaker->GetTransmissionCount(), 1);  // at once: the audio that follows is not refused
    ASSERT_TRUE(WaitFor([&] { return speaker->IsConnected(); }, 5000));
    EXPECT_EQ(SendAudio(server, {1, 2}), VDL_RESULT_OK);
    // Live audio for a channel the server does not have is ignored.
    server.SendCommand("speaker", VDL_CMD_LIVE_OPEN_AUD, 0, 0, 1);
    server.SendCommand("speaker", VDL_CMD_TRANS_STOP);
    ASSERT_TRUE(WaitFor([&] { return speaker->GetTransmissionCount() == 0; }, 5000));
    EXPECT_EQ(SendAudio(server, {1, 2}), VDL_RESULT_NO_DEVICE);
    server.SendCommand("speaker", VDL_CMD_DEV_STOP);
    EXPECT_TRUE(server.Wait(15));
    EXPECT_FALSE(speaker->IsDeviceRunning());
}

// The Cellinx server gates the same way, asking its Cellinx device for its transmission count.
TEST(AudioServer, CellinxServerGatesOnItsDevicesTransmission)
{
    auto factory = std::make_shared<makerstest::CFakeNvsFactory>();
    SetNvsSessionFactory(factory);
    VDL_DEVICE_INFO info = audiotest::DeviceInfo("cellinx", VDL_DEV_CELLINX_AUDIO, "192.0.2.10");
    CopyVdlText(info.streamPath[0], "5000");
    {
        VDL_DEVICE_INFO none = info;
        none.streamCount = 0;
        CCellinxAudioServer empty(nullptr, none, VDL_CALLBACK_INFO{});
        EXPECT_EQ(empty.GetInnerDevice(), nullptr);
        EXPECT_EQ(SendAudio(empty, {1, 2}), VDL_RESULT_NOT_SUPPORTED);

        CCellinxAudioServer server(nullptr, info, VDL_CALLBACK_INFO{});
        auto* device = dynamic_cast<CCellinxDev*>(server.GetInnerDevice());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(SendAudio(server, {1, 2}), VDL_RESULT_NO_DEVICE);
        ASSERT_EQ(server.SendCommand("cellinx", VDL_CMD_DEV_START), VDL_RESULT_OK);
        ASSERT_EQ(server.SendCommand("cellinx", VDL_CMD_TRANS_START), VDL_RESULT_OK);
        ASSERT_TRUE(WaitFor([&] { return device->GetTransCount() == 1; }, 5000));
        EXPECT_EQ(SendAudio(server, {1, 2}), VDL_RESULT_OK);
        server.SendCommand("cellinx", VDL_CMD_TRANS_STOP);
        ASSERT_TRUE(WaitFor([&] { return device->GetTransCount() == 0; }, 5000));
        EXPECT_EQ(SendAudio(server, {1, 2}), VDL_RESULT_NO_DEVICE);
        server.SendCommand("cellinx", VDL_CMD_DEV_STOP);
        EXPECT_TRUE(server.Wait(15));
    }
    SetNvsSessionFactory(nullptr);
}

struct DigestCase {
    const char* name;
    bool sha256;
};

class SpeakerDigestTest : public ::testing::TestWithParam<DigestCase> {};

// A speaker asking for Digest gets exactly two requests; the second answers the challenge (nc 00000001,
// a cnonce of the client's own) and carries the audio, unanswered.
TEST_P(SpeakerDigestTest, TwoRequestsThenTheAudio)
{
    audiotest::SpeakerFixture speakers;
    ASSERT_TRUE(speakers.Start());
    const int port = GetParam().sha256 ? speakers.Sha256() : speakers.Digest();
    CAxisSpeakerDevice speaker(nullptr, SpeakerInfo(port, "speaker", "speaker-pass"), VDL_CALLBACK_INFO{});
    StartTransmission(speaker);
    StartTransmission(speaker);  // a second start changes nothing
    ASSERT_TRUE(speaker.IsConnected());
    EXPECT_EQ(speaker.GetTransmissionCount(), 1);
    const std::vector<uint8_t> audio(160, 0xff);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SendAudio(speaker, audio), VDL_RESULT_OK);
    }
    speaker.SendCommand("speaker", VDL_CMD_TRANS_STOP);  // one stop ends it
    EXPECT_FALSE(speaker.IsConnected());
    ASSERT_TRUE(WaitFor([&] { return speakers.Connections().size() == 2; }, 5000));
    const auto lines = speakers.Connections();
    EXPECT_EQ(audiotest::JsonField(lines[0], "status"), "401");
    EXPECT_EQ(audiotest::JsonField(lines[1], "status"), "null");
    EXPECT_EQ(audiotest::JsonField(lines[1], "nc"), "00000001");
    EXPECT_EQ(audiotest::JsonField(lines[1], "algorithm"), GetParam().sha256 ? "SHA-256" : "MD5");
    EXPECT_NE(audiotest::JsonField(lines[1], "cnonce"), audiotest::JsonField(lines[1], "nonce"));
    EXPECT_EQ(audiotest::JsonField(lines[1], "bytes"), "800");
    EXPECT_NE(lines[1].find("Content-Type: audio/basic"), std::string::npos);
}

// The challenge a speaker sends, read, and the line that answers it.
TEST(Speaker, DigestChallengesAndTheirAnswers)
{
    const std::string head = "HTTP/1.0 401 Unauthorized\r\n";
    const struct {
        const char* what;
        std::string header;
        bool usable;
        const char* algorithm;
        const char* qop;
    } cases[] = {
        {"no refusal", "HTTP/1.0 200 OK\r\nWWW-Authenticate: Digest realm=\"R\", nonce=\"N\"\r\n", false, "", ""},
        {"no challenge", head + "Server: speaker\r\n", false, "", ""},
        {"no realm", head + "WWW-Authenticate: Digest nonce=\"N\", qop=\"auth\"\r\n", false, "", ""},
        {"no nonce", head + "WWW-Authenticate: Digest realm=\"R\", qop=\"auth\"\r\n", false, "", ""},
        {"MD5 by default", head + "WWW-Authenticate: Digest realm=\"R\", nonce=\"N\", qop=\"auth\"\r\n", true, "MD5",
         "auth"},
        {"SHA-256", head + "WWW-Authenticate: Digest algorithm=SHA-256, realm=\"R\", nonce=\"N\", qop=\"auth\"\r\n",
         true, "SHA-256", "auth"},
        // (A comma in a later line is not the algorithm's end: the value would carry header lines.)
        {"SHA-256 named last",
         head + "WWW-Authenticate: Digest realm=\"R\", nonce=\"N\", algorithm=SHA-256\r\nDate: Sat, 19 Dec 2026\r\n",
         true, "SHA-256", ""},
        {"auth among the options", head + "WWW-Authenticate: Digest realm=\"R\", nonce=\"N\", qop=\"auth-int,auth\"\r\n",
         true, "MD5", "auth"},
        // Another algorithm is named in the answer, which carries no response.
        {"MD5-sess", head + "WWW-Authenticate: Digest algorithm=MD5-sess, realm=\"R\", nonce=\"N\", qop=\"auth\"\r\n",
         true, "MD5-sess", "auth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AXIS_DIGEST_STATE state;
        ASSERT_EQ(CAxisSpeakerDevice::CheckDigestAuth(c.header, state), c.usable);
        if (!c.usable) {
            continue;
        }
        const std::string line = CAxisSpeakerDevice::MakeAuthorization(state, "u", "p", CAxisSpeakerDevice::kPath);
        EXPECT_EQ(state.algorithm, c.algorithm);
        EXPECT_EQ(state.qop, c.qop);
        std::string expected = std::string("Authorization: Digest algorithm=") + c.algorithm +
                               ", username=\"u\", realm=\"R\", nonce=\"N\", uri=\"/axis-cgi/audio/transmit.cgi\"";
        if (*c.qop != '\0') {
            expected += std::string(", qop=") + c.qop + ", nc=00000001, cnonce=\"" + state.cnonce + "\"";
        }
        const std::string algorithm = c.algorithm;
        std::string response;
        if (algorithm == "SHA-256") {
            const std::string ha1 = CalcDigestHA1Sha256(algorithm, "u", "R", "p", "N", state.cnonce);
            response = CalcDigestResponseSha256(ha1, "N", "00000001", state.cnonce, c.qop, "POST",
                                                CAxisSpeakerDevice::kPath, "");
        } else if (algorithm == "MD5") {
            const std::string ha1 = CalcDigestHA1Md5(algorithm, "u", "R", "p", "N", state.cnonce);
            response = CalcDigestResponseMd5(ha1, "N", "00000001", state.cnonce, c.qop, "POST",
                                             CAxisSpeakerDevice::kPath, "");
        }
        expected += ", response=\"" + response + "\"\r\n";
        EXPECT_EQ(line, expected);
    }
    AXIS_DIGEST_STATE state;
    ASSERT_TRUE(CAxisSpeakerDevice::CheckDigestAuth(cases[4].header, state));
    EXPECT_EQ(CAxisSpeakerDevice::MakeAuthorization(state, "u\r\nX-Injected: 1", "p", CAxisSpeakerDevice::kPath), "");
}

INSTANTIATE_TEST_SUITE_P(Algorithms, SpeakerDigestTest,
                         ::testing::Values(DigestCase{"MD5", false}, DigestCase{"SHA256", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Peers that do not take the audio: silent for 2 s, refusing, or asking for Basic. None is connected.
TEST(Speaker, PeersThatDoNotTakeTheAudio)
{
    for (const char* reply : {"", "HTTP/1.0 404 Not Found\r\n\r\n",
                              "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n"}) {
        CannedPeer peer(reply);
        CAxisSpeakerDevice speaker(nullptr, SpeakerInfo(peer.Port(), "u", "p"), VDL_CALLBACK_INFO{});
        StartTransmission(speaker);
        EXPECT_FALSE(speaker.IsConnected()) << reply;
        EXPECT_EQ(peer.Accepted(), 1) << reply;
        EXPECT_EQ(SendAudio(speaker, {1, 2, 3}), VDL_RESULT_OK);  // dropped, the command still answers 0
    }
    // Nobody listening.
    CAxisSpeakerDevice speaker(nullptr, SpeakerInfo(1), VDL_CALLBACK_INFO{});
    StartTransmission(speaker);
    EXPECT_FALSE(speaker.IsConnected());
}

// The answer to the authenticated request, from the hostile peer: a speaker that refuses it again or with
// an error is not connected, within the connect deadline; one that says nothing takes the audio.
TEST(Speaker, TheAnswerToTheAuthenticatedRequestIsRead)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    zemtest::TempDir dir;
    struct Case {
        const char* what;
        const char* second;  // what the answered request gets; null: the challenge again
        bool connected;
    } cases[] = {
        {"a second challenge", nullptr, false},
        {"forbidden", "HTTP/1.0 403 Forbidden\r\n\r\n", false},
        {"a close", "", false},
        {"nothing until the audio ends", "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string params;
        if (c.second != nullptr) {
            const std::string file = dir.Path() + "/" + std::to_string(&c - cases);
            const std::string bytes = std::string(c.second) == "-" ? "" : c.second;
            ASSERT_TRUE(WriteDataToFile(file, bytes.data(), bytes.size()));
            // "" is sent and then the connection closed at once (limit 0); "-" sends nothing and holds it.
            params = "times=1 good=" + file + (std::string(c.second) == "-" ? " limit=30" : " limit=0");
        }
        const int port = zemtest::HostileServe(hostile, "refuse", params);
        ASSERT_GT(port, 0);
        CAxisSpeakerDevice speaker(nullptr, SpeakerInfo(port, "u", "p"), VDL_CALLBACK_INFO{});
        const auto start = std::chrono::steady_clock::now();
        StartTransmission(speaker);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(CAxisSpeakerDevice::kConnectWaitMs) +
                      std::chrono::milliseconds(static_cast<int>(zemtest::kDeadlineSlackS * 1000)));
        EXPECT_EQ(zemtest::HostileConnections(hostile, port), 2);
        // A refusal is seen before the audio, or at the latest by the next packet.
        EXPECT_EQ(SendAudio(speaker, {1, 2, 3}), VDL_RESULT_OK);
        if (!c.connected && speaker.IsConnected()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(SendAudio(speaker, {1, 2, 3}), VDL_RESULT_OK);
        }
        EXPECT_EQ(speaker.IsConnected(), c.connected);
    }
}

// One Digest exchange against Apache httpd's mod_auth_digest: the first request is refused with 401,
// the answer to the challenge is accepted (200 in Apache's log, under the user's name).
TEST(Speaker, DigestAgainstApache)
{
    ZEM_REQUIRE_HTTP(http);
    const std::string log = zemtest::Env("ZEM_TEST_HTTP_LOG").value_or("");
    ASSERT_FALSE(log.empty());
    const size_t before = zemtest::LinesWith(log, "/axis-cgi/audio/transmit.cgi").size();
    CAxisSpeakerDevice speaker(nullptr, SpeakerInfo(http.http.port, http.user, http.password), VDL_CALLBACK_INFO{});
    StartTransmission(speaker);
    ASSERT_TRUE(speaker.IsConnected());
    SendAudio(speaker, std::vector<uint8_t>(160, 0xff));
    speaker.SendCommand("speaker", VDL_CMD_TRANS_STOP);
    ASSERT_TRUE(WaitFor([&] { return zemtest::LinesWith(log, "/axis-cgi/audio/transmit.cgi").size() >= before + 2; },
                        10000));
    const auto lines = zemtest::LinesWith(log, "/axis-cgi/audio/transmit.cgi");
    EXPECT_NE(lines[before].find("\"POST /axis-cgi/audio/transmit.cgi HTTP/1.0\" 401"), std::string::npos)
        << lines[before];
    EXPECT_NE(lines[before + 1].find(" " + http.user + " \"POST /axis-cgi/audio/transmit.cgi HTTP/1.0\" 200"),
              std::string::npos)
        << lines[before + 1];
}

}  // namespace
