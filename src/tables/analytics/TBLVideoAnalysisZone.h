#pragma once
#include "tables/analytics/TBLVideoAnalysisZoneBase.h"

// A zone of a camera's video-analysis settings ("TBL_VideoAnalysisZones").
class CTBLVideoAnalysisZone : public CTBLVideoAnalysisZoneBase {
};
