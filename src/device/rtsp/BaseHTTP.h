#pragma once
// RTSP tunnelled through HTTP: a GET connection on which the camera sends every reply and, after
// PLAY, the interleaved media, and a POST connection on which every request goes Base64-encoded; the
// two are tied by the session cookie. CBaseHTTPS is the same over TLS on both connections.

#include "device/rtsp/BaseTCP.h"

class CBaseHTTP : public CBaseTCP {
public:
    CBaseHTTP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue);

    // GET (answered 200, after a Digest or Basic retry on a new connection when asked), POST (no
    // reply), then the RTSP negotiation with requests on POST and replies on GET. The tunnel path is
    // the target of GET and POST; the request URL is the target inside the tunnel and the URI of every
    // Digest computation, GET and POST included.
    bool Open(RTSP_OPEN_PARAMS& params) override;

    bool IsSecureTunnel() const { return m_secure; }

protected:
    CBaseHTTP(const VDL_DEVICE_INFO& info, CQueue* deviceQueue, bool secure);

private:
    // One GET exchange on a new connection. True when it was answered 200; `retry` says whether a
    // 401 gave credentials for another attempt.
    bool OpenGet(const RTSP_OPEN_PARAMS& params, bool& retry);
    bool OpenPost(const RTSP_OPEN_PARAMS& params);
    // A new connection of the tunnel (GET or POST), or none (logged).
    std::shared_ptr<CRtspConnection> ConnectTunnel(const RTSP_OPEN_PARAMS& params, const char* method);
    bool SendPlain(CRtspConnection& connection, const std::string& text, int timeoutMs);

    const bool m_secure;
};

class CBaseHTTPS : public CBaseHTTP {
public:
    CBaseHTTPS(const VDL_DEVICE_INFO& info, CQueue* deviceQueue);
};
