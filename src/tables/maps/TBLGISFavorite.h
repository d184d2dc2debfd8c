#pragma once
#include "tables/maps/TBLGISFavoriteBase.h"

// A saved map view ("TBL_GIS_Favorite").
class CTBLGISFavorite : public CTBLGISFavoriteBase {
};
