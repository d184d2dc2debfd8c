#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PerformanceChecker.h"

#include "LogTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <regex>

TEST(PerformanceChecker, LogLines)
{
    struct Case {
        int checks;
        std::vector<std::string> lines;  // patterns after the level, in order
    };
    const Case cases[] = {
        {0, {"CPerformanceChecker::CPerformanceChecker: INFO - '@' Start", "CPerformanceChecker::CheckTotal: INFO - '@' Total Delay : \\d+ msec"}},
        {2,
         {"CPerformanceChecker::CPerformanceChecker: INFO - '@' Start", "CPerformanceChecker::Check: INFO - '@' Performance1 : \\d+ msec",
          "CPerformanceChecker::Check: INFO - '@' Performance2 : \\d+ msec", "CPerformanceChecker::Check: INFO - '@' Performance3 : \\d+ msec",
          "CPerformanceChecker::CheckTotal: INFO - '@' Total Delay : \\d+ msec"}},
    };
    for (const auto& c : cases) {
        const std::string name = logtest::UniqueMarker("TBL_Camera");
        {
            CPerformanceChecker checker(name);
            for (int i = 0; i < c.checks; ++i) {
                checker.Check();
            }
        }
        const auto lines = zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "'" + name + "'");
        ASSERT_EQ(lines.size(), c.lines.size()) << name;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string pattern = c.lines[i];
            pattern.replace(pattern.find('@'), 1, name);
            const std::regex line("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]\\[1\\] " + pattern +
                                  " \\(File:PerformanceChecker\\.cpp\\(\\d+\\)\\)\r\n");
            EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
        }
    }
}

TEST(QueryPerformanceChecker, ElapsedGrowsFromZero)
{
    CQueryPerformanceChecker checker("query");
    const double first = checker.Elapsed();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(checker.Elapsed(), first);
    EXPECT_EQ(checker.GetName(), "query");
}
