#pragma once
#include "core/Lock.h"
#include "data/SettingManager.h"
#include "entity/EntityTreeNode.h"
#include "tables/TableEntity.h"
#include "tables/servers/TBLXUNBase.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class CTBLCamera;

// A recording server ("TBL_Xun"). Beside its columns it keeps what this client needs to reach it (the login,
// password and substitute address the client store sets; the outside address chosen at start-up, kept per
// store and server in a process-wide table), its connection-lost state, and two caches rebuilt when the camera
// or failover-connection tables of its store change: the copies of the cameras it records in place of another
// server, and its cameras by channel.
class CTBLXUN : public CTBLXUNBase, public IEntityTreeNode {
public:
    // Streaming types.
    static constexpr int32_t kStreamingHttp = 1;
    static constexpr int32_t kStreamingRtsp = 2;
    static constexpr int32_t kStreamingRtp = 3;
    static constexpr int32_t kStreamingHttps = 4;

    CTBLXUN() = default;
    // Columns, store number, login, password, substitute address and connection-lost state; not the caches. An
    // assignment takes the source's store number when it has one, so a copy (which has no owner) still names its
    // store.
    CTBLXUN(const CTBLXUN& other);
    CTBLXUN& operator=(const CTBLXUN& other);

    std::string GetDisplayText() const override;
    IEntityInterface* GetInterface(std::string_view name) override;
    bool CopyColumnValues(CDBEntity& target) const override;

    // The server's settings ("TBL_ServerSettings" rows by ServerID), bound to the server's owning store and key
    // each time it is handed out. Not copied.
    CServerSettingManager& GetSettingManager();

    // `addr` is "127.0.0.1" or "localhost" (any case).
    bool IsLocalAddress() const { return IsLocalAddress(GetAddr()); }
    static bool IsLocalAddress(std::string_view address);
    // `streaming_type` as a code: HTTP 1, RTSP 2, RTP 3, HTTPS 4 (any case), else 0.
    int32_t GetStreamingTypeCode() const;

    // The outside-address index chosen for (store number, server key); -1 when none was recorded.
    static int32_t GetSelectedAddressIndex(int32_t storeNumber, int32_t serverKey);
    static void SetSelectedAddressIndex(int32_t storeNumber, int32_t serverKey, int32_t index);
    // The outside address and port of the recorded index (index 0, or none recorded, gives the first pair).
    std::string GetSelectedExternalAddress() const;
    int32_t GetSelectedExternalPort() const;
    // The pair of an index: 1 to 3 the second to fourth, any other the first.
    std::string GetExternalAddressAt(int32_t index) const;
    int32_t GetExternalPortAt(int32_t index) const;

    // Whether this client reaches the servers from outside their network; start-up sets it for the process.
    static void SetExternalAddressMode(bool on);
    static bool GetExternalAddressMode();
    // The outside address applies: `UseExternalAddress` is set, the client is in the outside-address mode and an
    // index was recorded for the server.
    bool UsesExternalAddress() const;
    // Where the client connects to: the recorded outside address when it applies; else the substitute address for
    // a local `addr` when there is one; else `addr`.
    std::string GetConnectAddress() const;
    // The recorded outside port when the outside address applies, else `web_port`.
    int32_t GetConnectWebPort() const;

    // Connection messages: "MSG_CONNECT_FAILED" sets the flag (stamping the time when it was not set),
    // "MSG_CONNECTED" clears it.
    void SetConnectionLost(bool lost) { m_connection.SetLost(lost, GetCurrentUnixTime()); }
    void SetConnectionLostTime(int64_t time) { m_connection.SetLostTime(time); }
    bool IsConnectionLost() const { return m_connection.IsLost(); }
    int64_t GetConnectionLostTime() const { return m_connection.GetLostTime(); }

    // ---- Rows of other tables that refer to the server (empty without an owning store)
    EntityMap GetCameras() const;              // TBL_Camera by xun_no
    EntityMap GetFailoverConnections() const;  // TBL_FailoverConnections by XunID: cameras it records now
    EntityMap GetStatusList() const;           // LTBL_XunStatus by XunID
    EntityPtr GetStatus() const;               // the first of them
    EntityMap GetServerSettings() const;       // TBL_ServerSettings by ServerID

    // The server's cameras, with copies of the cameras it records in place of another server (their `xun_no`
    // and `xun_channel` those of the failover connection) replacing a camera of the same key.
    EntityMap GetAllCameras();
    // The camera recorded on the channel (of several, the one with the highest key); none when none.
    std::shared_ptr<CTBLCamera> GetCameraByChannel(int32_t channel);
    // The `xun_channel` of every camera of GetAllCameras, in key order, joined by ",".
    std::string GetChannelListText();

    // ---- IEntityTreeNode
    std::string GetNodeText() const override { return GetNameColumn(); }
    int32_t GetNodeKind() const override { return kNodeRecorder; }
    int32_t GetNodeID(int32_t /*parentKey*/ = 0) const override { return GetNo(); }
    int32_t GetNodeSortWeight() const override { return 100; }
    // `name`; with flag 2 also `addr`.
    bool IsNodeMatched(int32_t flags, const std::string& term) const override;
    EntityMap GetChildNodes() const override { return GetCameras(); }
    // 1 while the connection has been lost for more than 5 seconds, else 0.
    int32_t GetNodeState() const override { return GetNodeStateAt(GetCurrentUnixTime()); }
    int32_t GetNodeStateAt(int64_t now) const { return m_connection.IsAbnormalAt(now) ? 1 : 0; }

private:
    std::pair<std::string, int32_t> GetExternalPairAt(int32_t index) const;
    void CopyRuntime(const CTBLXUN& other);
    int32_t ChangeSum() const;
    // Brings the failover copies up to date; call it holding the cache lock.
    void RefreshFailoverCameras();

    CConnectionLostState m_connection;
    CServerSettingManager m_settingManager;

    CLock m_cacheLock;
    EntityMap m_failoverCameras;
    int32_t m_failoverSum = 0;
    std::map<int32_t, std::shared_ptr<CTBLCamera>> m_channels;
    int32_t m_channelSum = 0;
};
