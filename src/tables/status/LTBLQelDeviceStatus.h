#pragma once
#include "tables/status/LTBLQelDeviceStatusBase.h"
#include "tables/status/LocalStatusEntity.h"

// How an analytics server handles an analytics device's stream ("LTBL_QelDeviceStatus"); the configured row
// is the analytics device, QelDeviceID.
class CLTBLQelDeviceStatus : public CLocalStatusEntity<CLTBLQelDeviceStatusBase> {
public:
    int32_t GetLogicalID() const override { return GetQelDeviceID(); }
    void SetLogicalID(int32_t id) override { SetQelDeviceID(id); }
};
