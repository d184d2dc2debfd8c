#include "net/HttpResult.h"

#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"

#include <cstdint>
#include <string_view>
#include <utility>

bool CHttpResult::Parse(const std::string& reply)
{
    return Parse(std::string(reply));
}

bool CHttpResult::Parse(std::string&& reply)
{
    // The head is read alone; the body is what follows it in the reply.
    const size_t headEnd = sock::FindHeadEnd(reply);
    const CSimpleHttpParser parser(headEnd == std::string::npos ? reply : reply.substr(0, headEnd));
    m_status = parser.GetStatusCode();
    m_code = m_status;
    m_comment.clear();
    if (m_status == 0) {
        // No status line: the whole text is the body.
        m_bodyLength = static_cast<int64_t>(reply.size());
        m_body = std::move(reply);
    } else {
        if (headEnd == std::string::npos) {
            m_body.clear();
        } else {
            reply.erase(0, headEnd);
            m_body = std::move(reply);
        }
        m_bodyLength = parser.GetContentLength();
        // A body without a length (chunked, or none) is not read for a result code.
        if (m_bodyLength < 1) {
            return true;
        }
    }
    // Only a body that is an XML document is read for a result code.
    size_t first = m_body.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && m_body.compare(first, 1, "<") == 0) {
        CXmlCfg xml;
        if (xml.ToCfg(m_body)) {
            // The number the code's text leads with ("-3 left"); one past int is no code, not a wrapped one.
            const std::string& code = xml.GetValue("$Result$$Code$");
            size_t digits = code.find_first_not_of(" \t\r\n");
            if (digits != std::string::npos && (code[digits] == '-' || code[digits] == '+')) {
                ++digits;
            }
            const size_t end = code.find_first_not_of("0123456789", digits);
            int64_t value = 0;
            if (ParseWholeNumber(std::string_view(code).substr(0, end), value, INT32_MIN, INT32_MAX) && value != 0) {
                m_code = static_cast<int>(value);
                m_comment = xml.GetValue("$Result$$Comment$");
            }
        }
    }
    return m_status != 0;
}

bool CHttpResult::AsksForPasswordSetup() const
{
    return m_code == 401 && EqualsNoCase(m_comment, "Administrator Password Setup Required");
}
