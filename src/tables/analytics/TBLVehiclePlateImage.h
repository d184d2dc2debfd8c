#pragma once
#include "tables/analytics/TBLVehiclePlateImageBase.h"

// An image file of a vehicle plate ("TBL_VehiclePlateImages").
class CTBLVehiclePlateImage : public CTBLVehiclePlateImageBase {
};
