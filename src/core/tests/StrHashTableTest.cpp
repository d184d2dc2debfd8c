#include "core/StrHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

void* HashItem(uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

void HashCollectFreed(void* item, void* user)
{
    static_cast<std::vector<uintptr_t>*>(user)->push_back(reinterpret_cast<uintptr_t>(item));
}

int HashCollectKeys(const std::string& key, void* item, void* v1, void* v2, void*, void*)
{
    static_cast<std::vector<std::string>*>(v1)->push_back(key);
    return reinterpret_cast<uintptr_t>(item) == reinterpret_cast<uintptr_t>(v2) ? 0 : 1;
}

}  // namespace

TEST(ListStr, KeysKeepInsertionOrderAndReplacingFreesTheOldItem)
{
    std::vector<uintptr_t> freed;
    CListStr list;
    list.SetFreeFunction(HashCollectFreed, &freed);
    EXPECT_EQ(list.Insert("b", HashItem(1)), 1);
    EXPECT_EQ(list.Insert("a", HashItem(2)), 1);
    EXPECT_EQ(list.Insert("c", HashItem(3)), 1);
    EXPECT_EQ(list.Insert("b", HashItem(4)), 1);  // replaces, keeps its place
    EXPECT_EQ(freed, (std::vector<uintptr_t>{1}));
    EXPECT_EQ(list.Insert("b", HashItem(4)), 1);  // the same item again frees nothing
    EXPECT_EQ(freed, (std::vector<uintptr_t>{1}));
    EXPECT_EQ(list.GetCount(), 3);

    std::vector<std::string> keys;
    EXPECT_EQ(list.ForEach(HashCollectKeys, &keys, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    keys.clear();
    EXPECT_EQ(list.ForEach(HashCollectKeys, &keys, HashItem(2), nullptr, nullptr), 0);  // stops at "a"
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));

    EXPECT_EQ(list.Remove("a"), HashItem(2));  // not freed
    EXPECT_EQ(list.Remove("a"), nullptr);
    EXPECT_EQ(list.Lookup("c"), HashItem(3));
    EXPECT_EQ(list.Lookup("C"), nullptr);
    list.RemoveAll();
    EXPECT_EQ(freed, (std::vector<uintptr_t>{1, 4, 3}));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ListStr, LimitRefusesNewKeysOnly)
{
    CListStr list;
    list.SetLimit(2);
    EXPECT_EQ(list.Insert("a", HashItem(1)), 1);
    EXPECT_EQ(list.Insert("b", HashItem(2)), 1);
    EXPECT_EQ(list.Insert("c", HashItem(3)), 0);
    EXPECT_EQ(list.Insert("a", HashItem(4)), 1);
    EXPECT_EQ(list.Lookup("a"), HashItem(4));
}

TEST(StrHashTable, BucketsAreAllocatedOnFirstInsertAndFreedByRemoveAll)
{
    std::vector<uintptr_t> freed;
    CStrHashTable table;
    table.SetFreeFunction(HashCollectFreed, &freed);
    EXPECT_EQ(CStrHashTable::GetProcessBucketCount(), 257);
    EXPECT_EQ(table.GetBucketCount(), 13);
    EXPECT_EQ(table.Lookup(CStrHashTable::HashKey("x"), "x"), nullptr);
    EXPECT_FALSE(table.LockBucket(0));

    const std::vector<std::string> keys = {"cam-1", "cam-2", "nvr-10", ""};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(table.InsertLocked(CStrHashTable::HashKey(keys[i]), keys[i], HashItem(i + 1)), 1);
    }
    EXPECT_EQ(table.GetBucketCount(), 257);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(table.Lookup(CStrHashTable::HashKey(keys[i]), keys[i]), HashItem(i + 1)) << keys[i];
    }
    EXPECT_EQ(table.Remove(CStrHashTable::HashKey("cam-2"), "cam-2"), HashItem(2));

    table.RemoveAll();
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<uintptr_t>{1, 3, 4}));
    EXPECT_EQ(table.GetBucketCount(), 13);
    EXPECT_EQ(table.Lookup(CStrHashTable::HashKey("cam-1"), "cam-1"), nullptr);
}

TEST(StrHashTable, ForEachWalksEveryBucketUntilStopped)
{
    CStrHashTable table;
    std::vector<std::string> keys;
    EXPECT_EQ(table.ForEach(HashCollectKeys, &keys, nullptr, nullptr, nullptr), 1);  // nothing allocated
    EXPECT_TRUE(keys.empty());
    for (uintptr_t i = 1; i <= 40; ++i) {
        const std::string key = "dev-" + std::to_string(i);
        table.InsertLocked(CStrHashTable::HashKey(key), key, HashItem(i));
    }
    EXPECT_EQ(table.ForEach(HashCollectKeys, &keys, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(keys.size(), 40u);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
    keys.clear();
    EXPECT_EQ(table.ForEach(HashCollectKeys, &keys, HashItem(7), nullptr, nullptr), 0);
    EXPECT_EQ(keys.back(), "dev-7");
}

TEST(StrHashTable, CallLockedCallsOnlyForAnExistingKey)
{
    CStrHashTable table;
    const uint32_t bucket = CStrHashTable::HashKey("k");
    auto answer = [](const std::string& key, void* item, void* v1, void*) {
        *static_cast<std::string*>(v1) = key;
        return static_cast<int>(reinterpret_cast<uintptr_t>(item)) + 100;
    };
    std::string seen;
    EXPECT_EQ(table.CallLocked(bucket, "k", answer, &seen, nullptr), 0);
    table.InsertLocked(bucket, "k", HashItem(5));
    table.InsertLocked(CStrHashTable::HashKey("null"), "null", nullptr);
    EXPECT_EQ(table.CallLocked(bucket, "k", answer, &seen, nullptr), 105);
    EXPECT_EQ(seen, "k");
    EXPECT_EQ(table.CallLocked(CStrHashTable::HashKey("null"), "null", answer, &seen, nullptr), 100);
    EXPECT_EQ(table.CallLocked(bucket, "other", answer, &seen, nullptr), 0);

    ASSERT_TRUE(table.LockBucket(bucket));
    EXPECT_EQ(table.Lookup(bucket, "k"), HashItem(5));  // the bucket lock is re-entrant
    table.UnlockBucket(bucket);
}

TEST(StrHashTable, LookupsRaceInsertsSafely)
{
    CStrHashTable table;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            for (int i = 0; i < 50; ++i) {
                const std::string key = "key-" + std::to_string(i);
                void* item = table.Lookup(CStrHashTable::HashKey(key), key);
                EXPECT_TRUE(item == nullptr || reinterpret_cast<uintptr_t>(item) >= 1);
            }
        }
    });
    for (int round = 1; round <= 200; ++round) {
        for (int i = 0; i < 50; ++i) {
            const std::string key = "key-" + std::to_string(i);
            table.InsertLocked(CStrHashTable::HashKey(key), key, HashItem(round));
        }
        if (round % 50 == 0) {
            table.RemoveAll();
        }
    }
    stop = true;
    reader.join();
}
