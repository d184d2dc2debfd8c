// The way back from work to its owner: a stale ticket's answer is dropped, nothing is handed over once the
// owner went, and an owner can wait for the work it lent something to.

#include "core/AnswerTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(AnswerTargetTest, OnlyTheLatestTicketAndEveryAnswerAreWantedWhileTheOwnerIsThere)
{
    CAnswerTarget target;
    const uint64_t first = target.Renew();
    const uint64_t second = target.Renew();
    EXPECT_NE(first, CAnswerTarget::kEveryAnswer);
    EXPECT_FALSE(target.IsWanted(first));
    EXPECT_TRUE(target.IsWanted(second));
    EXPECT_TRUE(target.IsWanted(CAnswerTarget::kEveryAnswer));

    int handed = 0;
    EXPECT_FALSE(target.HandOver(first, [&] { ++handed; }));
    EXPECT_TRUE(target.HandOver(second, [&] { ++handed; }));
    EXPECT_FALSE(target.BeginWork(first)) << "stale work does not begin";

    target.Clear();
    EXPECT_FALSE(target.IsWanted(second));
    EXPECT_FALSE(target.IsWanted(CAnswerTarget::kEveryAnswer));
    EXPECT_FALSE(target.HandOver(CAnswerTarget::kEveryAnswer, [&] { ++handed; }));
    EXPECT_FALSE(target.BeginWork(CAnswerTarget::kEveryAnswer));
    EXPECT_EQ(handed, 1);
}

// The owner clears the target while a worker hands an answer over: the hand-over either ran before the clear
// returned or never runs.
TEST(AnswerTargetTest, AClearNeverCrossesAHandOver)
{
    for (int round = 0; round < 200; ++round) {
        CAnswerTarget target;
        std::atomic<bool> cleared{false};
        std::atomic<int> afterClear{0};
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i) {
                target.HandOver(CAnswerTarget::kEveryAnswer, [&] { afterClear += cleared.load() ? 1 : 0; });
            }
        });
        target.Clear();
        cleared = true;
        worker.join();
        EXPECT_EQ(afterClear.load(), 0) << "round " << round;
    }
}

TEST(AnswerTargetTest, WaitForWorkReturnsOnceTheWorkUnderWayEnded)
{
    CAnswerTarget target;
    ASSERT_TRUE(target.BeginWork(CAnswerTarget::kEveryAnswer));
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
        target.EndWork();
    });
    target.Clear();
    target.WaitForWork();
    EXPECT_TRUE(ended.load());
    worker.join();
    target.WaitForWork();  // nothing under way: at once
}

}  // namespace
