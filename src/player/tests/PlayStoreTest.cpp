#include "PlayerTestSupport.h"

#include "core/DateTime.h"
#include "player/PlayStore.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace playertest;

namespace {

// 2026-01-05 12:<minute>:<second>.<ms>
SystemTime Noon(int minute, int second, int ms = 0)
{
    SystemTime t = At(second, ms);
    t.wHour = 12;
    t.wMinute = static_cast<uint16_t>(minute);
    return t;
}

std::shared_ptr<CVAR> VarAt(const SystemTime& t)
{
    auto record = std::make_shared<CVAR>();
    char text[64];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    record->SetTime(text);
    return record;
}

CQelMetaPlayStore::GroupPtr Group(const SystemTime& start, const SystemTime& end,
                                  std::vector<SystemTime> recordTimes = {})
{
    auto group = std::make_shared<CQelMetaPlayStore::CVARGroup>();
    group->start = start;
    group->end = end;
    for (const SystemTime& t : recordTimes) {
        group->records.push_back(VarAt(t));
    }
    return group;
}

class PlayStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    CQelMetaPlayStore store;
};

TEST_F(PlayStoreTest, PackedTimesOrderLikeTheCalendar)
{
    EXPECT_LT(PackSystemTime(Noon(0, 0, 999)), PackSystemTime(Noon(0, 1, 0)));
    EXPECT_LT(PackSystemTime(Noon(0, 59, 999)), PackSystemTime(Noon(1, 0, 0)));
    SystemTime weekday = Noon(0, 0);
    weekday.wDayOfWeek = 3;
    EXPECT_EQ(PackSystemTime(weekday), PackSystemTime(Noon(0, 0)));
    EXPECT_EQ(PackSystemTime(SystemTime{}), 0u);
}

TEST_F(PlayStoreTest, FindRecordLooksBetweenThePreviousAndTheCurrentFrame)
{
    store.AddGroup(Group(Noon(0, 0), Noon(0, 1, 999), {Noon(0, 0, 980), Noon(0, 1, 20)}));
    EXPECT_EQ(store.FindRecord(Noon(0, 0, 960)), nullptr);  // first lookup: only its own time
    auto found = store.FindRecord(Noon(0, 1, 0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTime().wMilliseconds, 980);
    // Next lookup starts where this one ended: 12:00:01.000 .. .040 holds the .020 record.
    found = store.FindRecord(Noon(0, 1, 40));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTime().wMilliseconds, 20);
    // Clear forgets the previous time: only the given time is looked at.
    store.Clear();
    store.AddGroup(Group(Noon(0, 0), Noon(0, 1, 999), {Noon(0, 0, 980)}));
    EXPECT_EQ(store.FindRecord(Noon(0, 1, 0)), nullptr);
    // Two frames on either side of a second searched apart: the record between them is in the later second.
    store.Clear();
    store.AddGroup(Group(Noon(0, 0), Noon(0, 0, 999)));
    store.AddGroup(Group(Noon(0, 1), Noon(0, 1, 999), {Noon(0, 1, 20)}));
    EXPECT_EQ(store.FindRecord(Noon(0, 0, 960)), nullptr);
    found = store.FindRecord(Noon(0, 1, 40));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTime().wMilliseconds, 20);
    // Two groups that both hold a record of the range (a second searched twice): the first group's is taken.
    store.Clear();
    store.AddGroup(Group(Noon(0, 0), Noon(0, 1, 999), {Noon(0, 1, 10)}));
    store.AddGroup(Group(Noon(0, 1), Noon(0, 1, 999), {Noon(0, 1, 30)}));
    EXPECT_EQ(store.FindRecord(Noon(0, 0, 960)), nullptr);
    found = store.FindRecord(Noon(0, 1, 40));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTime().wMilliseconds, 10);
}

TEST_F(PlayStoreTest, LookupPrunesGroupsFarFromTheTime)
{
    store.AddGroup(Group(Noon(0, 0), Noon(0, 1)));
    store.AddGroup(Group(Noon(0, 20), Noon(0, 21)));
    store.AddGroup(Group(Noon(0, 40), Noon(0, 41)));
    store.FindRecord(Noon(0, 16));  // 0:01 is 15 s before: kept; 0:40 is 24 s after: released
    EXPECT_EQ(store.GroupCount(), 2u);
    EXPECT_EQ(store.GetLatestEnd().wSecond, 21);
    store.Prune(Noon(1, 0));
    EXPECT_EQ(store.GroupCount(), 0u);
}

