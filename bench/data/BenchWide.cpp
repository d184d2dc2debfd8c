#include "BenchWide.h"

#include "data/tests/RegisterDataTestTables.h"
#include "data/tests/TBLDataWide.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <signal.h>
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

bool BenchFindServer(BenchServer& server, const char* bench)
{
    const char* address = std::getenv("ZEM_TEST_MARIADB");
    const char* user = std::getenv("ZEM_TEST_MARIADB_USER");
    const char* password = std::getenv("ZEM_TEST_MARIADB_PASSWORD");
    const std::string text = address != nullptr ? address : "";
    const size_t colon = text.rfind(':');
    if (user == nullptr || password == nullptr || colon == std::string::npos) {
        std::fprintf(stderr,
                     "%s: no result: needs the test MariaDB server (ZEM_TEST_MARIADB, _USER, _PASSWORD); run it "
                     "through scripts/bench.sh, or run scripts/services.sh start DIR and source DIR/env\n",
                     bench);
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

namespace {

// Starts the MariaDB client on the server's database with `extra` arguments (the password in the environment,
// not on the command line) and the file actions given; -1 when it cannot start.
pid_t BenchSpawnClient(const BenchServer& server, const std::vector<std::string>& extra,
                       const posix_spawn_file_actions_t* actions)
{
    std::vector<std::string> argv = {"mariadb", "--no-defaults", "--protocol=TCP", "-h", server.host, "-P",
                                     std::to_string(server.port), "-u", server.user, server.database};
    argv.insert(argv.end(), extra.begin(), extra.end());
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
    pid_t pid = -1;
    return posix_spawnp(&pid, "mariadb", actions, nullptr, pointers.data(), envp.data()) == 0 ? pid : -1;
}

const char kBenchEndMark[] = "zem-bench-end";

}  // namespace

double BenchThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double BenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bool BenchRunCommandLine(const BenchServer& server, const std::string& sql)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = BenchSpawnClient(server, {"-e", sql}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

BenchKeptCommandLine::~BenchKeptCommandLine()
{
    if (m_in >= 0) {
        close(m_in);  // the client ends at the end of its input
    }
    if (m_out >= 0) {
        close(m_out);
    }
    if (m_pid > 0) {
        waitpid(m_pid, nullptr, 0);
    }
}

bool BenchKeptCommandLine::Start(const BenchServer& server)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0) {
        return false;
    }
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    m_pid = BenchSpawnClient(server, {"--batch", "--skip-column-names", "--unbuffered"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    return m_pid > 0 && Run("SELECT 1");
}

bool BenchKeptCommandLine::Run(const std::string& sql)
{
    double unused = 0.0;
    return Run(sql, 0, unused);
}

bool BenchKeptCommandLine::Run(const std::string& sql, int lines, double& firstLinesSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string text = sql + ";\nSELECT '" + kBenchEndMark + "';\n";
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = write(m_in, text.data() + sent, text.size() - sent);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    // Reads the answer to the mark's line; what follows it stays for the next run (there is none).
    const std::string mark = std::string(kBenchEndMark) + "\n";
    bool counted = lines <= 0;
    const auto stamp = [&] {
        counted = true;
        firstLinesSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    char buffer[1 << 16];
    for (;;) {
        const size_t at = m_pending.find(mark);
        if (at != std::string::npos && (at == 0 || m_pending[at - 1] == '\n')) {
            m_pending.erase(0, at + mark.size());
            if (!counted) {
                stamp();
            }
            return true;
        }
        // Only the tail that may hold a split mark is kept.
        if (m_pending.size() > mark.size()) {
            m_pending.erase(0, m_pending.size() - mark.size());
        }
        const ssize_t n = read(m_out, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        if (!counted) {
            lines -= static_cast<int>(std::count(buffer, buffer + n, '\n'));
            if (lines <= 0) {
                stamp();
            }
        }
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

BenchRoundsResult BenchInterleave(int rounds, const std::function<bool()>& ours,
                                  const std::function<bool(double& seconds, double& cpuSeconds)>& reference)
{
    BenchRoundsResult result;
    std::vector<double> oursWall, referenceWall, oursCpu, referenceCpu;
    const auto timedOurs = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double processor = BenchThreadCpuSeconds();
        if (!ours()) {
            return false;
        }
        oursCpu.push_back(BenchThreadCpuSeconds() - processor);
        oursWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return true;
    };
    const auto timedReference = [&] {
        double seconds = 0.0;
        double cpuSeconds = 0.0;
        if (!reference(seconds, cpuSeconds)) {
            return false;
        }
        referenceWall.push_back(seconds);
        referenceCpu.push_back(cpuSeconds);
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        const bool done = round % 2 == 0 ? timedOurs() && timedReference() : timedReference() && timedOurs();
        if (!done) {
            return result;
        }
    }
    result.ok = rounds > 0;
    std::vector<double> ratios;
    for (size_t i = 0; i < oursWall.size(); ++i) {
        ratios.push_back(referenceWall[i] > 0.0 ? oursWall[i] / referenceWall[i] : 0.0);
    }
    result.roundRatio = BenchMedian(ratios);
    result.ours = BenchMedian(oursWall);
    result.reference = BenchMedian(referenceWall);
    result.oursCpu = BenchMedian(oursCpu);
    result.referenceCpu = BenchMedian(referenceCpu);
    return result;
}

BenchRoundsResult BenchInterleave(int rounds, const std::function<bool()>& ours,
                                  const std::function<bool()>& reference)
{
    // The reference timed here as ours is: wall clock and this thread's CPU.
    return BenchInterleave(rounds, ours, [&reference](double& seconds, double& cpuSeconds) {
        const auto start = std::chrono::steady_clock::now();
        const double processor = BenchThreadCpuSeconds();
        if (!reference()) {
            return false;
        }
        cpuSeconds = BenchThreadCpuSeconds() - processor;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return true;
    });
}

int BenchRoundsOption(int argc, char** argv, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}
