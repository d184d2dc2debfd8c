#include "core/HashCalculator.h"

#include "CoreTestTools.h"
#include "TestServices.h"
#include "core/FileUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The first word of a *sum tool's output for a file with these bytes.
std::string HashToolDigest(const char* tool, const std::string& bytes)
{
    zemtest::TempDir dir;
    std::string path = dir.Path() + "/data";
    EXPECT_TRUE(WriteDataToFile(path, bytes.data(), bytes.size()));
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
            EXPECT_EQ(calculator.GetHash(input), HashToolDigest(a.tool, input)) << a.tool << " of " << input.size();
            EXPECT_EQ(calculator.GetDigest(input).size(), a.size);
        }
    }
}

TEST(HashCalculator, DefaultIsSha256InLowerCaseHex)
{
    CHashCalculator calculator;
    EXPECT_EQ(calculator.GetAlgorithm(), CHashCalculator::Algorithm::SHA256);
    EXPECT_EQ(calculator.GetHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
