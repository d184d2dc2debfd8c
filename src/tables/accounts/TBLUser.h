#pragma once
#include "tables/accounts/TBLUserBase.h"

// A user account ("TBL_User").
class CTBLUser : public CTBLUserBase {
public:
    // "id (username)", or the login ID alone when the user has no name.
    std::string GetDisplayText() const override;
};
