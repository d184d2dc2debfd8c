#pragma once
// Keeps every recorder of the registered data stores under watch: per recorder one single-worker pool
// ("XUN_STATUS_HANDLER_<store>_<recorder>_<kind>") holds one status connection, subscribes to the recorder's
// reports of one stream kind, reads them as they come, keeps the latest one (and, for system status, the
// recorder's system information) and tells its subscribers:
//
//   topic                      first              second                          number
//   "MSG_CONNECTED"            XUN_STATUS_KEY*    0                               0
//   "MSG_CONNECT_FAILED"       XUN_STATUS_KEY*    0                               0
//   "MSG_STATUS_RECEIVED"      XUN_STATUS_KEY*    const CXunEventStream* (kinds   const CXunSysteminformation*
//                                                 0, 1) or const                  (kind 0; 0 when none is
//                                                 CXunStorageStatuses* (kind 2)   known), else 0
//   "MSG_NEED_TO_SYNCHRONIZE"  XUN_STATUS_KEY*    0                               0
//
// All pointers are valid only during the call, which runs on the recorder's worker without any lock held.
// "MSG_CONNECTED" comes with the first report of a connection; "MSG_CONNECT_FAILED" when a request or a
// receive fails while running; "MSG_NEED_TO_SYNCHRONIZE" before the "MSG_CONNECT_FAILED" of a 401 reply
// saying "Administrator Password Setup Required". Any failure drops the connection and the next check runs
// after the retry delay (3000 ms); an unreadable report is logged and handled the same way, and the last
// report kept stays as it was.
//
// LOCK ORDER: the handler lock (Start and Stop), then the state lock (maps, per-recorder state, last reports,
// pools), then the connection lock (the sockets of the checks in progress). Stop shuts those sockets down, so
// that a blocked receive ends at once, and waits for every worker.

#include "core/MessagePublisher.h"
#include "data/IDCreater.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class IDataStore;
class CSecureSock;
class CSimpleThreadPool;
class CSystemSettingManager;
class CXunEventStream;
class CXunStorageStatuses;
class CXunSysteminformation;

struct XUN_STATUS_KEY {
    int32_t storeKey = 0;
    int32_t xunNo = 0;
    auto operator<=>(const XUN_STATUS_KEY&) const = default;
};

class CXunStatusHandler : public IMessagePublisher {
public:
    static constexpr const char* kMsgConnected = "MSG_CONNECTED";
    static constexpr const char* kMsgConnectFailed = "MSG_CONNECT_FAILED";
    static constexpr const char* kMsgStatusReceived = "MSG_STATUS_RECEIVED";
    static constexpr const char* kMsgNeedToSynchronize = "MSG_NEED_TO_SYNCHRONIZE";

    CXunStatusHandler();
    // Stops.
    ~CXunStatusHandler() override;
    CXunStatusHandler(const CXunStatusHandler&) = delete;
    CXunStatusHandler& operator=(const CXunStatusHandler&) = delete;

    // Settings; change them while stopped. Stream kind 0 system, 1 event, 2 storage status
    // (CXunDataAdapter::kStream...).
    void SetStreamKind(int kind) { m_streamKind = kind; }
    int GetStreamKind() const { return m_streamKind; }
    void SetRetryDelay(uint32_t ms) { m_retryDelayMs = ms; }
    // The reporting interval asked of the recorders (5 s), and the extra wait per receive (3 s).
    void SetDefaultInterval(int seconds) { m_defaultInterval = seconds; }
    void SetReceiveTimeout(int seconds) { m_receiveTimeout = seconds; }
    // Take the interval ("SystemStatusInterval") and the on/off switch ("EnableSystemStatus") from each data
    // store's system settings (off by default).
    void SetUseStoreSettings(bool use) { m_useStoreSettings = use; }
    // One report per connection instead of one streamed subscription (off by default).
    void SetPolling(bool polling) { m_polling = polling; }

