#pragma once
#include "tables/accounts/TBLUserMacAddressBase.h"

// A network adapter recorded for a user account ("TBL_UserMacAddress").
class CTBLUserMacAddress : public CTBLUserMacAddressBase {
};
