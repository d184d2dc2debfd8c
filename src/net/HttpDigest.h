#pragma once
// HTTP Digest access authentication (RFC 2617, with the SHA-256 algorithms of RFC 7616) and Basic,
// shared by the HTTP client, the command server and RTSP. Hashes are lower-case hex texts.

#include <cstdint>
#include <map>
#include <string>

// HA1 = H(user ":" realm ":" password); for "MD5-sess" (any letter case) H(HA1 ":" nonce ":" cnonce).
std::string CalcDigestHA1Md5(const std::string& algorithm, const std::string& user, const std::string& realm,
                             const std::string& password, const std::string& nonce, const std::string& cnonce);
// HA2 = H(method ":" uri), with ":" and the entity hash for qop "auth-int"; the response is
// H(HA1 ":" nonce ":" nc ":" cnonce ":" qop ":" HA2) with a qop, else H(HA1 ":" nonce ":" HA2).
std::string CalcDigestResponseMd5(const std::string& ha1, const std::string& nonce, const std::string& nc,
                                  const std::string& cnonce, const std::string& qop, const std::string& method,
                                  const std::string& uri, const std::string& entityHash);
// The same with SHA-256 ("SHA-256-sess" for the session form).
std::string CalcDigestHA1Sha256(const std::string& algorithm, const std::string& user, const std::string& realm,
                                const std::string& password, const std::string& nonce, const std::string& cnonce);
std::string CalcDigestResponseSha256(const std::string& ha1, const std::string& nonce, const std::string& nc,
                                     const std::string& cnonce, const std::string& qop, const std::string& method,
                                     const std::string& uri, const std::string& entityHash);

// True when the text holds a control character (CR, LF ...): it must not go into a header line.
bool DigestUnsafeText(const std::string& text);
// A quoted-string of the header grammar: `"` and `\` escaped.
std::string DigestQuote(const std::string& text);

// What a client keeps of a server's Digest challenge between requests.
struct HttpDigestState {
    std::string realm;
    std::string nonce;
    std::string qop;        // the qop answered: "auth", or empty for a server that offers none
    std::string opaque;
    std::string algorithm;  // as the server wrote it; empty means MD5
    std::string cnonce;     // chosen when the challenge arrives
    uint32_t nonceCount = 0;  // requests answered with this nonce so far
    bool stale = false;

    bool HasChallenge() const { return !nonce.empty(); }
};

// The parameters of an authentication header value after its scheme ("Digest a=b, c=\"d\""):
// names in lower case, quoted values unescaped. `scheme` receives the scheme word.
std::map<std::string, std::string> ParseAuthParams(const std::string& value, std::string* scheme = nullptr);

// Takes a WWW-Authenticate value. True for a Digest challenge with a nonce and an algorithm this
// side can answer (MD5, MD5-sess, SHA-256, SHA-256-sess; empty = MD5); fills the state, choosing
// qop "auth" when offered, a new cnonce and a nonce count of 0.
bool ParseDigestChallenge(const std::string& value, HttpDigestState& state);

// The value of a WWW-Authenticate header asking for Digest with MD5 and qop "auth", the realm quoted;
// ", stale=true" when a known client's nonce has run out.
std::string MakeDigestChallengeValue(const std::string& realm, const std::string& nonce, bool stale);

// The value of an Authorization header answering the state's challenge (after "Authorization: "),
// counting one more use of the nonce (nc written as eight hex digits). Empty when the user name or
// URI hold a CR, LF or control character.
std::string MakeDigestAuthorizationValue(HttpDigestState& state, const std::string& method, const std::string& user,
                                         const std::string& password, const std::string& uri);

// "Authorization: Basic <base64 of user:password>\r\n".
std::string MakeBasicAuthorizationLine(const std::string& user, const std::string& password);

// Lower-case hex of `bytes` bytes from OpenSSL's secure random source (nonces, cnonces, cookies);
// empty when the source fails.
std::string RandomHexText(int bytes);

// The expected response for an Authorization header's parameters (from ParseAuthParams) and the
// password of its user; empty for an algorithm this side does not know.
std::string ExpectedDigestResponse(const std::map<std::string, std::string>& params, const std::string& method,
                                   const std::string& password);
