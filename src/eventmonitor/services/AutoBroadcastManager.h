#pragma once
// Automatic broadcast: an intelligent event's audio clip played at the site of its camera, either through the
// integrated platform's incident interface or by a broadcast device of the installation ("IP Emergency Bell"
// rows). "NEWKOREA" devices take an HTTP request, "NEW-SOL COM" devices a framed message over a kept TCP
// connection served by a worker of their own. Which camera a device serves, and under which terminal key,
// comes from the association table.

#include "core/Lock.h"
#include "core/Thread.h"
#include "tables/client/AutoBroadcastDevBase.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The id the integrated platform knows a camera by: the number in the camera's user field that the system
// settings name, when they say so, else the camera's own number.
int32_t GetIntegrationDeviceID(const CTBLCamera& camera);

class IAutoBroadcastInterface {
public:
    virtual int GetKind() = 0;
    virtual bool AutoBroadcasting(const std::string& terminalKey, int32_t clip) = 0;

protected:
    ~IAutoBroadcastInterface() = default;
};

class CAutoBroadcastDevice : public CAutoBroadcastDevBase, public IAutoBroadcastInterface {
public:
    static constexpr int kKindNewSol = 1;
    static constexpr int kKindNewKorea = 2;
    explicit CAutoBroadcastDevice(int kind, IDataStore* store) : CAutoBroadcastDevBase(store), m_kind(kind) {}
    int GetKind() override { return m_kind; }
    bool AutoBroadcasting(const std::string&, int32_t) override { return false; }
    // Whether the device serves the camera (its associations name it).
    bool Serves(int32_t cameraNo);

private:
    int m_kind;
};

class CAutoBroadcastDev_NewKorea : public CAutoBroadcastDevice {
public:
    static constexpr int kTimeoutS = 2;
    explicit CAutoBroadcastDev_NewKorea(IDataStore* store = nullptr) : CAutoBroadcastDevice(kKindNewKorea, store) {}
    bool AutoBroadcasting(const std::string& terminalKey, int32_t clip) override;
    // "/c2c.php?phone=*0<clip, two digits><key>&exten=00", the key percent-encoded.
    static std::string BuildPath(const std::string& terminalKey, int32_t clip);
};

class CAutoBroadcastDev_NEWSOL : public CAutoBroadcastDevice, public CThread {
public:
    static constexpr size_t kFrameSize = 22;
    explicit CAutoBroadcastDev_NEWSOL(IDataStore* store = nullptr) : CAutoBroadcastDevice(kKindNewSol, store) {}
    ~CAutoBroadcastDev_NEWSOL() override;
    // Queues the request for the worker and waits for its answer up to 3 s.
    bool AutoBroadcasting(const std::string& terminalKey, int32_t clip) override;
    // The 22-byte request frame.
    static std::string BuildFrame(int32_t terminal, int32_t clip, const std::string& deviceID);

protected:
    bool DoJob() override;

private:
    struct Request {
        int32_t terminal = 0;
        int32_t clip = 0;
    };
    // One message from the device (6-byte head, payload and closing byte) within the time-out.
    bool ReadMessage(int timeoutMs, int& type, std::string& payload);
    void CloseConnection();

    CLock m_queueLock;
    std::deque<Request> m_queue;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_result{false};
    int m_socket = -1;
    std::string m_address;
    int32_t m_port = 0;
    std::string m_deviceID;
};

class CAutoBroadcastManager {
public:
    // Finds a configured device row by its number (default: the global camera information).
    using CameraLookup = std::function<std::shared_ptr<CTBLCamera>(int32_t number)>;

    virtual ~CAutoBroadcastManager() = default;
    static CAutoBroadcastManager& GetInstance();

    void SetCameraLookup(CameraLookup lookup) { m_lookup = std::move(lookup); }
    // The store the associations are read from (none: the store that owns the device row).
    void SetAssociationStore(IDataStore* store) { m_store = store; }
    void AddDevice(const CTBLCamera& row);
    void SetUseIncidentApi(bool use) { m_useIncidentApi = use; }
    bool RequestBroadcast(const std::shared_ptr<CTBLCamera>& camera, int32_t clip);
    bool IsAvailable() const;
    std::string GetLastMessage() const;
    // Forgets every device (tests and shut-down).
    void Clear();

private:
    CameraLookup m_lookup;
    IDataStore* m_store = nullptr;
    std::map<int32_t, std::shared_ptr<CAutoBroadcastDevice>> m_devices;
    mutable CLock m_lock;  // the last message
    std::string m_lastMessage;
    std::atomic<bool> m_useIncidentApi{false};
};
