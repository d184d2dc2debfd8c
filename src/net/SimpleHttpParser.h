#pragma once
// Parses one HTTP/1.x message held as text: the start line (a reply's status or a request's method
// and target), the header fields and the body after the blank line.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSimpleHttpParser {
public:
    CSimpleHttpParser() = default;
    explicit CSimpleHttpParser(const std::string& raw) { Parse(raw); }

    // Replaces what was parsed before. False when the text has no start line.
    bool Parse(const std::string& raw);

    // The status of a reply's "HTTP/x.y NNN reason" line; 0 when the first line is no status line.
    int GetStatusCode() const { return m_status; }
    const std::string& GetReason() const { return m_reason; }
    // A request's "METHOD target HTTP/x.y" line; empty when the first line is no request line.
    const std::string& GetMethod() const { return m_method; }
    const std::string& GetTarget() const { return m_target; }

    // The first field of that name (any letter case), trimmed; "" when absent.
    std::string GetHeader(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& GetHeaders() const { return m_headers; }
    // Content-Length: -1 when absent; -2 when malformed or given twice with different values.
    int64_t GetContentLength() const;
    // True when the last transfer coding is "chunked".
    bool IsChunked() const;

    // True when the blank line that ends the head was found.
    bool HasCompleteHead() const { return m_complete; }
    // The head up to and including the blank line, and the text after it.
    const std::string& GetHead() const { return m_head; }
    const std::string& GetBody() const { return m_body; }

private:
    int m_status = 0;
    std::string m_reason;
    std::string m_method;
    std::string m_target;
    std::vector<std::pair<std::string, std::string>> m_headers;
    bool m_complete = false;
    std::string m_head;
    std::string m_body;
};
