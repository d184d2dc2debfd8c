#pragma once
// A server's reply read from its raw text: the HTTP status, replaced by the result code of an XML
// body ("<Result><Code>n</Code><Comment>...</Comment></Result>") when that code is not 0, the
// comment, and the body.

#include <cstddef>
#include <string>

class CHttpResult {
public:
    CHttpResult() = default;
    explicit CHttpResult(const std::string& reply) { Parse(reply); }

    // Replaces what was parsed before. False when the text has no status line (the code is then 0).
    bool Parse(const std::string& reply);

    // The HTTP status, or "$Result$$Code$" of an XML body when it is not 0.
    int GetCode() const { return m_code; }
    // The status line's reason, or "$Result$$Comment$" when the XML code replaced the status.
    const std::string& GetComment() const { return m_comment; }
    int GetHttpStatus() const { return m_status; }
    const std::string& GetBody() const { return m_body; }
    size_t GetBodyLength() const { return m_body.size(); }

private:
    int m_code = 0;
    int m_status = 0;
    std::string m_comment;
    std::string m_body;
};
