#pragma once
// Helpers of the recorder tests: a store without a database holding recorders and cameras, logins of their
// own per test (the recorder fixture picks its scenario from the login), the fixture's wire log, an instance
// of the fixture a test may stop, and a recorder of the messages a status handler publishes.

#include "data/DataStore.h"
#include "recorder/XunEventStream.h"
#include "recorder/XunStatusHandler.h"
#include "recorder/XunStorageStatus.h"
#include "recorder/XunSysteminformation.h"
#include "tables/servers/TBLXUN.h"

#include "TestServices.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace recordertest {

// Files the table classes with the entity factory (once per process).
void RegisterTables();

// Recorder and camera rows in a store without a source.
class RecorderStore {
public:
    RecorderStore();
    CDataStore& Store() { return m_store; }
    std::shared_ptr<CTBLXUN> AddRecorder(int32_t no, const std::string& addr, int webPort, int securePort,
                                         const std::string& login, const std::string& password);
    void AddCamera(int32_t no, int32_t xunNo, int32_t channel);

private:
    CDataStore m_store;
};

// "<scenario>.<test name>.<n>": unique in the wire log, and the fixture's scenario.
std::string UniqueLogin(const std::string& scenario = "normal");

// The wire-log lines of the login whose event is `event` (all of them when empty).
std::vector<std::string> WireLines(const std::string& log, const std::string& login, const std::string& event = "");

// The login's request lines that carried credentials (a Digest exchange first sends one without).
std::vector<std::string> AuthenticatedRequests(const std::string& log, const std::string& login);

// Waits up to the time-out for the condition, looking every 20 ms.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// The process-wide switches of the recorder adapter and the TLS trust, put back when the object goes.
class AdapterSettings {
public:
    AdapterSettings(bool secureSession, int authMode, const std::string& caFile = "");
    ~AdapterSettings();
};

// The fixture on ports of its own, killed when the object goes (or by Kill). The port is chosen at once: a
// test may reach for it before the fixture listens.
class PrivateRecorder {
public:
    explicit PrivateRecorder(const zemtest::RecorderService& service);
    bool Start();
    void Kill() { m_process.Stop(); }
    int Port() const { return m_port; }
    std::string WireLog() const { return m_dir.Path() + "/wire.log"; }

private:
    const zemtest::RecorderService& m_service;
    zemtest::TempDir m_dir;
    zemtest::ChildProcess m_process;
    int m_port = 0;
};

// What a status handler published, with the time and copies of the records.
struct HeardMessage {
    std::string topic;
    XUN_STATUS_KEY key;
    std::chrono::steady_clock::time_point at;
    std::shared_ptr<CXunEventStream> event;
    std::shared_ptr<CXunStorageStatuses> storage;
    std::shared_ptr<CXunSysteminformation> information;
};

class MessageRecorder {
public:
    // Subscribes to the handler, which publishes reports of the stream kind.
    MessageRecorder(CXunStatusHandler& handler, int streamKind);
    std::vector<HeardMessage> Messages();
    // The messages of the topic, in order.
    std::vector<HeardMessage> OfTopic(const std::string& topic);
    bool WaitForCount(const std::string& topic, size_t count, int timeoutMs);

private:
    static void OnMessage(const PublishedMessage& message);

    int m_kind;
    std::mutex m_lock;
    std::vector<HeardMessage> m_messages;
};

}  // namespace recordertest
