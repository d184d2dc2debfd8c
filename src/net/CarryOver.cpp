#include "net/CarryOver.h"

#include "net/SecureSock.h"

#include <algorithm>

int CCarryOver::ReadHead(CSecureSock& conn, std::string& head, const sock::CDeadline& deadline,
                         const sock::StopTest& stop)
{
    size_t end = 0;
    for (;;) {
        // Empty lines before a head (a CR LF ending the body before, or more) are no head.
        m_bytes.erase(0, sock::LeadingEmptyLines(m_bytes));
        if ((end = sock::FindHeadEnd(m_bytes)) != std::string::npos) {
            break;
        }
        if (m_bytes.size() > static_cast<size_t>(sock::kMaxPeekHeader)) {
            return kHeadTooLong;
        }
        const int wait = deadline.MsLeft();
        if ((stop && stop()) || wait <= 0) {
            return 0;
        }
        char piece[4096];
        const int n = conn.RecvCancellable(piece, sizeof piece, 0, wait, stop);
        if (n <= 0) {
            return n;
        }
        m_bytes.append(piece, static_cast<size_t>(n));
    }
    head.assign(m_bytes, 0, end);
    m_bytes.erase(0, end);
    return static_cast<int>(end);
}

size_t CCarryOver::TakeBody(std::string& body, size_t length)
{
    const size_t have = std::min(length, m_bytes.size());
    body.assign(m_bytes, 0, have);
    m_bytes.erase(0, have);
    return have;
}
