#include "PlayerTestSupport.h"

#include "player/AnalyticsStore.h"
#include "player/SyncPlayerLive.h"
#include "player/SyncThread.h"

#include <gtest/gtest.h>

using namespace playertest;

TEST(AnalyticsStore, DuplicateNumberFromTheTimeText)
{
    auto record = Var(1, 2, 0, 0, 7);
    EXPECT_EQ(CAnalyticsStore::DupNumberOf(*record), 7);
    EXPECT_EQ(CAnalyticsStore::DupNumberOf(*Var(1, 2, 0, 0)), 0);
    CVAR empty;
    EXPECT_EQ(CAnalyticsStore::DupNumberOf(empty), -1);
}

TEST(AnalyticsStore, PairsAFrameWithTheLatestRecordNotLater)
{
    struct Case {
        int ms;
        int dup;
        int expectIndex;  // -1: none
        size_t left;      // records left after removing up to the match
    } cases[] = {
        {0, 0, 0, 2},    // 10:00:00.000 dup 0 -> the first record
        {0, 1, 1, 1},    // dup 1 -> the second
        {20, 0, 1, 1},   // .020 -> the second (the latest not later)
        {40, 0, 2, 0},   // .040 -> the third
        {-1, 0, -1, 3},  // earlier than every record -> none
    };
    for (const Case& c : cases) {
        CAnalyticsStore store;
        store.Add(Var(1, 2, 0, 0, 0));
        store.Add(Var(1, 2, 0, 0, 1));
        store.Add(Var(1, 2, 0, 40));
        int index = -1;
        const SystemTime time = c.ms < 0 ? At(0, 0) : At(0, c.ms);
        SystemTime earlier = time;
        if (c.ms < 0) {
            earlier.wMinute = 0;
            earlier.wHour = 9;
        }
        auto found = store.Find(earlier, c.dup, &index);
        EXPECT_EQ(found != nullptr, c.expectIndex >= 0) << c.ms;
        EXPECT_EQ(index, c.expectIndex) << c.ms;
        store.RemoveUpTo(found ? index : -1);
        EXPECT_EQ(store.Count(), c.left) << c.ms;
    }
}

TEST(AnalyticsStore, DropsRecordsFarBehindTheNewest)
{
    CAnalyticsStore store;
    store.Add(Var(1, 2, 0, 0));
    store.Add(Var(1, 2, 5, 0));
    EXPECT_EQ(store.Count(), 2u);
    auto late = Var(1, 2, 0, 0);
    late->SetTime("20260105100011000");
    store.Add(late);
    EXPECT_EQ(store.Count(), 2u);  // the record of 10:00:00 is more than 10 s behind
}

TEST(StreamStore, BoundedAndReleasesWhatItHolds)
{
    CStreamStore store;
    store.SetMaxCount(2);
    EXPECT_TRUE(store.Push(Frame(0, At(0, 0))));
    EXPECT_TRUE(store.PushIfNewTime(Frame(0, At(0, 40))));
    std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter> third(Frame(0, At(0, 80)));
    EXPECT_FALSE(store.Push(third.get()));
    EXPECT_TRUE(store.IsFull());
    EXPECT_EQ(store.At(-1), nullptr);
    EXPECT_EQ(store.At(1)->time.wMilliseconds, 40);
    std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter> first(store.PopFront());
    EXPECT_EQ(first->time.wMilliseconds, 0);
    std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter> same(Frame(0, At(0, 40)));
    EXPECT_FALSE(store.PushIfNewTime(same.get()));
}

namespace {

struct LookupChannel {
    LookupChannel()
    {
        player.SetDoSync(true);
        EXPECT_TRUE(thread.Prepare(&player, 3, nullptr, nullptr));
        thread.Attach(SyncDeviceKey{1, 2});
    }
    ~LookupChannel() { thread.Clear(); }
    // Posts a frame's time and runs the lookup on this thread; the time of what it found, or -1.
    int Lookup(int ms, uint16_t dup = 0)
    {
        std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter> frame(Frame(3, At(0, ms), 25, 0, dup));
        EXPECT_TRUE(thread.GetFindThread().RequestFind(frame.get()));
        thread.GetFindThread().DoFind();
        std::deque<VDL_STREAM_DATA*> found;
        thread.GetFindThread().TakeFound(found);
        int time = -1;
        for (VDL_STREAM_DATA* record : found) {
            EXPECT_EQ(record->kind, VDL_KIND_PLAYER);
            EXPECT_EQ(record->channel, 3u);
            time = record->time.wMilliseconds;
            DeleteDispBufItem(record);
        }
        return time;
    }

    CSyncPlayerLive player{4};
    CSyncThreadLive thread;
};

}  // namespace

TEST(VARFindThread, DeliversTheMatchAndRepeatsItUntilANewerOne)
{
    LookupChannel channel;
    EXPECT_EQ(channel.Lookup(0), -1);  // nothing stored yet
    ASSERT_TRUE(channel.thread.AddAnalytics(Var(1, 2, 0, 40)));
    ASSERT_TRUE(channel.thread.AddAnalytics(Var(1, 2, 0, 80)));
    EXPECT_EQ(channel.Lookup(20), -1);  // earlier than every record
    EXPECT_EQ(channel.Lookup(50), 40);
    EXPECT_EQ(channel.thread.GetAnalyticsStore().Count(), 1u);
    EXPECT_EQ(channel.Lookup(60), 40);  // the last match again
    EXPECT_EQ(channel.Lookup(90), 80);
    EXPECT_EQ(channel.thread.GetAnalyticsStore().Count(), 0u);
}

TEST(VARFindThread, RecordOfANegativeChannelIsNeverDelivered)
{
    LookupChannel channel;
    ASSERT_TRUE(channel.thread.AddAnalytics(Var(1, 2, 0, 40, -1, -1)));
    EXPECT_EQ(channel.Lookup(50), -1);
    EXPECT_EQ(channel.thread.GetAnalyticsStore().Count(), 1u);  // not trimmed
}

TEST(VARFindThread, SameTimeTwiceWhileWaitingIsReleased)
{
    LookupChannel channel;
    ASSERT_TRUE(channel.thread.AddAnalytics(Var(1, 2, 0, 40)));
    auto& find = channel.thread.GetFindThread();
    std::unique_ptr<VDL_STREAM_DATA, DispBufDeleter> frame(Frame(3, At(0, 50)));
    ASSERT_TRUE(find.RequestFind(frame.get()));
    EXPECT_FALSE(find.RequestFind(frame.get()));  // one request at a time
    find.DoFind();
    ASSERT_TRUE(find.RequestFind(frame.get()));
    find.DoFind();
    std::deque<VDL_STREAM_DATA*> found;
    find.TakeFound(found);
    EXPECT_EQ(found.size(), 1u);
    for (VDL_STREAM_DATA* record : found) {
        DeleteDispBufItem(record);
    }
}
