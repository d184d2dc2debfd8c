#include "PrivateMariaDb.h"

#include <chrono>
#include <random>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace zemtest {

namespace {

std::string PrivateMariaSecret()
{
    static const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string secret;
    for (int i = 0; i < 24; ++i) {
        secret += kLetters[random() % (sizeof(kLetters) - 1)];
    }
    return secret;
}

}  // namespace

PrivateMariaDb::PrivateMariaDb() : m_dir(true)
{
    m_service.address.host = "127.0.0.1";
    m_service.user = "zemtest";
    m_service.password = PrivateMariaSecret();
}

PrivateMariaDb::~PrivateMariaDb()
{
    Kill();
}

void PrivateMariaDb::Kill()
{
    m_process.Stop();
}

bool PrivateMariaDb::RunClient(const std::string& statements, std::string* error)
{
    std::string output;
    const int status = RunProgram({"mariadb", "--no-defaults", "--socket=" + m_dir.Path() + "/mysqld.sock", "-uroot",
                                   "-e", statements},
                                  &output, 60, true);
    if (status != 0 && error != nullptr) {
        *error = "mariadb: " + output;
    }
    return status == 0;
}

bool PrivateMariaDb::Start(std::string* error)
{
    const std::string data = m_dir.Path() + "/data";
    const std::string socket = m_dir.Path() + "/mysqld.sock";
    const passwd* account = getpwuid(geteuid());
    const std::string user = "--user=" + std::string(account != nullptr ? account->pw_name : "root");
    if (!m_installed) {
        std::string output;
        if (RunProgram({"mariadb-install-db", "--no-defaults", "--datadir=" + data, user,
                        "--auth-root-authentication-method=socket", "--skip-test-db"},
                       &output, 120, true) != 0) {
            if (error != nullptr) {
                *error = "mariadb-install-db: " + output;
            }
            return false;
        }
        m_service.address.port = FreeTcpPort();
    }
    Kill();
    const bool started = m_process.Start(
        {"mariadbd", "--no-defaults", "--datadir=" + data, "--socket=" + socket,
         "--pid-file=" + m_dir.Path() + "/mysqld.pid", "--port=" + std::to_string(m_service.address.port),
         "--bind-address=127.0.0.1", user, "--skip-name-resolve", "--character-set-server=utf8mb4",
         "--collation-server=utf8mb4_general_ci", "--innodb-buffer-pool-size=16M", "--max-connections=100",
         "--innodb-flush-log-at-trx-commit=1", "--log-error=" + m_dir.Path() + "/error.log"},
        m_dir.Path() + "/mariadbd.out");
    if (!started) {
        if (error != nullptr) {
            *error = "mariadbd did not start";
        }
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunProgram({"mariadb-admin", "--no-defaults", "--socket=" + socket, "-uroot", "ping"}, nullptr, 10) != 0) {
        if (std::chrono::steady_clock::now() >= deadline || m_process.WaitExit(0) >= 0) {
            if (error != nullptr) {
                *error = "mariadbd did not answer: " + ReadFile(m_dir.Path() + "/error.log");
            }
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!m_installed) {
        const std::string& u = m_service.user;
        const std::string& p = m_service.password;
        if (!RunClient("CREATE USER '" + u + "'@'127.0.0.1' IDENTIFIED BY '" + p + "'; GRANT ALL PRIVILEGES ON *.* TO '" +
                           u + "'@'127.0.0.1' WITH GRANT OPTION; FLUSH PRIVILEGES;",
                       error)) {
            Kill();
            return false;
        }
        m_installed = true;
    }
    return WaitForTcpPort(m_service.address.port, 10000);
}

}  // namespace zemtest
