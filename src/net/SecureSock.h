#pragma once
// A TCP connection, plain or TLS (OpenSSL 3). TLS checks the peer's certificate chain and host
// name against the system trust store (plus a CA file the application may add); verification can
// be turned off per host for installations with self-signed certificates.
// One object owns its connection: it cannot be copied, only moved.

#include "net/Sock.h"

#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class CSecureSock {
public:
    explicit CSecureSock(bool secure = false);
    ~CSecureSock();
    CSecureSock(const CSecureSock&) = delete;
    CSecureSock& operator=(const CSecureSock&) = delete;
    CSecureSock(CSecureSock&& other) noexcept;
    CSecureSock& operator=(CSecureSock&& other) noexcept;

    // The TLS switch; set it before connecting.
    void SetSecure(bool secure) { m_secure = secure ? 1 : 0; }
    bool IsSecure() const { return m_secure != 0; }
    // Receive and send buffer sizes applied at connect; 0 keeps the system's.
    void SetBufferSizes(int recvSize, int sendSize);

    // Connects within the time-out and, with the TLS switch on, does the hand-shake. On failure
    // the socket is closed (GetSocket() is -1) and no TLS session is left.
    bool Connect(const std::string& host, int port, int timeoutMs);
    // Closes an old connection, then connects as Connect with 10 looks 200 ms apart.
    bool Open(const std::string& host, int port);

    // Takes a connected plain socket (an accepted one) as this object's own; closes an old one.
    void Attach(int socket);

    // A socket and, with TLS, both TLS objects.
    bool IsOpen() const;
    int GetSocket() const { return m_socket; }
    const std::string& GetHost() const { return m_host; }

    // The count sent (the whole length when all went out), or -1 on an error.
    int SendAll(const void* data, int length, int timeoutMs);
    // As sock::Recv (MSG_PEEK allowed).
    int Recv(void* buffer, int length, int flags, int timeoutMs);
    // As sock::RecvCancellable.
    int RecvCancellable(void* buffer, int size, int flags, int timeoutMs, const sock::StopTest& stop);
    // Reads exactly length bytes: the count (short on time-out, stop or close), -1 on error.
    // Over TLS a peek of 16385 bytes or more (more than one record) is refused with -1.
    int sslRecvAll2(void* buffer, int length, int flags, int timeoutMs, const sock::StopTest& stop);
    int RecvEx(void* buffer, int length, int flags, int timeoutMs, const sock::StopTest& stop = nullptr)
    {
        return sslRecvAll2(buffer, length, flags, timeoutMs, stop);
    }
    // Reads a head up to the blank line as sock::RecvHeader does, over TLS as well: up to maxHead
    // bytes, complete within the deadline.
    int RecvHeader(std::string& header, int timeoutS, const sock::StopTest& stop = nullptr);
    int RecvHeader(std::string& header, const sock::CDeadline& deadline, const sock::StopTest& stop = nullptr,
                   int maxHead = sock::kMaxPeekHeader);

    // TLS shutdown (a half-close of the socket when the peer has not answered it), then frees the
    // TLS objects. The socket stays open. No effect without TLS.
    void sslClose();
    // sslClose, then closes the socket.
    void Close();

    // Sends "<method> <path> HTTP/1.1" with Accept, User-Agent "OVIX", Host, the extra header lines,
    // Content-Length (body length + 4), "Connection: Keep-Alive", the body and "\r\n\r\n": the peers
    // expect those four bytes and count them. False, with the connection closed, unless every byte
    // went within the time-out; false at once when method, host or path hold CR or LF.
    bool SendHttpRequest(const std::string& method, const std::string& host, const std::string& path,
                         const std::string& body, const std::string& extraHeaders, int timeoutMs = 10000);

    // Process-wide trust settings.
    // A PEM file of CA certificates trusted besides the system store; empty: the system store only.
    static void SetCaFile(const std::string& path);
    // Turns verification of the named host's certificate off (or back on). Logged once per host.
    static void SetVerifyPeerFor(const std::string& host, bool verify);
    static bool GetVerifyPeerFor(const std::string& host);

private:
    bool StartTls(const std::string& host, int timeoutMs);
    // Reads one piece of what the TLS session has (waiting up to the time-out) into m_tlsBuffer:
    // >0 bytes added, 0 time-out or stop, -2 when the peer closed, -1 on an error.
    int TlsFill(int timeoutMs, const sock::StopTest& stop);
    int TlsTake(void* buffer, int length, bool peek);
    // One receive over TLS as sock::Recv; kTlsClosed when the peer closed and nothing is left.
    int TlsRecv(void* buffer, int size, int flags, int timeoutMs, const sock::StopTest& stop);
    void Swap(CSecureSock& other) noexcept;

    int32_t m_secure = 0;
    int m_socket = sock::kInvalidSocket;
    int m_recvBufferSize = 0;
    int m_sendBufferSize = 0;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    // TLS bytes read but not yet taken: peeks look into it, reads take from it first.
    std::string m_tlsBuffer;
    std::string m_host;
};
