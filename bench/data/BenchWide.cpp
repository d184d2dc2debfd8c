#include "BenchWide.h"

#include "data/tests/RegisterDataTestTables.h"
#include "data/tests/TBLDataWide.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One row of literals for the multi-row INSERT: numbers, texts with Hangul, ratios, times, sizes, flags.
std::string BenchRow(int i)
{
    std::string row = "(";
    for (int c = 1; c <= 10; ++c) {
        row += std::to_string(i * 10 + c) + ",";
    }
    for (int c = 1; c <= 10; ++c) {
        row += "'text " + std::to_string(c) + " of row " + std::to_string(i) + " 한글 값',";
    }
    for (int c = 1; c <= 5; ++c) {
        row += std::to_string(i) + "." + std::to_string(c) + "25,";
    }
    for (int c = 1; c <= 5; ++c) {
        row += "'2024-0" + std::to_string(c) + "-1" + std::to_string(i % 10) + " 13:04:05',";
    }
    for (int c = 1; c <= 5; ++c) {
        row += std::to_string(5000000000LL + i * 7LL + c) + ",";
    }
    row += std::to_string(i % 2) + ",1,0,0)";
    return row;
}

}  // namespace

bool BenchFindServer(BenchServer& server)
{
    const char* address = std::getenv("ZEM_TEST_MARIADB");
    const char* user = std::getenv("ZEM_TEST_MARIADB_USER");
    const char* password = std::getenv("ZEM_TEST_MARIADB_PASSWORD");
    if (address == nullptr || user == nullptr || password == nullptr) {
        return false;
    }
    const std::string text = address;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    server.host = text.substr(0, colon);
    server.port = std::atoi(text.c_str() + colon + 1);
    server.user = user;
    server.password = password;
    return server.port > 0;
}

bool BenchCreateWideTable(BenchServer& server, const std::string& prefix, int rows, DataAdapterPtr& adapter)
{
    RegisterDataTestTables();
    server.database = prefix + std::to_string(std::random_device()());
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (!admin->Open(server.host, server.port, "", server.user, server.password) ||
        !admin->Execute("CREATE DATABASE `" + server.database + "` CHARACTER SET utf8mb4")) {
        std::fprintf(stderr, "bench: cannot create the database: %s\n", admin->GetLastError().ErrorText.c_str());
        return false;
    }
    adapter = CreateDataAdapter("mariadb");
    if (!adapter->Open(server.host, server.port, server.database, server.user, server.password) ||
        !adapter->Execute(CTBLDataWideBase::CreateStatement(SqlDialect::MariaDB))) {
        std::fprintf(stderr, "bench: cannot create the table: %s\n", adapter->GetLastError().ErrorText.c_str());
        return false;
    }
    std::string columns;
    for (const char* prefixName : {"Number", "Text", "Ratio", "Time", "Size", "Flag"}) {
        const std::string name = prefixName;
        const int count = name == "Flag" ? 3 : (name == "Number" || name == "Text") ? 10 : 5;
        for (int c = 1; c <= count; ++c) {
            char column[32];
            std::snprintf(column, sizeof(column), "%s%02d,", prefixName, c);
            columns += column;
        }
    }
    columns += "IsDeleted";
    adapter->BeginTrans();
    for (int first = 0; first < rows; first += 1000) {
        std::string statement = "INSERT INTO TBL_DataWide (" + columns + ") VALUES ";
        for (int i = first; i < first + 1000 && i < rows; ++i) {
            statement += (i == first ? "" : ",") + BenchRow(i);
        }
        if (!adapter->Execute(statement)) {
            std::fprintf(stderr, "bench: cannot fill the table: %s\n", adapter->GetLastError().ErrorText.c_str());
            return false;
        }
    }
    return adapter->CommitTrans();
}

void BenchDropDatabase(const BenchServer& server, DataAdapterPtr& adapter)
{
    ReleaseDataAdapter(adapter);
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (admin->Open(server.host, server.port, "", server.user, server.password)) {
        admin->Execute("DROP DATABASE IF EXISTS `" + server.database + "`");
    }
}

bool BenchRunCommandLine(const BenchServer& server, const std::string& sql)
{
    const std::vector<std::string> argv = {"mariadb", "--no-defaults", "--protocol=TCP", "-h", server.host, "-P",
                                           std::to_string(server.port), "-u", server.user, server.database, "-e", sql};
    std::vector<char*> pointers;
    for (const std::string& a : argv) {
        pointers.push_back(const_cast<char*>(a.c_str()));
    }
    pointers.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    environment.push_back("MYSQL_PWD=" + server.password);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "mariadb", &actions, nullptr, pointers.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BenchTimeReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.iterations > 0 && run.run_type == Run::RT_Iteration && !run.error_occurred) {
            m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

double BenchTimeReporter::Seconds(const std::string& function) const
{
    auto it = m_seconds.find(function);
    return it == m_seconds.end() ? 0.0 : it->second;
}
