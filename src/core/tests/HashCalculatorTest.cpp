#include "core/HashCalculator.h"

#include "CoreTestTools.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/TextUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The first word of a *sum tool's output for a file with these bytes; `fileHash` gets the calculator's digest
// of that file.
std::string HashToolDigest(const char* tool, const std::string& bytes, const CHashCalculator& calculator,
                           std::string& fileHash)
{
    zemtest::TempDir dir;
    std::string path = dir.Path() + "/data";
    EXPECT_TRUE(WriteDataToFile(path, bytes.data(), bytes.size()));
    fileHash = calculator.GetFileHash(path);
    auto output = coretest::RunTool({tool, path});
    if (!output) {
        ADD_FAILURE() << tool << " did not run";
        return {};
    }
    return output->substr(0, output->find(' '));
}

}  // namespace

TEST(HashCalculator, DigestsMatchTheCoreutilsTools)
{
    std::mt19937 random(7);
    std::string large(1 << 20, '\0');
    for (char& c : large) {
        c = char(random());
    }
    const std::string inputs[] = {"", "abc", std::string("zero\0inside", 11), "\xED\x95\x9C\xEA\xB8\x80", large};
    struct Algorithm {
        CHashCalculator::Algorithm algorithm;
        const char* tool;
        size_t size;
    } algorithms[] = {{CHashCalculator::Algorithm::SHA256, "sha256sum", 32},
                      {CHashCalculator::Algorithm::SHA512, "sha512sum", 64},
                      {CHashCalculator::Algorithm::MD5, "md5sum", 16}};
    for (const auto& a : algorithms) {
        CHashCalculator calculator(a.algorithm);
        EXPECT_EQ(calculator.GetDigestSize(), a.size);
        for (const auto& input : inputs) {
            std::string fileHash;
            const std::string tool = HashToolDigest(a.tool, input, calculator, fileHash);
            EXPECT_EQ(calculator.GetHash(input), tool) << a.tool << " of " << input.size();
            EXPECT_EQ(fileHash, tool) << a.tool << " of the file of " << input.size();
            EXPECT_EQ(calculator.GetDigest(input).size(), a.size);
        }
    }
    // What is no regular file has no digest.
    zemtest::TempDir dir;
    EXPECT_EQ(CHashCalculator().GetFileHash(dir.Path() + "/missing"), "");
    EXPECT_EQ(CHashCalculator().GetFileHash(dir.Path()), "");
}

TEST(HashCalculator, DefaultIsSha256InLowerCaseHex)
{
    CHashCalculator calculator;
    EXPECT_EQ(calculator.GetAlgorithm(), CHashCalculator::Algorithm::SHA256);
    EXPECT_EQ(calculator.GetHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HashCalculator, HmacMatchesTheRfc4231Vectors)
{
    CHashCalculator sha256;
    EXPECT_EQ(BytesToHexText(sha256.GetHmac(std::string(20, '\x0b'), "Hi There"), false),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(BytesToHexText(sha256.GetHmac("Jefe", "what do ya want for nothing?"), false),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than the block is hashed first (test case 6).
    EXPECT_EQ(BytesToHexText(sha256.GetHmac(std::string(131, '\xaa'),
                                            "Test Using Larger Than Block-Size Key - Hash Key First"),
                             false),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}
