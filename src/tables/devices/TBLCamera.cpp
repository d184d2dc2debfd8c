#include "tables/devices/TBLCamera.h"
#include "tables/status/LTBLDeviceStatus.h"

#include "core/StrList.h"
#include "core/TextUtil.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/devices/TBLTour.h"
#include "tables/maps/TBLGISFacility.h"
#include "tables/maps/TBLMarker.h"
#include "tables/servers/TBLFailoverConnection.h"
#include "tables/servers/TBLXUN.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

const char kCameraDeviceStatusTable[] = "LTBL_DeviceStatus";

struct CameraDeviceKind {
    const char* deviceType;
    int32_t code;
};
// Compared in this order, without regard to case.
const CameraDeviceKind kCameraDeviceKinds[] = {
    {"PTZ", kNodePtzCamera},     {"Dome", kNodeDomeCamera}, {"Video Server", kNodeVideoServer},
    {"Box", kNodeBoxCamera},     {"NVR", kNodeNvr},         {"DUVEN", kNodeDuven},
    {"JOV", kNodeManagementDevice},
};

}  // namespace

CTBLCamera::CTBLCamera(const CTBLCamera& other) : CTBLCameraBase(other), IEntityTreeNode(other),
                                                  m_connection(other.m_connection)
{
}

CTBLCamera& CTBLCamera::operator=(const CTBLCamera& other)
{
    if (this != &other) {
        CTBLCameraBase::operator=(other);
        m_connection = other.m_connection;
    }
    return *this;
}

IEntityInterface* CTBLCamera::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

bool CTBLCamera::CopyColumnValues(CDBEntity& target) const
{
    auto* camera = dynamic_cast<CTBLCamera*>(&target);
    if (camera == nullptr) {
        return CTBLCameraBase::CopyColumnValues(target);
    }
    *camera = *this;
    return true;
}

bool CTBLCamera::IsEqual(const CTBLCamera& other) const
{
    const std::vector<CColumnValue> mine = GetColumnValues();
    const std::vector<CColumnValue> theirs = other.GetColumnValues();
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i].GetValue() != theirs[i].GetValue()) {
            return false;
        }
    }
    return true;
}

CDeviceSettingManager& CTBLCamera::GetSettingManager()
{
    m_settingManager.Bind(GetOwnerStore(*this), GetKey());
    return m_settingManager;
}

EntityMap CTBLCamera::GetCameraListEntries() const
{
    return GetChildRows(*this, CTBLCameraListBase::TableName(), "camera_no");
}

EntityMap CTBLCamera::GetFailoverConnections() const
{
    return GetChildRows(*this, CTBLFailoverConnectionBase::TableName(), "DeviceID");
}

EntityMap CTBLCamera::GetAssociations() const
{
    return GetChildRows(*this, "TBL_Associations", "DeviceID");
}

EntityMap CTBLCamera::GetDeviceSettings() const
{
    return GetChildRows(*this, "TBL_DeviceSettings", "DeviceID");
}

EntityMap CTBLCamera::GetTours() const
{
    return GetChildRows(*this, CTBLTourBase::TableName(), "camera_no");
}

EntityMap CTBLCamera::GetMarkers() const
{
    return GetChildRows(*this, CTBLMarkerBase::TableName(), "CameraID");
}

EntityMap CTBLCamera::GetDeviceStatusList() const
{
    return GetChildRows(*this, kCameraDeviceStatusTable, "DeviceID");
}

EntityMap CTBLCamera::GetQelDevices() const
{
    return GetChildRows(*this, CTBLQelDeviceBase::TableName(), "DeviceID");
}

std::shared_ptr<CTBLCameraList> CTBLCamera::GetCameraListEntry(int32_t groupKey) const
{
    return FindFirstRowAs<CTBLCameraList>(
        GetCameraListEntries(), [groupKey](const CTBLCameraList& row) { return row.GetCameraGroupNo() == groupKey; });
}

std::map<int32_t, std::shared_ptr<CTBLCameraGroup>> CTBLCamera::GetCameraGroups() const
{
    std::map<int32_t, std::shared_ptr<CTBLCameraGroup>> groups;
    for (const auto& [key, row] : GetCameraListEntries()) {
        auto member = std::dynamic_pointer_cast<CTBLCameraList>(row);
        if (!member || groups.count(member->GetCameraGroupNo()) != 0) {
            continue;
        }
        if (std::shared_ptr<CTBLCameraGroup> group = member->GetCameraGroup()) {
            groups.emplace(member->GetCameraGroupNo(), group);
        }
    }
    return groups;
}

std::shared_ptr<CTBLXUN> CTBLCamera::GetXun() const
{
    return GetOwnedRowAs<CTBLXUN>(*this, CTBLXUNBase::TableName(), GetXunNo());
}