    // The data stores whose recorders are watched, by their key; change them while stopped.
    void RegisterDataStore(IDataStore* store);
    void UnregisterDataStore(int32_t storeKey);

    // (Re)starts watching every "TBL_Xun" row of every registered store.
    void Start();
    // Ends every check, forgets the per-recorder state and waits for the workers.
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // Copies of what is kept for a recorder; none when nothing is.
    std::shared_ptr<CXunEventStream> GetLastEventStream(int32_t storeKey, int32_t xunNo);
    std::shared_ptr<CXunStorageStatuses> GetLastStorageStatus(int32_t storeKey, int32_t xunNo);
    std::shared_ptr<CXunSysteminformation> GetSystemInformation(int32_t storeKey, int32_t xunNo);

    // One check of the recorder under the handler key, run by its pool worker (RunCheck passes the key).
    void OnStatusCheck(int32_t handlerKey);
    static void RunCheck(void* context, void* argument);

private:
    struct XUN_STATUS_INFO {
        XUN_STATUS_KEY key;
        std::string buffer;  // kept between checks
        int interval = 5;
        bool restart = false;
        int receiveTimeout = 3;
        std::shared_ptr<CXunEventStream> lastEvent;
        std::shared_ptr<CXunStorageStatuses> lastStorage;
    };
    void StopLocked();
    // Queues the recorder's next check on its pool after the delay; nothing when stopped.
    void QueueCheck(int32_t handlerKey, uint32_t delayMs);
    // The receive loop of one connection: reads reports until a failure, the stop, or (polling) one report.
    void ReceiveReports(int32_t handlerKey, const XUN_STATUS_KEY& key, IDataStore* store, CSecureSock& conn,
                        std::string& buffer, int interval, int receiveTimeout);
    // Reads a report body into a fresh record, keeps a copy and publishes it. False when it does not read.
    bool TakeReport(int32_t handlerKey, const XUN_STATUS_KEY& key, const std::string& body);
    template <class Record>
    bool KeepAndPublish(int32_t handlerKey, const XUN_STATUS_KEY& key, const std::string& body,
                        std::shared_ptr<Record> XUN_STATUS_INFO::*last);
    // Fetches the recorder's system information; kept on success, forgotten on failure.
    void RefreshSystemInformation(const XUN_STATUS_KEY& key, IDataStore* store);
    void PublishStatus(const char* topic, const XUN_STATUS_KEY& key, const void* record = nullptr,
                 const CXunSysteminformation* information = nullptr);
    // Under the state lock.
    const XUN_STATUS_INFO* FindInfo(const XUN_STATUS_KEY& key) const;

    // Settings.
    int m_streamKind = 0;
    uint32_t m_retryDelayMs = 3000;
    int m_defaultInterval = 5;
    bool m_useStoreSettings = false;
    bool m_polling = false;
    int m_receiveTimeout = 3;

    std::atomic<bool> m_running{false};
    CIDCreater m_ids;

    std::mutex m_handlerLock;
    std::mutex m_stateLock;
    std::map<int32_t, IDataStore*> m_stores;
    std::map<int32_t, std::unique_ptr<CSystemSettingManager>> m_settings;
    std::map<int32_t, XUN_STATUS_KEY> m_keys;
    std::map<XUN_STATUS_KEY, int32_t> m_handlerKeys;
    std::map<int32_t, XUN_STATUS_INFO> m_infos;
    std::map<int32_t, std::unique_ptr<CSimpleThreadPool>> m_pools;
    // Kept across restarts of the handler, replaced or dropped by the checks.
    std::map<XUN_STATUS_KEY, std::shared_ptr<CXunSysteminformation>> m_systemInformation;

    std::mutex m_connectionLock;
    // The sockets of the checks in progress; the check owns and closes its socket, Stop only shuts it down.
    std::map<int32_t, int> m_connections;
};
