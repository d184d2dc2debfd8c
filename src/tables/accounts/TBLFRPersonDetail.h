#pragma once
#include "tables/accounts/TBLFRPersonDetailBase.h"

// Details of a watch-list person ("TBL_FRPersonDetail").
class CTBLFRPersonDetail : public CTBLFRPersonDetailBase {
};
