#pragma once
#include "tables/analytics/TBLVideoAnalysisPointBase.h"

// A point of a video-analysis zone ("TBL_VideoAnalysisPoints").
class CTBLVideoAnalysisPoint : public CTBLVideoAnalysisPointBase {
};
