#pragma once
// The HTTP/1.1 client over one connection (plain or TLS), with its own lock.
// Replies are read by Content-Length, chunked coding or, failing both, up to the peer's close;
// every body is capped (SetMaxBodySize) so that a peer cannot make the client allocate at will.

#include "core/Lock.h"
#include "net/HttpDigest.h"
#include "net/SecureSock.h"

#include <cstdint>
#include <string>

class CMyHttp {
public:
    static constexpr int64_t kDefaultMaxBodySize = 64 * 1024 * 1024;
    static constexpr int kDigestGetTimeoutMs = 3000;

    CMyHttp();
    ~CMyHttp();
    CMyHttp(const CMyHttp&) = delete;
    CMyHttp& operator=(const CMyHttp&) = delete;

    bool Connect(const std::string& host, int port, int timeoutS, bool tls);
    void Close();
    // A socket and, with TLS, its TLS objects.
    bool IsOpen();
    CSecureSock& GetConnection() { return m_conn; }

    // The most bytes a reply body may have; larger replies are refused.
    void SetMaxBodySize(int64_t bytes) { m_maxBody = bytes; }
    int64_t GetMaxBodySize() const { return m_maxBody; }

    // On the open connection: "GET <path> HTTP/1.1" with Accept, User-Agent "OVIX", Host, the extra
    // header lines (each ending "\r\n") and "Connection: Keep-Alive"; then reads the reply.
    // `reply` gets the head and the (decoded) body. True when a reply was read.
    bool SendRequest(const std::string& path, std::string& reply, int timeoutS,
                     const std::string& extraHeaders = std::string());
    // Sends the GET without reading a reply. False, with the connection closed, unless every byte went.
    bool SendGet(const std::string& target);
    // On the open connection: the GET, the 401 Digest challenge, then the GET with Authorization
    // (the connection is made again when the server closed it). True when the last request went;
    // the reply is left for the caller. A server that asks for no authentication gets the plain GET again.
    bool SendRequestUsingDigestAuth(const std::string& host, int port, const std::string& id,
                                    const std::string& password, const std::string& target, int timeoutS);

    // One-shot connect, GET (no credentials), reply, close, all within the time-out. True when
    // connected and a reply was read.
    bool Get(const std::string& host, int port, const std::string& path, std::string& reply, int timeoutS, bool tls);
    // The same with Digest authentication, all within kDigestGetTimeoutMs.
    bool GetUsingDigestAuth(const std::string& host, int port, const std::string& id, const std::string& password,
                            const std::string& target, std::string& reply, bool tls);
    // One-shot POST on a plain connection, 3 s time-outs, no authentication:
    // "POST <path> HTTP/1.1", Accept, User-Agent, Host, Content-Length (body + 4),
    // "Connection: Keep-Alive", blank line, the body and "\r\n\r\n". True when all was sent and a
    // reply was read (whatever its status).
    bool Post(const std::string& host, int port, const std::string& path, const std::string& body, std::string& reply);

    // Reads a head up to its blank line, complete within the time-out, and takes its Content-Length
    // (0 when absent). The head's length, 0 when none arrived.
    int RecvHeader(std::string& header, int64_t& contentLength, int timeoutS);
    // The same, ending when the stop test answers true.
    int RecvHeaderCancellable(std::string& header, int64_t& contentLength, int timeoutS, const sock::StopTest& stop);
    // The same peeking up to maxHead bytes; for streams whose head is followed by binary parts.
    int RecvHeaderBinary(std::string& header, int64_t& contentLength, int timeoutS, const sock::StopTest& stop,
                         int maxHead = sock::kMaxPeekHeader);

    // Exactly count bytes into body, each read up to the time-out. True when all arrived.
    bool RecvBody(std::string& body, int64_t count, int timeoutS);
    // Exactly length bytes in reads of at most 7999 bytes, each up to the time-out, at most
    // max(100, length / 7000) reads. True when all arrived.
    bool RecvBody2(std::string& body, int64_t length, int timeoutS, const sock::StopTest& stop);
    // Exactly length bytes within 3000 ms in all. True when all arrived.
    bool RecvBodyCancellable(std::string& body, int64_t length, const sock::StopTest& stop);
    // Exactly length bytes, no pause between bytes longer than idleMs and all within totalMs.
    bool RecvBodyWithin(std::string& body, int64_t length, int idleMs, int totalMs, const sock::StopTest& stop);

