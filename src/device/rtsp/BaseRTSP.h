#pragma once
// One RTSP client session to a camera: its connections, request counter, authentication state, URLs
// and the media the DESCRIBE reply described. The base of the three transports: CBaseTCP (RTSP and
// interleaved RTP on one TCP connection) and CBaseHTTP / CBaseHTTPS (tunnelled through an HTTP GET
// and POST pair, plain or TLS).
//
// A session never runs a thread of its own: the RTSP session device creates it, opens it on its own
// thread (Open runs OPTIONS .. PLAY), hands its reply connection to an RTP receiver, sends the
// run-time requests (keep-alive, back-channel, TEARDOWN) and closes it after the receiver stopped.
// A session is opened once; a new attempt uses a new object.

#include "core/Log.h"
#include "core/Thread.h"
#include "device/rtsp/RtspConnection.h"
#include "device/rtsp/RtspReply.h"
#include "device/rtsp/RtspSdp.h"
#include "device/VdlData.h"
#include "net/HttpDigest.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CAttemptLines;
class CQueue;

// What Open needs; `digest` and `backChannel` are read and written back.
struct RTSP_OPEN_PARAMS {
    std::string address;     // host to connect to
    uint16_t port = 554;
    std::string url;         // request URL: target of OPTIONS and DESCRIBE (user info is not sent)
    std::string tunnelPath;  // target of the tunnel's GET and POST ("/path")
    std::string user;        // credentials of the URL; empty: the device description's
    std::string password;
    int connectTimeoutMs = 5000;
    // One deadline for each request and its whole reply.
    int exchangeTimeoutMs = 10000;
    // In: the camera answered with Digest before (Basic is then never sent to it). Out: it asked for
    // Digest in this negotiation.
    int32_t digest = 0;
    bool noQop = false;            // ignore a "qop" the camera offers
    bool setupBackChannel = false; // SETUP the back-channel during the negotiation
    // In: ask for the ONVIF audio back-channel (only where talk-back is configured). Out: 1 when the
    // camera offers one.
    int32_t backChannel = 0;
    const std::atomic<int32_t>* stopFlag = nullptr;  // set: abandon the negotiation
    bool metadataWanted = false;   // parse the metadata media (also when a metaText is set)
    // PLAY asks "Range: npt=0.000-". Some cameras refuse that start position on a live stream (GStreamer's
    // ONVIF server with a live source answers 503); a new session then plays without it.
    bool playRange = true;
    // The lines of the attempts to open the stream, when the caller keeps them: why an attempt failed is then
    // written only when the attempt before did not fail the same way. None: every such line is written.
    CAttemptLines* attemptLines = nullptr;
};

// Media channel pairs (RTP channel, RTCP channel) on the interleaved connection.
enum class RtspMedia { Video = 0, Audio = 1, Metadata = 2, BackChannel = 3 };

class CBaseRTSP {
public:
    // The feature tag ONVIF streaming defines for the audio back-channel.
    static constexpr const char* kBackChannelTag = "www.onvif.org/ver20/backchannel";
    static constexpr int kRequestTimeoutMs = 7000;
    static constexpr int kReplyTimeoutMs = 10000;

    // The device's description (key, name, credentials, metadata texts) and the command queue of the
    // RTSP session device, where the receiver posts keep-alive and reconnect requests (may be null).
    CBaseRTSP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue);
    virtual ~CBaseRTSP();
    CBaseRTSP(const CBaseRTSP&) = delete;
    CBaseRTSP& operator=(const CBaseRTSP&) = delete;

    // Connects and negotiates up to PLAY; the base does nothing and answers true.
    virtual bool Open(RTSP_OPEN_PARAMS& params);
    // Ends the session (TEARDOWN when asked) and closes the connections; the receiver must have
    // stopped reading before.
    virtual void Close(bool sendTeardown);

    // Reads one reply (header and announced body) from the connection within the time-out. False,
    // logged, on time-out, stop, close, a wrong status line or a reply too large. Without `withBody`
    // the header alone is read (the tunnel's GET: what follows is the RTSP stream, whatever length
    // the header announces).
    bool RecvReply(CRtspConnection& connection, CRtspReply& reply, int timeoutMs, bool withBody = true);
    // The body of one reply: false when the reply has none or no Content-Length value.
    bool RecvReplyBody(CRtspConnection& connection, std::string& body, int timeoutMs);
    // One reply header, read without taking what follows it from the connection: up to ten looks of 7000 ms
    // for its blank line, 5 ms apart.
    bool PeekReplyHeader(CRtspConnection& connection, std::string& header);

    // Basic authorization from the session's credentials; nothing while Digest is in use, after a
    // Digest challenge was seen, or when user and password are both empty.
    void MakeBasicAuth();
    // 24 lower-case hex digits from the secure random source (empty should that source fail).
    static std::string MakeSessionCookie();
    // Takes the best challenge of a 401 reply: Digest with SHA-256, then Digest with MD5; true when
    // one was accepted (Digest is then active). Each WWW-Authenticate header is read on its own.
    bool CheckDigestAuth(const CRtspReply& reply, bool noQop);
    // Recomputes the Digest authorization line for one request.
    void MakeDigestAuth(const char* method, const std::string& uri);

    // The thread whose stop request ends every wait (the RTSP session device's).
    void SetOwnerThread(const CThread* thread) { m_ownerThread = thread; }
    // Set by the session device once Open succeeded: interleaved lengths in network order.
    void SetNetworkOrder(bool on) { m_networkOrder = on; }
    bool GetNetworkOrder() const { return m_networkOrder; }

    const VDL_DEVICE_INFO& GetDeviceInfo() const { return m_info; }
    std::string GetDeviceKey() const { return m_info.key; }
    CQueue* GetDeviceQueue() const { return m_deviceQueue; }
    bool IsTunnelled() const { return m_tunnelled; }

    // The connection replies and, after PLAY, the media arrive on; the one later requests go out on
    // (the same one over TCP, the POST connection in the tunnel).
    std::shared_ptr<CRtspConnection> GetReplyConnection() const { return m_reply; }
    std::shared_ptr<CRtspConnection> GetRequestConnection() const { return m_request; }

    // What the DESCRIBE reply described.
    const RTSP_SDP_INFO& GetSdp() const { return m_sdp; }
    uint32_t GetVideoCodecId() const { return m_sdp.videoCodec; }
    uint32_t GetAudioCodecId() const { return m_sdp.audio.codec; }
    const RTSP_AUDIO_FORMAT& GetAudioFormat() const { return m_sdp.audio; }
    uint32_t GetBackChannelCodecId() const { return m_sdp.backChannel ? m_sdp.backChannelFormat.codec : 0; }
    bool IsMetadataPresent() const { return m_sdp.metadataPresent; }
    int GetMetadataKind() const { return m_sdp.metadataKind; }
    bool HasBackChannel() const { return m_backChannel; }
    const std::string& GetSessionId() const { return m_sessionId; }
    const std::string& GetContentBase() const { return m_contentBase; }
    const std::string& GetRequestUrl() const { return m_requestUrl; }
    bool IsDigestActive() const { return m_digestActive; }
    int GetStatusCode() const { return m_statusCode; }
    // The status a camera refused this session's PLAY with (not 401); 0 when PLAY was not refused.
    int GetPlayRefusal() const { return m_playRefusal; }

    // Interleaved channels of a media; -1 when it was not set up.
    int GetRtpChannel(RtspMedia media) const { return m_channels[static_cast<int>(media)][0].load(); }
    int GetRtcpChannel(RtspMedia media) const { return m_channels[static_cast<int>(media)][1].load(); }
    void SetChannels(RtspMedia media, int rtp, int rtcp);

    // The CSeq of the last request sent.
    uint32_t GetCSeq() const { return m_cseq.load(); }
    // The CSeq of a back-channel SETUP sent after PLAY whose reply is still due (the receiver reads
    // it), 0 when none.
    uint32_t GetBackChannelSetupCSeq() const { return m_backChannelSetupCSeq.load(); }

