#pragma once
#include "tables/maps/TBLGISFacilityBase.h"

// A GIS facility group ("TBL_Facility_Group").
class CTBLGISFacility : public CTBLGISFacilityBase {
};
