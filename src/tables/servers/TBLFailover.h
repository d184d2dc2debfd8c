#pragma once
#include "tables/servers/TBLFailoverBase.h"

// A failover in force ("TBL_Failovers").
class CTBLFailover : public CTBLFailoverBase {
};
