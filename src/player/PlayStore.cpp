#include "player/PlayStore.h"

#include "analytics/records/VAR.h"
#include "core/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

uint64_t PackSystemTime(const SystemTime& t)
{
    uint64_t packed = t.wYear;
    packed = packed * 64 + t.wMonth;
    packed = packed * 64 + t.wDay;
    packed = packed * 64 + t.wHour;
    packed = packed * 64 + t.wMinute;
    packed = packed * 64 + t.wSecond;
    return packed * 1024 + t.wMilliseconds;
}

int64_t LocalSeconds(const SystemTime& t)
{
    return t.wYear < 1900 ? 0 : SystemTimeToTime(t);
}

namespace {

bool IsSet(const SystemTime& t)
{
    return PackSystemTime(t) != 0;
}

// The local time of a second count, milliseconds 0; zero for 0.
SystemTime FromLocalSeconds(int64_t seconds)
{
    if (seconds <= 0) {
        return SystemTime{};
    }
    return ToLocalSystemTime(std::chrono::system_clock::from_time_t(static_cast<time_t>(seconds)));
}

SystemTime WithMilliseconds(SystemTime t, uint16_t ms)
{
    t.wMilliseconds = ms;
    return t;
}

bool SameDay(const SystemTime& a, const SystemTime& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

}  // namespace

// ---- groups

bool CQelMetaPlayStore::CVARGroup::Contains(const SystemTime& time) const
{
    const uint64_t at = PackSystemTime(time);
    return PackSystemTime(start) <= at && at <= PackSystemTime(end);
}

void CQelMetaPlayStore::CVARGroup::Clear()
{
    start = SystemTime{};
    end = SystemTime{};
    records.clear();
}

std::shared_ptr<CVAR> CQelMetaPlayStore::CVARGroup::FindInRange(const SystemTime& a, const SystemTime& b) const
{
    uint64_t low = PackSystemTime(a);
    uint64_t high = PackSystemTime(b);
    if (low > high) {
        std::swap(low, high);
    }
    for (const auto& record : records) {
        const uint64_t at = PackSystemTime(record->GetTime());
        if (low <= at && at <= high) {
            return record;
        }
    }
    return nullptr;
}

// ---- store

void CQelMetaPlayStore::Clear()
{
    std::vector<GroupPtr> groups;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        groups.swap(m_groups);
        m_lastLookup = SystemTime{};
    }
}

void CQelMetaPlayStore::AddGroup(GroupPtr group)
{
    if (!group) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_groups.push_back(std::move(group));
}

size_t CQelMetaPlayStore::GroupCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_groups.size();
}

std::shared_ptr<CVAR> CQelMetaPlayStore::FindRecord(const SystemTime& time)
{
    std::shared_ptr<CVAR> found;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const SystemTime from = IsSet(m_lastLookup) ? m_lastLookup : time;
        // The two times may lie in two groups (two searched seconds): both are looked in.
        for (const auto& group : m_groups) {
            if (group->Contains(time) || group->Contains(from)) {
                found = group->FindInRange(time, from);
                if (found) {
                    break;
                }
            }
        }
        m_lastLookup = time;
    }
    Prune(time);
    return found;
}

void CQelMetaPlayStore::Prune(const SystemTime& time)
{
    const int64_t at = LocalSeconds(time);
    const auto near = [at](const SystemTime& t) {
        const int64_t seconds = LocalSeconds(t);
        return at - kKeepSeconds <= seconds && seconds <= at + kKeepSeconds;
    };
    std::vector<GroupPtr> released;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if (near((*it)->start) || near((*it)->end)) {
            ++it;
        } else {
            released.push_back(std::move(*it));
            it = m_groups.erase(it);
        }
    }
}

SystemTime CQelMetaPlayStore::GetEarliestStart() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const GroupPtr* best = nullptr;
    for (const auto& group : m_groups) {
        if (best == nullptr || LocalSeconds(group->start) < LocalSeconds((*best)->start)) {
            best = &group;
        }
    }
    return best != nullptr ? (*best)->start : SystemTime{};
}

SystemTime CQelMetaPlayStore::GetLatestEnd() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const GroupPtr* best = nullptr;
    for (const auto& group : m_groups) {
        if (best == nullptr || LocalSeconds(group->end) > LocalSeconds((*best)->end)) {
            best = &group;
        }
    }
    return best != nullptr ? (*best)->end : SystemTime{};
}

