#include "device/meta/VDLMetaData.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"

#include <charconv>

bool VDLMetaIsNamed(const CSerializationInfo& node, std::string_view name)
{
    return EqualsNoCase(node.GetName(), name);
}

std::string VDLMetaText(const CSerializationInfo& node, const std::string& key)
{
    return node.GetTextValue(key);
}

int32_t VDLMetaInt(const CSerializationInfo& node, const std::string& key)
{
    int index = node.FindValueIndex(key);
    return index < 0 ? 0 : CColumnValue::ParseInt(node.GetValueText(index));
}

double VDLMetaReal(const CSerializationInfo& node, const std::string& key)
{
    int index = node.FindValueIndex(key);
    return index < 0 ? 0.0 : CColumnValue::ParseDouble(node.GetValueText(index));
}

void VDLMetaAddInt(CSerializationInfo& node, const std::string& key, int32_t value)
{
    node.AddIntValue(key, value);
}

void VDLMetaAddReal(CSerializationInfo& node, const std::string& key, double value)
{
    // Room for the largest double written in full with six decimals.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    node.AddValue(key, std::string(buffer, result.ptr));
}

void VDLMetaAddFlag(CSerializationInfo& node, const std::string& key, bool value)
{
    node.AddValue(key, value ? "1" : "0");
}

CSerializationInfo& CVDLMetaChildWriter::Next()
{
    m_last = m_last == nullptr ? m_parent.GetChild() : m_last->AddListItem();
    return *m_last;
}

void CVDLMetaDataPoint::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "X", m_x);
    VDLMetaAddInt(node, "Y", m_y);
}

void CVDLMetaDataPoint::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_x = VDLMetaInt(node, "x");
    m_y = VDLMetaInt(node, "y");
}

void CVDLMetaDataLineCount::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "Forward", m_forward);
    VDLMetaAddInt(node, "Backward", m_backward);
}

void CVDLMetaDataLineCount::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_forward = VDLMetaInt(node, "forward");
    m_backward = VDLMetaInt(node, "backward");
}

void CVDLMetaDataObjectColor::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Kind", m_kind);
    node.AddValue("Color", m_color);
}

void CVDLMetaDataObjectColor::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_kind = VDLMetaText(node, "kind");
    m_color = VDLMetaText(node, "color");
}

void CVDLMetaDataObjectColors::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaWriteList(node, m_colors);
}

void CVDLMetaDataObjectColors::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    VDLMetaReadList(node, m_colors);
}

bool CVDLMetaDataRegion::IsRect() const
{
    return EqualsNoCase(m_type, "rect");
}

void CVDLMetaDataRegion::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Kind", m_kind);
    node.AddValue("Name", m_name);
    node.AddValue("Type", m_type);
    VDLMetaAddInt(node, "UnitWidth", m_unitWidth);
    VDLMetaAddInt(node, "UnitHeight", m_unitHeight);
    VDLMetaAddReal(node, "Threshold", m_threshold);
    VDLMetaAddReal(node, "ThresholdLow", m_thresholdLow);
    node.AddValue("Param", m_param);
    if (!m_points.empty()) {
        CSerializationInfo* points = node.GetChild();
        points->SetName("Points");
        VDLMetaWriteList(*points, m_points);
    }
}

void CVDLMetaDataRegion::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_kind = VDLMetaText(node, "kind");
    m_name = VDLMetaText(node, "name");
    m_type = VDLMetaText(node, "type");
    m_unitWidth = VDLMetaInt(node, "unitwidth");
    m_unitHeight = VDLMetaInt(node, "unitheight");
    m_threshold = VDLMetaReal(node, "threshold");
    m_thresholdLow = VDLMetaReal(node, "thresholdlow");
    m_param = VDLMetaText(node, "param");
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (VDLMetaIsNamed(*child, "points")) {
            VDLMetaReadList(*child, m_points);
        }
    }
}
