#include "net/SecureSock.h"

#include "core/Log.h"
#include "core/TextUtil.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr int kTlsClosed = -2;
constexpr int kTlsRecord = 16384;
// Header fields and request lines built from these must not take CR or LF from outside text.
bool SecureHasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string SecureOpenSslError()
{
    unsigned long e = ERR_get_error();
    if (e == 0) {
        return "no detail";
    }
    char text[256];
    ERR_error_string_n(e, text, sizeof(text));
    ERR_clear_error();
    return text;
}

// Trust settings and the shared client context, rebuilt when the CA file changes.
struct SecureTrust {
    std::mutex mutex;
    std::string caFile;
    std::set<std::string> unverifiedHosts;
    std::set<std::string> loggedHosts;
    SSL_CTX* ctx = nullptr;
    ~SecureTrust()
    {
        if (ctx != nullptr) {
            SSL_CTX_free(ctx);
        }
    }
};

SecureTrust& Trust()
{
    static SecureTrust trust;
    return trust;
}

// A reference to the shared client context (the caller frees it), or none.
SSL_CTX* SecureAcquireContext()
{
    // A peer that goes away while we write must give an error, not end the process.
    static std::once_flag sigpipeOnce;
    std::call_once(sigpipeOnce, [] {
        struct sigaction old {};
        if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
    });
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.ctx == nullptr) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (ctx == nullptr) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - Cannot make a TLS context: %s\r\n",
                          SecureOpenSslError().c_str());
            return nullptr;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - Cannot load the system trust store.\r\n");
        }
        if (!t.caFile.empty() && SSL_CTX_load_verify_locations(ctx, t.caFile.c_str(), nullptr) != 1) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - Cannot load the CA file '%s': %s\r\n",
                          t.caFile.c_str(), SecureOpenSslError().c_str());
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        t.ctx = ctx;
    }
    SSL_CTX_up_ref(t.ctx);
    return t.ctx;
}

}  // namespace

void CSecureSock::SetCaFile(const std::string& path)
{
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.caFile == path) {
        return;
    }
    t.caFile = path;
    // Connections made so far keep their reference; new ones get a context with the new file.
    if (t.ctx != nullptr) {
        SSL_CTX_free(t.ctx);
        t.ctx = nullptr;
    }
}

void CSecureSock::SetVerifyPeerFor(const std::string& host, bool verify)
{
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto key = LowerText(host);
    if (verify) {
        t.unverifiedHosts.erase(key);
        t.loggedHosts.erase(key);
    } else {
        t.unverifiedHosts.insert(key);
    }
}

bool CSecureSock::GetVerifyPeerFor(const std::string& host)
{
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.unverifiedHosts.count(LowerText(host)) == 0;
}

CSecureSock::CSecureSock(bool secure) : m_secure(secure ? 1 : 0) {}

CSecureSock::~CSecureSock()
{
    Close();
}

CSecureSock::CSecureSock(CSecureSock&& other) noexcept
{
    Swap(other);
}

CSecureSock& CSecureSock::operator=(CSecureSock&& other) noexcept
{
    if (this != &other) {
        Close();
        Swap(other);
    }
    return *this;
}

void CSecureSock::Swap(CSecureSock& other) noexcept
{
    std::swap(m_secure, other.m_secure);
    std::swap(m_socket, other.m_socket);
    std::swap(m_recvBufferSize, other.m_recvBufferSize);
    std::swap(m_sendBufferSize, other.m_sendBufferSize);
    std::swap(m_ctx, other.m_ctx);
    std::swap(m_ssl, other.m_ssl);
    std::swap(m_tlsBuffer, other.m_tlsBuffer);
    std::swap(m_host, other.m_host);
}

void CSecureSock::SetBufferSizes(int recvSize, int sendSize)
{
    m_recvBufferSize = std::max(recvSize, 0);
    m_sendBufferSize = std::max(sendSize, 0);
}

void CSecureSock::Attach(int socket)
{
    Close();
    m_secure = 0;
    m_socket = socket;
    m_host.clear();
}

bool CSecureSock::IsOpen() const
{
    return m_socket >= 0 && (m_secure == 0 || (m_ctx != nullptr && m_ssl != nullptr));
}

bool CSecureSock::Connect(const std::string& host, int port, int timeoutMs)
{
    Close();
    auto deadline = sock::Deadline(timeoutMs);
    m_socket = sock::Connect(host, port, timeoutMs);
    if (m_socket < 0) {
        return false;
    }
    m_host = host;
    if (m_recvBufferSize > 0) {
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &m_recvBufferSize, sizeof(m_recvBufferSize));
    }
    if (m_sendBufferSize > 0) {
        ::setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &m_sendBufferSize, sizeof(m_sendBufferSize));
    }
    if (m_secure != 0 && !StartTls(host, std::max(sock::MsLeft(deadline), 1))) {
        Close();
        return false;
    }
    return true;
}

