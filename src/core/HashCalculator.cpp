#include "core/HashCalculator.h"

#include "core/TextUtil.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

const EVP_MD* HashSelectDigest(CHashCalculator::Algorithm algorithm)
{
    switch (algorithm) {
    case CHashCalculator::Algorithm::MD5: return EVP_md5();
    case CHashCalculator::Algorithm::SHA256: return EVP_sha256();
    case CHashCalculator::Algorithm::SHA512: return EVP_sha512();
    }
    return nullptr;
}

}  // namespace

CHashCalculator::CHashCalculator(Algorithm algorithm) : m_algorithm(algorithm) {}

size_t CHashCalculator::GetDigestSize() const
{
    const EVP_MD* md = HashSelectDigest(m_algorithm);
    return md ? size_t(EVP_MD_get_size(md)) : 0;
}

std::string CHashCalculator::GetDigest(std::string_view data) const
{
    const EVP_MD* md = HashSelectDigest(m_algorithm);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!md || EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string CHashCalculator::GetHash(std::string_view data) const
{
    return BytesToHexText(GetDigest(data), false);
}

std::string CHashCalculator::GetHmac(std::string_view key, std::string_view data) const
{
    const EVP_MD* md = HashSelectDigest(m_algorithm);
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!md || HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), code, &length) == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(code), length);
}
