#pragma once
#include "tables/accounts/TBLMobileBase.h"

// A mobile application installation of a user ("TBL_Mobiles").
class CTBLMobile : public CTBLMobileBase {
};
