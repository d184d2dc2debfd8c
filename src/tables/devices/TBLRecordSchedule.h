#pragma once
#include "tables/devices/TBLRecordScheduleBase.h"

// The weekly recording schedule of a camera ("TBL_Record_Schedule"); its key is the camera's number.
class CTBLRecordSchedule : public CTBLRecordScheduleBase {
};
