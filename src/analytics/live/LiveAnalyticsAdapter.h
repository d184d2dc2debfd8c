#pragma once
// The live path of analytics metadata: one receive thread per analytics server keeps the server's metadata
// stream ("/stream/meta.cgi", a multipart reply of JSON parts) open and puts each analytics part into its
// channel's CAnalyticsManager queue; the adapter's parser pool "QEL_META_PARSER" makes the records, runs the
// rules and hands the records to the owner's callbacks.

#include "analytics/live/AnalyticsManager.h"
#include "core/MessagePublisher.h"
#include "core/RetryDelay.h"
#include "core/SimpleThreadPool.h"
#include "core/Thread.h"
#include "net/CarryOver.h"
#include "net/MyHttp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CTBLQelDevice;
class CVAR;

// The client's entry to the live metadata of the analytics servers, as its owner sees it.
class IAnalyticsAdapter : public IMessagePublisher {
public:
    virtual int GetAdapterType() = 0;
    virtual int GetServerCount() = 0;
    virtual bool IsServerConnected(int32_t serverKey) = 0;
    virtual std::vector<int32_t> GetConnectedServerIds() = 0;
    virtual bool AddRecord(std::shared_ptr<CVAR> record) = 0;
    // Builds the server map from the configuration.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
};

// The owner's side of the live path: the servers and their devices from the process-wide configuration, the
// parser pool and one receive thread per server with devices. Open, Start, Stop and Close come from the owner's
// threads; the map, the pool and the callbacks are read and changed under the adapter lock only.
class CLiveAnalyticsAdapter : public IAnalyticsAdapter {
public:
    class CLiveVARReceiveThread;

    struct ServerEntry {
        int32_t serverKey = -1;
        std::vector<std::shared_ptr<CTBLQelDevice>> devices;
        std::vector<int32_t> cameraKeys;
        std::shared_ptr<CLiveVARReceiveThread> thread;
        std::string address;
        int port = 0;
        bool secure = false;
        int authType = 0;
        int faceFlag = 0;
        int kind = CAnalyticsManager::kServerKindOwn;
    };

    // Reads the login every analytics server is asked with: the connection settings' login ID and their
    // password, deciphered.
    CLiveAnalyticsAdapter();
    ~CLiveAnalyticsAdapter() override;

    void SetCallbacks(const AnalyticsCallbacks& callbacks);
    // The receive threads' first pause after a failed round (CLiveVARReceiveThread::kRetryFirstMs unless
    // changed); taken by the threads made at the next Start.
    void SetRetryFirstMs(int ms) { m_retryFirstMs = ms; }

    int GetAdapterType() override { return 0; }
    int GetServerCount() override;
    bool IsServerConnected(int32_t serverKey) override;
    std::vector<int32_t> GetConnectedServerIds() override;
    // Nothing is kept.
    bool AddRecord(std::shared_ptr<CVAR> record) override;
    // Builds the server map from the configuration's analytics servers (deleted ones and Type 2 left out, a
    // XunAI server without its recorder too) and their enabled devices whose camera exists. False without a
    // context or a received callback.
    bool Open() override;
    // Deletes the receive threads and empties the map.
    void Close() override;
    // Creates the parser pool (an earlier Start's goes), of MetaParserCount threads when the application
    // settings give at least 1, else two per server, and starts (or stops and starts again) the receive thread
    // of each server with devices.
    bool Start() override;
    // Destroys the parser pool and stops the receive threads, which are kept for the next Start.
    void Stop() override;

    // What Open and the receive threads take from the configuration, as text: the same text opens the same
    // streams with the same rules, so a reload that leaves it as it was need not stop them.
    static std::string DescribeConfiguration();
    std::vector<std::shared_ptr<CTBLQelDevice>> GetServerDevices(int32_t serverKey);
    std::shared_ptr<CLiveVARReceiveThread> GetReceiveThread(int32_t serverKey);
    // The parser pool's worker count (0 while there is none).
    int GetParserCount();

private:
    friend class CLiveVARReceiveThread;
    std::shared_ptr<CSimpleThreadPool> Pool();
    std::pair<std::string, std::string> GetLogin();
    // The servers Open takes, with their devices (no threads).
    static std::map<int32_t, ServerEntry> ReadServers();

    std::mutex m_lock;
    std::map<int32_t, ServerEntry> m_servers;
    AnalyticsCallbacks m_callbacks;
    std::string m_loginID;   // set in the constructor only
    std::string m_password;  // set in the constructor only
    int m_retryFirstMs;
    std::shared_ptr<CSimpleThreadPool> m_pool;
    // Raised by Stop and Close: a Start that ran beside them stops again the threads it started.
    uint64_t m_generation = 0;
};

