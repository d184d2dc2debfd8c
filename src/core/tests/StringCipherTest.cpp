#include "core/StringCipher.h"

#include "CoreTestTools.h"
#include "TestServices.h"
#include "core/Base64.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

const std::string kCipherHangul = "\xED\x95\x9C\xEA\xB8\x80 \xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8";

StringCipherKey CipherKeyFromHex(const std::string& hex)
{
    std::string bytes;
    EXPECT_TRUE(HexTextToBytes(hex, bytes));
    StringCipherKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

}  // namespace

// Points the installation at a program in a folder of the test's own.
class StringCipherTest : public ::testing::Test {
protected:
    void SetUp() override { CPathEnvironments::GetInstance().Init(m_dir.Path() + "/zem"); }
    std::string SettingFolder() const { return m_dir.Path() + "/Setting"; }
    std::string KeyPath() const { return SettingFolder() + "/StringCipher.key"; }
    std::string Dir() const { return m_dir.Path(); }

private:
    zemtest::TempDir m_dir;
};

TEST(StringCipherVector, Rfc5794Aria192)
{
    StringCipherKey key = CipherKeyFromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
    std::string plain;
    ASSERT_TRUE(HexTextToBytes("00112233445566778899aabbccddeeff", plain));
    std::string cipher;
    ASSERT_TRUE(AriaEcbEncrypt(key, plain, cipher));
    EXPECT_EQ(BytesToHexText(cipher, false), "26449c1805dbe7aa25a468ce263a9e79");
    std::string back;
    ASSERT_TRUE(AriaEcbDecrypt(key, cipher, back));
    EXPECT_EQ(back, plain);
    EXPECT_FALSE(AriaEcbEncrypt(key, "15 bytes only..", cipher));
}

