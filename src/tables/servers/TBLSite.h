#pragma once
#include "tables/servers/TBLSiteBase.h"

// A site of the installation ("TBL_Sites").
class CTBLSite : public CTBLSiteBase {
};
