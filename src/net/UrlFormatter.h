#pragma once
// Builds and parses URLs from their parts: scheme, user, password, host, port, path segments and
// an ordered list of query parameters.

#include <map>
#include <string>
#include <utility>
#include <vector>

class CUrlFormatter {
public:
    // Every part empty, port 0, not secure, UTF-8 on the wire.
    CUrlFormatter() = default;
    virtual ~CUrlFormatter() = default;

    // Replaces the parts with those of the URL text ("scheme://user:password@host:port/path?query",
    // every part optional); percent-escapes are decoded. False for a port that is not a number.
    bool Parse(const std::string& url);

    // When scheme and host are set: "scheme://", "user[:password]@" when a user is set, the host,
    // ":port" when the port is above 0. Then "/segment" per path segment. Then, with query
    // parameters, "?" and the query; a URL with a host but no path gets "/?" before it, and a
    // formatter without host or path gives the query alone (used as a form body).
    // Every part is percent-encoded with lower-case hex.
    std::string GetUrl() const;
    // "name=value" pairs joined by "&" in insertion order, percent-encoded.
    std::string GetQuery() const;

    const std::string& GetScheme() const { return m_scheme; }
    void SetScheme(const std::string& scheme) { m_scheme = scheme; }
    const std::string& GetUser() const { return m_user; }
    void SetUser(const std::string& user) { m_user = user; }
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(const std::string& password) { m_password = password; }
    const std::string& GetHost() const { return m_host; }
    void SetHost(const std::string& host) { m_host = host; }
    int GetPort() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    // The path as "/"-separated segments; empty segments are dropped when the URL is built.
    const std::string& GetPath() const { return m_path; }
    virtual void SetPath(const std::string& path) { m_path = path; }
    bool IsSecure() const { return m_secure; }
    void SetSecure(bool secure) { m_secure = secure; }

    // Appends a new name, or replaces the value of a known one in place.
    virtual void SetQueryParameter(const std::string& name, const std::string& value);
    // Removes a parameter; later ones move up. False when the name is unknown.
    bool RemoveQueryParameter(const std::string& name);
    void ClearQuery();
    int GetQueryParameterCount() const { return static_cast<int>(m_query.size()); }
    // The value of a parameter, "" when absent.
    std::string GetQueryParameter(const std::string& name) const;

    // 443 when secure, else 80.
    int GetDefaultPort() const { return m_secure ? 443 : 80; }
    // The path without its leading "/".
    std::string GetRelativePath() const;

    // Texts are UTF-8 inside the program. On (the default), they go on the wire as UTF-8; off, they
    // are first converted to the installation's code page, for peers that expect its bytes.
    void SetEncodeUtf8(bool on) { m_encodeUtf8 = on; }
    bool GetEncodeUtf8() const { return m_encodeUtf8; }

private:
    std::string Encode(const std::string& text, bool query) const;

    std::string m_scheme;
    std::string m_user;
    std::string m_password;
    std::string m_host;
    int m_port = 0;
    bool m_secure = false;
    std::string m_path;
    std::vector<std::pair<std::string, std::string>> m_query;
    std::map<std::string, size_t> m_queryIndex;
    bool m_encodeUtf8 = true;
};

// The URL (or request target) with its credentials hidden, for log lines: "***:***@host" (user and
// password), the values of query parameters named like a password ("password", "pw", "passwd", "pwd")
// as "***", and, in a query that carries a password, those named like a login ("id", "user", "userid",
// "username", "login", "loginid") too.
std::string MaskUrlCredentials(const std::string& url);
// The URL without "user:password@" before its host (for requests that carry credentials elsewhere).
std::string StripUrlCredentials(const std::string& url);

// Decodes percent-escapes (and "+" as a blank when `query`); malformed escapes stay as they are.
std::string UrlDecodeText(const std::string& text, bool query);
