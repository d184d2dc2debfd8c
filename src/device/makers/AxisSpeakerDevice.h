#pragma once
// The speaker side of an Axis audio server: one long HTTP/1.0 POST to the speaker's audio-transmit
// interface whose body is the encoded audio (audio/basic, G.711 mu-law), sent packet by packet as the
// senders hand it over, unframed, until the transmission stops. A speaker that asks for Digest gets
// the request again on a new connection with the answer, and that second request is not answered
// before the audio flows.
//
// Threads: start and stop of a transmission come at once on the audio server's callers, the connection
// is made on the device's own thread, packets come on the senders' threads (the broadcast group's member
// threads). A packet that arrives while the connection is being made waits for it, so that the start
// of a broadcast is not lost to a speaker that asks for Digest. The connection lock covers every use of
// the socket, so that a stop or a failed send never closes it under another send.

#include "device/BaseDev.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// The digest state of one connection attempt.
struct AXIS_DIGEST_STATE {
    std::string method;
    std::string scheme;
    std::string algorithm;
    std::string user;
    std::string realm;
    std::string password;
    std::string nonce;
    std::string uri;
    std::string qop;
    int nonceCount = 0;
    std::string cnonce;
    std::string response;
    std::string opaque;
};

class CAxisSpeakerDevice : public CBaseDev {
public:
    static constexpr const char* kPath = "/axis-cgi/audio/transmit.cgi";
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kSendTimeoutMs = 2000;
    static constexpr int kHeaderTimeoutS = 2;
    // A speaker that takes the authenticated request answers only once the audio ends; one that refuses it
    // answers at once. Its answer is looked for before the audio flows: twice as long as the challenge took
    // to come, and 20 ms more, up to 500 ms (a later answer stops the audio at the next packet).
    static constexpr int kAnswerWaitMinMs = 20;
    static constexpr int kAnswerWaitMaxMs = 500;
    // Longest wait of a packet for the connection being made: two connects, the challenge and the answer.
    static constexpr int kConnectWaitMs =
        2 * kConnectTimeoutMs + 2 * kHeaderTimeoutS * 1000 + kAnswerWaitMaxMs + 1000;

    CAxisSpeakerDevice(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CAxisSpeakerDevice() override;

    // 0x104306 sends the packet (arg2 bytes at arg3), 0x104308 starts the transmission (the connection
    // is then made on the device's thread, which must run) and 0x104309 stops it, all at once and
    // answering 0; other codes as CBaseDev.
    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // The server's test whether the device is sending: either count at least 1. This device never
    // opens live audio, so that count stays 0.
    int32_t GetLiveAudioCount() const { return 0; }
    int32_t GetTransmissionCount() const { return m_transmissionCount.load(); }
    bool IsConnected() const;
    // True while the connection of a started transmission is being made.
    bool IsConnecting() const;

protected:
    // Queued commands: the connection of a started transmission; 0x100101 ends the thread; any other is
    // answered with 2.
    bool DoJob() override;

private:
    void StartTrans();
    // On the device's thread: connects for the transmission `generation`, unless it was stopped meanwhile.
    void Connect(int64_t generation);
    void StopTrans();
    void AudioBackchannel(const uint8_t* data, int64_t length);
    // A connection on which the speaker takes the audio, or -1 (logged).
    int ConnectToDevice();
    // The request head, with the authorization line when there is one.
    std::string MakeRequestHead(const std::string& authorization) const;
public:
    // A usable challenge in a response head: "401 Unauthorized", a scheme, a realm and a nonce (the missing
    // one logged); fills the state.
    static bool CheckDigestAuth(const std::string& header, AXIS_DIGEST_STATE& state);
    // The "Authorization: ...\r\n" line answering the state's challenge for the POST of the uri; empty when
    // the user name or the uri hold a control character.
    static std::string MakeAuthorization(AXIS_DIGEST_STATE& state, const std::string& user,
                                         const std::string& password, const std::string& uri);

private:
    // After the authenticated request: false when the speaker answered it with anything but success, or
    // closed, within waitMs (logged).
    bool TookAuthenticatedRequest(int socket, int waitMs) const;
    // The speaker has sent something or closed since the audio began.
    static bool AnsweredDuringAudio(int socket);

    std::mutex m_transLock;  // the count and the flag
    std::atomic<int32_t> m_transmissionCount{0};
    bool m_transmitting = false;
    mutable std::mutex m_connectionLock;
    std::condition_variable m_connected;  // the connecting flag went down
    int m_socket = -1;
    bool m_connecting = false;
    int64_t m_generation = 0;  // counts transmissions, so that a stale connect is not installed
};
