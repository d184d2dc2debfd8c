#pragma once
#include "tables/status/LTBLDeviceStatusBase.h"
#include "tables/status/LocalStatusEntity.h"

#include <atomic>
#include <cstdint>
#include <string_view>

// The live state of a camera ("LTBL_DeviceStatus"); the configured row is the camera, DeviceID.
class CLTBLDeviceStatus : public CLocalStatusEntity<CLTBLDeviceStatusBase> {
public:
    int32_t GetLogicalID() const override { return GetDeviceID(); }
    void SetLogicalID(int32_t id) override { SetDeviceID(id); }

    // When the last recording-server status report was applied to the row, in seconds since 1970-01-01 UTC;
    // 0 until the first. Not a column: copies carry it, nothing lists, fills or stores it.
    int64_t GetLastStatusTime() const { return m_lastStatusTime.load(); }
    void SetLastStatusTime(int64_t time) { m_lastStatusTime.store(time); }
    // A second time of the same kind, which nothing of the client sets; kept and copied like the first.
    int64_t GetSecondStatusTime() const { return m_secondStatusTime.load(); }
    void SetSecondStatusTime(int64_t time) { m_secondStatusTime.store(time); }
    // Whether a status report has reached the row: either time is not 0.
    bool IsStatusReported() const { return GetLastStatusTime() != 0 || GetSecondStatusTime() != 0; }

protected:
    void CopyRunTimeMembers(CLocalStatusEntity& target) const override;

private:
    std::atomic<int64_t> m_lastStatusTime{0};
    std::atomic<int64_t> m_secondStatusTime{0};
};

// The code a stream's error-code column holds for the error text a recording server reports for the stream:
// "" 0, "connectfailed" 1, "unauthorized" 2, "invalidstreamaddress" 3, "videoloss" 4 (compared without regard
// to case, nothing trimmed), any other text -1.
int32_t StreamErrorTextToCode(std::string_view text);
