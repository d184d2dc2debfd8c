// The UTC columns of the analytics tables: a line's last count reset and when it is due again, and the expiry
// of an event pause, with the local time zone set by the test.
#include "TablesTestSupport.h"

#include "ScopedEnv.h"
#include "core/DateTime.h"
#include "tables/analytics/TBLQelDeviceEventPausedStatus.h"
#include "tables/analytics/TBLQelLineCross.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using tablestest::MakeTime;

namespace {

// Seconds since 1970 of a "Y-M-D h:m:s" UTC text.
int64_t TimeUtcSeconds(const char* text)
{
    SystemTime t{};
    EXPECT_TRUE(ReadStoredDateTime(text, t)) << text;
    return UtcSystemTimeToTime(t);
}

// Whether `stamp` writes the UTC time of the call, as `read` gives it back.
::testing::AssertionResult TimeStampIsUtcNow(const std::function<void()>& stamp,
                                             const std::function<std::string()>& read)
{
    const SystemTime before = GetUtcSystemTime();
    stamp();
    const SystemTime after = GetUtcSystemTime();
    const std::string text = read();
    if (text == FormatSystemTimeText(before, false) || text == FormatSystemTimeText(after, false)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << text << " is not " << FormatSystemTimeText(before, false);
}

}  // namespace

TEST(AnalyticsTime, LineResetTimeIsUtcAndReadsBackAsLocalTime)
{
    zemtest::ScopedEnv seoul("TZ", "Asia/Seoul");
    CTBLQelLineCross line;
    line.SetDateTimeResetEx(MakeTime(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(line.GetDateTimeReset(), "2024-03-05 07:08:09");
    SystemTime utc{};
    ASSERT_TRUE(line.GetDateTimeResetEx(utc));
    EXPECT_EQ(FormatSystemTimeText(utc, false), "2024-03-05 07:08:09");
    SystemTime local{};
    ASSERT_TRUE(line.GetDateTimeResetExLocal(local));
    EXPECT_EQ(FormatSystemTimeText(local, false), "2024-03-05 16:08:09");

    line.SetDateTimeReset("not a time");
    SystemTime untouched = MakeTime(2000, 1, 1, 0, 0, 0);
    EXPECT_FALSE(line.GetDateTimeResetEx(untouched));
    EXPECT_FALSE(line.GetDateTimeResetExLocal(untouched));
    EXPECT_EQ(untouched.wYear, 2000);

    EXPECT_TRUE(TimeStampIsUtcNow([&] { line.SetDateTimeResetNow(); }, [&] { return line.GetDateTimeReset(); }));
}

TEST(AnalyticsTime, CountResetsFollowTheModeAndTheLocalDate)
{
    zemtest::ScopedEnv seoul("TZ", "Asia/Seoul");
    // The last reset: 20:00 UTC on Thursday 7 March 2024, which is 05:00 on Friday 8 March in Seoul.
    struct Case {
        int32_t mode;
        SystemTime nowLocal;
        bool due;
    };
    const Case cases[] = {
        {1, MakeTime(2024, 3, 8, 23, 0, 0), false},  // the same local day (not the same UTC day)
        {1, MakeTime(2024, 3, 9, 0, 0, 1), true},
        {2, MakeTime(2024, 3, 9, 12, 0, 0), false},  // Saturday
        {2, MakeTime(2024, 3, 10, 12, 0, 0), false}, // Sunday
        {2, MakeTime(2024, 3, 11, 0, 5, 0), true},   // Monday
        {3, MakeTime(2024, 3, 31, 12, 0, 0), false},
        {3, MakeTime(2024, 4, 1, 0, 0, 0), true},
        {0, MakeTime(2024, 4, 1, 0, 0, 0), false},
        {4, MakeTime(2024, 4, 1, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        CTBLQelLineCross line;
        line.SetDateTimeReset("2024-03-07 20:00:00");
        line.SetAutoCountingResetMode(c.mode);
        EXPECT_EQ(line.IsCountResetDue(c.nowLocal), c.due)
            << "mode " << c.mode << " at " << FormatSystemTimeText(c.nowLocal, false);
    }
    CTBLQelLineCross unread;
    unread.SetAutoCountingResetMode(1);
    EXPECT_FALSE(unread.IsCountResetDue(MakeTime(2024, 4, 1, 0, 0, 0)));  // no DateTimeReset yet
}

TEST(AnalyticsTime, PausesExpireByUtcSecondsAcrossDaylightSaving)
{
    // Berlin moves its clocks from 02:00 to 03:00 local time at 01:00 UTC on 31 March 2024.
    zemtest::ScopedEnv berlin("TZ", "Europe/Berlin");
    struct Case {
        const char* paused;
        int32_t minutes;
        const char* now;
        bool expired;
    };
    const Case cases[] = {
        {"2024-03-05 07:00:00", 90, "2024-03-05 08:30:00", false},
        {"2024-03-05 07:00:00", 90, "2024-03-05 08:30:01", true},
        // Over the change: 150 minutes from 00:30 UTC end at 03:00 UTC, whatever the local clocks did.
        {"2024-03-31 00:30:00", 150, "2024-03-31 03:00:00", false},
        {"2024-03-31 00:30:00", 150, "2024-03-31 03:10:00", true},
        {"2024-10-27 00:30:00", 60, "2024-10-27 01:30:00", false},
        {"2024-10-27 00:30:00", 60, "2024-10-27 01:30:01", true},
        {"2023-12-31 23:30:00", 60, "2024-01-01 00:29:59", false},
        {"1950-06-01 00:00:00", 60, "1950-06-01 00:59:59", false},  // before 1970
        {"1950-06-01 00:00:00", 60, "1950-06-01 01:00:01", true},
        {"2024-03-05 07:00:00", 0, "2024-03-05 07:00:01", true},
        // A time that does not read counts as run out.
        {"", 90, "2024-03-05 08:00:00", true},
        {"2024-13-05 07:00:00", 90, "2024-03-05 08:00:00", true},
        {"2024-03-05", 90, "2024-03-05 08:00:00", true},
        {"1850-03-05 07:00:00", 90000000, "2024-03-05 08:00:00", true},
    };
    for (const Case& c : cases) {
        CTBLQelDeviceEventPausedStatus pause;
        pause.SetDateTimePaused(c.paused);
        pause.SetPausedTime(c.minutes);
        EXPECT_EQ(pause.IsPauseExpiredAt(TimeUtcSeconds(c.now)), c.expired)
            << c.paused << " + " << c.minutes << " min at " << c.now;
    }
}

TEST(AnalyticsTime, PauseStampsAreUtc)
{
    zemtest::ScopedEnv seoul("TZ", "Asia/Seoul");
    CTBLQelDeviceEventPausedStatus pause;
    pause.SetDateTimePausedEx(MakeTime(2024, 3, 5, 7, 0, 0));
    EXPECT_EQ(pause.GetDateTimePaused(), "2024-03-05 07:00:00");
    SystemTime read{};
    ASSERT_TRUE(pause.GetDateTimePausedEx(read));
    EXPECT_EQ(read.wHour, 7);
    pause.SetDateTimeResumedEx(MakeTime(2024, 3, 5, 8, 15, 30));
    EXPECT_EQ(pause.GetDateTimeResumed(), "2024-03-05 08:15:30");

    EXPECT_TRUE(TimeStampIsUtcNow([&] { pause.SetDateTimePausedNow(); }, [&] { return pause.GetDateTimePaused(); }));
    EXPECT_TRUE(
        TimeStampIsUtcNow([&] { pause.SetDateTimeResumedNow(); }, [&] { return pause.GetDateTimeResumed(); }));
    pause.SetPausedTime(60);
    pause.SetDateTimePausedNow();
    EXPECT_FALSE(pause.IsPauseExpired());
    EXPECT_EQ(pause.GetQelDevice(), nullptr);  // no store
    EXPECT_EQ(pause.GetUser(), nullptr);
}
