#include "device/meta/VDLMeta.h"

#include <algorithm>
#include <cstddef>

CVDLMetaItem& CVDLMetaItem::operator=(const CVDLMetaItem& other)
{
    // Hold the source's detail first: on self-assignment it is the one being replaced.
    std::shared_ptr<CVDLMetaItemDetail> source = other.m_detail;
    SetType(other.m_type);
    m_detail = source ? CreateDetail(m_typeCode) : nullptr;
    if (m_detail) {
        source->CopyTo(*m_detail);
    }
    return *this;
}

void CVDLMetaItem::SetType(std::string type)
{
    m_type = std::move(type);
    m_typeCode = VDLMetaTypeCodeOf(m_type);
}

void CVDLMetaItem::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Type", m_type);
    if (m_detail) {
        m_detail->Serialize(*node.GetChild());
    }
}

void CVDLMetaItem::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    SetType(VDLMetaText(node, "type"));
    const CSerializationInfo* child = node.GetFirstChild();
    m_detail = child != nullptr ? CreateDetail(m_typeCode) : nullptr;
    if (m_detail) {
        m_detail->Deserialize(*child);
    }
}

CVDLMeta& CVDLMeta::operator=(const CVDLMeta& other)
{
    if (this == &other) {
        return *this;
    }
    m_version = other.m_version;
    m_time = other.m_time;
    m_utcTime = other.m_utcTime;
    const size_t kept = std::min(m_items.size(), other.m_items.size());
    m_items.resize(kept);
    for (size_t i = 0; i < kept; ++i) {
        m_items[i] = other.m_items[i];
    }
    m_items.insert(m_items.end(), other.m_items.begin() + static_cast<std::ptrdiff_t>(kept), other.m_items.end());
    return *this;
}

void CVDLMeta::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Version", m_version);
    node.AddValue("Time", m_time);
    node.AddValue("UTCTime", m_utcTime);
    if (!m_items.empty()) {
        CSerializationInfo* items = node.GetChild();
        items->SetName("MetaItems");
        VDLMetaWriteList(*items, m_items);
    }
}

void CVDLMeta::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_version = VDLMetaText(node, "version");
    m_time = VDLMetaText(node, "time");
    m_utcTime = VDLMetaText(node, "utctime");
    bool replaced = false;
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (!VDLMetaIsNamed(*child, "metaitems")) {
            continue;
        }
        if (!replaced) {
            m_items.clear();
            replaced = true;
        }
        VDLMetaAppendList(*child, m_items);
    }
}

int32_t CVDLMeta::GetFirstTypeCode() const
{
    return m_items.empty() ? kVDLMetaTypeNone : m_items.front().GetTypeCode();
}
