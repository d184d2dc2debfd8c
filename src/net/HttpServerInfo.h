#pragma once
// A request target: address, port, login, authentication mode and TLS flag, built per request (or
// kept for a series of requests, which then share one Digest session). Not for use by several
// threads at once.

#include "net/HttpDigest.h"
#include "net/SecureSock.h"

#include <cstdint>
#include <string>

class CHttpServerInfo {
public:
    // Authentication modes. Any value other than Basic and Digest sends the login in the query.
    static constexpr int kAuthBasic = 1;
    static constexpr int kAuthDigest = 2;
    static constexpr int kAuthQuery = 3;

    CHttpServerInfo(std::string address, uint16_t port, std::string loginId, std::string password, int authMode,
                    int secure);

    // One GET on a new connection (TLS per the flag) with the mode's authentication, the whole
    // exchange within the time-out: a Basic header,
    // the Digest exchange (answering a challenge once; later calls reuse the nonce, counting nc up),
    // or "id" and "password" appended to the query. True when a whole reply was read, `reply` then
    // holding it (status line, head, body); false when no connection could be made (`reply` left as
    // it was) or the reply was not whole (cut short, badly framed, too large or late: `reply` holds
    // what came, for the log).
    bool Get(const std::string& path, std::string& reply, int timeoutS);
    // The same for a POST: "POST <path> HTTP/1.1", Accept, User-Agent, Host, the authorisation,
    // Content-Length (body + 4), "Connection: Keep-Alive", blank line, the body and "\r\n\r\n".
    // No Content-Type.
    bool Post(const std::string& path, const std::string& body, std::string& reply, int timeoutS);

    // On the caller's connected socket: the GET with the mode's authentication, without reading the
    // reply. For Digest it first sends the plain request, reads the 401, connects the same socket
    // again within the time-out and sends the answered request. 0, with the socket closed, when a
    // send fails; else 1.
    int SendGetRequest(CSecureSock& conn, const std::string& path, int timeoutS);
    // The same for a POST with the headers of CSecureSock::SendHttpRequest; the reply is not read.
    // False (the connection closed) when it is not open or a send fails.
    bool SendPostRequest(CSecureSock& conn, const std::string& path, const std::string& body, int digestTimeoutS);

    // POSTs the JSON body to "/socket/sendPlatformEvent" (3 s time-out, Content-Type
    // "application/json; charset: utf-8", the record's authentication). True only when it was sent
    // and a reply was read.
    bool PostPlatformEvent(const std::string& json, std::string& reply);

    // The path with "id" and "password" appended to its query ("?" or "&"), values percent-encoded;
    // unchanged when both are empty or the query already names both.
    std::string AddLoginToQuery(const std::string& path) const;

    const std::string& GetAddress() const { return m_address; }
    uint16_t GetPort() const { return m_port; }
    const std::string& GetLoginId() const { return m_loginId; }
    int GetAuthMode() const { return m_authMode; }
    bool IsSecure() const { return m_secure; }
    void SetMaxBodySize(int64_t bytes) { m_maxBody = bytes; }

private:
    bool IsQueryMode() const { return m_authMode != kAuthBasic && m_authMode != kAuthDigest; }
    std::string TargetOf(const std::string& path) const { return IsQueryMode() ? AddLoginToQuery(path) : path; }
    // The Authorization line for Basic, or for Digest from the kept challenge; "" otherwise.
    std::string AuthHeader(const std::string& method, const std::string& target);
    static constexpr int kSendTimeoutMs = 10000;
    bool SendOn(CSecureSock& conn, const std::string& method, const std::string& target, const std::string& body,
                const std::string& headers, int timeoutMs);
    // -1 not connected, 0 connected but the exchange failed, 1 a reply was read.
    int Exchange(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& headers, std::string& reply, int timeoutS);
    // Sends the request unanswered, reads a Digest challenge and connects again; true when the
    // connection is ready for the answered request.
    bool ProbeDigest(CSecureSock& conn, const std::string& method, const std::string& target, const std::string& body,
                     int timeoutS);

    std::string m_address;
    uint16_t m_port;
    std::string m_loginId;
    std::string m_password;
    int m_authMode;
    bool m_secure;
    int64_t m_maxBody;
    HttpDigestState m_digest;
};