bool CSecureSock::Open(const std::string& host, int port)
{
    return Connect(host, port, 10 * 200);
}

bool CSecureSock::StartTls(const std::string& host, int timeoutMs)
{
    m_ctx = SecureAcquireContext();
    if (m_ctx == nullptr) {
        return false;
    }
    m_ssl = SSL_new(m_ctx);
    if (m_ssl == nullptr || SSL_set_fd(m_ssl, m_socket) != 1) {
        WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - Cannot make a TLS session: %s\r\n",
                      SecureOpenSslError().c_str());
        return false;
    }
    in_addr v4{};
    in6_addr v6{};
    const bool isAddress =
        ::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
    if (!isAddress) {
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
    }
    if (GetVerifyPeerFor(host)) {
        X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        int ok = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                           : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        if (ok != 1) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - Cannot check the name '%s'.\r\n",
                          host.c_str());
            return false;
        }
    } else {
        SSL_set_verify(m_ssl, SSL_VERIFY_NONE, nullptr);
        auto& t = Trust();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.loggedHosts.insert(LowerText(host)).second) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 2,
                          "INFO - The certificate of '%s' is not verified (turned off for this server).\r\n",
                          host.c_str());
        }
    }
    auto deadline = sock::Deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        int r = SSL_connect(m_ssl);
        if (r == 1) {
            return true;
        }
        int e = SSL_get_error(m_ssl, r);
        int left = sock::MsLeft(deadline);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && left > 0) {
            if (sock::Poll(m_socket, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left) < 0) {
                break;
            }
            continue;
        }
        long verify = SSL_get_verify_result(m_ssl);
        if (verify != X509_V_OK) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1,
                          "ERROR - The certificate of '%s' is refused: %s\r\n", host.c_str(),
                          X509_verify_cert_error_string(verify));
        } else if (left <= 0) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - TLS hand-shake with '%s' timed out.\r\n",
                          host.c_str());
        } else {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Connect"), 1, "ERROR - TLS hand-shake with '%s' failed: %s\r\n",
                          host.c_str(), SecureOpenSslError().c_str());
        }
        break;
    }
    return false;
}

int CSecureSock::SendAll(const void* data, int length, int timeoutMs)
{
    if (!IsOpen() || length < 0 || (data == nullptr && length > 0)) {
        return -1;
    }
    if (m_secure == 0) {
        return sock::SendAll(m_socket, data, length, 0, timeoutMs);
    }
    auto deadline = sock::Deadline(timeoutMs);
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        ERR_clear_error();
        int n = SSL_write(m_ssl, p + sent, length - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        int e = SSL_get_error(m_ssl, n);
        if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ) {
            WriteLogLevel(ZEM_LOG_SITE("CSecureSock::SendAll"), 1, "ERROR - TLS write failed (%d): %s\r\n", e,
                          SecureOpenSslError().c_str());
            return -1;
        }
        int left = sock::MsLeft(deadline);
        if (left <= 0) {
            break;
        }
        // Tries again within 10 ms, sooner when the socket is ready.
        sock::Poll(m_socket, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, std::min(left, 10));
    }
    return sent;
}

int CSecureSock::TlsFill(int timeoutMs, const sock::StopTest& stop)
{
    auto deadline = sock::Deadline(timeoutMs);
    char piece[kTlsRecord];
    for (;;) {
        if (stop && stop()) {
            return 0;
        }
        ERR_clear_error();
        int n = SSL_read(m_ssl, piece, sizeof(piece));
        if (n > 0) {
            m_tlsBuffer.append(piece, static_cast<size_t>(n));
            return n;
        }
        int e = SSL_get_error(m_ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            int left = sock::MsLeft(deadline);
            if (left <= 0) {
                return 0;
            }
            if (sock::Poll(m_socket, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, std::min(left, 1000)) < 0) {
                return -1;
            }
            continue;
        }
        if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
            return kTlsClosed;
        }
        WriteLogLevel(ZEM_LOG_SITE("CSecureSock::Recv"), 1, "ERROR - TLS read failed (%d): %s\r\n", e,
                      SecureOpenSslError().c_str());
        return -1;
    }
}

int CSecureSock::TlsTake(void* buffer, int length, bool peek)
{
    int n = std::min(length, static_cast<int>(m_tlsBuffer.size()));
    if (n > 0) {
        std::memcpy(buffer, m_tlsBuffer.data(), static_cast<size_t>(n));
        if (!peek) {
            m_tlsBuffer.erase(0, static_cast<size_t>(n));
        }
    }
    return n;
}

