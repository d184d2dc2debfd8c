#pragma once
#include "tables/status/LTBLStorageStatusBase.h"
#include "tables/status/LocalStatusEntity.h"

// A storage volume of a recording server ("LTBL_StorageStatus"); the configured row is the server, XunID (the
// key is the volume's own number).
class CLTBLStorageStatus : public CLocalStatusEntity<CLTBLStorageStatusBase> {
public:
    int32_t GetLogicalID() const override { return GetXunID(); }
    void SetLogicalID(int32_t id) override { SetXunID(id); }
};
