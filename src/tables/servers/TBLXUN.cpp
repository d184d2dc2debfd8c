#include "tables/servers/TBLXUN.h"

#include "core/TextUtil.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLFailover.h"
#include "tables/servers/TBLFailoverConnection.h"
#include "tables/servers/TBLFailoverHistory.h"
#include "tables/servers/TBLServerSetting.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The outside-address index chosen per (store number, server key), for the life of the process.
struct XunAddressTable {
    std::mutex lock;
    std::map<std::pair<int32_t, int32_t>, int32_t> indexes;
};

XunAddressTable& GetXunAddressTable()
{
    static XunAddressTable table;
    return table;
}

std::atomic<bool> g_externalAddressMode{false};

}  // namespace

CTBLXUN::CTBLXUN(const CTBLXUN& other) : CTBLXUNBase(other), IEntityTreeNode(other)
{
    CopyRuntime(other);
}

CTBLXUN& CTBLXUN::operator=(const CTBLXUN& other)
{
    if (this != &other) {
        CTBLXUNBase::operator=(other);
        CopyRuntime(other);
    }
    return *this;
}

CServerSettingManager& CTBLXUN::GetSettingManager()
{
    m_settingManager.Bind(GetOwnerStore(*this), GetKey());
    return m_settingManager;
}

void CTBLXUN::CopyRuntime(const CTBLXUN& other)
{
    if (const int32_t number = other.GetStoreNumber(); number != 0) {
        SetStoreNumber(number);
    }
    // The layer's assignment copies columns only.
    SetLoginID(other.GetLoginID());
    SetLoginPassword(other.GetLoginPassword());
    SetSubstituteAddress(other.GetSubstituteAddress());
    m_connection = other.m_connection;
}

std::string CTBLXUN::GetDisplayText() const
{
    return FormatText("%s (%s)", GetNameColumn().c_str(), GetAddr().c_str());
}

IEntityInterface* CTBLXUN::GetInterface(std::string_view name)
{
    return name == IEntityTreeNode::kInterfaceName ? static_cast<IEntityTreeNode*>(this) : nullptr;
}

bool CTBLXUN::CopyColumnValues(CDBEntity& target) const
{
    auto* server = dynamic_cast<CTBLXUN*>(&target);
    if (server == nullptr) {
        return CTBLXUNBase::CopyColumnValues(target);
    }
    *server = *this;
    return true;
}

bool CTBLXUN::IsLocalAddress(std::string_view address)
{
    return EqualsNoCase(address, "127.0.0.1") || EqualsNoCase(address, "localhost");
}

int32_t CTBLXUN::GetStreamingTypeCode() const
{
    const std::string type = GetStreamingType();
    if (EqualsNoCase(type, "HTTP")) {
        return kStreamingHttp;
    }
    if (EqualsNoCase(type, "RTSP")) {
        return kStreamingRtsp;
    }
    if (EqualsNoCase(type, "RTP")) {
        return kStreamingRtp;
    }
    if (EqualsNoCase(type, "HTTPS")) {
        return kStreamingHttps;
    }
    return 0;
}

int32_t CTBLXUN::GetSelectedAddressIndex(int32_t storeNumber, int32_t serverKey)
{
    XunAddressTable& table = GetXunAddressTable();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.indexes.find({storeNumber, serverKey});
    return it == table.indexes.end() ? -1 : it->second;
}

void CTBLXUN::SetSelectedAddressIndex(int32_t storeNumber, int32_t serverKey, int32_t index)
{
    XunAddressTable& table = GetXunAddressTable();
    std::lock_guard<std::mutex> lock(table.lock);
    table.indexes[{storeNumber, serverKey}] = index;
}

std::string CTBLXUN::GetSelectedExternalAddress() const
{
    return GetExternalAddressAt(GetSelectedAddressIndex(GetStoreNumber(), GetNo()));
}

int32_t CTBLXUN::GetSelectedExternalPort() const
{
    return GetExternalPortAt(GetSelectedAddressIndex(GetStoreNumber(), GetNo()));
}

void CTBLXUN::SetExternalAddressMode(bool on)
{
    g_externalAddressMode.store(on);
}

bool CTBLXUN::GetExternalAddressMode()
{
    return g_externalAddressMode.load();
}

bool CTBLXUN::UsesExternalAddress() const
{
    return GetUseExternalAddress() != 0 && GetExternalAddressMode() &&
           GetSelectedAddressIndex(GetStoreNumber(), GetNo()) >= 0;
}

std::string CTBLXUN::GetConnectAddress() const
{
    if (UsesExternalAddress()) {
        return GetSelectedExternalAddress();
    }
    std::string substitute = GetSubstituteAddress();
    if (IsLocalAddress() && !substitute.empty()) {
        return substitute;
    }
    return GetAddr();
}

