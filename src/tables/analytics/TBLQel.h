#pragma once
#include "data/SettingManager.h"
#include "entity/EntityTreeNode.h"
#include "tables/TableEntity.h"
#include "tables/analytics/TBLQelBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CTBLQelDevice;
class CTBLXUN;

// An analytics server ("TBL_Qel"). Beside its columns it answers how this client reaches the server (the outside
// address in external-address mode, the substitute for a loopback address, the secure port), its analytics
// devices and the device serving a channel, and its face as a node of the entity tree. AccessUser and
// AccessPassword (the logged-in user's id and plain password, kept in memory only) and LoopbackSubstitute are
// set by the client's store after loading.
class CTBLQel : public CTBLQelBase, public IEntityTreeNode {
public:
    // Server kinds (GetServerKind).
    static constexpr int32_t kKindNone = 0;
    static constexpr int32_t kKindTovarin = 1;    // the suite's own analytics server
    static constexpr int32_t kKindInference = 2;  // an inference server
    static constexpr int32_t kKindXunAI = 3;      // the AI analysis of a recording server

    CTBLQel() = default;
    // Columns and properties; not the channel map.
    CTBLQel(const CTBLQel& other) : CTBLQelBase(other), IEntityTreeNode(other) {}
    // Columns, AccessUser and AccessPassword; not LoopbackSubstitute, not the channel map.
    CTBLQel& operator=(const CTBLQel& other);

    // "Name (Addr)".
    std::string GetDisplayText() const override;
    IEntityInterface* GetInterface(std::string_view name) override;
    // As the assignment into another analytics server; columns only into another layer.
    bool CopyColumnValues(CDBEntity& target) const override;

    // The process-wide external-address mode: off until the application turns it on after the login, when the
    // client runs outside the servers' network.
    static void SetExternalAddressMode(bool on);
    static bool IsExternalAddressMode();

    // Type 1-3 as the kind; 0 for any other Type.
    int32_t GetServerKind() const;
    bool IsTovarinServer() const { return GetServerKind() == kKindTovarin; }
    bool IsXunAIServer() const { return GetServerKind() == kKindXunAI; }
    // Addr is "127.0.0.1" or "localhost" (any case).
    bool IsLocalAddress() const;
    // In external-address mode with UseExternalAddress: ExternalAddress; else for a loopback Addr the substitute
    // when there is one; else Addr.
    std::string GetConnectAddress() const;
    // In external-address mode with UseExternalAddress: ExternalPort; else SecureWebPort with UseSecure, else
    // WebPort.
    int32_t GetConnectPort() const;
    // "TovarinQEL[<name>_<address>:<port>]", "OGQ Inference Server[...]" or "Unknown QEL[...]" by kind, with the
    // connect address and port.
    std::string GetDisplayName() const;

    // ---- Rows of other tables (empty without an owning store)
    EntityMap GetQelDevices() const;   // TBL_QelDevice by QelID
    EntityMap GetQelSettings() const;  // TBL_QelSettings by QelID
    // The recording server of XunID; none for 0 or a missing row.
    std::shared_ptr<CTBLXUN> GetXun() const;
    // The device serving the channel: for a kind-3 server a device is known by its camera's xun_channel (a
    // device without a camera is left out), for other kinds by ChannelNo; of devices with one channel the highest
    // key. The channel map is kept and built again when the store's devices or cameras changed. Safe to ask from
    // several threads.
    std::shared_ptr<CTBLQelDevice> FindQelDeviceByChannel(int32_t channel) const;
    // The ChannelNo of every device, in key order, joined by ",".
    std::string GetChannelList() const;
    // The server's settings ("TBL_QelSettings" rows by QelID), bound to the server's store and key each time
    // it is handed out.
    CQelSettingManager& GetSettingManager();

    // The density levels an adapter sends for a crowd-density region without levels of its own (entries 1-4).
    static std::vector<float> GetDefaultDensityLevels();

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override { return kNodeAnalyticsServer; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetQelID(); }
    int32_t GetNodeSortWeight() const override { return 100; }
    // Name contains the term; with flag 2 also Addr. Byte for byte, case included.
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
    EntityMap GetChildNodes() const override { return GetQelDevices(); }

private:
    CQelSettingManager m_settingManager;
    mutable std::mutex m_channelLock;
    mutable bool m_channelsBuilt = false;
    mutable RowCacheStamp m_channelStamp;
    mutable int32_t m_channelKind = 0;
    mutable std::map<int32_t, std::shared_ptr<CTBLQelDevice>> m_channels;
};
