#pragma once
#include "tables/analytics/TBLVehiclePlateBase.h"

// A recognised vehicle plate ("TBL_VehiclePlates").
class CTBLVehiclePlate : public CTBLVehiclePlateBase {
};
