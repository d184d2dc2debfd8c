#pragma once
// This client's address as the management server should reach it, and whether that address is an external
// one, kept in a key-path document under "$ClientAddressInfo$" as Address and External.

#include "entity/ClientDataBase.h"

#include <cstdint>
#include <string>

class CClientAddressInfo : public CClientDataBase {
public:
    static constexpr const char* kGroup = "ClientAddressInfo";

    ~CClientAddressInfo() override = default;
    // Address ("" when absent) and External (0 when absent or empty).
    void Read(CXmlCfg& document) override;
    // Address, and External as "%d".
    void Write(CXmlCfg& document) const override;

    std::string Address;
    int32_t External = 0;
};
