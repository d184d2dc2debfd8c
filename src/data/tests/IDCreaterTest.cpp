// Named counters: first IDs, wraps (never -1 or 0 for temporary IDs), separate counters per name and kind.

#include "data/IDCreater.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct IDSequenceCase {
    const char* what;
    bool temporary;
    bool seed;        // start the counter after `lastID`
    int32_t lastID;
    std::vector<int32_t> expected;
};

}  // namespace

TEST(IDCreater, SequencesFollowTheTable)
{
    const IDSequenceCase cases[] = {
        {"first normal IDs", false, false, 0, {1, 2, 3}},
        {"first temporary IDs", true, false, 0, {-2147483645, -2147483644, -2147483643}},
        {"normal wrap after 2147483645", false, true, 2147483644, {2147483645, 1, 2}},
        {"temporary wrap skips -1 and 0", true, true, -4, {-3, -2, -2147483645, -2147483644}},
        {"temporary counter left at -1 starts again", true, true, -1, {-2147483645}},
        {"temporary counter left at 0 starts again", true, true, 0, {-2147483645}},
        {"normal counter left negative starts again", false, true, -7, {1}},
    };
    for (const IDSequenceCase& c : cases) {
        CIDCreater creator;
        if (c.seed) {
            creator.SetLastID("TBL_Test", c.temporary, c.lastID);
        }
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            got.push_back(creator.CreateID("TBL_Test", c.temporary));
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(IDCreater, NamesAndKindsCountApart)
{
    CIDCreater creator;
    EXPECT_EQ(creator.CreateID("TBL_User", false), 1);
    EXPECT_EQ(creator.CreateID("TBL_User", false), 2);
    EXPECT_EQ(creator.CreateID("tbl_user", false), 1);
    EXPECT_EQ(creator.CreateID("TBL_User", true), -2147483645);
    EXPECT_EQ(creator.CreateID("TBL_User", false), 3);
    EXPECT_EQ(creator.CreateID("TBL_User_Temp", false), 1);
    EXPECT_EQ(creator.CreateID("TBL_User", true), -2147483644);
}

TEST(IDCreater, DisabledCreatorGivesZero)
{
    CIDCreater creator;
    creator.SetEnabled(false);
    EXPECT_EQ(creator.CreateID("x", false), 0);
    EXPECT_EQ(creator.CreateID("x", true), 0);
}

TEST(IDCreater, ConcurrentCallersGetDistinctIDs)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<int32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                got[t].push_back(CreateGlobalID("IDCreaterTest.Concurrent", true));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<int32_t> all;
    for (const auto& ids : got) {
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_LT(*all.rbegin(), -1);
}
