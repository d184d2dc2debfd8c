#pragma once
#include "tables/accounts/TBLNasStorageBase.h"

// A network-attached storage entry of a recording server ("TBL_NasStorage").
class CTBLNasStorage : public CTBLNasStorageBase {
};
