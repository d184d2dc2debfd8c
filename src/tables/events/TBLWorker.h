#pragma once
#include "tables/events/TBLWorkerBase.h"

// A worker of a work schedule ("TBL_Workers").
class CTBLWorker : public CTBLWorkerBase {
};