TEST_F(PlayStoreTest, NeedsSearchKeepsTenSecondsAhead)
{
    EXPECT_TRUE(store.NeedsSearch(Noon(0, 10), false));  // empty
    EXPECT_TRUE(store.NeedsSearch(Noon(0, 10), true));
    store.AddGroup(Group(Noon(0, 0), Noon(0, 30)));
    store.AddGroup(Group(Noon(0, 30), Noon(0, 50)));
    EXPECT_TRUE(store.NeedsSearch(Noon(0, 45), false));   // 45 + 10 is not below 50
    EXPECT_FALSE(store.NeedsSearch(Noon(0, 39), false));
    EXPECT_TRUE(store.NeedsSearch(Noon(1, 10), false));   // outside the stored range
    EXPECT_TRUE(store.NeedsSearch(Noon(0, 10), true));    // 0 is not below 10 - 10
    EXPECT_FALSE(store.NeedsSearch(Noon(0, 11), true));
}

TEST_F(PlayStoreTest, PrepareSearchAsksForTheNextSecond)
{
    META_SEARCH_PARM request;
    // Nothing stored around the time: the second that holds it.
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 5, 120), false), 1);
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, Noon(0, 5, 120)));
    EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, Noon(0, 5, 999)));
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 5, 120), true), 1);
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, Noon(0, 5, 0)));
    EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, Noon(0, 5, 999)));

    store.AddGroup(Group(Noon(0, 0), Noon(0, 8, 999)));
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 5), false), 1);  // 8 < 5 + 10: the whole second after
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, Noon(0, 9, 0)));
    EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, Noon(0, 9, 999)));
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 5), true), 1);  // 5 - 10 < 0: the second before
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, SystemTime{2026, 1, 0, 5, 11, 59, 59, 0}));
    EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, SystemTime{2026, 1, 0, 5, 11, 59, 59, 999}));

    store.AddGroup(Group(Noon(0, 9), Noon(0, 20)));
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 5), false), 0);  // 20 >= 5 + 10
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 10), true), 0);  // 10 - 10 >= 0
    EXPECT_EQ(store.PrepareSearch(request, Noon(0, 9), true), 1);
}

// Playback as the player drives the store: the searches run ahead of the played position until ten seconds are
// stored, and a search reads whole seconds. The record stored at 12:00:07.500 is shown with the first picture at
// or after it even when no search runs while the pictures are shown (a busy machine), and as the position moves
// on no second is searched twice.
TEST_F(PlayStoreTest, SecondsSearchedAheadAreFoundWhenTheirPicturesShow)
{
    const SystemTime stored = Noon(0, 7, 500);
    std::map<int, int> searches;  // second -> times searched
    const auto prefetch = [&](const SystemTime& position) {
        for (int pass = 0; pass < 30 && store.NeedsSearch(position, false); ++pass) {
            META_SEARCH_PARM request;
            if (store.PrepareSearch(request, position, false) == 0) {
                return;
            }
            ++searches[request.m_stStart.wSecond];
            std::vector<SystemTime> found;
            if (request.m_stStart.wSecond <= stored.wSecond && stored.wSecond <= request.m_stEnd.wSecond) {
                found.push_back(stored);
            }
            store.AddGroup(Group(request.m_stStart, request.m_stEnd, found));
        }
    };
    const auto show = [&](int fromMs, int toMs) {
        int shownWith = -1;
        for (int ms = fromMs; ms < toMs; ms += 40) {
            if (store.FindRecord(Noon(0, ms / 1000, ms % 1000)) != nullptr) {
                EXPECT_EQ(shownWith, -1) << "shown twice";
                shownWith = ms;
            }
        }
        return shownWith;
    };

    prefetch(Noon(0, 0));
    EXPECT_EQ(searches.size(), 11u);  // 0 .. 10
    EXPECT_EQ(show(0, 10000), 7520);

    store.Clear();
    searches.clear();
    int shownWith = -1;
    for (int second = 0; second < 10; ++second) {
        prefetch(Noon(0, second));
        const int shown = show(second * 1000, second * 1000 + 1000);
        shownWith = shown >= 0 ? shown : shownWith;
    }
    EXPECT_EQ(shownWith, 7520);
    for (const auto& [second, times] : searches) {
        EXPECT_EQ(times, 1) << "second " << second;
    }
    EXPECT_EQ(searches.size(), 20u);  // 0 .. 19
}