    // Reads one whole reply (head and body) from a connection into `reply`, the body decoded from
    // chunks when it came so, all within the time-out (or the exchange's deadline). Interim 1xx heads
    // before it are skipped, 16 at most. False when no head arrived, the framing is bad, the body is
    // larger than maxBody or the reply did not end in time. `headOnly` for replies to HEAD.
    static bool RecvReply(CSecureSock& conn, std::string& reply, int timeoutS, int64_t maxBody,
                          bool headOnly = false);
    static bool RecvReply(CSecureSock& conn, std::string& reply, const sock::CDeadline& deadline, int64_t maxBody,
                          bool headOnly = false);

    // True when the server keeps the connection open after this reply (HTTP/1.1 without
    // "Connection: close", or HTTP/1.0 with "Connection: keep-alive").
    static bool KeepsConnection(const std::string& replyHead);

    // Reads a chunked body up to its end into `body` (appended), taking from the connection only the
    // bytes that belong to it. False on bad framing, a body above maxBody, no data for the idle
    // time-out, or (second form) a body that did not end by the deadline.
    static bool RecvChunkedBody(CSecureSock& conn, std::string& body, int timeoutMs, int64_t maxBody,
                                const sock::StopTest& stop = nullptr);
    static bool RecvChunkedBody(CSecureSock& conn, std::string& body, const sock::CDeadline& deadline, int idleMs,
                                int64_t maxBody, const sock::StopTest& stop = nullptr);

    // True for a 401 reply head with a Digest WWW-Authenticate challenge (field name in any case);
    // fills the state from it.
    static bool CheckDigestAuth(const std::string& header, HttpDigestState& state);
    // "Authorization: Digest ...\r\n" answering the state's challenge (nc counted up); empty when
    // the user name or URI hold a line break.
    static std::string MakeDigestAuthorization(HttpDigestState& state, const std::string& method,
                                               const std::string& id, const std::string& password,
                                               const std::string& uri);

    // Connects (3000 ms) and opens the multipart metadata stream:
    // POST "/meta/meta.cgi?method=get" with a multipart/mixed content type, answered within 3 s by
    // "HTTP/1.1 200 OK"; a Digest challenge is answered once on a new connection.
    // The plain socket carrying the stream (the caller closes it), or -1.
    static int MultipartConnect(const std::string& host, int port, const std::string& id, const std::string& password);

    // The process-wide loopback switch: when set, ToLoopbackIfLocal maps this computer's own
    // addresses and "localhost" to "127.0.0.1".
    static void SetLoopbackSwitch(int on);
    static int GetLoopbackSwitch();
    static std::string ToLoopbackIfLocal(const std::string& address);

    // "GET <target> HTTP/1.1" with Accept, User-Agent "OVIX", Host, the extra header lines and
    // "Connection: Keep-Alive", ended by the blank line. Empty when target or host hold CR or LF.
    static std::string MakeGetRequest(const std::string& target, const std::string& host,
                                      const std::string& extraHeaders);
    // Sends that GET on the connection. False, with the connection closed, unless every byte went
    // within the time-out.
    static bool SendGetOn(CSecureSock& conn, const std::string& target, const std::string& host,
                          const std::string& extraHeaders, int timeoutMs);

private:
    // Connect with the time-out in milliseconds.
    bool ConnectWithin(const std::string& host, int port, bool tls, int timeoutMs);
    // SendRequestUsingDigestAuth within the exchange's deadline.
    bool SendRequestUsingDigestAuthWithin(const std::string& host, int port, const std::string& id,
                                          const std::string& password, const std::string& target,
                                          const sock::CDeadline& deadline);
    // SendRequest within the exchange's deadline.
    bool SendRequestWithin(const std::string& path, std::string& reply, const sock::CDeadline& deadline,
                           const std::string& extraHeaders = std::string());
    int HeaderWithLength(int length, const std::string& header, int64_t& contentLength);
    // Exactly length bytes; fails when no byte comes for idleMs or all take longer than totalMs.
    bool ReadExact(std::string& body, int64_t length, int idleMs, int totalMs, const sock::StopTest& stop);

    CLock m_lock;
    CSecureSock m_conn;
    std::string m_host;
    int m_port = 0;
    int64_t m_maxBody = kDefaultMaxBodySize;
};
