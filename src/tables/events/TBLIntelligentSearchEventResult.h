#pragma once
#include "tables/events/TBLIntelligentSearchEventResultBase.h"

// An outcome of an evaluated search result ("TBL_IntelligentSearchEventResult").
class CTBLIntelligentSearchEventResult : public CTBLIntelligentSearchEventResultBase {
};
