#pragma once
#include "tables/analytics/TBLQelDeviceBase.h"

#include <memory>

class CTBLQel;

// An analytics device ("TBL_QelDevice"): one camera channel that one analytics server analyses.
class CTBLQelDevice : public CTBLQelDeviceBase {
public:
    // The analytics server of `QelID`, through the owning store; none for 0 or a missing row.
    std::shared_ptr<CTBLQel> GetQel() const;
    // Whether the device's analytics server does face recognition; false without a server.
    bool GetQelUseFR() const;
};
