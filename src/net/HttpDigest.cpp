#include "net/HttpDigest.h"

#include "core/Base64.h"
#include "core/HashCalculator.h"
#include "core/TextUtil.h"

#include <openssl/rand.h>

#include <cstdio>

namespace {

std::string DigestMd5(const std::string& text)
{
    return CHashCalculator(CHashCalculator::Algorithm::MD5).GetHash(text);
}

std::string DigestSha256(const std::string& text)
{
    return CHashCalculator(CHashCalculator::Algorithm::SHA256).GetHash(text);
}

using DigestHashFn = std::string (*)(const std::string&);

std::string DigestHA1(DigestHashFn h, bool session, const std::string& user, const std::string& realm,
                      const std::string& password, const std::string& nonce, const std::string& cnonce)
{
    std::string ha1 = h(user + ":" + realm + ":" + password);
    return session ? h(ha1 + ":" + nonce + ":" + cnonce) : ha1;
}

std::string DigestResponse(DigestHashFn h, const std::string& ha1, const std::string& nonce, const std::string& nc,
                           const std::string& cnonce, const std::string& qop, const std::string& method,
                           const std::string& uri, const std::string& entityHash)
{
    std::string a2 = method + ":" + uri;
    if (qop == "auth-int") {
        a2 += ":" + entityHash;
    }
    std::string ha2 = h(a2);
    if (!qop.empty()) {
        return h(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
    }
    return h(ha1 + ":" + nonce + ":" + ha2);
}

bool DigestEquals(const std::string& a, const char* b)
{
    return EqualsNoCase(a, b);
}

// The hash and session form of an algorithm name; false for one we do not answer.
bool DigestAlgorithm(const std::string& algorithm, DigestHashFn& h, bool& session)
{
    session = false;
    if (algorithm.empty() || DigestEquals(algorithm, "MD5")) {
        h = DigestMd5;
    } else if (DigestEquals(algorithm, "MD5-sess")) {
        h = DigestMd5;
        session = true;
    } else if (DigestEquals(algorithm, "SHA-256")) {
        h = DigestSha256;
    } else if (DigestEquals(algorithm, "SHA-256-sess")) {
        h = DigestSha256;
        session = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool DigestUnsafeText(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

std::string DigestQuote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string CalcDigestHA1Md5(const std::string& algorithm, const std::string& user, const std::string& realm,
                             const std::string& password, const std::string& nonce, const std::string& cnonce)
{
    return DigestHA1(DigestMd5, DigestEquals(algorithm, "MD5-sess"), user, realm, password, nonce, cnonce);
}

std::string CalcDigestResponseMd5(const std::string& ha1, const std::string& nonce, const std::string& nc,
                                  const std::string& cnonce, const std::string& qop, const std::string& method,
                                  const std::string& uri, const std::string& entityHash)
{
    return DigestResponse(DigestMd5, ha1, nonce, nc, cnonce, qop, method, uri, entityHash);
}

std::string CalcDigestHA1Sha256(const std::string& algorithm, const std::string& user, const std::string& realm,
                                const std::string& password, const std::string& nonce, const std::string& cnonce)
{
    return DigestHA1(DigestSha256, DigestEquals(algorithm, "SHA-256-sess"), user, realm, password, nonce, cnonce);
}

std::string CalcDigestResponseSha256(const std::string& ha1, const std::string& nonce, const std::string& nc,
                                     const std::string& cnonce, const std::string& qop, const std::string& method,
                                     const std::string& uri, const std::string& entityHash)
{
    return DigestResponse(DigestSha256, ha1, nonce, nc, cnonce, qop, method, uri, entityHash);
}

std::map<std::string, std::string> ParseAuthParams(const std::string& value, std::string* scheme)
{
    std::map<std::string, std::string> params;
    size_t i = 0;
    const size_t n = value.size();
    auto skipSpaces = [&] {
        while (i < n && (value[i] == ' ' || value[i] == '\t')) {
            ++i;
        }
    };
    skipSpaces();
    size_t start = i;
    while (i < n && value[i] != ' ' && value[i] != '\t') {
        ++i;
    }
    if (scheme != nullptr) {
        *scheme = value.substr(start, i - start);
    }
    while (i < n) {
        while (i < n && (value[i] == ' ' || value[i] == '\t' || value[i] == ',')) {
            ++i;
        }
        start = i;
        while (i < n && value[i] != '=' && value[i] != ',' && value[i] != ' ' && value[i] != '\t') {
            ++i;
        }
        std::string name = LowerText(value.substr(start, i - start));
        skipSpaces();
        if (i >= n || value[i] != '=') {
            continue;
        }
        ++i;
        skipSpaces();
        std::string v;
        if (i < n && value[i] == '"') {
            ++i;
            while (i < n && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                v += value[i++];
            }
            ++i;
        } else {
            start = i;
            while (i < n && value[i] != ',' && value[i] != ' ' && value[i] != '\t') {
                ++i;
            }
            v = value.substr(start, i - start);
        }
        if (!name.empty()) {
            params[name] = v;
        }
    }
    return params;
}

bool ParseDigestChallenge(const std::string& value, HttpDigestState& state)
{
    std::string scheme;
    auto p = ParseAuthParams(value, &scheme);
    DigestHashFn h = nullptr;
    bool session = false;
    if (!DigestEquals(scheme, "Digest") || p["nonce"].empty() || !DigestAlgorithm(p["algorithm"], h, session)) {
        return false;
    }
    state.realm = p["realm"];
    state.nonce = p["nonce"];
    state.opaque = p["opaque"];
    state.algorithm = p["algorithm"];
    state.stale = DigestEquals(p["stale"], "true");
    // qop is a comma-separated list of options; "auth" is the one answered.
    state.qop.clear();
    const std::string& offered = p["qop"];
    size_t pos = 0;
    while (pos <= offered.size()) {
        size_t comma = offered.find(',', pos);
        std::string option = offered.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        option.erase(0, option.find_first_not_of(" \t"));
        option.erase(option.find_last_not_of(" \t") + 1);
        if (DigestEquals(option, "auth")) {
            state.qop = "auth";
        }
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    if (!offered.empty() && state.qop.empty()) {
        return false;  // only auth-int offered: its body hash is not kept for requests
    }
    state.cnonce = RandomHexText(8);
    state.nonceCount = 0;
    return !state.cnonce.empty();
}

std::string MakeDigestChallengeValue(const std::string& realm, const std::string& nonce, bool stale)
{
    return "Digest realm=" + DigestQuote(realm) + ", nonce=" + DigestQuote(nonce) + ", algorithm=MD5, qop=\"auth\"" +
           (stale ? ", stale=true" : "");
}

std::string MakeDigestAuthorizationValue(HttpDigestState& state, const std::string& method, const std::string& user,
                                         const std::string& password, const std::string& uri)
{
    DigestHashFn h = nullptr;
    bool session = false;
    if (!state.HasChallenge() || !DigestAlgorithm(state.algorithm, h, session) || DigestUnsafeText(user) ||
        DigestUnsafeText(uri) || DigestUnsafeText(method)) {
        return {};
    }
    ++state.nonceCount;
    char nc[16];
    std::snprintf(nc, sizeof(nc), "%08x", state.nonceCount);
    std::string ha1 = DigestHA1(h, session, user, state.realm, password, state.nonce, state.cnonce);
    std::string response = DigestResponse(h, ha1, state.nonce, nc, state.cnonce, state.qop, method, uri, "");
    std::string v = "Digest username=" + DigestQuote(user) + ", realm=" + DigestQuote(state.realm) +
                    ", nonce=" + DigestQuote(state.nonce) + ", uri=" + DigestQuote(uri);
    if (!state.algorithm.empty()) {
        v += ", algorithm=" + state.algorithm;
    }
    v += ", response=" + DigestQuote(response);
    if (!state.opaque.empty()) {
        v += ", opaque=" + DigestQuote(state.opaque);
    }
    if (!state.qop.empty()) {
        v += ", qop=" + state.qop + ", nc=" + nc + ", cnonce=" + DigestQuote(state.cnonce);
    }
    return v;
}

std::string ExpectedDigestResponse(const std::map<std::string, std::string>& params, const std::string& method,
                                   const std::string& password)
{
    auto get = [&](const char* name) {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    };
    DigestHashFn h = nullptr;
    bool session = false;
    if (!DigestAlgorithm(get("algorithm"), h, session)) {
        return {};
    }
    std::string ha1 = DigestHA1(h, session, get("username"), get("realm"), password, get("nonce"), get("cnonce"));
    return DigestResponse(h, ha1, get("nonce"), get("nc"), get("cnonce"), get("qop"), method, get("uri"), "");
}

std::string MakeBasicAuthorizationLine(const std::string& user, const std::string& password)
{
    return "Authorization: Basic " + Base64Encode(user + ":" + password) + "\r\n";
}

std::string RandomHexText(int bytes)
{
    std::string raw(static_cast<size_t>(bytes), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1) {
        return {};
    }
    return BytesToHexText(raw, false);
}
