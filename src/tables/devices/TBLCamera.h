#pragma once
#include "data/SettingManager.h"
#include "entity/EntityTreeNode.h"
#include "tables/TableEntity.h"
#include "tables/devices/TBLCameraBase.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTBLCameraGroup;
class CTBLCameraList;
class CTBLGISFacility;
class CTBLQelDevice;
class CTBLTour;
class CTBLXUN;

// A camera of the installation ("TBL_Camera"). Beside its columns it answers the rows of other tables that
// belong to it (through its owning store), the recording channel that serves it now, its plain password, the
// description text that names it when live video is opened, and its face as a node of the entity tree.
// Members that are not columns: the group under which it is shown (the group context) and the connection-lost
// state that the recording server's status reports keep.
class CTBLCamera : public CTBLCameraBase, public IEntityTreeNode {
public:
    CTBLCamera() = default;
    // Columns and the connection-lost state; the group context is not copied.
    CTBLCamera(const CTBLCamera& other);
    CTBLCamera& operator=(const CTBLCamera& other);

    std::string GetDisplayText() const override { return GetNameColumn(); }
    IEntityInterface* GetInterface(std::string_view name) override;
    // The columns and the connection-lost state.
    bool CopyColumnValues(CDBEntity& target) const override;
    // Every column equal: numbers by value, texts byte by byte.
    bool IsEqual(const CTBLCamera& other) const;

    // ---- Rows of other tables that refer to the camera, by their keys (empty without an owning store)
    EntityMap GetCameraListEntries() const;   // TBL_Camera_Group_Camera_List by camera_no
    EntityMap GetFailoverConnections() const; // TBL_FailoverConnections by DeviceID
    EntityMap GetAssociations() const;        // TBL_Associations by DeviceID
    EntityMap GetDeviceSettings() const;      // TBL_DeviceSettings by DeviceID
    EntityMap GetTours() const;               // TBL_Tour by camera_no
    EntityMap GetMarkers() const;             // TBL_Markers by CameraID
    EntityMap GetDeviceStatusList() const;    // LTBL_DeviceStatus by DeviceID
    EntityMap GetQelDevices() const;          // TBL_QelDevice by DeviceID

    bool IsInCameraGroup() const { return !GetCameraListEntries().empty(); }
    // The first membership row of the group.
    std::shared_ptr<CTBLCameraList> GetCameraListEntry(int32_t groupKey) const;
    // The groups the camera is a member of, by group key.
    std::map<int32_t, std::shared_ptr<CTBLCameraGroup>> GetCameraGroups() const;
    // The recording server named by `xun_no` (not asked for 0).
    std::shared_ptr<CTBLXUN> GetXun() const;
    // The GIS facility group: `gis_facility_group` when it is 1 or more, else that of the first marker.
    std::shared_ptr<CTBLGISFacility> GetFacilityGroup() const;
    // The main analytics device: the only one; else the first that neither reads plates nor has a face
    // recognition server; else the last plate reader; else the last face device.
    std::shared_ptr<CTBLQelDevice> GetQelDevice() const;
    std::shared_ptr<CTBLQelDevice> GetLprQelDevice() const;
    std::shared_ptr<CTBLQelDevice> GetFrQelDevice() const;
    std::shared_ptr<CTBLTour> GetTour() const;
    // The camera's status row (the first of GetDeviceStatusList).
    EntityPtr GetDeviceStatus() const;

    // The recording channel that serves the camera now: that of the first failover connection, else
    // `xun_channel`.
    int32_t GetCurrentXunChannel() const;
    // "Type=CAMERA&DBIndex=..&..&PTZControl=.." naming the camera (with the group's name and key when a group
    // context names a group of the store). Text values are percent-encoded, so a name cannot add or change a
    // field. The text is the camera's key in the device layer, which holds 511 bytes with an analytics device's
    // "QelDeviceID=..&" before it: where it would be longer than kMaxDescriptionLength the texts (names, address,
    // device type) are cut, the longest first, so that every number stays in it.
    static constexpr size_t kMaxDescriptionLength = 480;
    std::string GetDeviceDescription() const;
    // `password` in plain text (see GetPlainStoredPassword).
    std::string GetPlainPassword() const { return GetPlainStoredPassword(*this, GetPassword()); }

    // The code of a recording server's stream error text (StreamErrorTextToCode).
    static int32_t GetStreamErrorCode(std::string_view text);

    // `PTZControl` above 0 yes, below 0 no; 0 leaves it to the device type.
    bool HasPTZControl() const;
    // "PTZ" or "Video Server", without regard to case.
    static bool IsPTZDeviceType(std::string_view deviceType);
    // The device-kind code of the device type (the node kind): PTZ 3, Dome 4, Video Server 5, Box 2, NVR 6,
    // DUVEN 7, JOV 8; any other type 15 without a recording server (`xun_no` 0 or less), else 0.
    int32_t GetDeviceKindCode() const;
    // Whether the device kind is one of Box, PTZ, Dome and Video Server (codes 2 to 5).
    bool IsCameraDeviceKind() const;

    // `gis_casting_net` read as numbers separated by ",", empty pieces dropped.
    std::vector<int32_t> GetCastingNetList() const;
    // `user1` .. `user20` for 0 .. 19; "" for any other index.
    std::string GetUserField(int index) const;

    // The group under which the camera is shown; 0 for none.
    void SetGroupContext(int32_t groupKey) { m_groupContext.store(groupKey); }
    int32_t GetGroupContext() const { return m_groupContext.load(); }

    // The camera's settings ("TBL_DeviceSettings" rows by DeviceID), bound to the camera's owning store and key
    // each time it is handed out. Not copied.
    CDeviceSettingManager& GetSettingManager();

    // The connection-lost flag: turning it on stamps the time of loss (seconds since 1970, UTC).
    void SetConnectionLost(bool lost) { m_connection.SetLost(lost, GetCurrentUnixTime()); }
    void SetConnectionLostTime(int64_t time) { m_connection.SetLostTime(time); }
    bool IsConnectionLost() const { return m_connection.IsLost(); }
    int64_t GetConnectionLostTime() const { return m_connection.GetLostTime(); }

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override { return GetDeviceKindCode(); }
    // The camera's order: that of its membership in the group (the argument, else the group context), else
    // its own `_order_`.
    int32_t GetNodeID(int32_t parentKey = 0) const override;
    int32_t GetNodeSortWeight() const override { return 200; }
    // `name`; with flag 2 also `addr`; with flag 4 also `model_name`, else `vendor`.
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
    EntityMap GetParentNodes() const override;
    // The recording server's state when it is not normal; 2 when disabled; 1 while the connection has been
    // lost for more than 5 seconds; else 0.
    int32_t GetNodeState() const override { return GetNodeStateAt(GetCurrentUnixTime()); }
    int32_t GetNodeStateAt(int64_t now) const;

private:
    std::atomic<int32_t> m_groupContext{0};
    CConnectionLostState m_connection;
    CDeviceSettingManager m_settingManager;
};
