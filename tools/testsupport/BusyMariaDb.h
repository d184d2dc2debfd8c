#pragma once
// A stand-in for a MariaDB server that is busy or going down (tools/mariadb/busy_mariadb.py): every connection
// is answered with one of the server's error packets while it is busy, then relayed to the real server.

#include "TestServices.h"

#include <string>
#include <vector>

namespace zemtest {

class BusyMariaDb {
public:
    // Listens on a free port of 127.0.0.1 in front of the target, answering the codes in turn for `busySeconds`
    // from now and while the file `busyWhile` (when not empty) exists. False when it did not come up.
    bool Start(const std::string& folder, const HostPort& target, const std::vector<int>& codes, double busySeconds,
               const std::string& busyWhile = std::string());
    void Stop() { m_process.Stop(); }
    int Port() const { return m_port; }
    // The codes sent so far, in order, and the number of connections relayed.
    std::vector<int> Refused() const;
    size_t Relayed() const;

private:
    ChildProcess m_process;
    int m_port = 0;
    std::string m_wireLog;
};

}  // namespace zemtest
