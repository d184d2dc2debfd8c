#pragma once
#include "tables/accounts/TBLFRPersonBase.h"

// A person of the face-recognition watch list ("TBL_FRPerson").
class CTBLFRPerson : public CTBLFRPersonBase {
};
