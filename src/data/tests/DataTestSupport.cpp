#include "DataTestSupport.h"

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "data/tests/RegisterDataTestTables.h"
#include "data/tests/TBLDataDevice.h"
#include "data/tests/TBLDataGroup.h"
#include "data/tests/TBLDataItem.h"
#include "data/tests/TBLDataMember.h"
#include "data/tests/TBLDataRecord.h"
#include "data/tests/TBLDataWide.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace datatest {

void RegisterTables()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterDataTestTables(); });
}

std::shared_ptr<CTBLDataDevice> MakeDevice(int32_t key, const std::string& name, int32_t port)
{
    auto device = std::make_shared<CTBLDataDevice>();
    device->SetDeviceID(key);
    device->SetNameColumn(name);
    device->SetPort(port);
    return device;
}

// ---- TestDatabase

TestDatabase::TestDatabase(Backend backend, std::optional<zemtest::MariaDbService> server)
    : m_backend(backend), m_server(std::move(server)), m_folder(backend == Backend::SQLite)
{
    RegisterTables();
    std::random_device random;
    m_name = backend == Backend::MariaDB ? "zem_data_" + std::to_string(random()) + "_" + std::to_string(random())
                                         : "test.db";
}

TestDatabase::~TestDatabase()
{
    if (m_adapter) {
        ReleaseDataAdapter(m_adapter);
    }
    if (m_created && m_server) {
        DataAdapterPtr admin = CreateDataAdapter("mariadb");
        if (admin->Open(m_server->address.host, m_server->address.port, "", m_server->user, m_server->password)) {
            admin->Execute("DROP DATABASE IF EXISTS `" + m_name + "`");
        }
    }
}

bool TestDatabase::Open()
{
    if (m_backend == Backend::MariaDB) {
        if (!m_server) {
            m_error = "no MariaDB server";
            return false;
        }
        DataAdapterPtr admin = CreateDataAdapter("MaRiAdB");
        if (!admin || !admin->Open(m_server->address.host, m_server->address.port, "", m_server->user,
                                   m_server->password)) {
            m_error = "cannot connect: " + (admin ? admin->GetLastError().ErrorText : std::string("no adapter"));
            return false;
        }
        if (!admin->Execute("CREATE DATABASE `" + m_name + "` CHARACTER SET utf8mb4")) {
            m_error = "cannot create the database: " + admin->GetLastError().ErrorText;
            return false;
        }
        m_created = true;
    }
    m_adapter = OpenAnother();
    return m_adapter != nullptr;
}

DataAdapterPtr TestDatabase::OpenAnother()
{
    DataAdapterPtr adapter = CreateDataAdapter(m_backend == Backend::MariaDB ? "MariaDB" : "SqLiTe");
    if (!adapter) {
        m_error = "the factory made no adapter";
        return nullptr;
    }
    const bool opened = m_backend == Backend::MariaDB
                            ? adapter->Open(m_server->address.host, m_server->address.port, m_name, m_server->user,
                                            m_server->password)
                            : adapter->Open(m_folder.Path(), 0, m_name, "", "");
    if (!opened) {
        m_error = "cannot open: " + adapter->GetLastError().ErrorText;
        return nullptr;
    }
    return adapter;
}

bool TestDatabase::CreateTables()
{
    const SqlDialect dialect = Dialect();
    for (const std::string* statement :
         {&CTBLDataDeviceBase::CreateStatement(dialect), &CTBLDataRecordBase::CreateStatement(dialect),
          &CTBLDataMemberBase::CreateStatement(dialect), &CTBLDataWideBase::CreateStatement(dialect),
          &CTBLDataGroupBase::CreateStatement(dialect), &CTBLDataItemBase::CreateStatement(dialect)}) {
        if (!m_adapter->Execute(*statement)) {
            m_error = "cannot create a table: " + m_adapter->GetLastError().ErrorText;
            return false;
        }
    }
    m_adapter->ResetDBSchema();
    return true;
}

bool TestDatabase::SetNextKey(const std::string& table, int64_t next)
{
    if (m_backend == Backend::MariaDB) {
        return m_adapter->Execute("ALTER TABLE " + table + " AUTO_INCREMENT = " + std::to_string(next));
    }
    // An AUTOINCREMENT table continues after the highest number its sequence row has seen.
    return m_adapter->Execute("DELETE FROM sqlite_sequence WHERE name = '" + table + "'") &&
           m_adapter->Execute("INSERT INTO sqlite_sequence (name, seq) VALUES ('" + table + "', " +
                              std::to_string(next - 1) + ")");
}

// ---- TcpProxy

TcpProxy::TcpProxy(std::string targetHost, int targetPort)
    : m_targetHost(std::move(targetHost)), m_targetPort(targetPort)
{
}

TcpProxy::~TcpProxy()
{
    Stop();
}

bool TcpProxy::Start()
{
    Stop();
    if (m_port == 0) {
        m_port = zemtest::FreeTcpPort();
    }
    const std::vector<std::string> argv = {
        "socat", "TCP-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr,fork",
        "TCP:" + m_targetHost + ":" + std::to_string(m_targetPort)};
    std::vector<char*> pointers;
    for (const std::string& a : argv) {
        pointers.push_back(const_cast<char*>(a.c_str()));
    }
    pointers.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "socat", nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return false;
    }
    m_pid = pid;
    return zemtest::WaitForTcpPort(m_port, 5000);
}

void TcpProxy::Stop()
{
    if (m_pid <= 0) {
        return;
    }
    // The group holds the listener and the children that carry the open connections; all of them are gone
    // before Stop returns, so their connections are closed.
    kill(-m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    for (int i = 0; i < 250 && kill(-m_pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string MariaCli(const TestDatabase& db, const std::string& statements)
{
    const zemtest::MariaDbService& server = *db.Server();
    std::string output;
    if (zemtest::RunProgram({"mariadb", "--protocol=TCP", "-h", server.address.host, "-P",
                             std::to_string(server.address.port), "-u", server.user, "--password=" + server.password,
                             "-N", "-B", "-D", db.Name(), "-e", statements},
                            &output) != 0) {
        return "<failed>";
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

std::vector<std::string> LogLinesWith(const std::string& marker)
{
    CGenericLogger* logger = GetDefaultLogger();
    return logger != nullptr ? zemtest::LinesWith(logger->GetFilePath(), marker) : std::vector<std::string>();
}

}  // namespace datatest
