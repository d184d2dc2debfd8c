#pragma once
#include "tables/accounts/TBLNetworkFilterBase.h"

// A network address range of a user, allowed or denied ("TBL_NetworkFilters").
class CTBLNetworkFilter : public CTBLNetworkFilterBase {
};
