#include "net/SimpleHttpParser.h"

#include "net/Sock.h"

#include <strings.h>

#include <cctype>

namespace {

std::string ParserTrim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool ParserDigits(const std::string& s)
{
    if (s.empty() || s.size() > 18) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CSimpleHttpParser::Parse(const std::string& raw)
{
    *this = CSimpleHttpParser();
    // The first empty line ends the head, however its lines end: a CR LF CR LF inside the body of a head
    // with LF-only lines is body.
    const size_t headEnd = sock::FindHeadEnd(raw);
    m_complete = headEnd != std::string::npos;
    if (m_complete) {
        m_head = raw.substr(0, headEnd);
        m_body = raw.substr(headEnd);
    } else {
        m_head = raw;
    }
    size_t pos = 0;
    bool first = true;
    while (pos < m_head.size()) {
        size_t eol = m_head.find('\n', pos);
        std::string line = m_head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? m_head.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (first) {
            first = false;
            if (line.compare(0, 5, "HTTP/") == 0) {
                size_t sp = line.find(' ');
                std::string code = sp == std::string::npos ? std::string() : line.substr(sp + 1, 3);
                if (code.size() == 3 && ParserDigits(code) &&
                    (line.size() == sp + 4 || line[sp + 4] == ' ')) {
                    m_status = std::stoi(code);
                    m_reason = line.size() > sp + 5 ? line.substr(sp + 5) : std::string();
                }
            } else {
                size_t sp1 = line.find(' ');
                size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
                if (sp2 != std::string::npos && line.compare(sp2 + 1, 5, "HTTP/") == 0) {
                    m_method = line.substr(0, sp1);
                    m_target = line.substr(sp1 + 1, sp2 - sp1 - 1);
                }
            }
            if (line.empty()) {
                return false;
            }
            continue;
        }
        if (line.empty()) {
            break;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            continue;
        }
        m_headers.emplace_back(ParserTrim(line.substr(0, colon)), ParserTrim(line.substr(colon + 1)));
    }
    return !first;
}

std::string CSimpleHttpParser::GetHeader(const std::string& name) const
{
    for (const auto& h : m_headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
            return h.second;
        }
    }
    return {};
}

bool CSimpleHttpParser::HasHeader(const std::string& name) const
{
    for (const auto& h : m_headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

int64_t CSimpleHttpParser::GetContentLength() const
{
    int64_t length = -1;
    for (const auto& h : m_headers) {
        if (strcasecmp(h.first.c_str(), "Content-Length") != 0) {
            continue;
        }
        // Two different lengths would let two readers split the stream differently.
        if (!ParserDigits(h.second) || (length >= 0 && length != std::stoll(h.second))) {
            return -2;
        }
        length = std::stoll(h.second);
    }
    return length;
}

bool CSimpleHttpParser::IsChunked() const
{
    std::string codings;
    for (const auto& h : m_headers) {
        if (strcasecmp(h.first.c_str(), "Transfer-Encoding") == 0) {
            codings += (codings.empty() ? "" : ",") + h.second;
        }
    }
    size_t comma = codings.rfind(',');
    std::string last = ParserTrim(comma == std::string::npos ? codings : codings.substr(comma + 1));
    return strcasecmp(last.c_str(), "chunked") == 0;
}
