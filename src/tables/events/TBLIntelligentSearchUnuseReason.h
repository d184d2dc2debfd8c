#pragma once
#include "tables/events/TBLIntelligentSearchUnuseReasonBase.h"

// A reason for not using a search result ("TBL_IntelligentSearchUnuseReason").
class CTBLIntelligentSearchUnuseReason : public CTBLIntelligentSearchUnuseReasonBase {
};
