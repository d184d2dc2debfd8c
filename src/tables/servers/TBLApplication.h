#pragma once
#include "tables/servers/TBLApplicationBase.h"

// An installable version of one of the suite's programs ("TBL_Applications").
class CTBLApplication : public CTBLApplicationBase {
};
