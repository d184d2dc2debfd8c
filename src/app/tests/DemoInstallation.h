#pragma once
// A demonstration installation for the client's tests and its start-up bench: a MariaDB configuration
// database with an operator, a recording server whose live side is the project's GStreamer cameras, and
// cameras on its channels; the management-server fixture naming that database; and an installation folder
// (the program and its watchdog, the language files, the local settings) the client runs from.

#include "app/CmdLineName.h"
#include "data/tests/TableHold.h"
#include "management/tests/MgmtTestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace apptest {

// The operator of the installation: login "op", password "x" (the fixture expects its SHA-256 digest, as it
// announces hashed passwords).
extern const char* const kLoginID;
extern const char* const kPassword;
extern const char* const kUserName;
constexpr int kUserNo = 7;

// Users, a camera group the operator sees, the recorder (live RTSP on 127.0.0.1:livePort, or a closed port with
// 0) and `cameras` cameras "Camera <n>" on its channels 1..n.
void SeedInstallation(mgmttest::SeededDatabase& db, int cameras, int livePort);
// The face-recognition database beside the configuration database ("<name>_fr"), which the configuration load
// opens; dropped when the object goes.
class FaceDatabase {
public:
    explicit FaceDatabase(mgmttest::SeededDatabase& db) : m_db(db) {}
    ~FaceDatabase();
    bool Create();

private:
    mgmttest::SeededDatabase& m_db;
    bool m_created = false;
};

// Another client's write lock on a table of the database (a slow database, for a while), on a connection of its own.
class TableHold : public datatest::TableHold {
public:
    TableHold(mgmttest::SeededDatabase& db, const std::string& table, std::chrono::milliseconds time)
        : datatest::TableHold(db.OpenAnother(), {table}, time)
    {
    }
};

// The fixture's scenario: the operator (hashed), hashed passwords announced, the one database entry. `users`
// (JSON array text) replaces the operator when not empty; `databases` the entry list when not empty.
std::string MakeScenario(const zemtest::MariaDbService& maria, const std::string& database,
                         const std::string& users = std::string(), const std::string& databases = std::string());
// The database entry of the scenario (a JSON object text).
std::string MakeDatabaseEntry(const zemtest::MariaDbService& maria, const std::string& database);

// A management-server fixture whose configuration store is its own ("remotedb", read through its data service):
// the operator (hashed password) granted the four demonstration cameras through a group he sees. `more` adds
// members to the scenario (text beginning with a comma).
bool StartRemoteStoreServer(mgmttest::MgmtServer& server, const std::string& folder,
                            const std::string& more = std::string());
// How many plain lists of the table the fixture was asked for.
size_t TableListsAsked(const mgmttest::MgmtServer& server, const std::string& table);

// The local settings of an installation folder: ConnectionInfo.xml naming the management server (Digest), the
// stored login when given, AppSettings.xml with the interop port, and the string cipher key of the tests.
bool WriteSettings(const std::string& folder, int mgmtPort, int interopPort, const std::string& loginID = std::string(),
                   const std::string& storedPasswordCipher = std::string());
// The command line of a start that logs the operator in (and skips the upgrade check).
CCmdLineName OperatorLogin();
// An installation folder to run the program from: copies of the program and the watchdog (the watchdog left out
// when its path is empty), the language files and the settings.
bool MakeInstallation(const std::string& folder, const std::string& program, const std::string& watchdog,
                      int mgmtPort, int interopPort);

// The recorder's live side: tools/rtsp/recorder_live_server.py on a free port with the demonstration stream,
// channels 1..cameras; stopped when the object goes.
class LiveCameras {
public:
    bool Start(int cameras, std::string* error = nullptr);
    int Port() const { return m_port; }

private:
    zemtest::ChildProcess m_process;
    int m_port = 0;
};

// The pids of the running processes whose executable is this file.
std::vector<int> FindProcesses(const std::string& program);
// The names of this process's threads.
std::vector<std::string> ThreadNames();

}  // namespace apptest
