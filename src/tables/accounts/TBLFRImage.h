#pragma once
#include "tables/accounts/TBLFRImageBase.h"

// An image of a watch-list person ("TBL_FRImage").
class CTBLFRImage : public CTBLFRImageBase {
};
