#pragma once
// Integer IDs from named counters, kept in memory for the life of the process.
//
// Normal IDs run 1, 2, ... 2147483645 and then start again at 1: numbers of stores, connections and other
// in-memory things. Temporary IDs are negative, for keys of rows not yet in the database (whose keys are
// positive): -2147483645, -2147483644, ... -2, and then -2147483645 again. -1 and 0 are never handed out,
// since 0 means "no transaction" or "no key" and -1 names a store's change log. The normal and the temporary
// counter of one name count independently; names are compared with case.

#include "core/Lock.h"

#include <cstdint>
#include <map>
#include <string>

class CIDCreater {
public:
    static constexpr int32_t kFirstNormalID = 1;
    static constexpr int32_t kLastNormalID = 2147483645;        // 0x7FFFFFFD
    static constexpr int32_t kFirstTemporaryID = -2147483645;   // 0x80000003
    static constexpr int32_t kLastTemporaryID = -2;

    CIDCreater() = default;
    // Disables the creator (it hands out 0 from then on) before the counters go.
    ~CIDCreater();
    CIDCreater(const CIDCreater&) = delete;
    CIDCreater& operator=(const CIDCreater&) = delete;

    // The next ID of the counter; 0 when the creator is disabled.
    int32_t CreateID(const std::string& name, bool temporary);
    // Makes `lastID` the counter's last ID, so the next CreateID continues after it (tests, and restarting a
    // counter from a known value).
    void SetLastID(const std::string& name, bool temporary, int32_t lastID);
    void SetEnabled(bool enabled);

private:
    CLock m_lock;
    // The last ID handed out, by name: normal and temporary counters apart.
    std::map<std::string, int32_t> m_counters;
    std::map<std::string, int32_t> m_temporaryCounters;
    bool m_enabled = true;
};

// CreateID on the process-wide creator, made on first use (safe from any thread).
int32_t CreateGlobalID(const std::string& name, bool temporary);
// The process-wide creator.
CIDCreater& GetGlobalIDCreater();
