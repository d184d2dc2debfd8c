#pragma once
#include "core/SystemTime.h"
#include "tables/servers/TBLClientBase.h"

#include <memory>

class CTBLUser;

// A program connected to the configuration database ("TBL_Client"): an operator client (kind 5) or one of
// the suite's servers. Until the database assigns its key, a new row carries a temporary (negative) key of
// the counter "TBL_Client".
class CTBLClient : public CTBLClientBase {
public:
    static constexpr int32_t kKindOperatorClient = 5;
    // A row is active while its last announcement is less than this old.
    static constexpr int64_t kActiveSeconds = 600;

    CTBLClient();

    // "addr (user)", with the display text of the row's user; `addr` alone without a user row.
    std::string GetDisplayText() const override;
    // The "TBL_User" row of `UserID`; none for 0, without an owning store or a user row.
    std::shared_ptr<CTBLUser> GetUser() const;

    // Whether the program is online and announced itself less than 600 seconds ago (an announcement later than
    // now counts). `access_time` is local time; a text that does not read as a valid time is not active.
    bool IsActive() const;
    bool IsActiveAt(int64_t now) const;
    // Sets `access_time` to the current local time through its setter.
    void UpdateAccessTime();
    // `access_time` as a broken-down time; false when it does not read as "Y-M-D h:m:s".
    bool GetAccessTime(SystemTime& time) const;
    void SetAccessTime(const SystemTime& time);

    // `Detail1` as a whole number; 0 when it is empty.
    int32_t GetDetail1Value() const;
    // The outside address and port when set, else `addr` and `web_port`.
    std::string GetConnectAddress() const;
    int32_t GetConnectPort() const;
};
