#pragma once
// A MariaDB server that belongs to one test: mariadbd on a free port of 127.0.0.1 with its data in a folder of
// its own (on a memory file system when there is one), which the test may kill as a crash would and start
// again on the same port and data. Committed transactions survive a kill (the log is written at each commit).
// The account "zemtest" gets a random password. The server is killed when the object goes.

#include "TestServices.h"

#include <string>

namespace zemtest {

class PrivateMariaDb {
public:
    PrivateMariaDb();
    ~PrivateMariaDb();
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    // The first call makes the data folder and the account; every call starts the server and waits until it
    // answers. False with `error` telling why.
    bool Start(std::string* error = nullptr);
    // Ends the server at once (SIGKILL) and reaps it.
    void Kill();
    bool IsRunning() const { return m_process.Pid() > 0; }

    const MariaDbService& Service() const { return m_service; }

private:
    bool RunClient(const std::string& statements, std::string* error);

    TempDir m_dir;
    ChildProcess m_process;
    MariaDbService m_service;
    bool m_installed = false;
};

}  // namespace zemtest
