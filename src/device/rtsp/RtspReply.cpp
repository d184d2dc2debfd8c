#include "device/rtsp/RtspReply.h"

#include "core/Log.h"
#include "core/TextUtil.h"

#include <algorithm>

namespace {

bool ReplyStartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The run of decimal digits at the start of the text (0 when there is none), kept above `limit` once it passes
// it.
size_t LeadingDigits(std::string_view text, size_t limit)
{
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min(value * 10 + static_cast<size_t>(c - '0'), limit + 1);
    }
    return value;
}

}  // namespace

size_t CRtspReply::FindHeaderEnd(std::string_view data)
{
    size_t pos = data.find("\r\n\r\n");
    return pos == std::string_view::npos ? std::string_view::npos : pos + 4;
}

bool CRtspReply::CheckStatusLine(std::string_view text)
{
    std::string_view head = text.substr(0, 255);
    size_t lineEnd = head.find("\r\n");
    bool ok = (ReplyStartsWith(head, "RTSP/1.0 ") || ReplyStartsWith(head, "HTTP/1.0 ")) &&
              lineEnd != std::string_view::npos;
    if (ok) {
        std::string_view line = head.substr(0, lineEnd);
        ok = std::count(line.begin(), line.end(), ' ') >= 2;
    }
    if (!ok) {
        // The line goes into the log as printable characters only.
        std::string shown;
        for (char c : head) {
            shown += (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) ? c : '.';
        }
        WriteLogLevel(ZEM_LOG_SITE("CBaseRTSP::CheckStatusLine"), 1, "ERROR - RTSP status line is wrong. line=%s\r\n",
                      shown.c_str());
    }
    return ok;
}

bool CRtspReply::ParseHeader(std::string_view header)
{
    m_status = 0;
    m_contentLength = 0;
    m_hasContentLength = false;
    m_cseq = -1;
    m_fields.clear();
    m_text.clear();
    m_body.clear();
    if (header.size() > kMaxReply) {
        WriteLogLevel(ZEM_LOG_SITE("CBaseRTSP::RecvReply"), 1, "ERROR - RTSP reply longer than %zu bytes.\r\n",
                      kMaxReply);
        return false;
    }
    if (!CheckStatusLine(header)) {
        return false;
    }
    m_text.assign(header);
    size_t lineEnd = header.find("\r\n");
    std::string_view status = header.substr(0, lineEnd);
    size_t firstBlank = status.find(' ');
    size_t secondBlank = status.find(' ', firstBlank + 1);
    m_status = static_cast<int>(LeadingDigits(status.substr(firstBlank + 1, secondBlank - firstBlank - 1), 999999));

    size_t pos = lineEnd + 2;
    while (pos < header.size()) {
        size_t end = header.find("\r\n", pos);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view line = header.substr(pos, end - pos);
        pos = end + 2;
        size_t colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos || colon == 0) {
            continue;  // the blank line, or a line that is no field
        }
        std::string name(TrimRtspText(line.substr(0, colon)));
        std::string value(TrimRtspText(line.substr(colon + 1)));
        if (EqualsNoCase(name, "Content-Length")) {
            // The digits of the value wherever the blanks before it end: read at a fixed place after the name, a
            // value written without a blank would lose its first digit and the reply's end be misplaced.
            m_contentLength = LeadingDigits(value, kMaxReply);
            m_hasContentLength = true;
        } else if (EqualsNoCase(name, "CSeq")) {
            int64_t cseq = -1;
            m_cseq = ParseRtspNumber(value, cseq) ? cseq : -1;
        }
        m_fields.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

bool CRtspReply::GetHeader(std::string_view name, std::string& value) const
{
    for (const auto& field : m_fields) {
        if (EqualsNoCase(field.first, name)) {
            value = field.second;
            return true;
        }
    }
    value.clear();
    return false;
}

std::vector<std::string> CRtspReply::GetHeaders(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& field : m_fields) {
        if (EqualsNoCase(field.first, name)) {
            values.push_back(field.second);
        }
    }
    return values;
}

bool CRtspReply::IsOkFor(int64_t cseq) const
{
    return m_status == 200 && (cseq <= 0 || m_cseq == cseq);
}

bool GetHeaderValue(std::string_view text, std::string_view name, std::string_view terminator, std::string& value,
                    size_t maxLength)
{
    value.clear();
    size_t start = FindNoCase(text, name);
    if (start == std::string_view::npos) {
        return false;
    }
    start += name.size();
    size_t end = text.find(terminator, start);
    if (end == std::string_view::npos || end - start > maxLength) {
        return false;
    }
    value.assign(text.substr(start, end - start));
    return true;
}

bool ParseRtspNumber(std::string_view text, int64_t& value)
{
    text = TrimRtspText(text);
    if (text.empty() || text.size() > 9) {
        return false;
    }
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

std::string_view TrimRtspText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}
