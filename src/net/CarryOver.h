#pragma once
// Reading a stream of heads and bodies (a multipart stream) off a connection without peeking: a head is read as
// its bytes come, and whatever a read took beyond the head is carried over here to the body or the next head.
// Peeking would leave a few bytes queued until a whole head is there, which can keep the peer's window shut
// (those bytes hold the receive buffer), so that the rest of the head never comes.

#include "net/Sock.h"

#include <cstddef>
#include <string>

class CSecureSock;

class CCarryOver {
public:
    static constexpr int kHeadTooLong = -2;

    // Reads until a whole head (blank line included, at most sock::kMaxPeekHeader bytes) is held, then moves it
    // into `head`. Its length; 0 on time-out or stop; kHeadTooLong for a longer head; otherwise what the
    // failed read returned (0 for a peer that closed, negative on an error).
    int ReadHead(CSecureSock& conn, std::string& head, const sock::CDeadline& deadline, const sock::StopTest& stop);
    // Moves up to `length` of the bytes carried over into `body`; the count moved.
    size_t TakeBody(std::string& body, size_t length);
    // Forgets what was carried over (a new connection).
    void Clear() { m_bytes.clear(); }
    size_t Size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};
