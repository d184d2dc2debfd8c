#include "BusyMariaDb.h"

#include <sstream>

namespace zemtest {

bool BusyMariaDb::Start(const std::string& folder, const HostPort& target, const std::vector<int>& codes,
                        double busySeconds, const std::string& busyWhile)
{
    std::string list;
    for (const int code : codes) {
        list += (list.empty() ? "" : ",") + std::to_string(code);
    }
    m_port = FreeTcpPort();
    m_wireLog = folder + "/busy-mariadb.log";
    std::vector<std::string> argv = {"/usr/bin/python3", ZEM_BUSY_MARIADB, "--port", std::to_string(m_port),
                                     "--target", target.host + ":" + std::to_string(target.port), "--wire-log",
                                     m_wireLog, "--codes", list, "--busy-seconds", std::to_string(busySeconds)};
    if (!busyWhile.empty()) {
        argv.insert(argv.end(), {"--busy-while", busyWhile});
    }
    return m_process.Start(argv, folder + "/busy-mariadb.out") && WaitForTcpPort(m_port, 10000);
}

std::vector<int> BusyMariaDb::Refused() const
{
    std::vector<int> codes;
    std::istringstream in(ReadFile(m_wireLog));
    std::string seconds;
    std::string connection;
    std::string event;
    std::string detail;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        if (fields >> seconds >> connection >> event && event == "refused" && fields >> detail) {
            codes.push_back(std::stoi(detail));
        }
    }
    return codes;
}

size_t BusyMariaDb::Relayed() const
{
    return LinesWith(m_wireLog, " relayed").size();
}

}  // namespace zemtest
