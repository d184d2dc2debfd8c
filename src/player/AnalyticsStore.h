#pragma once
// The stores of a channel: the analytics records waiting to be paired with frames (CAnalyticsStore), and a
// small bounded list of player records (CStreamStore). Each guards itself with its own lock.

#include "core/SystemTime.h"
#include "player/PlayerRecord.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CVAR;

class CAnalyticsStore {
public:
    // Records this far behind the newest one are dropped on Add, so a channel whose video stalled does not
    // keep every record that arrives meanwhile.
    static constexpr int64_t kMaxAgeMs = 10000;

    // -1 for an empty time text, the number after its first "_", else 0.
    static int32_t DupNumberOf(const CVAR& record);

    // Appends the record (an empty one is dropped).
    void Add(std::shared_ptr<CVAR> record);
    // The latest record not later than (time, dupNo): by time, then by duplicate number; on a full tie the
    // earlier one. `index` gets its position when one is found.
    std::shared_ptr<CVAR> Find(const SystemTime& time, int32_t dupNo, int* index) const;
    // Removes and returns the first n + 1 records (none for a negative n).
    std::vector<std::shared_ptr<CVAR>> RemoveUpTo(int n);
    void Clear();
    size_t Count() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<CVAR>> m_records;
};

class CStreamStore {
public:
    static constexpr int kDefaultMax = 15;

    CStreamStore() = default;
    ~CStreamStore() { Clear(); }
    CStreamStore(const CStreamStore&) = delete;
    CStreamStore& operator=(const CStreamStore&) = delete;

    // False when full: the caller keeps the record.
    bool Push(VDL_STREAM_DATA* record);
    VDL_STREAM_DATA* PopFront();
    // The record at i (not removed), or none.
    VDL_STREAM_DATA* At(int i) const;
    // Push, unless the last record listed has the same time as this one (then false).
    bool PushIfNewTime(VDL_STREAM_DATA* record);
    // Moves every record to the end of `out`.
    void TakeAll(std::deque<VDL_STREAM_DATA*>& out);
    int Count() const;
    bool IsFull() const;
    void SetMaxCount(int n);
    // Releases every record.
    void Clear();

private:
    mutable std::mutex m_lock;
    std::deque<VDL_STREAM_DATA*> m_records;
    int m_max = kDefaultMax;
};
