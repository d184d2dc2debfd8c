#pragma once
// Message digests over OpenSSL.

#include <cstddef>
#include <string>
#include <string_view>

class CHashCalculator {
public:
    enum class Algorithm { MD5, SHA256, SHA512 };

    // SHA-256 unless told otherwise: the login's password digest ("algorithm 7, size 256") is this default.
    explicit CHashCalculator(Algorithm algorithm = Algorithm::SHA256);

    // The digest of the bytes as lower-case hex text; "" only when the digest cannot be computed.
    std::string GetHash(std::string_view data) const;
    // The raw digest bytes.
    std::string GetDigest(std::string_view data) const;
    // The digest of a regular file's bytes as lower-case hex text, read piece by piece (memory does not grow
    // with the file); "" when the file cannot be read or is not a regular file.
    std::string GetFileHash(const std::string& path) const;
    size_t GetDigestSize() const;
    // The raw HMAC (RFC 2104) of the bytes under the key; "" only when it cannot be computed.
    std::string GetHmac(std::string_view key, std::string_view data) const;
    Algorithm GetAlgorithm() const { return m_algorithm; }

private:
    Algorithm m_algorithm;
};
