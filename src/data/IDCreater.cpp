#include "data/IDCreater.h"

CIDCreater::~CIDCreater()
{
    CScopedLock lock(m_lock);
    m_enabled = false;
}

std::string CIDCreater::CounterKey(const std::string& name, bool temporary)
{
    return temporary ? name + "_Temp" : name;
}

int32_t CIDCreater::CreateID(const std::string& name, bool temporary)
{
    const std::string key = CounterKey(name, temporary);
    CScopedLock lock(m_lock);
    if (!m_enabled) {
        return 0;
    }
    auto it = m_counters.find(key);
    int32_t id;
    if (it == m_counters.end()) {
        id = temporary ? kFirstTemporaryID : kFirstNormalID;
        m_counters.emplace(key, id);
        return id;
    }
    const int32_t last = it->second;
    if (temporary) {
        // Past -2 (or from any value outside the range) the counter starts again, skipping -1 and 0.
        id = (last >= kFirstTemporaryID && last < kLastTemporaryID) ? last + 1 : kFirstTemporaryID;
    } else {
        id = (last >= 0 && last < kLastNormalID) ? last + 1 : kFirstNormalID;
    }
    it->second = id;
    return id;
}

void CIDCreater::SetLastID(const std::string& name, bool temporary, int32_t lastID)
{
    CScopedLock lock(m_lock);
    m_counters[CounterKey(name, temporary)] = lastID;
}

void CIDCreater::SetEnabled(bool enabled)
{
    CScopedLock lock(m_lock);
    m_enabled = enabled;
}

CIDCreater& GetGlobalIDCreater()
{
    static CIDCreater creator;
    return creator;
}

int32_t CreateGlobalID(const std::string& name, bool temporary)
{
    return GetGlobalIDCreater().CreateID(name, temporary);
}
