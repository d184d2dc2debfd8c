// Failures of something tried again: warnings while they are new, errors once they have gone on, and the success
// that ends a run of errors is told.
#include "core/RetryLog.h"

#include "TestServices.h"
#include "core/GenericLogger.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(RetryLog, WarningsUntilTheFailuresHaveGoneOnThenErrors)
{
    int64_t now = 1000;
    CRetryLog retry(30000, [&now] { return now; });
    struct Step {
        int64_t at;
        bool failed;
        int level;   // of a failure
        bool told;   // of a success: it ends a run told as an error
    };
    const Step steps[] = {
        {1000, true, CRetryLog::kWarning, false},    // the first failure
        {4000, true, CRetryLog::kWarning, false},
        {30999, true, CRetryLog::kWarning, false},  // 29.999 s into the run
        {31000, true, CRetryLog::kError, false},    // 30 s: an error
        {34000, true, CRetryLog::kError, false},
        {35000, false, 0, true},                     // mended: worth telling
        {36000, true, CRetryLog::kWarning, false},  // a new run starts afresh
        {37000, false, 0, false},                    // mended before it was an error: nothing to tell
        {38000, false, 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        if (s.failed) {
            EXPECT_EQ(retry.Failed(), s.level);
        } else {
            EXPECT_EQ(retry.Succeeded(), s.told);
        }
    }
    EXPECT_STREQ(CRetryLog::Prefix(CRetryLog::kError), "ERROR - ");
    EXPECT_STREQ(CRetryLog::Prefix(CRetryLog::kWarning), "WARNING - ");
}

TEST(RetryLog, NamedRecordsAreOnePerName)
{
    int64_t now = 0;
    CRetryLog::SetClockOfNamed([&now] { return now; });
    CRetryLog& gate = CRetryLog::For("retry-log-test gate");
    EXPECT_EQ(&gate, &CRetryLog::For("retry-log-test gate"));
    EXPECT_NE(&gate, &CRetryLog::For("retry-log-test yard"));
    EXPECT_EQ(gate.Failed(), CRetryLog::kWarning);
    now = CRetryLog::kErrorAfterMs;
    EXPECT_EQ(CRetryLog::For("retry-log-test gate").Failed(), CRetryLog::kError);
    EXPECT_EQ(CRetryLog::For("retry-log-test yard").Failed(), CRetryLog::kWarning);
    CRetryLog::SetClockOfNamed({});
}

// A run of failures alike is told once as a warning and once more as an error; a different failure is told, and
// the end of the run once.
TEST(RetryLog, ARunIsToldOnce)
{
    int64_t now = 0;
    CRetryLog retry(30000, [&now] { return now; });
    const std::string tag =
        "[retry-log-test " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "] ";
    const auto lines = [&tag](const std::string& text) {
        return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), text + tag).size();
    };
    const LogSite site = ZEM_LOG_SITE("RetryLog.ARunIsToldOnce");
    for (int64_t at : {0, 1000, 2000}) {
        now = at;
        EXPECT_EQ(retry.TellFailed(site, tag + "refused\r\n"), CRetryLog::kWarning);
    }
    EXPECT_EQ(lines("WARNING - "), 1u);
    now = 3000;
    retry.TellFailed(site, tag + "no answer\r\n");
    EXPECT_EQ(lines("WARNING - "), 2u);
    for (int64_t at : {31000, 32000}) {
        now = at;
        EXPECT_EQ(retry.TellFailed(site, tag + "no answer\r\n"), CRetryLog::kError);
    }
    EXPECT_EQ(lines("ERROR - "), 1u);
    EXPECT_TRUE(retry.TellSucceeded(site, tag + "mended\r\n"));
    EXPECT_FALSE(retry.TellSucceeded(site, tag + "mended\r\n"));
    EXPECT_EQ(lines("INFO - "), 1u);
    // After a success the same failure is news again, also at the level it was told at before.
    retry.TellFailed(site, tag + "no answer\r\n");
    EXPECT_EQ(lines("WARNING - "), 3u);
    now = 33000;
    EXPECT_FALSE(retry.TellSucceeded(site, tag + "mended\r\n"));  // a warning's end is not told
    retry.TellFailed(site, tag + "no answer\r\n");
    EXPECT_EQ(lines("WARNING - "), 4u);
}

// With a settle time, a success ends the run only once successes have gone on that long without a failure: one
// success between refusals (a resource nearly used up) keeps the run, told once; its end is told once, whatever
// level it reached.
TEST(RetryLog, ARunWithASettleTimeEndsOnlyOnceTheSuccessesHaveLasted)
{
    int64_t now = 0;
    CRetryLog retry(30000, [&now] { return now; }, 5000);
    const std::string tag =
        "[retry-log-settle " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "] ";
    const auto lines = [&tag](const std::string& text) {
        return zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), text + tag).size();
    };
    const LogSite site = ZEM_LOG_SITE("RetryLog.ARunWithASettleTimeEndsOnlyOnceTheSuccessesHaveLasted");
    struct Step {
        int64_t at;
        bool failed;
        bool ended;  // of a success: it ends the run
    };
    const Step steps[] = {
        {0, true, false},     {100, false, false},  {200, true, false},  {300, false, false}, {4000, true, false},
        {4100, false, false}, {9000, false, false},  // 4.9 s of successes: not yet
        {9100, false, true},                         // 5 s: the end
        {9200, false, false},                        // no run to end
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        if (step.failed) {
            EXPECT_EQ(retry.TellFailed(site, tag + "refused\r\n"), CRetryLog::kWarning);
            EXPECT_TRUE(retry.IsFailing());
        } else {
            EXPECT_EQ(retry.TellSucceeded(site, tag + "taken again\r\n"), step.ended);
        }
    }
    EXPECT_FALSE(retry.IsFailing());
    EXPECT_EQ(lines("WARNING - "), 1u);
    EXPECT_EQ(lines("INFO - "), 1u);
}
