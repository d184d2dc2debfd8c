#include "core/HashCalculator.h"

#include "core/FileUtil.h"
#include "core/TextUtil.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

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

std::string CHashCalculator::GetFileHash(const std::string& path) const
{
    const EVP_MD* md = HashSelectDigest(m_algorithm);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (md == nullptr || !context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        return {};
    }
    SmallFileRead outcome = SmallFileRead::Read;
    const int fd = OpenSmallFile(path, std::numeric_limits<size_t>::max(), true, outcome);
    if (fd < 0) {
        return {};
    }
    std::vector<char> piece(1 << 16);
    bool read = true;
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            read = got == 0;
            break;
        }
        if (EVP_DigestUpdate(context.get(), piece.data(), static_cast<size_t>(got)) != 1) {
            read = false;
            break;
        }
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!read || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    return BytesToHexText(std::string(reinterpret_cast<const char*>(digest), length), false);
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
