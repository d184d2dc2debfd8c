#pragma once
#include "tables/events/TBLEventTypeBase.h"

// A kind of logged event ("TBL_EventTypes").
class CTBLEventType : public CTBLEventTypeBase {
};
