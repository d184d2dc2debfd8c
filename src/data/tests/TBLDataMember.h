#pragma once
#include "data/tests/TBLDataMemberBase.h"

class CTBLDataMember : public CTBLDataMemberBase {};
