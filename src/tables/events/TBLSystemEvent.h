#pragma once
#include "entity/LogDetails.h"
#include "tables/events/TBLSystemEventBase.h"

#include <string_view>

// An event of the installation with its latest status ("TBL_SystemEvents"); its change rows go with it.
class CTBLSystemEvent : public CTBLSystemEventBase, public ILogDetails {
public:
    IEntityInterface* GetInterface(std::string_view name) override
    {
        return name == ILogDetails::kInterfaceName ? static_cast<ILogDetails*>(this) : nullptr;
    }

    // ---- ILogDetails
    std::string GetLogDetail1() const override { return GetDetail1(); }
    std::string GetLogDetail2() const override { return GetDetail2(); }
    std::string GetLogDetail3() const override { return GetDetail3(); }
};
