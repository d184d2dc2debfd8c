#pragma once
#include "tables/servers/TBLFailoverConnectionBase.h"

#include <memory>

class CTBLCamera;
class CTBLFailoverHistory;

// A camera moved by a failover ("TBL_FailoverConnections"): the recording server and channel that record it
// now.
class CTBLFailoverConnection : public CTBLFailoverConnectionBase {
public:
    // The failover's history row and the camera, through the owning store; none for 0 or a missing row.
    std::shared_ptr<CTBLFailoverHistory> GetFailoverHistory() const;
    std::shared_ptr<CTBLCamera> GetCamera() const;
};
