#pragma once
// Text-keyed tables of pointers: CListStr is one bucket, CStrHashTable an array of buckets.

#include "core/Lock.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Frees an item the table discards.
using StrTableFreeFunction = void (*)(void* item, void* user);

// A text-keyed map with its keys in insertion order, its own lock, an item limit and a free function.
// Every operation takes the lock; Lock/Unlock hold it around several calls (it is re-entrant).
class CListStr {
public:
    static constexpr uint32_t kDefaultLimit = 100000000;
    // Called in key order; the walk stops when it answers 0.
    using ForEachFunction = int (*)(const std::string& key, void* item, void* v1, void* v2, void* v3, void* v4);

    CListStr() = default;
    CListStr(StrTableFreeFunction function, void* user) : m_free(function), m_freeUser(user) {}
    // Frees the items through the free function.
    ~CListStr();
    CListStr(const CListStr&) = delete;
    CListStr& operator=(const CListStr&) = delete;

    void SetFreeFunction(StrTableFreeFunction function, void* user);
    void SetLimit(uint32_t limit);

    // 0 when the count has reached the limit. Otherwise stores the item and returns 1; an item already
    // stored under the key is freed and replaced, the key keeping its place.
    int Insert(const std::string& key, void* item);
    void* Lookup(const std::string& key);
    bool Contains(const std::string& key);
    // Takes the item out without freeing it; none when absent.
    void* Remove(const std::string& key);
    // 1 when the walk went through every key, 0 when the function stopped it.
    int ForEach(ForEachFunction function, void* v1, void* v2, void* v3, void* v4);
    void RemoveAll();
    int GetCount();

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    // Holds the lock for the life of a block.
    class Holder {
    public:
        explicit Holder(CListStr& list) : m_guard(list.m_lock) {}

    private:
        CScopedLock m_guard;
    };

private:
    struct Entry {
        void* item;
        std::list<std::string>::iterator order;
    };
    CLock m_lock;
    std::list<std::string> m_keys;
    std::unordered_map<std::string, Entry> m_items;
    uint32_t m_limit = kDefaultLimit;
    StrTableFreeFunction m_free = nullptr;
    void* m_freeUser = nullptr;
};

// An array of CListStr buckets. A bucket number is any hash value (HashKey gives one): the table takes
// it modulo its bucket count, which is 13 until the first insert allocates the process-wide count.
class CStrHashTable {
public:
    static constexpr int kUnallocatedBuckets = 13;
    // Called with the item under the bucket's lock.
    using CallFunction = int (*)(const std::string& key, void* item, void* v1, void* v2);

    CStrHashTable() = default;
    ~CStrHashTable();
    CStrHashTable(const CStrHashTable&) = delete;
    CStrHashTable& operator=(const CStrHashTable&) = delete;

    // The bucket count tables allocate: the smallest prime not below 256 (257).
    static int GetProcessBucketCount();
    static uint32_t HashKey(const std::string& key);

    void SetFreeFunction(StrTableFreeFunction function, void* user);
    int GetBucketCount() const;

    // Under the bucket's lock: 0 when the bucket is full, else stores the item (replacing and freeing
    // one under an equal key) and returns 1.
    int InsertLocked(uint32_t bucket, const std::string& key, void* item);
    // Under the bucket's lock (a lookup racing an insert must not read a half-written bucket).
    void* Lookup(uint32_t bucket, const std::string& key);
    // Under the bucket's lock: function(key, item, v1, v2) when the key is there, else 0.
    int CallLocked(uint32_t bucket, const std::string& key, CallFunction function, void* v1, void* v2);
    // Takes the item out without freeing it.
    void* Remove(uint32_t bucket, const std::string& key);
    // Walks the buckets in order, each under its lock, and their keys in insertion order; the walk
    // stops when the function answers 0. 1 when it went through every key, 0 when it was stopped.
    int ForEach(CListStr::ForEachFunction function, void* v1, void* v2, void* v3, void* v4);
    // Holds a bucket's lock around several calls (no RemoveAll in between); false before the table
    // is allocated.
    bool LockBucket(uint32_t bucket);
    void UnlockBucket(uint32_t bucket);
    // Frees every item through the free function, frees the buckets, back to 13 unallocated.
    void RemoveAll();

private:
    // Shared, so that a call in progress keeps its bucket alive through a RemoveAll.
    std::shared_ptr<CListStr> BucketOf(uint32_t bucket, bool allocate);

    mutable std::mutex m_lock;  // the bucket array
    std::vector<std::shared_ptr<CListStr>> m_buckets;
    StrTableFreeFunction m_free = nullptr;
    void* m_freeUser = nullptr;
};
