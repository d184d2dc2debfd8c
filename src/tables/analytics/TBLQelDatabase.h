#pragma once
#include "tables/analytics/TBLQelDatabaseBase.h"

#include <string>

// An analytics database ("TBL_QelDatabase"): where the analytics servers write metadata and events. The
// default port is 4406.
class CTBLQelDatabase : public CTBLQelDatabaseBase {
public:
    // Password deciphered with the string cipher; "" for an empty Password.
    std::string GetPlainPassword() const;
};
