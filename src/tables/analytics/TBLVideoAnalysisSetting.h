#pragma once
#include "tables/analytics/TBLVideoAnalysisSettingBase.h"

// A camera's video-analysis settings ("TBL_VideoAnalysisSettings").
class CTBLVideoAnalysisSetting : public CTBLVideoAnalysisSettingBase {
};