// One analytics server's stream. Stop ends the thread and joins it (reads give up within a few
// milliseconds of the stop flag), so the buffer and the managers are never released under a running read.
class CLiveAnalyticsAdapter::CLiveVARReceiveThread : public CThread {
public:
    static constexpr size_t kBufferSize = 0x100000;
    static constexpr int kHeaderTries = 22;
    static constexpr int kHeaderTimeoutS = 3;
    static constexpr int kConnectTimeoutMs = 3000;
    // A part above this ends the connection: a server cannot make the client allocate at will.
    static constexpr int64_t kMaxPartSize = 16 * 1024 * 1024;
    static constexpr const char* kBoundary = "--1234567890";
    // A part's bytes may pause this long; the whole part may take sock::BodyTimeLimitMs of it and its size.
    static constexpr int kPartIdleMs = 3000;
    // Reconnects: at once after a stream that gave a good part, then after 1 s, doubling up to 1 min.
    static constexpr int kRetryFirstMs = 1000;
    static constexpr int kRetryLimitMs = 60000;

    CLiveVARReceiveThread() = default;
    ~CLiveVARReceiveThread() override;

    bool Start(CLiveAnalyticsAdapter* owner, int32_t serverKey, const std::string& address, int port, bool secure,
               int authType, int faceFlag, int kind, const AnalyticsCallbacks& callbacks);
    // Sets the stop flag, waits for the thread to end, then resets and closes its channel managers.
    void Stop() override;
    std::shared_ptr<CAnalyticsManager> GetAnalyticsManager(int32_t channel);
    // The stream is open and being read.
    bool IsConnected();
    const std::string& GetName() const { return m_name; }
    // Analytics parts queued, and parts dropped because their channel's queue was full.
    uint64_t GetQueuedCount() const { return m_queued.load(); }
    // The first pause after a failed round (kRetryFirstMs unless changed), doubled from there; before Start.
    void SetRetryFirstMs(int ms) { m_retry = CRetryDelay(0, ms, kRetryLimitMs); }

    // The request target of the server's devices ("/stream/meta.cgi?channel=1,2,5&..." for the own kind).
    static std::string MakeStreamTarget(int kind, const std::vector<int32_t>& channels);
    // The channel of an analytics part: the number after "\"C\":" up to the next ","; false without one or
    // when the text there is not a number of at most 10 digits.
    static bool FindChannel(const char* text, int32_t& channel);
    // The status of a part's or the reply's head, from its first line split at blanks (empty pieces
    // dropped): "--1234567890" alone counts as 200; -1 for no piece or one that is not the boundary. CR LFs
    // before the first line (the end of the previous body) are removed from the head, and then `length` is
    // read again from what remains.
    static int ReadPartHead(std::string& head, int64_t& length);

protected:
    bool DoJob() override;

private:
    static void ParseMetaJob(void* context, void* argument);
    bool RequestStreamMetaCgi_TovarinQel();
    bool RequestStreamMetaCgi_XunAIServer();
    // The two requests but for their query and log source.
    bool RequestStreamMetaCgi(const char* site);
    bool ReceiveData(bool& hasBody);
    int ReadHead(int timeoutMs, int64_t& length);
    bool ProcessReceivedData();
    void SleepSecond() { SleepUnlessStopped(std::chrono::milliseconds(1000)); }
    // The pause after a failed round: a refusing or broken server is not asked again at once.
    void PauseBeforeRetry();

    CLiveAnalyticsAdapter* m_owner = nullptr;
    int32_t m_serverKey = -1;
    std::string m_name;
    std::string m_address;
    int m_port = 0;
    bool m_secure = false;
    int m_authType = 0;
    int m_kind = CAnalyticsManager::kServerKindOwn;
    std::mutex m_runLock;  // Start and Stop, which the adapter may call from two threads
    CMyHttp m_http;  // the thread's alone once started
    std::string m_header;
    std::string m_body;
    CCarryOver m_carry;  // bytes read past the last head or body
    std::mutex m_lock;  // the channel map
    std::map<int32_t, std::shared_ptr<CAnalyticsManager>> m_channels;
    std::atomic<uint64_t> m_queued{0};
    CRetryDelay m_retry{0, kRetryFirstMs, kRetryLimitMs};  // the thread's own
    int m_loggedStatus = 0;  // the last refusal logged: each is logged once until it changes or a part comes
    // Read by the user interface without touching the connection, which the thread holds while it reads.
    std::atomic<bool> m_connected{false};
};
