#pragma once
// One RTSP (or HTTP tunnel) reply as it came from a camera: the status line, the header fields and
// the body, parsed field by field. Everything here is outside input, so every text is bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CRtspReply {
public:
    // Longest reply, header and body together: a longer one cannot complete.
    static constexpr size_t kMaxReply = 8191;

    // Position just behind the "\r\n\r\n" that ends the header, or npos when it has not come yet.
    static size_t FindHeaderEnd(std::string_view data);

    // The status line check: "RTSP/1.0 " or "HTTP/1.0 ", a line end, and a code and a reason after two
    // blanks. Logs the line (at most 255 characters) at the error level otherwise.
    static bool CheckStatusLine(std::string_view text);

    // Parses a complete header (the status line through the blank line). The status code is the number
    // between the first two blanks (0 when there is none), the Content-Length the digits of its value (0
    // without; above kMaxReply once it passes it). False, with a log line, when the status line is wrong or the
    // header is longer than kMaxReply. The body is set apart with SetBody.
    bool ParseHeader(std::string_view header);
    void SetBody(std::string body) { m_body = std::move(body); }

    // The status code, 0 before a parse.
    int GetStatusCode() const { return m_status; }
    const std::string& GetBody() const { return m_body; }
    // The header as it came, status line to blank line.
    const std::string& GetText() const { return m_text; }

    // The first value of a header field (names compared without case), trimmed; false when absent.
    bool GetHeader(std::string_view name, std::string& value) const;
    // Every value of a header field, in order (for WWW-Authenticate).
    std::vector<std::string> GetHeaders(std::string_view name) const;
    // The announced body length, 0 when none was given. A reply whose header and body together pass
    // kMaxReply cannot complete.
    size_t GetContentLength() const { return m_contentLength; }
    bool HasContentLength() const { return m_hasContentLength; }
    // The CSeq, -1 when absent or not a number.
    int64_t GetCSeq() const { return m_cseq; }
    // True for a 200 reply whose CSeq is `cseq` (any CSeq when `cseq` is 0 or less).
    bool IsOkFor(int64_t cseq) const;

private:
    int m_status = 0;
    size_t m_contentLength = 0;
    bool m_hasContentLength = false;
    int64_t m_cseq = -1;
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::string m_text;
    std::string m_body;
};

// The value that follows `name` in `text` (name searched without case), up to the first `terminator`
// after it; false when the name or the terminator is missing or the value is longer than maxLength.
bool GetHeaderValue(std::string_view text, std::string_view name, std::string_view terminator, std::string& value,
                    size_t maxLength = 1024);

// The text without blanks and tabs around it and without a final CR.
std::string_view TrimRtspText(std::string_view text);

// A decimal number of at most 9 digits (blanks around it allowed); false otherwise.
bool ParseRtspNumber(std::string_view text, int64_t& value);
