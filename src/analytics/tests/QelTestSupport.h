#pragma once
// Helpers of the analytics-server tests: an in-memory configuration, the analytics-server fixture
// (tools/qel/qel_fixture.py, started by scripts/services.sh) with a session of listeners per test and its wire
// log, golden request files and the process log.

#include "analytics/servers/QelConfigSource.h"
#include "data/DataStore.h"
#include "tables/client/ClientDataStore.h"
#include "tables/analytics/TBLQel.h"

#include "TestServices.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace qeltest {

// The process-wide configuration and settings the live adapter reads, as the start-up's login and load leave them:
// the program's store reading the given tables, the program's lookups loaded on it, and the connection settings'
// login (its password stored ciphered, as the login stores it). Tables that are not open themselves (rows held in
// memory) are read through a stand-in for the configuration database that is. At the end the store lets go of the
// tables, and the login and the parser count setting are as they were.
class ProgramConfiguration {
public:
    explicit ProgramConfiguration(IDataService& tables, const std::string& loginID = "qeladmin",
                                  const std::string& password = "qel-pass");
    ~ProgramConfiguration();
    ProgramConfiguration(const ProgramConfiguration&) = delete;
    ProgramConfiguration& operator=(const ProgramConfiguration&) = delete;

    // The program's configuration store.
    static CClientDataStore& Store();
    // The application settings' MetaParserCount.
    static void SetParserCount(int count);
    // A server on the database's own computer is reached at the database's address: the loopback here (the
    // test's database is a file). Again after the store read its rows again.
    static void ReachLoopbackServers();

private:
    struct OpenDatabase : CDataStore {
        bool IsOpen(int32_t) override { return true; }
    };
    OpenDatabase m_database;
    std::string m_loginID;
    std::string m_password;
    int m_parserCount = 0;
};

// Rows held in memory; lists come back in the order they were added (tests add them in key order). The server
// rows, and what their own operations read (the devices, the cameras' channels, the lines), are also filed in a
// store of the config's own at every FindServer, so that a server found answers from the rows as they are then.
class CQelMemoryConfig : public IQelConfigSource {
public:
    int32_t GetSourceID() const override { return sourceID; }
    std::shared_ptr<CTBLQel> FindServer(int32_t qelID) override;
    std::optional<QelDeviceRow> FindDevice(int32_t qelDeviceID) override;
    std::optional<QelCameraRow> FindCamera(int32_t cameraNo) override;
    std::optional<QelRecorderRow> FindCameraRecorder(int32_t cameraNo) override;
    std::vector<QelRegionRow> GetDeviceRegions(int32_t qelDeviceID) override;
    std::optional<QelRuleRow> FindRule(int32_t qelIntelligentEventID) override;
    std::optional<QelCrowdDensityRow> FindCrowdDensity(int32_t qelROIID) override;
    std::optional<QelWaterLevelRow> FindWaterLevel(int32_t qelROIID) override;
    std::vector<QelPoint> GetRegionPoints(int32_t qelROIID) override;
    std::vector<QelLineRow> GetDeviceLines(int32_t qelDeviceID) override;
    std::string GetGroupLineNumbersText(int32_t qelLineCrossID) override;
    std::optional<std::string> FindFaceGroupList(int32_t faceGroupID) override;
    std::vector<QelUserRow> GetUsers() override { return users; }
    std::vector<QelFRPersonRow> GetFRPersons() override { return persons; }

    int32_t sourceID = 7;
    std::vector<CTBLQel> servers;
    std::vector<QelDeviceRow> devices;
    std::vector<QelCameraRow> cameras;
    std::map<int32_t, QelRecorderRow> recorders;  // by camera key
    std::vector<QelRegionRow> regions;
    std::vector<QelRuleRow> rules;
    std::map<int32_t, QelCrowdDensityRow> crowds;  // by region key
    std::map<int32_t, QelWaterLevelRow> waters;    // by region key
    std::map<int32_t, std::vector<QelPoint>> points;  // by region key
    std::vector<QelLineRow> lines;
    std::map<int32_t, std::string> faceGroups;
    std::vector<QelUserRow> users;
    std::vector<QelFRPersonRow> persons;

private:
    // A store holding the rows as they are now; the stores made earlier stay, for the rows handed out of them.
    CDataStore& Tables();
    std::vector<std::unique_ptr<CDataStore>> m_tables;
};