int CSecureSock::TlsRecv(void* buffer, int size, int flags, int timeoutMs, const sock::StopTest& stop)
{
    if (static_cast<int>(m_tlsBuffer.size()) < size) {
        // A peek that already has bytes only takes what has come meanwhile, without waiting.
        int r = TlsFill(m_tlsBuffer.empty() ? timeoutMs : 0, stop);
        if (r < 0 && m_tlsBuffer.empty()) {
            return r;
        }
    }
    return TlsTake(buffer, size, (flags & MSG_PEEK) != 0);
}

int CSecureSock::Recv(void* buffer, int length, int flags, int timeoutMs)
{
    if (!IsOpen() || buffer == nullptr || length <= 0) {
        return -1;
    }
    if (m_secure == 0) {
        return sock::Recv(m_socket, buffer, length, flags, timeoutMs);
    }
    int r = TlsRecv(buffer, length, flags, timeoutMs, nullptr);
    return r == kTlsClosed ? 0 : r;
}

int CSecureSock::RecvCancellable(void* buffer, int size, int flags, int timeoutMs, const sock::StopTest& stop)
{
    if (!IsOpen() || buffer == nullptr || size <= 0) {
        return -1;
    }
    if (m_secure == 0) {
        return sock::RecvCancellable(m_socket, buffer, size, flags, timeoutMs, stop);
    }
    int r = TlsRecv(buffer, size, flags, timeoutMs, stop);
    return r < 0 ? -1 : r;
}

int CSecureSock::sslRecvAll2(void* buffer, int length, int flags, int timeoutMs, const sock::StopTest& stop)
{
    if (!IsOpen() || length < 0 || (buffer == nullptr && length > 0)) {
        return -1;
    }
    if (m_secure == 0) {
        return sock::RecvAllCancellable(m_socket, buffer, length, flags, timeoutMs, stop);
    }
    const bool peek = (flags & MSG_PEEK) != 0;
    if (peek && length > kTlsRecord) {
        WriteLogLevel(ZEM_LOG_SITE("CSecureSock::sslRecvAll2"), 1,
                      "ERROR - A peek of %d bytes is more than one TLS record.\r\n", length);
        return -1;
    }
    auto deadline = sock::Deadline(timeoutMs);
    char* p = static_cast<char*>(buffer);
    int got = peek ? 0 : TlsTake(p, length, false);
    while ((peek ? static_cast<int>(m_tlsBuffer.size()) : got) < length) {
        int r = TlsFill(sock::MsLeft(deadline), stop);
        if (r == -1) {
            return -1;
        }
        // Closed early, timed out or stopped: a short count.
        if (r <= 0) {
            break;
        }
        if (!peek) {
            got += TlsTake(p + got, length - got, false);
        }
    }
    return peek ? TlsTake(p, length, true) : got;
}

int CSecureSock::RecvHeader(std::string& header, const sock::CDeadline& deadline, const sock::StopTest& stop,
                            int maxHead)
{
    header.clear();
    if (!IsOpen()) {
        return 0;
    }
    auto peek = [&](char* buf, int size, int ms) { return RecvCancellable(buf, size, MSG_PEEK, ms, stop); };
    auto read = [&](char* buf, int len, int ms) { return sslRecvAll2(buf, len, 0, ms, stop); };
    return sock::ReadHeadWith(peek, read, header, deadline, maxHead, stop);
}

int CSecureSock::RecvHeader(std::string& header, int timeoutS, const sock::StopTest& stop)
{
    return RecvHeader(header, sock::CDeadline(std::clamp(timeoutS, 0, sock::kMaxTimeoutMs / 1000) * 1000), stop);
}

void CSecureSock::sslClose()
{
    if (m_ssl != nullptr) {
        ERR_clear_error();
        if (SSL_shutdown(m_ssl) == 0 && m_socket >= 0) {
            ::shutdown(m_socket, SHUT_WR);
        }
        ERR_clear_error();
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx != nullptr) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
    m_tlsBuffer.clear();
}

void CSecureSock::Close()
{
    sslClose();
    sock::Close(m_socket);
}

bool CSecureSock::SendHttpRequest(const std::string& method, const std::string& host, const std::string& path,
                                  const std::string& body, const std::string& extraHeaders, int timeoutMs)
{
    if (SecureHasLineBreak(method) || SecureHasLineBreak(host) || SecureHasLineBreak(path)) {
        WriteLogLevel(ZEM_LOG_SITE("CSecureSock::SendHttpRequest"), 1,
                      "ERROR - Line break in the request line or host refused.\r\n");
        Close();
        return false;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\nHost: " + host +
                          "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size() + 4) +
                          "\r\nConnection: Keep-Alive\r\n\r\n" + body + "\r\n\r\n";
    int length = static_cast<int>(request.size());
    if (SendAll(request.data(), length, timeoutMs) != length) {
        WriteLogLevel(ZEM_LOG_SITE("CSecureSock::SendHttpRequest"), 1, "ERROR - Request to '%s' not sent.\r\n",
                      host.c_str());
        Close();
        return false;
    }
    return true;
}
