#pragma once
#include "tables/events/TBLPelkamProductBase.h"

// A product of a production line ("TBL_PelkamProduct"); 64-bit keys.
class CTBLPelkamProduct : public CTBLPelkamProductBase {
};
