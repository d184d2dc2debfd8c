#include "core/StrHashTable.h"

#include <vector>

CListStr::~CListStr()
{
    RemoveAll();
}

void CListStr::SetFreeFunction(StrTableFreeFunction function, void* user)
{
    CScopedLock guard(m_lock);
    m_free = function;
    m_freeUser = user;
}

void CListStr::SetLimit(uint32_t limit)
{
    CScopedLock guard(m_lock);
    m_limit = limit;
}

int CListStr::Insert(const std::string& key, void* item)
{
    void* replaced = nullptr;
    StrTableFreeFunction function = nullptr;
    void* user = nullptr;
    {
        CScopedLock guard(m_lock);
        auto it = m_items.find(key);
        if (it != m_items.end()) {
            replaced = it->second.item == item ? nullptr : it->second.item;
            it->second.item = item;
        } else {
            if (m_items.size() >= m_limit) {
                return 0;
            }
            m_keys.push_back(key);
            m_items.emplace(key, Entry{item, std::prev(m_keys.end())});
        }
        function = m_free;
        user = m_freeUser;
    }
    if (replaced != nullptr && function != nullptr) {
        function(replaced, user);
    }
    return 1;
}

void* CListStr::Lookup(const std::string& key)
{
    CScopedLock guard(m_lock);
    auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second.item;
}

bool CListStr::Contains(const std::string& key)
{
    CScopedLock guard(m_lock);
    return m_items.count(key) != 0;
}

void* CListStr::Remove(const std::string& key)
{
    CScopedLock guard(m_lock);
    auto it = m_items.find(key);
    if (it == m_items.end()) {
        return nullptr;
    }
    void* item = it->second.item;
    m_keys.erase(it->second.order);
    m_items.erase(it);
    return item;
}

int CListStr::ForEach(ForEachFunction function, void* v1, void* v2, void* v3, void* v4)
{
    CScopedLock guard(m_lock);
    for (const auto& key : m_keys) {
        if (function(key, m_items.at(key).item, v1, v2, v3, v4) == 0) {
            return 0;
        }
    }
    return 1;
}

void CListStr::RemoveAll()
{
    std::vector<void*> items;
    StrTableFreeFunction function = nullptr;
    void* user = nullptr;
    {
        CScopedLock guard(m_lock);
        for (const auto& key : m_keys) {
            items.push_back(m_items.at(key).item);
        }
        m_keys.clear();
        m_items.clear();
        function = m_free;
        user = m_freeUser;
    }
    if (function != nullptr) {
        for (void* item : items) {
            function(item, user);
        }
    }
}

int CListStr::GetCount()
{
    CScopedLock guard(m_lock);
    return static_cast<int>(m_items.size());
}

CStrHashTable::~CStrHashTable()
{
    RemoveAll();
}

int CStrHashTable::GetProcessBucketCount()
{
    static const int count = [] {
        for (int n = 256;; ++n) {
            bool prime = n > 1;
            for (int d = 2; d * d <= n && prime; ++d) {
                prime = n % d != 0;
            }
            if (prime) {
                return n;
            }
        }
    }();
    return count;
}

uint32_t CStrHashTable::HashKey(const std::string& key)
{
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : key) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

void CStrHashTable::SetFreeFunction(StrTableFreeFunction function, void* user)
{
    std::vector<std::shared_ptr<CListStr>> buckets;
    {
        std::lock_guard guard(m_lock);
        m_free = function;
        m_freeUser = user;
        buckets = m_buckets;
    }
    // Outside the table lock: bucket locks are never taken under it.
    for (const auto& bucket : buckets) {
        bucket->SetFreeFunction(function, user);
    }
}

int CStrHashTable::GetBucketCount() const
{
    std::lock_guard guard(m_lock);
    return m_buckets.empty() ? kUnallocatedBuckets : static_cast<int>(m_buckets.size());
}

std::shared_ptr<CListStr> CStrHashTable::BucketOf(uint32_t bucket, bool allocate)
{
    std::lock_guard guard(m_lock);
    if (m_buckets.empty()) {
        if (!allocate) {
            return nullptr;
        }
        const int count = GetProcessBucketCount();
        m_buckets.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_buckets.push_back(std::make_shared<CListStr>(m_free, m_freeUser));
        }
    }
    return m_buckets[bucket % m_buckets.size()];
}

int CStrHashTable::InsertLocked(uint32_t bucket, const std::string& key, void* item)
{
    return BucketOf(bucket, true)->Insert(key, item);
}

void* CStrHashTable::Lookup(uint32_t bucket, const std::string& key)
{
    auto list = BucketOf(bucket, false);
    return list ? list->Lookup(key) : nullptr;
}

int CStrHashTable::CallLocked(uint32_t bucket, const std::string& key, CallFunction function, void* v1, void* v2)
{
    auto list = BucketOf(bucket, false);
    if (!list) {
        return 0;
    }
    CListStr::Holder held(*list);
    return list->Contains(key) ? function(key, list->Lookup(key), v1, v2) : 0;
}

void* CStrHashTable::Remove(uint32_t bucket, const std::string& key)
{
    auto list = BucketOf(bucket, false);
    return list ? list->Remove(key) : nullptr;
}

int CStrHashTable::ForEach(CListStr::ForEachFunction function, void* v1, void* v2, void* v3, void* v4)
{
    std::vector<std::shared_ptr<CListStr>> buckets;
    {
        std::lock_guard guard(m_lock);
        buckets = m_buckets;
    }
    for (const auto& bucket : buckets) {
        if (bucket->ForEach(function, v1, v2, v3, v4) == 0) {
            return 0;
        }
    }
    return 1;
}

bool CStrHashTable::LockBucket(uint32_t bucket)
{
    auto list = BucketOf(bucket, false);
    if (!list) {
        return false;
    }
    list->Lock();
    return true;
}

void CStrHashTable::UnlockBucket(uint32_t bucket)
{
    if (auto list = BucketOf(bucket, false)) {
        list->Unlock();
    }
}

void CStrHashTable::RemoveAll()
{
    std::vector<std::shared_ptr<CListStr>> buckets;
    {
        std::lock_guard guard(m_lock);
        buckets.swap(m_buckets);
    }
    for (const auto& bucket : buckets) {
        bucket->RemoveAll();
    }
}
