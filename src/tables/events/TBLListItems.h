#pragma once
#include "tables/events/TBLListItemsBase.h"

// An entry of an ordered choice list ("TBL_ListItems"); category 1 holds the corrective-measure action items.
class CTBLListItems : public CTBLListItemsBase {
};
