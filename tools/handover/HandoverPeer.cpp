// handover_peer: one client's event hand-over without windows, for the two-process tests. It serves the interop
// routes on a port, runs the completed-event publisher over the clients table of a shared database, records
// every key handed to it, and completes the events named in a command file.
//
//   handover_peer --port P --own ADDR --backend sqlite|mariadb --host H --dbport N --db NAME
//                 [--user U --password PW] --login ID --code-key HEX --record FILE --commands FILE
//                 --status FILE
//
// The peers prove their messages with the code key (hex; the installation's shared key stands behind it in
// the program).
//
// Command lines: "complete <device> <yyyy> <mm> <dd> <hh> <mi> <ss> <ms> <dup>"; "quit". The record file gets
// one line per received key: "<device> <yyyy-mm-dd hh:mi:ss.mmm> <dup> <store>". The status file holds the
// ids of the clients the connection checker waits for, rewritten every 200 ms.

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "core/WindowMessageHub.h"
#include "data/DBDataStore.h"
#include "eventmonitor/services/CompletedEventPublisher.h"
#include "eventmonitor/services/InteropServer.h"
#include "tables/RegisterTableEntities.h"
#include "tables/accounts/TBLUser.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

class RecordingHub : public IWindowMessageHub {
public:
    explicit RecordingHub(std::string path) : m_path(std::move(path)) {}
    intptr_t SendToAll(uint32_t message, uintptr_t wParam, intptr_t) override
    {
        if (message != UM_EVENTS_COMPLETED_REMOTELY || wParam == 0) {
            return 0;
        }
        std::lock_guard guard(m_lock);
        std::ofstream out(m_path, std::ios::app);
        for (const _EVENT_KEY& key : *reinterpret_cast<const std::vector<_EVENT_KEY>*>(wParam)) {
            out << key.m_nQelDeviceID << " " << FormatSystemTimeText(key.m_stDetected, false) << "."
                << FormatText("%03d", key.m_stDetected.wMilliseconds) << " " << key.m_nNumber << " "
                << key.m_nDBIndex << "\n";
        }
        return 0;
    }
    void PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam, std::any) override
    {
        SendToAll(message, wParam, lParam);
    }

private:
    std::mutex m_lock;
    std::string m_path;
};

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) {
        args[argv[i]] = argv[i + 1];
    }
    SetSystemDateOrder(kDateOrderYMD);
    RegisterTableEntities();
    CDBDataStore service(args["--backend"] == "sqlite" ? "sqlite" : "");
    if (!service.Open(args["--host"], std::atoi(args["--dbport"].c_str()), args["--db"], args["--user"],
                      args["--password"])) {
        std::fprintf(stderr, "the database did not open\n");
        return 2;
    }
    InstallWindowMessageHub(std::make_shared<RecordingHub>(args["--record"]));
    const std::string login = args["--login"];
    std::string codeKey;
    if (!HexTextToBytes(args["--code-key"], codeKey) || codeKey.empty()) {
        std::fprintf(stderr, "no code key\n");
        return 2;
    }
    CInteropServer server;
    server.SetDataStoreID(1);
    server.SetCodeKey(codeKey);
    if (!server.Start(static_cast<uint16_t>(std::atoi(args["--port"].c_str())))) {
        std::fprintf(stderr, "the interop server did not start\n");
        return 3;
    }
    auto user = std::make_shared<CTBLUser>();
    user->SetId(login);
    CCompletedEventPublisher publisher;
    publisher.SetDataService(&service);
    publisher.SetCodeKey(codeKey);
    if (!publisher.Start(args["--own"], user)) {
        return 4;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    size_t done = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        {
            std::ostringstream ids;
            for (int32_t id : publisher.Checker().GetFailedClientIDs()) {
                ids << id << "\n";
            }
            std::ofstream(args["--status"] + ".tmp") << ids.str();
            std::rename((args["--status"] + ".tmp").c_str(), args["--status"].c_str());
        }
        std::ifstream commands(args["--commands"]);
        std::string line;
        size_t index = 0;
        while (std::getline(commands, line)) {
            if (index++ < done) {
                continue;
            }
            ++done;
            std::istringstream in(line);
            std::string verb;
            in >> verb;
            if (verb == "quit") {
                publisher.StopAll();
                server.Stop();
                InstallWindowMessageHub(nullptr);
                return 0;
            }
            if (verb == "complete") {
                int device = 0;
                int fields[7] = {};
                int dup = 0;
                in >> device;
                for (int& f : fields) {
                    in >> f;
                }
                in >> dup;
                SystemTime t{static_cast<uint16_t>(fields[0]), static_cast<uint16_t>(fields[1]), 0,
                             static_cast<uint16_t>(fields[2]), static_cast<uint16_t>(fields[3]),
                             static_cast<uint16_t>(fields[4]), static_cast<uint16_t>(fields[5]),
                             static_cast<uint16_t>(fields[6])};
                _EVENT_KEY key(1, device, t, dup);
                publisher.AddCompletedEvents({key});
            }
        }
    }
}
