#pragma once
#include "tables/devices/TBLCameraListBase.h"

#include <memory>

class CTBLCamera;
class CTBLCameraGroup;

// A camera's membership in a camera group ("TBL_Camera_Group_Camera_List"). The table has no key column: the
// database addresses a row by its group and camera (the composite key), and each entity takes a key of its own
// from the process-wide counter named after the table, which copies carry.
class CTBLCameraList : public CTBLCameraListBase {
public:
    CTBLCameraList();

    // The camera and the group the row names, through the owning store; none for 0 or a missing row.
    std::shared_ptr<CTBLCamera> GetCamera() const;
    std::shared_ptr<CTBLCameraGroup> GetCameraGroup() const;
};
