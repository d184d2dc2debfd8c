#include "entity/TracePoints.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

void CTracePointBase::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    node.AddValue("DateTime", m_dateTime);
    node.AddValue("IsUtcTime", m_isUtcTime != 0 ? "1" : "0");
    node.AddIntValue("RelatedEntityID", m_relatedEntityID);
    node.AddValue("RelatedEntityKind", m_relatedEntityKind);
}

void CTracePointBase::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    m_dateTime = node.GetTextValue("datetime");
    m_isUtcTime = node.GetTextValue("isutctime") == "1" ? 1 : 0;
    m_relatedEntityID = CColumnValue::ParseInt(node.GetTextValue("relatedentityid"));
    m_relatedEntityKind = node.GetTextValue("relatedentitykind");
}

void CTracePoints::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    CSerializationInfo* item = nullptr;
    for (const CTracePoint& point : m_points) {
        item = item == nullptr ? node.GetChild() : item->AddListItem();
        point.Serialize(*item);
    }
}

void CTracePoints::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        CTracePoint point;
        point.Deserialize(*child);
        m_points.push_back(point);
    }
}
