#pragma once
#include "tables/events/TBLPelkamProcessBase.h"

// A process of a product ("TBL_PelkamProcess"); 64-bit keys.
class CTBLPelkamProcess : public CTBLPelkamProcessBase {
};
