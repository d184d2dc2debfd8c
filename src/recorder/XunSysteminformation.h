#pragma once
// What a recorder reports about itself through "/system/information.cgi": its software version, the number
// of channels it supports, its network hardware address and its operating system, under
// $System$$Information$ of the reply.

#include "recorder/XunDataBase.h"

#include <cstdint>
#include <string>

class CXunSysteminformation : public CXunDataBase {
public:
    // The path and number are not used: the record always lies under $System$$Information$.
    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    // Adds the group entries $System$ and $System$$Information$ and the four values. The address is written
    // under "MAC", the key the recorder's reply uses, so that a saved record reads back whole.
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    ZEM_XUN_FIELD_ACCESSORS(Text, Version)
    ZEM_XUN_FIELD_ACCESSORS(Int, MaxChannel)
    ZEM_XUN_FIELD_ACCESSORS(Text, MAC)
    ZEM_XUN_FIELD_ACCESSORS(Text, OS)

private:
    ZEM_XUN_FIELD_MEMBER(Text, Version)
    ZEM_XUN_FIELD_MEMBER(Int, MaxChannel)
    ZEM_XUN_FIELD_MEMBER(Text, MAC)
    ZEM_XUN_FIELD_MEMBER(Text, OS)
};
