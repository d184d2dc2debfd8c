#include "recorder/XunEventStream.h"

#include "entity/SerializationInfo.h"

#define ZEM_XUN_GROUP_VALUE(kind, key) {#key, &CXunEventStream::m_##key},

const std::vector<CXunEventStream::Group>& CXunEventStream::Groups()
{
    static const std::vector<Group> groups = {
        {"Alarm", {{"Channels", &CXunEventStream::m_AlarmChannels}}},
        {"Motion", {{"Channels", &CXunEventStream::m_MotionChannels}}},
        {"Color", {{"Channels", &CXunEventStream::m_ColorChannels}}},
        {"VideoLoss",
         {{"HighStreamChannels", &CXunEventStream::m_VideoLossHighStreamChannels},
          {"LowStreamChannels", &CXunEventStream::m_VideoLossLowStreamChannels}}},
        {"TextIn", {{"Channels", &CXunEventStream::m_TextInChannels}}},
        {"PTZ", {{"TourChannels", &CXunEventStream::m_PTZTourChannels}}},
        {"Analysis", {{"Channels", &CXunEventStream::m_AnalysisChannels}}},
        {"Rest", {ZEM_XUN_REST_CHANNEL_LISTS(ZEM_XUN_GROUP_VALUE) ZEM_XUN_REST_ID_LISTS(ZEM_XUN_GROUP_VALUE)}},
    };
    return groups;
}

const std::vector<std::pair<const char*, XunIntFlag CXunEventStream::*>>& CXunEventStream::DiskTriggers()
{
    static const std::vector<std::pair<const char*, XunIntFlag CXunEventStream::*>> triggers = {
        {"DiskTemperature", &CXunEventStream::m_DiskTemperatureTrigger},
        {"DiskSMART", &CXunEventStream::m_DiskSMARTTrigger},
        {"DiskBad", &CXunEventStream::m_DiskBadTrigger},
    };
    return triggers;
}

void CXunEventStream::SetChannelStatuses(const ChannelStatusMap& statuses)
{
    if (&statuses != &m_channelStatuses) {
        m_channelStatuses = statuses;
    }
}

void CXunEventStream::Serialize(CSerializationInfo& node) const
{
    node.SetName(kElement);
    ZEM_XUN_EVENT_TIMES(ZEM_XUN_FIELD_WRITE)

    CSerializationInfo* status = node.AddChild();
    status->SetName("Status");
    m_totalStatus.Serialize(*status->AddChild());
    CSerializationInfo* channels = status->AddChild();
    channels->SetName("ChannelStatus");
    for (const auto& entry : m_channelStatuses) {
        entry.second.Serialize(*channels->AddChild());
    }

    m_recordStatus.Serialize(*node.AddChild());

    for (const Group& group : Groups()) {
        CSerializationInfo* element = node.AddChild();
        element->SetName(group.element);
        CSerializationInfo* total = element->AddChild();
        total->SetName(std::string("Total") + group.element);
        for (const auto& [key, member] : group.values) {
            XunWriteText(*total, key, this->*member);
        }
    }
    for (const auto& [name, member] : DiskTriggers()) {
        CSerializationInfo* element = node.AddChild();
        element->SetName(name);
        XunWriteIntFlag(*element, "Trigger", this->*member);
    }
}

void CXunEventStream::Deserialize(const CSerializationInfo& node)
{
    if (!XunIsElement(node, kElement)) {
        return;
    }
    ZEM_XUN_EVENT_TIMES(ZEM_XUN_FIELD_READ)

    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (XunIsElement(*child, "Status")) {
            for (const CSerializationInfo* part = child->GetFirstChild(); part != nullptr; part = part->GetNext()) {
                if (XunIsElement(*part, CXunTotalStatus::kElement)) {
                    m_totalStatus.Deserialize(*part);
                } else if (XunIsElement(*part, "ChannelStatus")) {
                    for (const CSerializationInfo* item = part->GetFirstChild(); item != nullptr;
                         item = item->GetNext()) {
                        CXunChannelStatus status;
                        status.Deserialize(*item);
                        // Items without a positive channel number key nothing.
                        if (status.GetChannel() > 0) {
                            m_channelStatuses[status.GetChannel()] = status;
                        }
                    }
                }
            }
            continue;
        }
        if (XunIsElement(*child, CXunRecordStatus::kElement)) {
            m_recordStatus.Deserialize(*child);
            continue;
        }
        bool matched = false;
        for (const Group& group : Groups()) {
            if (!XunIsElement(*child, group.element)) {
                continue;
            }
            matched = true;
            // Only the group's first child node counts, and only when it is "Total<group>".
            const CSerializationInfo* total = child->GetFirstChild();
            if (total != nullptr && XunIsElement(*total, (std::string("Total") + group.element).c_str())) {
                for (const auto& [key, member] : group.values) {
                    XunReadText(*total, key, this->*member);
                }
            }
            break;
        }
        if (matched) {
            continue;
        }
        for (const auto& [name, member] : DiskTriggers()) {
            if (XunIsElement(*child, name)) {
                XunReadIntFlag(*child, "Trigger", this->*member);
                break;
            }
        }
    }
}

bool CXunEventStream::operator==(const CXunEventStream& other) const
{
    return m_totalStatus == other.m_totalStatus && m_channelStatuses == other.m_channelStatuses &&
           m_recordStatus == other.m_recordStatus ZEM_XUN_EVENT_TIMES(ZEM_XUN_FIELD_EQUAL)
               ZEM_XUN_GROUP_LISTS(ZEM_XUN_FIELD_EQUAL) ZEM_XUN_REST_CHANNEL_LISTS(ZEM_XUN_FIELD_EQUAL)
                   ZEM_XUN_DISK_TRIGGERS(ZEM_XUN_FIELD_EQUAL) ZEM_XUN_REST_ID_LISTS(ZEM_XUN_FIELD_EQUAL);
}
