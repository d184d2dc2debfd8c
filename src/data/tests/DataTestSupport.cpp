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

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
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
    : m_backend(backend), m_server(std::move(server))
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

// ---- Ports and programs

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

namespace {

bool DataTestPortAccepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return accepted;
}

std::vector<char*> DataTestArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& a : argv) {
        pointers.push_back(const_cast<char*>(a.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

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
        m_port = FreePort();
    }
    const std::vector<std::string> argv = {
        "socat", "TCP-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr,fork",
        "TCP:" + m_targetHost + ":" + std::to_string(m_targetPort)};
    std::vector<char*> pointers = DataTestArgv(argv);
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
    for (int i = 0; i < 100; ++i) {
        if (DataTestPortAccepts(m_port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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

int RunProgram(const std::vector<std::string>& argv, std::string* output)
{
    std::vector<char*> pointers = DataTestArgv(argv);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                output->append(buffer, static_cast<size_t>(got));
            }
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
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
    if (RunProgram({"mariadb", "--protocol=TCP", "-h", server.address.host, "-P", std::to_string(server.address.port),
                    "-u", server.user, "--password=" + server.password, "-N", "-B", "-D", db.Name(), "-e", statements},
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
