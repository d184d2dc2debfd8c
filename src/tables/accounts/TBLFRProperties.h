#pragma once
#include "tables/accounts/TBLFRPropertiesBase.h"

// A named property of the watch list ("TBL_FRProperties").
class CTBLFRProperties : public CTBLFRPropertiesBase {
};