std::shared_ptr<CTBLGISFacility> CTBLCamera::GetFacilityGroup() const
{
    if (GetGisFacilityGroup() >= 1) {
        return GetOwnedRowAs<CTBLGISFacility>(*this, CTBLGISFacilityBase::TableName(), GetGisFacilityGroup());
    }
    std::shared_ptr<CTBLMarker> marker = FirstRowAs<CTBLMarker>(GetMarkers());
    if (!marker) {
        return nullptr;
    }
    return GetOwnedRowAs<CTBLGISFacility>(*marker, CTBLGISFacilityBase::TableName(), marker->GetFacilityGroupID());
}

std::shared_ptr<CTBLQelDevice> CTBLCamera::GetQelDevice() const
{
    const EntityMap devices = GetQelDevices();
    if (devices.size() == 1) {
        return std::dynamic_pointer_cast<CTBLQelDevice>(devices.begin()->second);
    }
    std::shared_ptr<CTBLQelDevice> plates;
    std::shared_ptr<CTBLQelDevice> faces;
    for (const auto& [key, row] : devices) {
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(row);
        if (!device) {
            continue;
        }
        if (device->GetUseLPR() != 0) {
            plates = device;
        } else if (!device->GetQelUseFR()) {
            return device;
        } else {
            faces = device;
        }
    }
    return plates ? plates : faces;
}

std::shared_ptr<CTBLQelDevice> CTBLCamera::GetLprQelDevice() const
{
    return FindFirstRowAs<CTBLQelDevice>(GetQelDevices(),
                                         [](const CTBLQelDevice& device) { return device.GetUseLPR() != 0; });
}

std::shared_ptr<CTBLQelDevice> CTBLCamera::GetFrQelDevice() const
{
    return FindFirstRowAs<CTBLQelDevice>(GetQelDevices(),
                                         [](const CTBLQelDevice& device) { return device.GetQelUseFR(); });
}

std::shared_ptr<CTBLTour> CTBLCamera::GetTour() const
{
    return FirstRowAs<CTBLTour>(GetTours());
}

EntityPtr CTBLCamera::GetDeviceStatus() const
{
    return FirstRowAs<CDBEntity>(GetDeviceStatusList());
}

int32_t CTBLCamera::GetCurrentXunChannel() const
{
    if (auto connection = FirstRowAs<CTBLFailoverConnection>(GetFailoverConnections())) {
        return connection->GetXunChannel();
    }
    return GetXunChannel();
}

namespace {

// The longest beginning of a percent-encoded text of at most `length` bytes that ends neither inside an escape
// nor inside a character.
std::string CutEncodedText(const std::string& text, size_t length)
{
    if (text.size() <= length) {
        return text;
    }
    size_t cut = 0;
    for (size_t i = 0; i < text.size();) {
        const bool escape = text[i] == '%' && i + 2 < text.size();
        const auto byte = escape ? static_cast<unsigned char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16))
                                 : static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            cut = i;  // a character begins here
        }
        i += escape ? 3 : 1;
        if (i > length) {
            break;
        }
        if (i == text.size()) {
            cut = i;
        }
    }
    return text.substr(0, cut);
}

// The texts cut to one common length, as long as the numbers and field names leave room for: short texts stay whole.
void FitEncodedTexts(std::vector<std::string*> texts, size_t room)
{
    std::vector<size_t> lengths;
    for (const std::string* text : texts) {
        lengths.push_back(text->size());
    }
    std::sort(lengths.begin(), lengths.end());
    size_t limit = 0;
    size_t used = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
        const size_t others = lengths.size() - k;  // texts not shorter than lengths[k]
        if (used + lengths[k] * others > room) {
            limit = (room - used) / others;
            break;
        }
        used += lengths[k];
        limit = lengths[k];
    }
    for (std::string* text : texts) {
        *text = CutEncodedText(*text, limit);
    }
}

}  // namespace

std::string CTBLCamera::GetDeviceDescription() const
{
    const int ptz = HasPTZControl() ? 1 : 0;
    std::string name = UrlEncodeText(GetNameColumn());
    std::string address = UrlEncodeText(GetAddr());
    std::string deviceType = UrlEncodeText(GetDeviceType());
    std::shared_ptr<CTBLCameraGroup> group;
    if (GetGroupContext() > 0) {
        group = GetOwnedRowAs<CTBLCameraGroup>(*this, CTBLCameraGroupBase::TableName(), GetGroupContext());
    }
    std::string groupName = group ? UrlEncodeText(group->GetGroupName()) : std::string();
    const auto format = [&] {
        if (group) {
            return FormatText("Type=CAMERA&DBIndex=%d&GroupName=%s&GroupID=%d&CameraID=%d&CameraName=%s&XUNNo=%d"
                              "&XUNChannel=%d&Address=%s&WebPort=%d&DeviceType=%s&Protocol=%d&PTZControl=%d",
                              GetStoreNumber(), groupName.c_str(), group->GetKey(), GetNo(), name.c_str(), GetXunNo(),
                              GetXunChannel(), address.c_str(), GetWebPort(), deviceType.c_str(), GetProtocol(), ptz);
        }
        return FormatText("Type=CAMERA&DBIndex=%d&CameraID=%d&CameraName=%s&XUNNo=%d&XUNChannel=%d&Address=%s"
                          "&WebPort=%d&DeviceType=%s&Protocol=%d&PTZControl=%d",
                          GetStoreNumber(), GetNo(), name.c_str(), GetXunNo(), GetXunChannel(), address.c_str(),
                          GetWebPort(), deviceType.c_str(), GetProtocol(), ptz);
    };
    std::string text = format();
    if (text.size() > kMaxDescriptionLength) {
        const size_t texts = name.size() + address.size() + deviceType.size() + groupName.size();
        const size_t fixed = text.size() - texts;
        FitEncodedTexts({&name, &address, &deviceType, &groupName},
                        kMaxDescriptionLength > fixed ? kMaxDescriptionLength - fixed : 0);
        text = format();
    }
    return text;
}

