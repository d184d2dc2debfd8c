#pragma once
#include "tables/events/TBLIntelligentSearchReasonBase.h"

// One intelligent search and its grounds ("TBL_IntelligentSearchReason").
class CTBLIntelligentSearchReason : public CTBLIntelligentSearchReasonBase {
};
