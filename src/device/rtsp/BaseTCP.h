#pragma once
// RTSP over one TCP connection with RTP and RTCP interleaved on it ("RTP/AVP/TCP", RFC 2326
// section 10.12): the negotiation OPTIONS, DESCRIBE, SETUP of up to four media, PLAY, and the
// requests the RTSP session device sends while the stream runs (keep-alive, ONVIF back-channel start
// and stop, TEARDOWN), whose replies the receiver consumes.

#include "device/rtsp/BaseRTSP.h"

class CBaseTCP : public CBaseRTSP {
public:
    CBaseTCP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue);
    ~CBaseTCP() override;

    // Connects to address:port and negotiates up to PLAY. On success the stream plays and the request
    // connection is the reply connection; on failure both are closed.
    bool Open(RTSP_OPEN_PARAMS& params) override;
    // TEARDOWN on the request connection when asked, then CloseSockets.
    void Close(bool sendTeardown) override;
    // Ends TLS and closes the reply and the request connection.
    virtual void CloseSockets();

    // The negotiation's requests: sent on `request`, their replies read from `reply`. Each answers
    // whether it succeeded; a 401 is answered with Digest (or Basic where the camera never asked for
    // Digest) and the request sent again.
    bool Options(CRtspConnection& request, CRtspConnection& reply);
    bool Describe(CRtspConnection& request, CRtspConnection& reply);
    bool SetupVideo(CRtspConnection& request, CRtspConnection& reply);
    bool SetupAudio(CRtspConnection& request, CRtspConnection& reply);
    bool SetupMetadata(CRtspConnection& request, CRtspConnection& reply);
    bool SetupBackChannel(CRtspConnection& request, CRtspConnection& reply);
    bool Play(CRtspConnection& request, CRtspConnection& reply);
    // The PLAY reply's header, looked for up to kPlayReplyTries times 1 ms apart; still incomplete after them,
    // `unread` is set and it is left to the receiver.
    bool PeekPlayReply(CRtspConnection& reply, CRtspReply& answer, bool& unread);
    static constexpr int kPlayReplyTries = 100;
    bool Teardown(CRtspConnection& request);

    // Run-time requests on the request connection; no reply is read here (the receiver consumes
    // them). Each answers whether the whole text went out.
    bool KeepAlive();
    // SETUP of the back-channel: false without a back-channel; true without sending when its codec is
    // unknown. The receiver takes its channels from the reply.
    bool StartBackChannel();
    // TEARDOWN of the back-channel: false without a back-channel; true without sending when it was
    // never given channels. Its channels become -1 first.
    bool StopBackChannel();

protected:
    // Stores what Open was given and resets the authentication state.
    bool PrepareOpen(RTSP_OPEN_PARAMS& params);
    // Writes the results back into the caller's parameters; later lines no longer go to its attempt lines.
    void FinishOpen(RTSP_OPEN_PARAMS& params);
    // OPTIONS .. PLAY on the given connections.
    bool Negotiate(CRtspConnection& request, CRtspConnection& reply);

private:
    // Sends the request built by `build`, reads its reply, and sends it again after a 401 that gave
    // new credentials (twice at most). False when nothing was read.
    template <typename Build>
    bool Exchange(CRtspConnection& request, CRtspConnection& reply, const char* method, const std::string& uri,
                  Build&& build, CRtspReply& answer, uint32_t& cseq);
    bool SetupMedia(CRtspConnection& request, CRtspConnection& reply, RtspMedia media, const std::string& control,
                    bool withRequire);
    std::string PlayTarget() const;
};
