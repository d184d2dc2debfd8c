#include "tables/analytics/TBLQelDatabase.h"

#include "core/StringCipher.h"

std::string CTBLQelDatabase::GetPlainPassword() const
{
    return AriaDecryptString(GetPassword());
}
