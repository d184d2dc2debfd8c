#pragma once
// The association part of the automatic broadcast devices (outside vendors' equipment that the event monitor
// drives). A broadcast device is configured as a camera row; the devices it serves are linked to it by
// "TBL_Associations" rows: `DeviceID` the broadcast device, `AssociatedDeviceID` the served device, and in
// `Detail1` the terminal key under which the vendor's system knows the served device, either the whole text or
// the "TerminalKey" item of a list "name=value&name=value".

#include "core/Lock.h"
#include "tables/devices/TBLCamera.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class CTBLAssociation;
class IDataStore;

class CAutoBroadcastDevBase {
public:
    // `store`: the store the association rows are read from when a served device is addressed (the main client
    // store); none: the store that owned the camera row the device was loaded from.
    explicit CAutoBroadcastDevBase(IDataStore* store = nullptr);
    virtual ~CAutoBroadcastDevBase();
    CAutoBroadcastDevBase(const CAutoBroadcastDevBase&) = delete;
    CAutoBroadcastDevBase& operator=(const CAutoBroadcastDevBase&) = delete;

    // Takes a copy of the camera row that configures the device (the copy belongs to no store, so the store that
    // owns the row is remembered beside it) and reads its associations again: the
    // "TBL_Associations" rows of its owning store whose `DeviceID` is the camera's key, by served device and by
    // terminal key (of rows with the same one, the highest key). None without an owning store.
    void LoadAssociations(const CTBLCamera& camera);
    // The terminal key of the served device: that of its association row as the store holds it now; empty
    // when the device has none (the store is not asked) or the row has gone from the store.
    std::string GetAssociations(int32_t servedDeviceKey);
    // The terminal key of an association row (see the top of the file); empty for none.
    static std::string GetTerminalKey(const CTBLAssociation* row);

    // The copy of the camera row.
    const CTBLCamera& GetCamera() const { return m_camera; }

protected:
    CTBLCamera m_camera;
    CLock m_lock;  // the two maps
    // Served device (`AssociatedDeviceID`) -> AssociationID.
    std::map<int32_t, int32_t> m_associationsByDevice;
    // Terminal key -> AssociationID.
    std::map<std::string, int32_t> m_associationsByTerminalKey;

private:
    IDataStore* AssociationStore() const;

    std::atomic<IDataStore*> m_store;
    // The owner of the row last loaded.
    std::atomic<IDataStore*> m_rowStore{nullptr};
};
