#pragma once
#include "tables/events/TBLDepartmentBase.h"

// A department named as grounds of a search ("TBL_Department").
class CTBLDepartment : public CTBLDepartmentBase {
};
