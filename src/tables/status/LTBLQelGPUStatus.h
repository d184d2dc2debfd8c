#pragma once
#include "tables/status/LTBLQelGPUStatusBase.h"
#include "tables/status/LocalStatusEntity.h"

// A graphics card of an analytics server ("LTBL_QelGPUStatus"); the configured row is the server, QelID (the
// key is the card's own number).
class CLTBLQelGPUStatus : public CLocalStatusEntity<CLTBLQelGPUStatusBase> {
public:
    int32_t GetLogicalID() const override { return GetQelID(); }
    void SetLogicalID(int32_t id) override { SetQelID(id); }
};
