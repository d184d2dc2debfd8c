#pragma once
#include "tables/devices/TBLAssociationBase.h"

// A link from a device to a zone, a marker or another device ("TBL_Associations").
class CTBLAssociation : public CTBLAssociationBase {
};
