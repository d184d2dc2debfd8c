#include "net/UrlFormatter.h"

#include "core/StrList.h"
#include "core/TextUtil.h"

namespace {

bool UrlIsPasswordName(const std::string& name)
{
    std::string n = LowerText(UrlDecodeText(name, true));
    return n == "password" || n == "pw" || n == "passwd" || n == "pwd";
}

// A login name beside a password: "id=<login>&password=..." names the account as much as the password does.
bool UrlIsLoginName(const std::string& name)
{
    std::string n = LowerText(UrlDecodeText(name, true));
    return n == "id" || n == "user" || n == "userid" || n == "username" || n == "login" || n == "loginid";
}

// Finds "user:password@" in the authority: `start` just after "://", `at` on the "@" ending it.
bool UrlFindUserInfo(const std::string& url, size_t& start, size_t& at)
{
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    return at != std::string::npos && at >= start;
}

}  // namespace

std::string UrlDecodeText(const std::string& text, bool query)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        std::string byte;
        if (c == '%' && i + 2 < text.size() && HexTextToBytes(std::string_view(text).substr(i + 1, 2), byte)) {
            out += byte;
            i += 2;
        } else if (c == '+' && query) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string CUrlFormatter::Encode(const std::string& text, bool query) const
{
    std::string encoded = UrlEncodeText(m_encodeUtf8 ? text : Utf8ToAnsi(text));
    if (!query) {
        // Outside the query a "+" is taken literally: a blank must be written as %20 there. Every "+"
        // in the encoded text stands for a blank, since a "+" of the text itself became "%2b".
        std::string out;
        for (char c : encoded) {
            out += c == '+' ? std::string("%20") : std::string(1, c);
        }
        return out;
    }
    return encoded;
}

bool CUrlFormatter::Parse(const std::string& url)
{
    ClearQuery();
    m_scheme.clear();
    m_user.clear();
    m_password.clear();
    m_host.clear();
    m_port = 0;
    m_path.clear();
    std::string rest = url;
    size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        rest.erase(hash);
    }
    std::string query;
    size_t q = rest.find('?');
    if (q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.erase(q);
    }
    size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        m_scheme = rest.substr(0, schemeEnd);
        rest.erase(0, schemeEnd + 3);
        size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string userInfo = authority.substr(0, at);
            authority.erase(0, at + 1);
            size_t colon = userInfo.find(':');
            m_user = UrlDecodeText(userInfo.substr(0, colon), false);
            if (colon != std::string::npos) {
                m_password = UrlDecodeText(userInfo.substr(colon + 1), false);
            }
        }
        size_t colon = authority.rfind(':');
        size_t bracket = authority.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
            std::string port = authority.substr(colon + 1);
            authority.erase(colon);
            if (!port.empty()) {
                if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoi(port) > 65535) {
                    return false;
                }
                m_port = std::stoi(port);
            }
        }
        m_host = UrlDecodeText(authority, false);
        m_secure = EqualsNoCase(m_scheme, "https");
    }
    m_path = UrlDecodeText(rest, false);
    CStrList items;
    items.Split(query, "&");
    for (const auto& item : items) {
        size_t eq = item.find('=');
        SetQueryParameter(UrlDecodeText(item.substr(0, eq), true),
                          eq == std::string::npos ? std::string() : UrlDecodeText(item.substr(eq + 1), true));
    }
    return true;
}

std::string CUrlFormatter::GetUrl() const
{
    std::string url;
    const bool withHost = !m_scheme.empty() && !m_host.empty();
    if (withHost) {
        url = m_scheme + "://";
        if (!m_user.empty()) {
            url += Encode(m_user, false);
            if (!m_password.empty()) {
                url += ":" + Encode(m_password, false);
            }
            url += "@";
        }
        url += Encode(m_host, false);
        if (m_port > 0) {
            url += ":" + std::to_string(m_port);
        }
    }
    CStrList segments;
    segments.Split(m_path, "/");
    for (const auto& segment : segments) {
        url += "/" + Encode(segment, false);
    }
    if (!m_query.empty()) {
        if (!segments.IsEmpty()) {
            url += "?";
        } else if (withHost) {
            url += "/?";
        }
        url += GetQuery();
    }
    return url;
}

std::string CUrlFormatter::GetQuery() const
{
    std::string text;
    for (const auto& [name, value] : m_query) {
        if (!text.empty()) {
            text += "&";
        }
        text += Encode(name, true) + "=" + Encode(value, true);
    }
    return text;
}

void CUrlFormatter::SetQueryParameter(const std::string& name, const std::string& value)
{
    auto it = m_queryIndex.find(name);
    if (it != m_queryIndex.end()) {
        m_query[it->second].second = value;
        return;
    }
    m_queryIndex[name] = m_query.size();
    m_query.emplace_back(name, value);
}

bool CUrlFormatter::RemoveQueryParameter(const std::string& name)
{
    auto it = m_queryIndex.find(name);
    if (it == m_queryIndex.end()) {
        return false;
    }
    m_query.erase(m_query.begin() + static_cast<std::ptrdiff_t>(it->second));
    m_queryIndex.clear();
    for (size_t i = 0; i < m_query.size(); ++i) {
        m_queryIndex[m_query[i].first] = i;
    }
    return true;
}

void CUrlFormatter::ClearQuery()
{
    m_query.clear();
    m_queryIndex.clear();
}

std::string CUrlFormatter::GetQueryParameter(const std::string& name) const
{
    auto it = m_queryIndex.find(name);
    return it == m_queryIndex.end() ? std::string() : m_query[it->second].second;
}

std::string CUrlFormatter::GetRelativePath() const
{
    return !m_path.empty() && m_path[0] == '/' ? m_path.substr(1) : m_path;
}

std::string StripUrlCredentials(const std::string& url)
{
    size_t start = 0;
    size_t at = 0;
    return UrlFindUserInfo(url, start, at) ? url.substr(0, start) + url.substr(at + 1) : url;
}

std::string MaskUrlCredentials(const std::string& url)
{
    std::string out = url;
    size_t start = 0;
    size_t at = 0;
    if (UrlFindUserInfo(out, start, at)) {
        size_t colon = out.find(':', start);
        if (colon != std::string::npos && colon < at) {
            out.replace(start, at - start, "***:***");
        } else if (at > start) {
            out.replace(start, at - start, "***");
        }
    }
    size_t q = out.find('?');
    if (q == std::string::npos) {
        return out;
    }
    std::string masked = out.substr(0, q + 1);
    CStrListEx items;
    items.Split(out.substr(q + 1), '&');
    bool withPassword = false;
    for (int i = 0; i < items.GetCount(); ++i) {
        withPassword = withPassword || UrlIsPasswordName(items[i].substr(0, items[i].find('=')));
    }
    for (int i = 0; i < items.GetCount(); ++i) {
        std::string item = items[i];
        size_t eq = item.find('=');
        if (eq != std::string::npos &&
            (UrlIsPasswordName(item.substr(0, eq)) || (withPassword && UrlIsLoginName(item.substr(0, eq))))) {
            item = item.substr(0, eq + 1) + "***";
        }
        masked += (i > 0 ? "&" : "") + item;
    }
    return masked;
}
