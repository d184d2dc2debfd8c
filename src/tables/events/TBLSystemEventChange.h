#pragma once
#include "tables/events/TBLSystemEventChangeBase.h"

// A change of a system event ("TBL_SystemEventChanges").
class CTBLSystemEventChange : public CTBLSystemEventChangeBase {
};