int32_t CTBLCamera::GetStreamErrorCode(std::string_view text)
{
    return StreamErrorTextToCode(text);
}

bool CTBLCamera::HasPTZControl() const
{
    const int32_t control = GetPTZControl();
    if (control != 0) {
        return control > 0;
    }
    return IsPTZDeviceType(GetDeviceType());
}

bool CTBLCamera::IsPTZDeviceType(std::string_view deviceType)
{
    return EqualsNoCase(deviceType, "PTZ") || EqualsNoCase(deviceType, "Video Server");
}

int32_t CTBLCamera::GetDeviceKindCode() const
{
    const std::string deviceType = GetDeviceType();
    for (const CameraDeviceKind& kind : kCameraDeviceKinds) {
        if (EqualsNoCase(deviceType, kind.deviceType)) {
            return kind.code;
        }
    }
    return GetXunNo() <= 0 ? kNodeCameraWithoutRecorder : kNodeCamera;
}

bool CTBLCamera::IsCameraDeviceKind() const
{
    const int32_t code = GetDeviceKindCode();
    return code >= kNodeBoxCamera && code <= kNodeVideoServer;
}

std::vector<int32_t> CTBLCamera::GetCastingNetList() const
{
    CStrList pieces;
    pieces.Split(GetGisCastingNet(), ",");
    std::vector<int32_t> numbers;
    for (int i = 0; i < pieces.GetCount(); ++i) {
        numbers.push_back(CColumnValue::ParseInt(pieces[i]));
    }
    return numbers;
}

std::string CTBLCamera::GetUserField(int index) const
{
    using Getter = std::string (CTBLCameraBase::*)() const;
    static const Getter kUserFields[] = {
        &CTBLCameraBase::GetUser1, &CTBLCameraBase::GetUser2, &CTBLCameraBase::GetUser3, &CTBLCameraBase::GetUser4,
        &CTBLCameraBase::GetUser5, &CTBLCameraBase::GetUser6, &CTBLCameraBase::GetUser7, &CTBLCameraBase::GetUser8,
        &CTBLCameraBase::GetUser9, &CTBLCameraBase::GetUser10, &CTBLCameraBase::GetUser11, &CTBLCameraBase::GetUser12,
        &CTBLCameraBase::GetUser13, &CTBLCameraBase::GetUser14, &CTBLCameraBase::GetUser15, &CTBLCameraBase::GetUser16,
        &CTBLCameraBase::GetUser17, &CTBLCameraBase::GetUser18, &CTBLCameraBase::GetUser19, &CTBLCameraBase::GetUser20,
    };
    if (index < 0 || index >= static_cast<int>(std::size(kUserFields))) {
        return {};
    }
    return (this->*kUserFields[index])();
}

int32_t CTBLCamera::GetNodeID(int32_t parentKey) const
{
    const int32_t group = parentKey > 0 ? parentKey : GetGroupContext();
    if (group > 0) {
        if (std::shared_ptr<CTBLCameraList> member = GetCameraListEntry(group)) {
            return member->GetOrder();
        }
    }
    return GetOrder();
}

bool CTBLCamera::IsNodeMatched(int32_t flags, const std::string& term) const
{
    if (ContainsFilterText(GetNameColumn(), term)) {
        return true;
    }
    if ((flags & 2) != 0 && ContainsFilterText(GetAddr(), term)) {
        return true;
    }
    if ((flags & 4) != 0 && (ContainsFilterText(GetModelName(), term) || ContainsFilterText(GetVendor(), term))) {
        return true;
    }
    return false;
}

EntityMap CTBLCamera::GetParentNodes() const
{
    EntityMap parents;
    for (const auto& [key, group] : GetCameraGroups()) {
        parents.emplace(key, group);
    }
    return parents;
}

int32_t CTBLCamera::GetNodeStateAt(int64_t now) const
{
    if (std::shared_ptr<CTBLXUN> server = GetXun()) {
        const int32_t serverState = server->GetNodeStateAt(now);
        if (serverState != kNodeStateNormal) {
            return serverState;
        }
    }
    if (GetEnable() == 0) {
        return kNodeStateDisabled;
    }
    return m_connection.IsAbnormalAt(now) ? kNodeStateAbnormal : kNodeStateNormal;
}