// Outside the stored groups the search is the one second that holds the time, also for a recorder whose clock
// fell back to the epoch or before it: not the rest of that day.
TEST_F(PlayStoreTest, PrepareSearchOutsideTheGroupsTakesTheSecondOfTheTime)
{
    struct Case {
        SystemTime time;
        bool backward;
        SystemTime start;
        SystemTime end;
    };
    const Case cases[] = {
        {Noon(0, 5, 120), false, Noon(0, 5, 120), Noon(0, 5, 999)},
        {SystemTime{1970, 1, 0, 1, 0, 0, 0, 500}, false, SystemTime{1970, 1, 0, 1, 0, 0, 0, 500},
         SystemTime{1970, 1, 0, 1, 0, 0, 0, 999}},
        {SystemTime{1970, 1, 0, 1, 0, 0, 0, 500}, true, SystemTime{1970, 1, 0, 1, 0, 0, 0, 0},
         SystemTime{1970, 1, 0, 1, 0, 0, 0, 999}},
        {SystemTime{1950, 6, 0, 1, 12, 0, 0, 250}, false, SystemTime{1950, 6, 0, 1, 12, 0, 0, 250},
         SystemTime{1950, 6, 0, 1, 12, 0, 0, 999}},
    };
    store.AddGroup(Group(Noon(1, 0), Noon(1, 30)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.wYear << (c.backward ? " backward" : " forward"));
        META_SEARCH_PARM request;
        EXPECT_EQ(store.PrepareSearch(request, c.time, c.backward), 1);
        EXPECT_TRUE(SystemTimeEqual(request.m_stStart, c.start));
        EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, c.end));
    }
}

TEST_F(PlayStoreTest, PrepareSearchWithoutTimeWidensTheRequest)
{
    META_SEARCH_PARM request;
    request.m_stStart = Noon(0, 3);
    request.m_stEnd = Noon(0, 3, 999);
    EXPECT_EQ(store.PrepareSearch(request, SystemTime{}, false), 1);  // not covered: searched as it is
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, Noon(0, 3)));
    store.AddGroup(Group(Noon(0, 0), Noon(0, 4)));
    EXPECT_EQ(store.PrepareSearch(request, SystemTime{}, false), 1);  // covered, span 4 s: the second after
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, Noon(0, 4, 999)));
    EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, Noon(0, 4, 999)));
    request.m_stStart = Noon(0, 1);
    request.m_stEnd = Noon(0, 2);
    EXPECT_EQ(store.PrepareSearch(request, SystemTime{}, true), 1);  // the second before the start
    EXPECT_TRUE(SystemTimeEqual(request.m_stStart, Noon(0, 0)));
    EXPECT_TRUE(SystemTimeEqual(request.m_stEnd, Noon(0, 0, 999)));
    store.AddGroup(Group(Noon(0, 4), Noon(0, 14)));
    request.m_stStart = Noon(0, 1);
    request.m_stEnd = Noon(0, 2);
    EXPECT_EQ(store.PrepareSearch(request, SystemTime{}, false), 0);  // more than 9 s stored
}

TEST_F(PlayStoreTest, PlayRequestIsValidWithADeviceAndOneSecond)
{
    PB_PLAY_PARM request;
    EXPECT_FALSE(request.IsValid());
    request.key = SyncDeviceKey{1, 2};
    request.start = Noon(0, 0);
    request.end = Noon(0, 0, 999);
    EXPECT_FALSE(request.IsValid());
    request.end = Noon(0, 1);
    EXPECT_TRUE(request.IsValid());
    request.end = Noon(0, 30, 500);
    EXPECT_EQ(request.GetDurationSeconds(), 30);
    request.end = Noon(0, 0);
    request.start = Noon(0, 5);
    EXPECT_FALSE(request.IsValid());
    request.Reset();
    EXPECT_FALSE(request.key.IsValid());
    EXPECT_EQ(PackSystemTime(request.start), 0u);
}

}  // namespace
