// Failures of something tried again: warnings while they are new, errors once they have gone on, and the success
// that ends a run of errors is told.
#include "core/RetryLog.h"

#include <gtest/gtest.h>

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
