#pragma once
#include "tables/devices/TBLTourBase.h"

// The preset tour of a camera ("TBL_Tour"); its key is the camera's number.
class CTBLTour : public CTBLTourBase {
};
