#include "data/IDCreater.h"

CIDCreater::~CIDCreater()
{
    CScopedLock lock(m_lock);
    m_enabled = false;
}

int32_t CIDCreater::CreateID(const std::string& name, bool temporary)
{
    CScopedLock lock(m_lock);
    if (!m_enabled) {
        return 0;
    }
    std::map<std::string, int32_t>& counters = temporary ? m_temporaryCounters : m_counters;
    auto it = counters.find(name);
    int32_t id;
    if (it == counters.end()) {
        id = temporary ? kFirstTemporaryID : kFirstNormalID;
        counters.emplace(name, id);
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
    (temporary ? m_temporaryCounters : m_counters)[name] = lastID;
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
