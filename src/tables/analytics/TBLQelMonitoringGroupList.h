#pragma once
#include "tables/analytics/TBLQelMonitoringGroupListBase.h"

// A camera group whose events the event monitor follows for a user ("TBL_QelMonitoringGroupList").
class CTBLQelMonitoringGroupList : public CTBLQelMonitoringGroupListBase {
};
