#include "core/ZemError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct ZemErrorClock {
    std::atomic<uint64_t> tick{100000};
    CZemError errors{[this] { return tick.load(); }};
};

}  // namespace

TEST(ZemError, LastErrorOfTheThreadWhileYoungerThanFiveSeconds)
{
    struct Case {
        uint64_t age;
        bool visible;
    };
    for (const Case c : {Case{0, true}, Case{4999, true}, Case{5000, false}, Case{60000, false}}) {
        ZemErrorClock clock;
        clock.errors.SetLastError("CZemApp::GetUserInfo", 42, "login failed", 7);
        clock.tick += c.age;
        CZemError::Record record;
        EXPECT_EQ(clock.errors.GetLastErrorRecord(record), c.visible) << c.age;
        EXPECT_EQ(clock.errors.GetLastError(), c.visible ? "login failed" : "") << c.age;
        if (c.visible) {
            EXPECT_EQ(record.code, 7);
            EXPECT_EQ(record.source, "CZemApp::GetUserInfo(42)");
            EXPECT_NE(record.time.time_since_epoch().count(), 0);
        }
    }
}

TEST(ZemError, SetIfNoneKeepsAYoungError)
{
    ZemErrorClock clock;
    clock.errors.SetLastErrorIfNone("First", 1, "first");
    EXPECT_EQ(clock.errors.GetLastError(), "first");
    clock.tick += 1000;
    clock.errors.SetLastErrorIfNone("Second", 2, "second");
    EXPECT_EQ(clock.errors.GetLastError(), "first");
    clock.tick += 5000;
    clock.errors.SetLastErrorIfNone("Third", 3, "third");
    CZemError::Record record;
    ASSERT_TRUE(clock.errors.GetLastErrorRecord(record));
    EXPECT_EQ(record.text, "third");
    EXPECT_EQ(record.source, "Third");
    // The plain setters always store.
    clock.errors.SetLastErrorText("text only", 9);
    ASSERT_TRUE(clock.errors.GetLastErrorRecord(record));
    EXPECT_EQ(record.text, "text only");
    EXPECT_EQ(record.code, 9);
    EXPECT_EQ(record.source, "");
}

TEST(ZemError, EachThreadHasItsOwn)
{
    ZemErrorClock clock;
    clock.errors.SetLastErrorText("main", 1);
    std::string seen = "unset";
    std::thread other([&] {
        seen = clock.errors.GetLastError();
        clock.errors.SetLastErrorText("other", 2);
    });
    other.join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(clock.errors.GetLastError(), "main");
    EXPECT_EQ(&CZemError::GetInstance(), &CZemError::GetInstance());
}