bool CQelMetaPlayStore::Contains(const SystemTime& time) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(m_groups.begin(), m_groups.end(), [&](const GroupPtr& g) { return g->Contains(time); });
}

bool CQelMetaPlayStore::Covers(const SystemTime& start, const SystemTime& end) const
{
    const uint64_t from = PackSystemTime(start);
    const uint64_t to = PackSystemTime(end);
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(m_groups.begin(), m_groups.end(), [&](const GroupPtr& g) {
        return PackSystemTime(g->start) <= from && PackSystemTime(g->end) >= to;
    });
}

bool CQelMetaPlayStore::NeedsSearch(const SystemTime& time, bool backward) const
{
    const int64_t earliest = LocalSeconds(GetEarliestStart());
    const int64_t latest = LocalSeconds(GetLatestEnd());
    const int64_t at = LocalSeconds(time);
    const bool inside = earliest <= at && at <= latest;
    if (!backward) {
        return !(latest != 0 && inside && at + kSearchMarginSeconds < latest);
    }
    return !(earliest != 0 && inside && earliest < at - kSearchMarginSeconds);
}

int CQelMetaPlayStore::PrepareSearch(META_SEARCH_PARM& request, const SystemTime& time, bool backward) const
{
    const SystemTime earliest = GetEarliestStart();
    const SystemTime latest = GetLatestEnd();
    if (time.wYear != 0) {
        if (!Contains(time)) {
            request.SetSecondWindow(time, backward);
            return 1;
        }
        if (!backward) {
            if (LocalSeconds(latest) >= LocalSeconds(time) + kSearchMarginSeconds) {
                return 0;
            }
            // The whole second after the stored range (whose end is the last millisecond of its second), kept
            // inside the hour (and day) it starts in.
            const SystemTime start = WithMilliseconds(AddSecondsToSystemTime(latest, 1), 0);
            SystemTime end = WithMilliseconds(FromLocalSeconds(LocalSeconds(start)), 999);
            if (!SameDay(end, start)) {
                end = start;
                end.wHour = 23;
                end.wMinute = end.wSecond = 59;
                end.wMilliseconds = 999;
            } else if (end.wHour != start.wHour) {
                end = start;
                end.wMinute = end.wSecond = 59;
                end.wMilliseconds = 999;
            }
            request.m_stStart = start;
            request.m_stEnd = end;
        } else {
            if (LocalSeconds(time) - kSearchMarginSeconds >= LocalSeconds(earliest)) {
                return 0;
            }
            // The second before the stored range, kept inside the hour (and day) it ends in.
            const SystemTime end = WithMilliseconds(AddSecondsToSystemTime(earliest, -1), 999);
            SystemTime start = FromLocalSeconds(LocalSeconds(end));
            if (!SameDay(start, end)) {
                start = end;
                start.wHour = start.wMinute = start.wSecond = 0;
            } else if (start.wHour != end.wHour) {
                start = end;
                start.wMinute = start.wSecond = 0;
            }
            start.wMilliseconds = 0;
            request.m_stStart = start;
            request.m_stEnd = end;
        }
        return 1;
    }
    if (!Covers(request.m_stStart, request.m_stEnd)) {
        return 1;
    }
    if (LocalSeconds(latest) - LocalSeconds(earliest) > 9) {
        return 0;
    }
    if (backward) {
        request.SetSecondWindow(AddSecondsToSystemTime(request.m_stStart, -1), true);
    } else {
        request.SetSecondWindow(AddSecondsToSystemTime(request.m_stEnd, 1), false);
    }
    return 1;
}

// ---- playback request

void PB_PLAY_PARM::Reset()
{
    start = SystemTime{};
    end = SystemTime{};
    eventTime = SystemTime{};
    key = SyncDeviceKey{};
    search = META_SEARCH_PARM{};
}

bool PB_PLAY_PARM::IsValid() const
{
    return key.IsValid() && SystemTimeDiffMs(end, start) >= 1000;
}

int64_t PB_PLAY_PARM::GetDurationSeconds() const
{
    return SystemTimeDiffMs(end, start) / 1000;
}
