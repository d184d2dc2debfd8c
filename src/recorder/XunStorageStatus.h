#pragma once
// The recorder's storage document: "Records" > "Storage" with the period, the fault-clearing wait time, the
// declared number of storage devices and one "StorageItem" per device; and the storage write-speed samples
// ("HistoryItem") with their list. Values following the convention of XunRecordFields.h.

#include "entity/Serializable.h"
#include "recorder/XunRecordFields.h"

#include <string>
#include <vector>

// One storage device. The texts are the recorder's own values. "Name" comes first; its accessors are
// Get/SetStorageName (GetName being the element name), those of the other fields Get/Set<Key>.
#define ZEM_XUN_STORAGE_ITEM_FIELDS(F) \
    F(Text, Name)                      \
    ZEM_XUN_STORAGE_ITEM_VALUES(F)
#define ZEM_XUN_STORAGE_ITEM_VALUES(F) \
    F(Text, Model)                     \
    F(Int64, TotalSize)                \
    F(Int64, UsedSize)                 \
    F(Int64, FreeSize)                 \
    F(Text, Type)                      \
    F(Text, Use)                       \
    F(Text, Status)                    \
    F(Int, ID)                         \
    F(Text, Enable)                    \
    F(Text, Memo)                      \
    F(Text, AverageMbps)               \
    F(Text, TemperatureStatus)         \
    F(Float, TemperatureCelsius)       \
    F(Text, DiskSmartStatus)           \
    F(Text, BadSectorStatus)           \
    F(Int, BadSectorPercent)           \
    F(IntFlag, CurrentRecording)       \
    F(Text, StartDate)                 \
    F(Text, StartTime)                 \
    F(Text, EndDate)                   \
    F(Text, EndTime)

// One write-speed sample with the number of blocks it covers.
#define ZEM_XUN_SPEED_HISTORY_ITEM_FIELDS(F) \
    F(Text, Date)                            \
    F(Text, Time)                            \
    F(Int, MinimumMbps)                      \
    F(Int, MaximumMbps)                      \
    F(Int, AverageMbps)                      \
    F(Int, BlockCount)

class CXunStorageStatus : public CSerializable {
public:
    ZEM_XUN_FLAT_RECORD_DECLARATIONS(CXunStorageStatus, "StorageItem")
    const std::string& GetStorageName() const { return m_Name; }
    void SetStorageName(std::string name) { m_Name = std::move(name); }
    ZEM_XUN_STORAGE_ITEM_VALUES(ZEM_XUN_FIELD_ACCESSORS)

private:
    ZEM_XUN_STORAGE_ITEM_FIELDS(ZEM_XUN_FIELD_MEMBER)
};

class CXunStorageStatuses : public CSerializable {
public:
    static constexpr const char* kElement = "Records";

    std::string GetName() const override { return kElement; }
    // "Records" > "Storage" with the three numbers (StorageCount as stored, whatever the list holds) and the
    // items.
    void Serialize(CSerializationInfo& node) const override;
    // Takes the three numbers from the root's first child whatever its name, then appends up to StorageCount
    // items read from that child's children (a child of another name gives an item of defaults). A root of
    // another name, or one without children, leaves the record as it was.
    void Deserialize(const CSerializationInfo& node) override;

    ZEM_XUN_FIELD_ACCESSORS(Int, Period)
    ZEM_XUN_FIELD_ACCESSORS(Int, FaultClearingWaitTime)
    ZEM_XUN_FIELD_ACCESSORS(Int, StorageCount)
    std::vector<CXunStorageStatus> GetStorages() const { return m_storages; }
    void SetStorages(const std::vector<CXunStorageStatus>& storages) { m_storages = storages; }

    bool operator==(const CXunStorageStatuses& other) const;

private:
    ZEM_XUN_FIELD_MEMBER(Int, Period)
    ZEM_XUN_FIELD_MEMBER(Int, FaultClearingWaitTime)
    ZEM_XUN_FIELD_MEMBER(Int, StorageCount)
    std::vector<CXunStorageStatus> m_storages;
};

class CXunStorageSpeedHistoryItem : public CSerializable {
public:
    ZEM_XUN_FLAT_RECORD_DECLARATIONS(CXunStorageSpeedHistoryItem, "HistoryItem")
    ZEM_XUN_SPEED_HISTORY_ITEM_FIELDS(ZEM_XUN_FIELD_ACCESSORS)

private:
    ZEM_XUN_SPEED_HISTORY_ITEM_FIELDS(ZEM_XUN_FIELD_MEMBER)
};

// The samples travel as "HistoryItem" elements inside a "StorageSpeed" element, the first child of the list's
// own element.
class CXunStorageSpeedHistory : public CSerializable {
public:
    static constexpr const char* kElement = "StorageSpeedHistory";

    std::string GetName() const override { return kElement; }
    void Serialize(CSerializationInfo& node) const override;
    // Appends every child of the root's first child as a sample, whatever its name; clears nothing first.
    void Deserialize(const CSerializationInfo& node) override;

    const std::vector<CXunStorageSpeedHistoryItem>& GetItems() const { return m_items; }
    void SetItems(const std::vector<CXunStorageSpeedHistoryItem>& items) { m_items = items; }

private:
    std::vector<CXunStorageSpeedHistoryItem> m_items;
};