// The process-wide external-address mode on for the life of the object.
struct ExternalAddressMode {
    ExternalAddressMode() { CTBLQel::SetExternalAddressMode(true); }
    ~ExternalAddressMode() { CTBLQel::SetExternalAddressMode(false); }
    ExternalAddressMode(const ExternalAddressMode&) = delete;
    ExternalAddressMode& operator=(const ExternalAddressMode&) = delete;
};

// A server row: the key, Type and Name, Addr "127.0.0.1".
CTBLQel MakeServer(int32_t qelID, int32_t type, const std::string& name);

// The configuration the golden requests are made from: server 1 (the own kind) with two analytics devices and
// their cameras, regions of every kind, lines and groups, three users and two face-recognition persons.
CQelMemoryConfig MakeSampleConfig();

// One request as the fixture's listener took it.
struct FixtureRecord {
    std::string listener;  // "web", "control", "camera" or "ogq"
    std::string event;     // "connect" for a connection a metadata stream took
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string Header(const std::string& lowerName) const
    {
        auto found = headers.find(lowerName);
        return found == headers.end() ? std::string() : found->second;
    }
    std::string body;
    std::string auth;      // "ok", "challenge", "denied" (web and camera)
    std::string user;
    // Control port: the frame mark, the XML, and for an upload the bytes received and their SHA-256.
    uint32_t mark = 0;
    std::string xml;
    int64_t received = 0;
    std::string sha256;
};

// The fixture's control address (ZEM_TEST_QEL).
std::optional<zemtest::HostPort> FindQelFixture();

// A session of the fixture: listeners of its own for one test, closed when the object goes.
class FixtureSession {
public:
    // `settings` is the session's JSON (see tools/qel/qel_fixture.py); `control` the fixture's control address.
    FixtureSession(const zemtest::HostPort& control, const std::string& settings);
    ~FixtureSession();
    FixtureSession(const FixtureSession&) = delete;
    FixtureSession& operator=(const FixtureSession&) = delete;

    bool IsOpen() const { return m_id > 0; }
    int WebPort() const { return m_web; }
    int ControlPort() const { return m_control; }
    int CameraPort() const { return m_camera; }
    int OgqPort() const { return m_ogq; }
    // Every request the session took so far.
    std::vector<FixtureRecord> Records() const;
    // Waits up to 10 s until the records satisfy the test; the records then.
    std::vector<FixtureRecord> WaitRecords(const std::function<bool(const std::vector<FixtureRecord>&)>& done) const;
    // Waits until the session has taken at least `count` requests.
    std::vector<FixtureRecord> WaitRecords(size_t count) const;

private:
    zemtest::HostPort m_fixture;
    int m_id = 0;
    int m_web = 0;
    int m_control = 0;
    int m_camera = 0;
    int m_ogq = 0;
};

// The golden request file tests/data/qel/<name>.golden: the first line "METHOD path" (the login query not
// included), then the body exactly as built. Written instead of read when ZEM_UPDATE_GOLDEN is set.
struct GoldenRequest {
    std::string method;
    std::string path;
    std::string body;
};
std::optional<GoldenRequest> ReadGolden(const std::string& name);
void WriteGolden(const std::string& name, const GoldenRequest& request);
bool UpdatingGoldens();

// A peer on a free port of 127.0.0.1 (or the one given) that accepts one connection, reads the request head (and
// the body its Content-Length announces), answers with the scripted bytes and keeps the connection open until it
// goes.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::string answer, int port = 0);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    int Port() const { return m_port; }
    // The request as it came.
    std::string Request();

private:
    void Serve();

    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::string m_request;
    std::mutex m_lock;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Trusts the test CA (ZEM_TEST_TLS_CA) while it lives, when `on`.
class ScopedTestCa {
public:
    explicit ScopedTestCa(bool on = true);
    ~ScopedTestCa();
    ScopedTestCa(const ScopedTestCa&) = delete;
    ScopedTestCa& operator=(const ScopedTestCa&) = delete;

private:
    bool m_on;
};

// Lines of the process log that contain the marker.
std::vector<std::string> LogLinesWith(const std::string& marker);

}  // namespace qeltest

#define ZEM_REQUIRE_QEL(var) ZEM_REQUIRE_SERVICE(var, ::qeltest::FindQelFixture, "ZEM_TEST_QEL")
