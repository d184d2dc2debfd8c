#pragma once
#include "tables/events/TBLWorkScheduleMessageBase.h"

// A message of a work schedule ("TBL_WorkScheduleMessages").
class CTBLWorkScheduleMessage : public CTBLWorkScheduleMessageBase {
};