int32_t CTBLXUN::GetConnectWebPort() const
{
    return UsesExternalAddress() ? GetSelectedExternalPort() : GetWebPort();
}

std::string CTBLXUN::GetExternalAddressAt(int32_t index) const
{
    return GetExternalPairAt(index).first;
}

int32_t CTBLXUN::GetExternalPortAt(int32_t index) const
{
    return GetExternalPairAt(index).second;
}

std::pair<std::string, int32_t> CTBLXUN::GetExternalPairAt(int32_t index) const
{
    switch (index) {
    case 1:
        return {GetExternalAddress2(), GetExternalPort2()};
    case 2:
        return {GetExternalAddress3(), GetExternalPort3()};
    case 3:
        return {GetExternalAddress4(), GetExternalPort4()};
    default:
        return {GetExternalAddress(), GetExternalPort()};
    }
}

EntityMap CTBLXUN::GetCameras() const
{
    return GetChildRows(*this, CTBLCameraBase::TableName(), "xun_no");
}

EntityMap CTBLXUN::GetFailoverConnections() const
{
    return GetChildRows(*this, CTBLFailoverConnectionBase::TableName(), "XunID");
}

EntityMap CTBLXUN::GetStatusList() const
{
    return GetChildRows(*this, "LTBL_XunStatus", "XunID");
}

EntityPtr CTBLXUN::GetStatus() const
{
    return FirstRowAs<CDBEntity>(GetStatusList());
}

EntityMap CTBLXUN::GetServerSettings() const
{
    return GetChildRows(*this, CTBLServerSettingBase::TableName(), "ServerID");
}

int32_t CTBLXUN::ChangeSum() const
{
    IDataStore* store = GetOwnerStore(*this);
    return store->GetTableVersion(CTBLCameraBase::TableName()) +
           store->GetTableVersion(CTBLFailoverConnectionBase::TableName());
}

void CTBLXUN::RefreshFailoverCameras()
{
    IDataStore* store = GetOwnerStore(*this);
    if (store == nullptr) {
        return;
    }
    const int32_t sum = ChangeSum();
    if (m_failoverSum >= 1 && m_failoverSum >= sum) {
        return;
    }
    m_failoverCameras.clear();
    for (const auto& [key, row] : GetFailoverConnections()) {
        auto connection = std::dynamic_pointer_cast<CTBLFailoverConnection>(row);
        std::shared_ptr<CTBLCamera> camera = connection ? connection->GetCamera() : nullptr;
        if (!camera) {
            continue;
        }
        // Only a failover still in force moves the camera: its history row and that history's failover row
        // must both exist. A connection left from an ended failover is skipped, the others still count.
        std::shared_ptr<CTBLFailoverHistory> history = connection->GetFailoverHistory();
        if (!history || !history->GetFailover()) {
            continue;
        }
        auto copy = std::make_shared<CTBLCamera>(*camera);
        CKeyValueData moved;
        moved.Add("xun_no", CColumnValue::FormatInt(connection->GetXunID()));
        moved.Add("xun_channel", CColumnValue::FormatInt(connection->GetXunChannel()));
        copy->SetColumnValues(moved);
        copy->ClearModified();
        copy->SetOwner(store);
        m_failoverCameras[camera->GetKey()] = copy;
    }
    m_failoverSum = sum;
}

EntityMap CTBLXUN::GetAllCameras()
{
    EntityMap cameras = GetCameras();
    CScopedLock lock(m_cacheLock);
    RefreshFailoverCameras();
    for (const auto& [key, copy] : m_failoverCameras) {
        cameras[key] = copy;
    }
    return cameras;
}

std::shared_ptr<CTBLCamera> CTBLXUN::GetCameraByChannel(int32_t channel)
{
    CScopedLock lock(m_cacheLock);
    if (GetOwnerStore(*this) == nullptr) {
        return nullptr;
    }
    const int32_t sum = ChangeSum();
    if (m_channelSum < 1 || m_channelSum < sum) {
        m_channels.clear();
        for (const auto& [key, row] : GetAllCameras()) {
            if (auto camera = std::dynamic_pointer_cast<CTBLCamera>(row)) {
                m_channels[camera->GetXunChannel()] = camera;
            }
        }
        m_channelSum = sum;
    }
    auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second;
}

std::string CTBLXUN::GetChannelListText()
{
    std::string text;
    for (const auto& [key, row] : GetAllCameras()) {
        if (auto camera = std::dynamic_pointer_cast<CTBLCamera>(row)) {
            if (!text.empty()) {
                text += ',';
            }
            text += CColumnValue::FormatInt(camera->GetXunChannel());
        }
    }
    return text;
}

bool CTBLXUN::IsNodeMatched(int32_t flags, const std::string& term) const
{
    return ContainsFilterText(GetNameColumn(), term) || ((flags & 2) != 0 && ContainsFilterText(GetAddr(), term));
}
