#include "tables/analytics/TBLQel.h"

#include "core/TextUtil.h"
#include "data/DataService.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelSetting.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <atomic>

namespace {

std::atomic<bool> g_qelExternalAddressMode{false};

}  // namespace

CTBLQel& CTBLQel::operator=(const CTBLQel& other)
{
    if (this != &other) {
        CTBLQelBase::operator=(other);
        SetAccessUser(other.GetAccessUser());
        SetAccessPassword(other.GetAccessPassword());
    }
    return *this;
}

std::string CTBLQel::GetDisplayText() const
{
    return FormatText("%s (%s)", GetNameColumn().c_str(), GetAddr().c_str());
}

IEntityInterface* CTBLQel::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

bool CTBLQel::CopyColumnValues(CDBEntity& target) const
{
    auto* server = dynamic_cast<CTBLQel*>(&target);
    if (server == nullptr) {
        return CTBLQelBase::CopyColumnValues(target);
    }
    *server = *this;
    return true;
}

void CTBLQel::SetExternalAddressMode(bool on)
{
    g_qelExternalAddressMode.store(on);
}

bool CTBLQel::IsExternalAddressMode()
{
    return g_qelExternalAddressMode.load();
}

int32_t CTBLQel::GetServerKind() const
{
    const int32_t type = GetType();
    return type >= kKindTovarin && type <= kKindXunAI ? type : kKindNone;
}

bool CTBLQel::IsLocalAddress() const
{
    return CTBLXUN::IsLocalAddress(GetAddr());
}

std::string CTBLQel::GetConnectAddress() const
{
    if (GetUseExternalAddress() != 0 && IsExternalAddressMode()) {
        return GetExternalAddress();
    }
    if (IsLocalAddress()) {
        if (std::string substitute = GetLoopbackSubstitute(); !substitute.empty()) {
            return substitute;
        }
    }
    return GetAddr();
}

int32_t CTBLQel::GetConnectPort() const
{
    if (GetUseExternalAddress() != 0 && IsExternalAddressMode()) {
        return GetExternalPort();
    }
    return GetUseSecure() != 0 ? GetSecureWebPort() : GetWebPort();
}

std::string CTBLQel::GetDisplayName() const
{
    const char* format = "Unknown QEL[%s_%s:%d]";
    switch (GetServerKind()) {
    case kKindTovarin:
        format = "TovarinQEL[%s_%s:%d]";
        break;
    case kKindInference:
        format = "OGQ Inference Server[%s_%s:%d]";
        break;
    default:
        break;
    }
    return FormatText(format, GetNameColumn().c_str(), GetConnectAddress().c_str(), GetConnectPort());
}

EntityMap CTBLQel::GetQelDevices() const
{
    return GetChildRows(*this, CTBLQelDeviceBase::TableName(), "QelID");
}

EntityMap CTBLQel::GetQelSettings() const
{
    return GetChildRows(*this, CTBLQelSettingBase::TableName(), "QelID");
}

std::shared_ptr<CTBLXUN> CTBLQel::GetXun() const
{
    return GetOwnedRowAs<CTBLXUN>(*this, CTBLXUNBase::TableName(), GetXunID());
}

std::shared_ptr<CTBLQelDevice> CTBLQel::FindQelDeviceByChannel(int32_t channel) const
{
    IDataStore* store = GetOwnerStore(*this);
    if (store == nullptr) {
        return nullptr;
    }
    const RowCacheStamp stamp =
        GetRowCacheStamp(*this, *store, {CTBLQelDeviceBase::TableName(), CTBLCameraBase::TableName()});
    const int32_t kind = GetServerKind();
    std::lock_guard<std::mutex> hold(m_channelLock);
    if (!m_channelsBuilt || stamp != m_channelStamp || kind != m_channelKind) {
        m_channels.clear();
        for (const auto& [key, row] : GetQelDevices()) {
            auto device = std::dynamic_pointer_cast<CTBLQelDevice>(row);
            if (!device) {
                continue;
            }
            if (kind == kKindXunAI) {
                if (std::shared_ptr<CTBLCamera> camera = device->GetCamera()) {
                    m_channels[camera->GetXunChannel()] = device;
                }
            } else {
                m_channels[device->GetChannelNo()] = device;
            }
        }
        m_channelStamp = stamp;
        m_channelKind = kind;
        m_channelsBuilt = true;
    }
    auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second;
}

std::string CTBLQel::GetChannelList() const
{
    std::string text;
    for (const auto& [key, row] : GetQelDevices()) {
        if (auto device = std::dynamic_pointer_cast<CTBLQelDevice>(row)) {
            text += (text.empty() ? "" : ",") + std::to_string(device->GetChannelNo());
        }
    }
    return text;
}

CQelSettingManager& CTBLQel::GetSettingManager()
{
    m_settingManager.Bind(GetOwnerStore(*this), GetKey());
    return m_settingManager;
}

std::vector<float> CTBLQel::GetDefaultDensityLevels()
{
    return {0.0f, 1.0f, 2.0f, 4.0f, 6.0f};
}

bool CTBLQel::IsNodeMatched(int32_t flags, const std::string& term) const
{
    if (GetNameColumn().find(term) != std::string::npos) {
        return true;
    }
    return (flags & 2) != 0 && GetAddr().find(term) != std::string::npos;
}