protected:
    // True when the caller's stop flag or the owner thread's stop request is set.
    bool IsStopped() const;
    sock::StopTest StopTest() const;
    // The request framing: Digest recomputed, CSeq counted, the text built by `build` (which gets the
    // CSeq and the authorization line), Base64 when tunnelled, sent whole within the time-out.
    // False when the stop flag is set, a text holds a line break where it must not, or not all went.
    template <typename Build>
    bool SendRequest(CRtspConnection& connection, const char* method, const std::string& uri, Build&& build,
                     int timeoutMs = kRequestTimeoutMs);
    bool SendText(CRtspConnection& connection, const std::string& text, int timeoutMs);
    // The "Require:" line of the back-channel when it is asked for, else empty.
    std::string RequireLine() const;
    // After a 401: takes a Digest challenge, or Basic when no Digest was ever seen and credentials
    // exist. True when the request should be sent again.
    bool HandleUnauthorized(const CRtspReply& reply);
    std::string User() const;
    std::string Password() const;
    // A line of why the negotiation failed, with the device key before it: through the caller's attempt lines
    // when it keeps them (Open), else written. Level 0: the logger's default level.
    void LogOpenFailure(const LogSite& site, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

    VDL_DEVICE_INFO m_info;
    CQueue* m_deviceQueue = nullptr;
    const CThread* m_ownerThread = nullptr;
    const std::atomic<int32_t>* m_stopFlag = nullptr;
    CAttemptLines* m_attemptLines = nullptr;  // of the Open running

    std::shared_ptr<CRtspConnection> m_reply;
    std::shared_ptr<CRtspConnection> m_request;

    std::string m_authorization;  // "Authorization: ...\r\n" or empty
    std::string m_sessionCookie;
    std::string m_contentBase;
    std::string m_sessionId;
    std::atomic<uint32_t> m_cseq{0};
    std::atomic<uint32_t> m_backChannelSetupCSeq{0};
    bool m_tunnelled = false;
    bool m_networkOrder = false;

    RTSP_SDP_INFO m_sdp;
    std::atomic<int> m_channels[4][2];

    HttpDigestState m_digest;
    bool m_digestActive = false;
    bool m_digestSeen = false;  // a Digest challenge came: Basic is never sent
    bool m_noQop = false;
    bool m_setupBackChannel = false;
    bool m_backChannel = false;  // asked for, then: offered by the camera
    bool m_metadataWanted = false;
    bool m_playRange = true;
    int m_playRefusal = 0;
    int m_exchangeTimeoutMs = kReplyTimeoutMs;
    std::string m_userAgent = "Tovarin";
    std::string m_requestUrl;
    std::string m_tunnelPath;
    std::string m_user;
    std::string m_password;
    int m_statusCode = 0;
};

template <typename Build>
bool CBaseRTSP::SendRequest(CRtspConnection& connection, const char* method, const std::string& uri, Build&& build,
                            int timeoutMs)
{
    if (IsStopped()) {
        return false;
    }
    if (m_digestActive) {
        MakeDigestAuth(method, uri);
    }
    const uint32_t cseq = m_cseq.load() + 1;
    m_cseq.store(cseq);
    m_statusCode = 0;
    return SendText(connection, build(cseq, m_authorization), timeoutMs);
}
