#pragma once
#include "tables/accounts/TBLUserResourceBase.h"

// A stored resource assigned to a user account ("TBL_UserResources").
class CTBLUserResource : public CTBLUserResourceBase {
};
