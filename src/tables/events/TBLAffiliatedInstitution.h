#pragma once
#include "tables/events/TBLAffiliatedInstitutionBase.h"

// An institution named as grounds of a search ("TBL_AffiliatedInstitution").
class CTBLAffiliatedInstitution : public CTBLAffiliatedInstitutionBase {
};
