#pragma once
// One TCP connection of an RTSP session (plain or TLS) with a receive buffer of its own.
//
// Reading is buffered: a reader asks for bytes to be there (Fill), looks at them in place (Data) and
// consumes what it used, so an RTSP reply and the media frames behind it come from one buffer and
// nothing is lost between the session (before PLAY) and the receiver (after it). One thread reads at a
// time. Sending is safe from another thread beside the reader: over TLS every call into the TLS
// state is serialised by a lock that is never held while waiting for the network.

#include "net/SecureSock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CRtspConnection {
public:
    // Room for an interleaved frame of the largest length (65535) with plenty to spare.
    static constexpr size_t kBufferSize = 256 * 1024;

    explicit CRtspConnection(bool secure);
    ~CRtspConnection();
    CRtspConnection(const CRtspConnection&) = delete;
    CRtspConnection& operator=(const CRtspConnection&) = delete;

    bool IsSecure() const { return m_secure; }
    // Connects within the time-out (with the TLS hand-shake when secure). False, closed, otherwise.
    bool Connect(const std::string& host, int port, int timeoutMs);
    bool IsOpen() const;
    // Closes the connection; no reader or sender may be inside a call.
    void Close();

    // Sends every byte within the time-out. The count sent (short on time-out), -1 on an error.
    int SendAll(const void* data, int length, int timeoutMs);

    // Waits until at least `count` bytes are buffered (count <= kBufferSize).
    // 1 done; 0 time-out or stop; -1 error or the peer closed first.
    int Fill(size_t count, int timeoutMs, const sock::StopTest& stop);
    // Receives whatever comes next (at least one byte) within the time-out: >0 bytes added, 0 time-out
    // or stop, -1 error or closed.
    int ReadMore(int timeoutMs, const sock::StopTest& stop);

    const uint8_t* Data() const { return m_buffer.get() + m_begin; }
    size_t Buffered() const { return m_end - m_begin; }
    void Consume(size_t count);

    // errno of the last failed receive (0 when it was a close or a time-out).
    int GetLastError() const { return m_lastError; }

private:
    // One receive into the free part of the buffer, as ReadMore.
    int Receive(int timeoutMs, const sock::StopTest& stop);

    const bool m_secure;
    CSecureSock m_sock;
    std::mutex m_tlsLock;   // TLS calls of the sender and the reader
    std::mutex m_sendLock;  // one sender at a time
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    int m_lastError = 0;
};
