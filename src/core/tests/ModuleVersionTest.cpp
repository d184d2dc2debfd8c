#include "core/ModuleVersion.h"

#include <gtest/gtest.h>

#include <regex>

TEST(ModuleVersion, HasFourDottedNumbers)
{
    EXPECT_TRUE(std::regex_match(GetModuleVersionText(), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << GetModuleVersionText();
}
