#include "recorder/XunStorageStatus.h"

#include "entity/SerializationInfo.h"

namespace {

// Writes every record of the list into the parent's children, in list order.
template <class Record>
void XunWriteList(CSerializationInfo& parent, const std::vector<Record>& records)
{
    for (const Record& record : records) {
        record.Serialize(*parent.AddChild());
    }
}

}  // namespace

ZEM_XUN_FLAT_RECORD_METHODS(CXunStorageStatus, ZEM_XUN_STORAGE_ITEM_FIELDS)

void CXunStorageStatuses::Serialize(CSerializationInfo& node) const
{
    node.SetName(kElement);
    CSerializationInfo* storage = node.GetChild();
    storage->SetName("Storage");
    XunWriteInt(*storage, "Period", m_Period);
    XunWriteInt(*storage, "FaultClearingWaitTime", m_FaultClearingWaitTime);
    XunWriteInt(*storage, "StorageCount", m_StorageCount);
    XunWriteList(*storage, m_storages);
}

void CXunStorageStatuses::Deserialize(const CSerializationInfo& node)
{
    if (!XunIsElement(node, kElement)) {
        return;
    }
    const CSerializationInfo* storage = node.GetFirstChild();
    if (storage == nullptr) {
        return;
    }
    XunReadInt(*storage, "Period", m_Period);
    XunReadInt(*storage, "FaultClearingWaitTime", m_FaultClearingWaitTime);
    XunReadInt(*storage, "StorageCount", m_StorageCount);
    int32_t left = m_StorageCount;
    for (const CSerializationInfo* item = storage->GetFirstChild(); item != nullptr && left > 0;
         item = item->GetNext(), --left) {
        CXunStorageStatus status;
        status.Deserialize(*item);
        m_storages.push_back(std::move(status));
    }
}

bool CXunStorageStatuses::operator==(const CXunStorageStatuses& other) const
{
    return m_Period == other.m_Period && m_FaultClearingWaitTime == other.m_FaultClearingWaitTime &&
           m_StorageCount == other.m_StorageCount && m_storages == other.m_storages;
}

ZEM_XUN_FLAT_RECORD_METHODS(CXunStorageSpeedHistoryItem, ZEM_XUN_SPEED_HISTORY_ITEM_FIELDS)

void CXunStorageSpeedHistory::Serialize(CSerializationInfo& node) const
{
    node.SetName(kElement);
    CSerializationInfo* speed = node.GetChild();
    speed->SetName("StorageSpeed");
    XunWriteList(*speed, m_items);
}

void CXunStorageSpeedHistory::Deserialize(const CSerializationInfo& node)
{
    if (!XunIsElement(node, kElement)) {
        return;
    }
    const CSerializationInfo* speed = node.GetFirstChild();
    if (speed == nullptr) {
        return;
    }
    for (const CSerializationInfo* item = speed->GetFirstChild(); item != nullptr; item = item->GetNext()) {
        CXunStorageSpeedHistoryItem sample;
        sample.Deserialize(*item);
        m_items.push_back(std::move(sample));
    }
}
