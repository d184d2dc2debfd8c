#include "core/StringCipher.h"

#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/ReplacingFile.h"
#include "core/TextUtil.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCipherBlock = 16;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool CipherRun(const StringCipherKey& key, std::string_view in, std::string& out, bool encrypt)
{
    out.clear();
    if (in.size() % kCipherBlock != 0) {
        return false;
    }
    if (in.empty()) {
        return true;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aria_192_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    std::string buffer(in.size() + kCipherBlock, '\0');
    int written = 0;
    int final = 0;
    auto* dst = reinterpret_cast<unsigned char*>(buffer.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(in.data()),
                         int(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + written, &final) != 1) {
        return false;
    }
    buffer.resize(size_t(written + final));
    out.swap(buffer);
    return true;
}

// Reads a key file: 48 hex digits, blanks and line ends around them allowed. It is opened once and checked on that
// descriptor (no link, no file others could have put there or could change), so that the key checked is the key read.
// 1 = read, 0 = absent, -1 = unreadable or not a key.
int CipherReadKeyFile(const std::string& path, StringCipherKey& key)
{
    // 48 hex digits and some blanks: anything far larger is not a key.
    constexpr size_t kMaxKeyFileSize = 4096;
    const std::string folder = GetFolderOfPath(path);
    std::string why;
    const int fd = OpenTrustedFile(folder.empty() ? "." : folder, GetFileNameOfPath(path), &why);
    if (fd < 0 && (why == "no such file" || why == "no such folder")) {
        return 0;
    }
    std::string text;
    struct stat st {};
    SmallFileRead read = SmallFileRead::Refused;
    if (fd >= 0) {
        read = ::fstat(fd, &st) == 0 ? ReadOpenedFile(fd, text, kMaxKeyFileSize, static_cast<size_t>(st.st_size), &why)
                                     : SmallFileRead::Failed;
        if (read == SmallFileRead::Failed && why.empty()) {
            why = std::strerror(errno);
        }
        ::close(fd);
    }
    if (read != SmallFileRead::Read) {
        WriteLogLevel(ZEM_LOG_SITE("LoadStringCipherKey"), 1, "ERROR - The string cipher key '%s' is not read: %s.\r\n",
                      path.c_str(), why.c_str());
        return -1;
    }
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    std::string bytes;
    if (begin == std::string::npos ||
        !HexTextToBytes(std::string_view(text).substr(begin, end - begin + 1), bytes) || bytes.size() != key.size()) {
        return -1;
    }
    if ((st.st_mode & 077) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("LoadStringCipherKey"), 1,
                      "ERROR - The string cipher key '%s' is readable by others than its owner.\r\n", path.c_str());
    }
    std::memcpy(key.data(), bytes.data(), key.size());
    return 1;
}

// Writes a fresh random key beside the final name and puts it in place only when no key is there yet, so that
// two programs starting at once end up with the same key: the second one reads the first one's key.
int CipherCreateKeyFile(const std::string& path, StringCipherKey& key)
{
    StringCipherKey fresh{};
    if (RAND_bytes(fresh.data(), int(fresh.size())) != 1) {
        return -1;
    }
    std::string folder = GetFolderOfPath(path);
    if (!folder.empty() && !CreateDirectoryRecursive(folder)) {
        return -1;
    }
    const std::string text =
        BytesToHexText(std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()), true) + "\n";
    CReplacingFile file(path, CReplacingFile::Access::OwnerOnly);
    if (file.Open() && file.Write(text) && file.CommitIfAbsent()) {
        key = fresh;
        return 1;
    }
    return file.GetError() == EEXIST ? CipherReadKeyFile(path, key) : -1;
}

struct CipherKeyCache {
    std::mutex lock;
    std::string path;
    StringCipherKey key{};
    bool loaded = false;
};

CipherKeyCache& CipherGetKeyCache()
{
    static CipherKeyCache cache;
    return cache;
}

}  // namespace

bool AriaEcbEncrypt(const StringCipherKey& key, std::string_view plain, std::string& cipher)
{
    return CipherRun(key, plain, cipher, true);
}