TEST_F(StringCipherTest, KeyFileIsCreatedForTheOwnerOnlyAndKept)
{
    EXPECT_EQ(GetStringCipherKeyPath(), KeyPath());
    StringCipherKey first{};
    ASSERT_TRUE(GetStringCipherKey(first));
    struct stat st {};
    ASSERT_EQ(stat(KeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    StringCipherKey again{};
    ASSERT_TRUE(LoadStringCipherKey(KeyPath(), again));
    EXPECT_EQ(again, first);
    EXPECT_NE(first, StringCipherKey{});
}

TEST_F(StringCipherTest, ConcurrentCreationAgreesOnOneKey)
{
    std::string path = Dir() + "/race/StringCipher.key";
    StringCipherKey keys[8]{};
    bool ok[8]{};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { ok[i] = LoadStringCipherKey(path, keys[i]); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_EQ(keys[i], keys[0]);
    }
}

TEST_F(StringCipherTest, AnUnreadableKeyIsAnErrorAndTheFileStays)
{
    ASSERT_TRUE(CreateDirectoryRecursive(SettingFolder()));
    const std::string broken = "not a key\n";
    ASSERT_TRUE(WriteDataToFile(KeyPath(), broken.data(), broken.size()));
    EXPECT_EQ(AriaEncryptString("secret"), "");
    EXPECT_EQ(AriaDecryptString("AAAAAAAAAAAAAAAAAAAAAA=="), "");
    std::string content;
    ASSERT_TRUE(ReadFileData(KeyPath(), content));
    EXPECT_EQ(content, broken);
}

TEST_F(StringCipherTest, AKeyNotToTrustIsRefusedAtOnceAndLeftInPlace)
{
    ASSERT_TRUE(CreateDirectoryRecursive(SettingFolder()));
    ASSERT_EQ(chmod(SettingFolder().c_str(), 0700), 0);
    const std::string keyText = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF\n";
    const std::string elsewhere = Dir() + "/elsewhere.key";
    ASSERT_TRUE(WriteDataToFile(elsewhere, keyText.data(), keyText.size()));
    ASSERT_EQ(chmod(elsewhere.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::function<bool(const std::string&)> make;
        std::string why;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, "not a regular file"},
        {"a link to /dev/zero", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
         "a symbolic link to /dev/zero"},
        {"a link to a key elsewhere",
         [&elsewhere](const std::string& path) { return symlink(elsewhere.c_str(), path.c_str()) == 0; },
         "a symbolic link to " + elsewhere},
        {"a key its group may write",
         [&keyText](const std::string& path) {
             return WriteDataToFile(path, keyText.data(), keyText.size()) && chmod(path.c_str(), 0620) == 0;
         },
         "group or others may write it (mode 0620)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(KeyPath());
        ASSERT_TRUE(c.make(KeyPath())) << c.what;
        struct stat before {};
        ASSERT_EQ(lstat(KeyPath().c_str(), &before), 0);
        const std::string path = KeyPath();
        const int result = zemtest::RunInChild(
            [&path] {
                StringCipherKey key{};
                return LoadStringCipherKey(path, key) ? 1 : 0;
            },
            20000, size_t{1} << 30);
        EXPECT_EQ(result, 0) << c.what << (result < 0 ? ": still loading after 20 s" : "");
        struct stat after {};
        ASSERT_EQ(lstat(KeyPath().c_str(), &after), 0);
        EXPECT_TRUE(after.st_ino == before.st_ino && after.st_mode == before.st_mode) << c.what << ": left as it is";
        EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                                     "The string cipher key '" + KeyPath() + "' is not read: " + c.why + ".")
                      .size(),
                  1u)
            << c.what;
    }
    EXPECT_EQ(zemtest::ReadFile(elsewhere), keyText);
}

TEST_F(StringCipherTest, MatchesTheOpensslCliOnZeroPaddedCodePageText)
{
    const std::string keyHex = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF";
    ASSERT_TRUE(CreateDirectoryRecursive(SettingFolder()));
    std::string keyText = keyHex + "\n";
    ASSERT_TRUE(WriteDataToFile(KeyPath(), keyText.data(), keyText.size()));

    const std::string texts[] = {"operator-password", "", "exactly16bytes!!", kCipherHangul};
    for (const auto& text : texts) {
        // The reference: iconv to code page 949, zero bytes up to the next whole block, openssl enc.
        std::string utf8Path = Dir() + "/utf8.txt";
        ASSERT_TRUE(WriteDataToFile(utf8Path, text.data(), text.size()));
        auto cp949 = coretest::RunTool({"iconv", "-f", "UTF-8", "-t", "CP949", utf8Path});
        ASSERT_TRUE(cp949);
        std::string padded = *cp949;
        padded.resize((padded.size() / 16 + 1) * 16, '\0');
        std::string plainPath = Dir() + "/plain.bin";
        ASSERT_TRUE(WriteDataToFile(plainPath, padded.data(), padded.size()));
        auto expected = coretest::RunTool({"openssl", "enc", "-aria-192-ecb", "-K", keyHex, "-nopad", "-in", plainPath});
        ASSERT_TRUE(expected);
        ASSERT_EQ(expected->size(), padded.size());

        std::string base64 = AriaEncryptString(text);
        std::string cipher;
        ASSERT_TRUE(Base64Decode(base64, cipher)) << base64;
        EXPECT_EQ(cipher, *expected) << text;
        EXPECT_EQ(AriaEncryptString(text, kCipherFormHex, 0), BytesToHexText(*expected, true)) << text;
        EXPECT_EQ(AriaDecryptString(base64), text);
        EXPECT_EQ(AriaDecryptString(LowerText(BytesToHexText(*expected, true)), kCipherFormHex), text);
    }
}

TEST_F(StringCipherTest, RoundTripsEveryLengthUpToThreeBlocks)
{
    for (size_t length = 0; length <= 48; ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            text += char('!' + (i * 7) % 90);
        }
        std::string cipher = AriaEncryptString(text);
        std::string bytes;
        ASSERT_TRUE(Base64Decode(cipher, bytes));
        EXPECT_EQ(bytes.size(), (length / 16 + 1) * 16) << length;  // always at least one pad byte
        EXPECT_EQ(AriaDecryptString(cipher), text) << length;
        EXPECT_EQ(AriaDecryptString(AriaEncryptString(text, kCipherFormHex), kCipherFormHex), text) << length;
    }
    EXPECT_EQ(AriaDecryptString(AriaEncryptString(kCipherHangul)), kCipherHangul);
}

TEST_F(StringCipherTest, BadInputsGiveEmptyTexts)
{
    EXPECT_EQ(AriaDecryptString(""), "");
    EXPECT_EQ(AriaDecryptString("not base64!"), "");
    EXPECT_EQ(AriaDecryptString(Base64Encode("fifteen bytes.."), kCipherFormBase64), "");
    EXPECT_EQ(AriaDecryptString("ABC", kCipherFormHex), "");
    EXPECT_EQ(AriaEncryptString("x", 2), "");
    EXPECT_EQ(AriaEncryptString("x", kCipherFormBase64, 5), "");
    // A character code page 949 cannot hold would not come back: refused.
    EXPECT_EQ(AriaEncryptString("smile \xF0\x9F\x98\x80"), "");
}
