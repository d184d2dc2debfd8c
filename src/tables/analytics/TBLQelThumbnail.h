#pragma once
#include "tables/analytics/TBLQelThumbnailBase.h"

// The thumbnail of a detection ("TBL_QelThumbnail", or a per-day copy); its Data is passed on as stored.
class CTBLQelThumbnail : public CTBLQelThumbnailBase {
};
