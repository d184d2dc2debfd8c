#pragma once
#include "entity/LogDetails.h"
#include "tables/events/TBLUserLogBase.h"

#include <string_view>

// A logged user action ("TBL_UserLog"). Its time stamp is UTC, unlike the local times of the other tables: the
// readers of the user log expect it so.
class CTBLUserLog : public CTBLUserLogBase, public ILogDetails {
public:
    // "EventType: %d, UserID: %d, ClientID: %d".
    std::string GetDisplayText() const override;
    IEntityInterface* GetInterface(std::string_view name) override;

    // Sets `DateTimeAdded` (through its setter) to the current UTC time, "YYYY-MM-DD hh:mm:ss".
    void SetDateTimeAddedNow();

    // ---- ILogDetails
    std::string GetLogDetail1() const override { return GetDetail1(); }
    std::string GetLogDetail2() const override { return GetDetail2(); }
    std::string GetLogDetail3() const override { return GetDetail3(); }
};
