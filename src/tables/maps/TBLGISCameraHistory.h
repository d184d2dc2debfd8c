#pragma once
#include "tables/maps/TBLGISCameraHistoryBase.h"

// A dated note of a camera ("TBL_GIS_Camera_Histroy").
class CTBLGISCameraHistory : public CTBLGISCameraHistoryBase {
};
