#include "recorder/XunStatus.h"

#include "entity/SerializationInfo.h"

ZEM_XUN_FLAT_RECORD_METHODS(CXunTotalStatus, ZEM_XUN_TOTAL_STATUS_FIELDS)

ZEM_XUN_FLAT_RECORD_METHODS(CXunChannelStatus, ZEM_XUN_CHANNEL_STATUS_FIELDS)

void CXunRecordStatus::Serialize(CSerializationInfo& node) const
{
    node.SetName(kElement);
    CSerializationInfo* total = node.GetChild();
    total->SetName("TotalRecord");
    XunWriteText(*total, "Channels", m_TotalRecordChannels);

    CSerializationInfo* panic = total->AddListItem();
    panic->SetName("PanicRecord");
    XunWriteFlag(*panic, "AllChannelConfigured", m_AllChannelConfigured);
    XunWriteText(*panic, "Channels", m_PanicRecordChannels);

    CSerializationInfo* status = total->AddListItem();
    status->SetName("RecordStatus");
    [this](CSerializationInfo& node) { ZEM_XUN_RECORD_STATUS_FIELDS(ZEM_XUN_FIELD_WRITE) }(*status);
}

void CXunRecordStatus::Deserialize(const CSerializationInfo& node)
{
    if (!XunIsElement(node, kElement)) {
        return;
    }
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (XunIsElement(*child, "TotalRecord")) {
            XunReadText(*child, "Channels", m_TotalRecordChannels);
        } else if (XunIsElement(*child, "PanicRecord")) {
            XunReadFlag(*child, "AllChannelConfigured", m_AllChannelConfigured);
            XunReadText(*child, "Channels", m_PanicRecordChannels);
        } else if (XunIsElement(*child, "RecordStatus")) {
            [this](const CSerializationInfo& node) { ZEM_XUN_RECORD_STATUS_FIELDS(ZEM_XUN_FIELD_READ) }(*child);
        }
    }
}

bool CXunRecordStatus::operator==(const CXunRecordStatus& other) const
{
    return m_TotalRecordChannels == other.m_TotalRecordChannels &&
           m_AllChannelConfigured == other.m_AllChannelConfigured &&
           m_PanicRecordChannels == other.m_PanicRecordChannels ZEM_XUN_RECORD_STATUS_FIELDS(ZEM_XUN_FIELD_EQUAL);
}
