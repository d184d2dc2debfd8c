#pragma once
#include "tables/servers/TBLAssetHistoryBase.h"

// A change to the installation's assets ("TBL_AssetHistories"), kept out of the stores' caches.
class CTBLAssetHistory : public CTBLAssetHistoryBase {
};
