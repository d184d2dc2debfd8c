#pragma once
#include "tables/events/TBLPelkamBarcodeBase.h"

// A barcode scanned for a product ("TBL_PelkamBarcode"); 64-bit keys.
class CTBLPelkamBarcode : public CTBLPelkamBarcodeBase {
};
