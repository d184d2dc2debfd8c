#include "device/meta/VDLMetaDetail.h"

#include "core/TextUtil.h"

// Texts such as an object's Description or a line's Name are kept in UTF-8, the program's own encoding:
// the XML reader has already turned whatever the document declared into UTF-8.

int32_t VDLMetaTypeCodeOf(const std::string& type)
{
    if (EqualsNoCase(type, "thermal")) {
        return kVDLMetaTypeThermal;
    }
    if (EqualsNoCase(type, "textin")) {
        return kVDLMetaTypeTextIn;
    }
    if (EqualsNoCase(type, "object")) {
        return kVDLMetaTypeObject;
    }
    if (EqualsNoCase(type, "linecross")) {
        return kVDLMetaTypeLineCross;
    }
    return kVDLMetaTypeNone;
}

std::shared_ptr<CVDLMetaItemDetail> CreateDetail(int32_t typeCode)
{
    switch (typeCode) {
    case kVDLMetaTypeThermal:
        return std::make_shared<CVDLMetaThermal>();
    case kVDLMetaTypeTextIn:
        return std::make_shared<CVDLMetaTextIn>();
    case kVDLMetaTypeObject:
        return std::make_shared<CVDLMetaObject>();
    case kVDLMetaTypeLineCross:
        return std::make_shared<CVDLMetaLineCross>();
    default:
        return nullptr;
    }
}

namespace {

// Copies a detail into a destination of the same class; an item's Type may have changed after its detail
// was made, so the classes can differ, and then nothing is copied.
template <class T>
void VDLMetaCopyDetail(const T& source, CVDLMetaItemDetail& destination)
{
    if (auto* target = dynamic_cast<T*>(&destination); target != nullptr && target != &source) {
        *target = source;
    }
}

// "Points" with one "Point" child per point; written even without points.
void VDLMetaWritePoints(CVDLMetaChildWriter& children, const CVDLMetaDataPoints& points)
{
    CSerializationInfo& node = children.Next();
    node.SetName("Points");
    VDLMetaWriteList(node, points);
}

}  // namespace

void CVDLMetaSpaceDetail::WriteBaseSize(CSerializationInfo& node) const
{
    VDLMetaAddInt(node, "BaseWidth", m_baseWidth);
    VDLMetaAddInt(node, "BaseHeight", m_baseHeight);
}

void CVDLMetaSpaceDetail::ReadBaseSize(const CSerializationInfo& node)
{
    m_baseWidth = VDLMetaInt(node, "basewidth");
    m_baseHeight = VDLMetaInt(node, "baseheight");
}

void CVDLMetaObject::SetImageData(std::string data)
{
    if (!data.empty()) {
        m_hasImage = 1;
    }
    m_imageData = std::move(data);
}

int CVDLMetaObject::GetShapeCode() const
{
    if (EqualsNoCase(m_objectType, "rect")) {
        return 1;
    }
    if (EqualsNoCase(m_objectType, "polygon")) {
        return 2;
    }
    return 0;
}

void CVDLMetaObject::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("ObjectType", m_objectType);
    WriteBaseSize(node);
    node.AddValue("Kind", m_kind);
    VDLMetaAddFlag(node, "HideOnLive", m_hideOnLive != 0);
    node.AddValue("Description", m_description);
    CVDLMetaChildWriter children(node);
    VDLMetaWritePoints(children, m_points);
    m_objectColors.Serialize(children.Next());
    CSerializationInfo& image = children.Next();
    image.SetName("Image");
    image.AddValue("Format", m_hasImage != 0 ? m_imageFormat : std::string());
    image.AddValue("Data", m_hasImage != 0 ? m_imageData : std::string());
}

void CVDLMetaObject::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_objectType = VDLMetaText(node, "objecttype");
    ReadBaseSize(node);
    m_kind = VDLMetaText(node, "kind");
    m_hideOnLive = VDLMetaInt(node, "hideonlive");
    m_description = VDLMetaText(node, "description");
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (VDLMetaIsNamed(*child, "points")) {
            VDLMetaReadList(*child, m_points);
        } else if (VDLMetaIsNamed(*child, "objectcolors")) {
            m_objectColors.Deserialize(*child);
        } else if (VDLMetaIsNamed(*child, "image")) {
            m_imageFormat = VDLMetaText(*child, "format");
            SetImageData(VDLMetaText(*child, "data"));
        }
    }
}

void CVDLMetaObject::CopyTo(CVDLMetaItemDetail& destination) const
{
    VDLMetaCopyDetail(*this, destination);
}

void CVDLMetaLineCross::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    WriteBaseSize(node);
    VDLMetaAddInt(node, "ID", m_id);
    node.AddValue("Name", m_name);
    VDLMetaAddFlag(node, "Bothway", m_bothway != 0);
    CVDLMetaChildWriter children(node);
    VDLMetaWritePoints(children, m_points);
    m_count.Serialize(children.Next());
}

void CVDLMetaLineCross::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    ReadBaseSize(node);
    m_id = VDLMetaInt(node, "id");
    m_name = VDLMetaText(node, "name");
    m_bothway = VDLMetaText(node, "bothway") == "1" ? 1 : 0;
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (VDLMetaIsNamed(*child, "points")) {
            VDLMetaReadList(*child, m_points);
        } else {
            // Only a "Count" node is read by it.
            m_count.Deserialize(*child);
        }
    }
}

void CVDLMetaLineCross::CopyTo(CVDLMetaItemDetail& destination) const
{
    VDLMetaCopyDetail(*this, destination);
}

void CVDLMetaThermal::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    WriteBaseSize(node);
    CVDLMetaChildWriter children(node);
    m_region.Serialize(children.Next());
    if (!m_objects.empty()) {
        CSerializationInfo& objects = children.Next();
        objects.SetName("Objects");
        VDLMetaWriteList(objects, m_objects);
    }
}

void CVDLMetaThermal::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    ReadBaseSize(node);
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (VDLMetaIsNamed(*child, "objects")) {
            VDLMetaReadList(*child, m_objects);
            for (CVDLMetaThermalObject& object : m_objects) {
                object.BuildImage(m_region.GetUnitWidth(), m_region.GetUnitHeight());
            }
        } else {
            // Only a "Region" node is read by it.
            m_region.Deserialize(*child);
        }
    }
}

void CVDLMetaThermal::CopyTo(CVDLMetaItemDetail& destination) const
{
    VDLMetaCopyDetail(*this, destination);
}

void CVDLMetaTextIn::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("text", m_text);
}

void CVDLMetaTextIn::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_text = VDLMetaText(node, "text");
}

void CVDLMetaTextIn::CopyTo(CVDLMetaItemDetail& destination) const
{
    VDLMetaCopyDetail(*this, destination);
}