bool AriaEcbDecrypt(const StringCipherKey& key, std::string_view cipher, std::string& plain)
{
    return CipherRun(key, cipher, plain, false);
}

bool LoadStringCipherKey(const std::string& path, StringCipherKey& key)
{
    int result = CipherReadKeyFile(path, key);
    if (result == 0) {
        result = CipherCreateKeyFile(path, key);
        if (result == 1) {
            WriteLog(ZEM_LOG_SITE("LoadStringCipherKey"), "INFO - Created the string cipher key '%s'.\r\n",
                     path.c_str());
        }
    }
    if (result != 1) {
        WriteLogLevel(ZEM_LOG_SITE("LoadStringCipherKey"), 1,
                      "ERROR - No string cipher key in '%s' (48 hex digits expected).\r\n", path.c_str());
        return false;
    }
    return true;
}

std::string GetStringCipherKeyPath()
{
    return AppendPath(CPathEnvironments::GetInstance().GetSettingFolder(), "StringCipher.key");
}

bool GetStringCipherKey(StringCipherKey& key)
{
    std::string path = GetStringCipherKeyPath();
    CipherKeyCache& cache = CipherGetKeyCache();
    std::lock_guard guard(cache.lock);
    if (!cache.loaded || cache.path != path) {
        StringCipherKey loaded{};
        if (!LoadStringCipherKey(path, loaded)) {
            return false;
        }
        cache.key = loaded;
        cache.path = path;
        cache.loaded = true;
    }
    key = cache.key;
    return true;
}

std::string AriaEncryptString(std::string_view text, int outputForm, int keySelector)
{
    if ((outputForm != kCipherFormBase64 && outputForm != kCipherFormHex) ||
        (keySelector != 0 && keySelector != kCipherKeyInstallation)) {
        WriteLogLevel(ZEM_LOG_SITE("AriaEncryptString"), 1, "ERROR - Unknown cipher form %d or key %d.\r\n",
                      outputForm, keySelector);
        return {};
    }
    std::string plain;
    if (!ConvertUtf8ToAnsi(text, plain)) {
        WriteLogLevel(ZEM_LOG_SITE("AriaEncryptString"), 1,
                      "ERROR - The text holds characters code page 949 cannot hold.\r\n");
        return {};
    }
    StringCipherKey key{};
    if (!GetStringCipherKey(key)) {
        return {};
    }
    plain.resize((plain.size() / kCipherBlock + 1) * kCipherBlock, '\0');
    std::string cipher;
    if (!AriaEcbEncrypt(key, plain, cipher)) {
        return {};
    }
    return outputForm == kCipherFormHex ? BytesToHexText(cipher, true) : Base64Encode(cipher);
}

std::string AriaDecryptString(std::string_view cipherText, int inputForm)
{
    if (cipherText.empty()) {
        return {};
    }
    std::string cipher;
    bool decoded = inputForm == kCipherFormHex ? HexTextToBytes(cipherText, cipher)
                                               : (inputForm == kCipherFormBase64 && Base64Decode(cipherText, cipher));
    if (!decoded || cipher.empty() || cipher.size() % kCipherBlock != 0) {
        WriteLogLevel(ZEM_LOG_SITE("AriaDecryptString"), 1, "ERROR - Not a cipher text (%zu characters).\r\n",
                      cipherText.size());
        return {};
    }
    StringCipherKey key{};
    std::string plain;
    if (!GetStringCipherKey(key) || !AriaEcbDecrypt(key, cipher, plain)) {
        return {};
    }
    size_t zero = plain.find('\0');
    if (zero != std::string::npos) {
        plain.resize(zero);
    }
    std::string text;
    if (!ConvertAnsiToUtf8(plain, text)) {
        WriteLogLevel(ZEM_LOG_SITE("AriaDecryptString"), 1,
                      "ERROR - The deciphered text is not code page 949 (wrong key?).\r\n");
        return AnsiToUtf8(plain);
    }
    return text;
}
