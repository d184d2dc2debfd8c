#pragma once
#include "tables/status/LTBLXunStatusBase.h"
#include "tables/status/LocalStatusEntity.h"

#include <atomic>
#include <cstdint>

// The load and health of a recording server ("LTBL_XunStatus"); the configured row is the server, XunID.
class CLTBLXunStatus : public CLocalStatusEntity<CLTBLXunStatusBase> {
public:
    int32_t GetLogicalID() const override { return GetXunID(); }
    void SetLogicalID(int32_t id) override { SetXunID(id); }

    // When the last status report of the server was applied to the row, in seconds since 1970-01-01 UTC; 0
    // until the first. Not a column: copies carry it, nothing lists, fills or stores it.
    int64_t GetLastStatusTime() const { return m_lastStatusTime.load(); }
    void SetLastStatusTime(int64_t time) { m_lastStatusTime.store(time); }

protected:
    void CopyRunTimeMembers(CLocalStatusEntity& target) const override;

private:
    std::atomic<int64_t> m_lastStatusTime{0};
};
