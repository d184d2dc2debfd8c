#pragma once
#include "tables/events/TBLIntelligentSearchResultEvaluationBase.h"

// The evaluation of a captured intelligent-search result ("TBL_IntelligentSearchResultEvaluation").
class CTBLIntelligentSearchResultEvaluation : public CTBLIntelligentSearchResultEvaluationBase {
};
