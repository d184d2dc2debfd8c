#include "device/rtsp/RtspConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

CRtspConnection::CRtspConnection(bool secure)
    : m_secure(secure), m_sock(secure), m_buffer(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize))
{
}

CRtspConnection::~CRtspConnection()
{
    Close();
}

bool CRtspConnection::Connect(const std::string& host, int port, int timeoutMs)
{
    m_begin = m_end = 0;
    m_lastError = 0;
    return m_sock.Connect(host, port, timeoutMs);
}

bool CRtspConnection::IsOpen() const
{
    return m_sock.IsOpen();
}

void CRtspConnection::Close()
{
    std::lock_guard<std::mutex> lock(m_tlsLock);
    m_sock.Close();
    m_begin = m_end = 0;
}

int CRtspConnection::SendAll(const void* data, int length, int timeoutMs)
{
    std::lock_guard<std::mutex> sendLock(m_sendLock);
    if (!m_sock.IsOpen() || length < 0) {
        return -1;
    }
    if (!m_secure) {
        return m_sock.SendAll(data, length, timeoutMs);
    }
    // TLS: each write attempt under the TLS lock, the waits for room outside it.
    const auto deadline = sock::Deadline(timeoutMs);
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        int n = 0;
        {
            std::lock_guard<std::mutex> lock(m_tlsLock);
            n = m_sock.SendAll(p + sent, length - sent, 0);
        }
        if (n < 0) {
            return -1;
        }
        sent += n;
        if (sent >= length) {
            break;
        }
        int left = sock::MsLeft(deadline);
        if (left <= 0) {
            break;
        }
        sock::Poll(m_sock.GetSocket(), POLLOUT, std::min(left, 10));
    }
    return sent;
}

void CRtspConnection::Consume(size_t count)
{
    m_begin += std::min(count, m_end - m_begin);
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    }
}

int CRtspConnection::Receive(int timeoutMs, const sock::StopTest& stop)
{
    if (m_end == kBufferSize) {
        // Moves what is left to the front; a reader never needs more than the whole buffer.
        if (m_begin == 0) {
            return -1;
        }
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    uint8_t* free = m_buffer.get() + m_end;
    const int room = static_cast<int>(kBufferSize - m_end);
    int n = 0;
    if (!m_secure) {
        errno = 0;
        n = m_sock.RecvCancellable(free, room, 0, timeoutMs, stop);
        m_lastError = n < 0 ? errno : 0;
    } else {
        const auto deadline = sock::Deadline(timeoutMs);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_tlsLock);
                n = m_sock.RecvCancellable(free, room, 0, 0, nullptr);
            }
            if (n != 0) {
                m_lastError = 0;
                break;
            }
            int left = sock::MsLeft(deadline);
            if (left <= 0 || (stop && stop())) {
                break;
            }
            // Waits for the next TLS record without holding the lock, a second at most between stop tests.
            if (sock::Poll(m_sock.GetSocket(), POLLIN, std::min(left, 1000)) < 0) {
                m_lastError = errno;
                n = -1;
                break;
            }
        }
    }
    if (n > 0) {
        m_end += static_cast<size_t>(n);
    }
    return n;
}

int CRtspConnection::ReadMore(int timeoutMs, const sock::StopTest& stop)
{
    if (!m_sock.IsOpen()) {
        return -1;
    }
    return Receive(timeoutMs, stop);
}

int CRtspConnection::Fill(size_t count, int timeoutMs, const sock::StopTest& stop)
{
    if (count > kBufferSize || !m_sock.IsOpen()) {
        return -1;
    }
    if (m_end - m_begin >= count) {
        return 1;
    }
    if (kBufferSize - m_begin < count) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    const auto deadline = sock::Deadline(timeoutMs);
    while (m_end - m_begin < count) {
        int left = sock::MsLeft(deadline);
        if (left <= 0) {
            return 0;
        }
        int n = Receive(left, stop);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            return 0;
        }
    }
    return 1;
}
