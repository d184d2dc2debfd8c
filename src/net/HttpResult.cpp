#include "net/HttpResult.h"

#include "core/XmlCfg.h"
#include "net/SimpleHttpParser.h"

#include <cstdlib>

bool CHttpResult::Parse(const std::string& reply)
{
    CSimpleHttpParser parser(reply);
    m_status = parser.GetStatusCode();
    m_code = m_status;
    m_comment.clear();
    if (m_status == 0) {
        // No status line: the whole text is the body.
        m_body = reply;
        m_bodyLength = static_cast<int64_t>(reply.size());
    } else {
        m_body = parser.GetBody();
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
            const std::string& code = xml.GetValue("$Result$$Code$");
            char* end = nullptr;
            long value = std::strtol(code.c_str(), &end, 10);
            if (!code.empty() && end != code.c_str() && value != 0) {
                m_code = static_cast<int>(value);
                m_comment = xml.GetValue("$Result$$Comment$");
            }
        }
    }
    return m_status != 0;
}
