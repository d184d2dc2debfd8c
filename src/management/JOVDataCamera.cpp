#include "management/JOVDataCamera.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

#include <algorithm>
#include <iterator>

namespace {

// The keys of the camera's own values, as the readers give them (lower case).
const char* const kJovCameraKeys[] = {"key",      "enable",    "name",     "type",      "address",
                                      "port",     "rtsp_url1", "rtsp_url2", "latitude", "longitude"};

}  // namespace

bool CJOVDataServer::operator==(const CJOVDataServer& other) const
{
    return m_address == other.m_address && m_port == other.m_port && m_id == other.m_id &&
           m_password == other.m_password && m_channel == other.m_channel;
}

bool CJOVDataCamera::operator==(const CJOVDataCamera& other) const
{
    return m_key == other.m_key && m_enable == other.m_enable && m_name == other.m_name && m_type == other.m_type &&
           m_address == other.m_address && m_port == other.m_port && m_rtspUrl1 == other.m_rtspUrl1 &&
           m_rtspUrl2 == other.m_rtspUrl2 && m_latitude == other.m_latitude && m_longitude == other.m_longitude &&
           m_server == other.m_server && m_userFields == other.m_userFields && m_otherValues == other.m_otherValues;
}

void CJOVDataServer::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    node.AddValue("Address", m_address);
    node.AddIntValue("Port", m_port);
    node.AddValue("ID", m_id);
    node.AddValue("Password", m_password);
    node.AddIntValue("Channel", m_channel);
}

void CJOVDataServer::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    m_address = node.GetTextValue("address");
    m_port = CColumnValue::ParseInt(node.GetTextValue("port"));
    m_id = node.GetTextValue("id");
    m_password = node.GetTextValue("password");
    m_channel = CColumnValue::ParseInt(node.GetTextValue("channel"));
}

void CJOVDataCamera::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    node.AddIntValue("Key", m_key);
    node.AddValue("Enable", m_enable ? "1" : "0");
    node.AddValue("Name", m_name);
    node.AddValue("Type", m_type);
    node.AddValue("Address", m_address);
    node.AddIntValue("Port", m_port);
    node.AddValue("RTSP_URL1", m_rtspUrl1);
    node.AddValue("RTSP_URL2", m_rtspUrl2);
    node.AddValue("Latitude", m_latitude);
    node.AddValue("Longitude", m_longitude);
    CSerializationInfo* first = node.GetChild();
    m_server.Serialize(*first);
    for (const auto& [name, value] : m_userFields) {
        CSerializationInfo* field = first->AddListItem();
        field->SetName("UserField");
        field->AddValue("FieldName", name);
        field->AddValue("FieldValue", value);
    }
    for (const auto& [key, value] : m_otherValues) {
        node.AddValue(key, value);
    }
}

void CJOVDataCamera::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    m_key = CColumnValue::ParseInt(node.GetTextValue("key"));
    m_enable = node.GetBoolValue("enable", false);
    m_name = node.GetTextValue("name");
    m_type = node.GetTextValue("type");
    m_address = node.GetTextValue("address");
    m_port = CColumnValue::ParseInt(node.GetTextValue("port"));
    m_rtspUrl1 = node.GetTextValue("rtsp_url1");
    m_rtspUrl2 = node.GetTextValue("rtsp_url2");
    m_latitude = node.GetTextValue("latitude");
    m_longitude = node.GetTextValue("longitude");
    m_otherValues.clear();
    for (int i = 0; i < node.GetValueCount(); ++i) {
        const std::string& key = node.GetValueKey(i);
        if (std::find(std::begin(kJovCameraKeys), std::end(kJovCameraKeys), key) == std::end(kJovCameraKeys)) {
            m_otherValues[key] = node.GetValueText(i);
        }
    }
    m_userFields.clear();
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (EqualsNoCase(child->GetName(), CJOVDataServer::kNodeName)) {
            m_server.Deserialize(*child);
        } else if (EqualsNoCase(child->GetName(), "userfield")) {
            m_userFields[child->GetTextValue("fieldname")] = child->GetTextValue("fieldvalue");
        }
    }
}

void CJOVDataCameraList::Serialize(CSerializationInfo& node) const
{
    node.SetName(kNodeName);
    CSerializationInfo* list = node.GetChild();
    list->SetName(kListName);
    CSerializationInfo* first = nullptr;
    for (const CJOVDataCamera& camera : m_cameras) {
        CSerializationInfo* item = first == nullptr ? (first = list->GetChild()) : first->AddListItem();
        camera.Serialize(*item);
    }
}

void CJOVDataCameraList::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), kNodeName)) {
        return;
    }
    m_cameras.clear();
    const CSerializationInfo* list = node.GetFirstChild();
    if (list == nullptr) {
        return;
    }
    for (const CSerializationInfo* item = list->GetFirstChild(); item != nullptr; item = item->GetNext()) {
        CJOVDataCamera camera;
        camera.Deserialize(*item);
        m_cameras.push_back(std::move(camera));
    }
}
