#include "tables/accounts/TBLPwdCreationRule.h"

#include "core/TextUtil.h"

int32_t CTBLPwdCreationRule::GetPasswordLength() const
{
    // The cameras count the fixed texts in the 8-bit code page, where a Hangul syllable takes 2 bytes (3 in UTF-8).
    const auto bytes = [](const std::string& text) { return static_cast<int32_t>(Utf8ToAnsi(text).size()); };
    return bytes(GetPrefixString()) + bytes(GetSuffixString()) + GetUppercaseLength() + GetLowercaseLength() +
           GetNumberLength() + GetSpecialcharLength();
}
