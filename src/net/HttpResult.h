#pragma once
// A server's reply read from its raw text: the HTTP status, replaced by the result code of an XML
// body ("<Result><Code>n</Code><Comment>...</Comment></Result>") when that code is not 0, the
// comment, and the body. Only a body with a Content-Length of 1 or more (or a text without a status
// line, which is all body) is read for a result code.

#include <cstdint>
#include <string>

class CHttpResult {
public:
    CHttpResult() = default;
    explicit CHttpResult(const std::string& reply) { Parse(reply); }

    // Replaces what was parsed before. False when the text has no status line (the code is then 0).
    bool Parse(const std::string& reply);
    // The same, the body taken from the reply in place: a reply of tens of MiB is not copied.
    bool Parse(std::string&& reply);

    // The HTTP status (0 without a status line), or the leading number of "$Result$$Code$" of an XML
    // body when that is not 0 and lies within int.
    int GetCode() const { return m_code; }
    // "$Result$$Comment$" when the XML code replaced the status, else empty.
    const std::string& GetComment() const { return m_comment; }
    int GetHttpStatus() const { return m_status; }
    // The server's refusal until its administrator password is set: XML code 401 saying
    // "Administrator Password Setup Required" (any letter case).
    bool AsksForPasswordSetup() const;
    // The body; the whole text when it had no status line.
    const std::string& GetBody() const { return m_body; }
    // The Content-Length (-1 when absent); the text's length when it had no status line.
    int64_t GetBodyLength() const { return m_bodyLength; }

private:
    int m_code = 0;
    int m_status = 0;
    std::string m_comment;
    std::string m_body;
    int64_t m_bodyLength = 0;
};
