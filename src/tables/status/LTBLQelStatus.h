#pragma once
#include "tables/status/LTBLQelStatusBase.h"
#include "tables/status/LocalStatusEntity.h"

// The load of an analytics server ("LTBL_QelStatus"); the configured row is the server, QelID.
class CLTBLQelStatus : public CLocalStatusEntity<CLTBLQelStatusBase> {
public:
    int32_t GetLogicalID() const override { return GetQelID(); }
    void SetLogicalID(int32_t id) override { SetQelID(id); }
};
