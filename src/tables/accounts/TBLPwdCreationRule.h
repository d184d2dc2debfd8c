#pragma once
#include "tables/accounts/TBLPwdCreationRuleBase.h"

// A rule from which camera login passwords are made ("TBL_PwdCreationRule").
class CTBLPwdCreationRule : public CTBLPwdCreationRuleBase {
public:
    // The length of a password the rule makes: the bytes of `PrefixString` and `SuffixString` in the
    // installation's 8-bit code page (a double-byte character counts 2) and the four character counts, added
    // as they are.
    int32_t GetPasswordLength() const;
};
