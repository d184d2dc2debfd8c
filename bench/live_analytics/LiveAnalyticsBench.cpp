// Records per second through the live analytics path (receive thread, channel queues, parser pool, rules,
// received callback) from a server streaming on loopback, and the time from a part's sending to its record's
// delivery (an upper bound of the event's: the event is sent before the record is delivered). A bare
// RapidJSON parse of the same parts on one thread is the reference.
//
//   live_analytics_bench [parts] [paced parts per second]
//
// Phase 1 streams the parts as fast as the socket takes them (throughput, queue drops counted); phase 2 paces
// them (latency). The last line is the p99 latency against its goal of 20 ms.

#include "analytics/live/LiveAnalyticsAdapter.h"
#include "core/StringCipher.h"
#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/TBLQel.h"
#include "tables/RegisterTableEntities.h"

#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 16;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string Body(int seq)
{
    std::string objects;
    for (int o = 0; o < 4; ++o) {
        objects += std::string(o ? "," : "") + "{\"b\":{\"l\":" + std::to_string(100 * o) +
                   ",\"t\":50,\"w\":80,\"h\":160},\"o\":[3],\"c\":[0.9],\"tid\":" + std::to_string(1000 + o) + "}";
    }
    return "{\"T\":\"a\",\"w\":1920,\"h\":1080,\"C\":" + std::to_string(1 + seq % kChannels) +
           ",\"S\":\"20240304091500123_" + std::to_string(seq) + "\",\"DO\":[" + objects +
           "],\"N\":[{\"o\":3,\"t\":1000,\"e\":[1]}]}";
}

std::string Part(const std::string& body)
{
    return "--1234567890\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body + "\r\n";
}

struct Run {
    int parts = 20000;
    int pacedPerSecond = 4000;
    std::vector<std::atomic<int64_t>> sent;
    std::vector<std::atomic<int64_t>> delivered;
    std::atomic<int> count{0};
    std::atomic<int> sendFailedAt{-1};  // the first part the stream connection no longer took
    explicit Run(int total) : sent(total), delivered(total) {}

    static void Received(const VARMessage& message, void* context)
    {
        auto* self = static_cast<Run*>(context);
        if (!message.m_pVAR) {
            return;
        }
        const int seq = message.m_pVAR->GetTimeSuffix();
        if (seq >= 0 && static_cast<size_t>(seq) < self->delivered.size()) {
            self->delivered[static_cast<size_t>(seq)].store(NowNs());
        }
        self->count.fetch_add(1);
    }
};

// Serves one stream connection: phase 1 parts [0, burst) at once, then the rest paced.
void Serve(int listener, Run& run, int burst)
{
    const int conn = accept(listener, nullptr, nullptr);
    if (conn < 0) {
        return;
    }
    // Each part leaves at once, as a live server's would: with Nagle's wait a part sent while the previous
    // one is unacknowledged waits for the client's delayed ACK (up to 40 ms on loopback).
    const int one = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char request[4096];
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(conn, request, sizeof request, 0);
        if (n <= 0) {
            close(conn);
            return;
        }
        head.append(request, static_cast<size_t>(n));
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=1234567890\r\n\r\n";
    send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
    auto sendPart = [&](int seq, const std::string& bytes) {
        run.sent[static_cast<size_t>(seq)].store(NowNs());
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = send(conn, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                run.sent[static_cast<size_t>(seq)].store(0);
                int none = -1;
                run.sendFailedAt.compare_exchange_strong(none, seq);
                return false;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    };
    std::vector<std::string> prebuilt;
    for (int i = 0; i < run.parts; ++i) {
        prebuilt.push_back(Part(Body(i)));
    }
    for (int i = 0; i < burst; ++i) {
        if (!sendPart(i, prebuilt[static_cast<size_t>(i)])) {
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto start = Clock::now();
    for (int i = burst; i < run.parts; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (i - burst) / run.pacedPerSecond));
        if (!sendPart(i, prebuilt[static_cast<size_t>(i)])) {
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    close(conn);
}

bool MakeStore(const std::string& folder, int port)
{
    DataAdapterPtr adapter = CreateDataAdapter("sqlite");
    const std::string empty = folder + "/empty.sql";
    std::ofstream(empty) << "\n";
    if (!adapter || !adapter->Open(folder, 0, "bench.db", "", "") ||
        !adapter->CreateDatabase(std::string(ZEM_TABLES_GENERATED_DIR) + "/zem_tables.sqlite.sql", empty)) {
        return false;
    }
    bool ok = adapter->Execute("INSERT INTO TBL_Qel (QelID, Name, Type, AuthType, Addr, WebPort, UseSecure) VALUES "
                               "(1, 'bench', 1, 0, '127.0.0.1', " + std::to_string(port) + ", 0)");
    for (int c = 1; c <= kChannels; ++c) {
        // An enabled device on a known camera: the adapter streams no other.
        ok = ok && adapter->Execute("INSERT INTO TBL_Camera (no, name) VALUES (" + std::to_string(c) + ", 'cam" +
                                    std::to_string(c) + "')");
        ok = ok && adapter->Execute("INSERT INTO TBL_QelDevice (QelDeviceID, QelID, DeviceID, ChannelNo, Enable) VALUES (" +
                                    std::to_string(100 + c) + ", 1, " + std::to_string(c) + ", " + std::to_string(c) +
                                    ", 1)");
        ok = ok && adapter->Execute("INSERT INTO TBL_QelClassGroup (QelClassGroupID, QelDeviceID, ClassList) VALUES (" +
                                    std::to_string(200 + c) + ", " + std::to_string(100 + c) + ", '3')");
    }
    return ok;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return INFINITY;  // nothing measured must not pass
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
    const int total = argc > 1 ? std::atoi(argv[1]) : 30000;
    const int paced = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int burst = total * 2 / 3;
    RegisterTableEntities();

    // The reference: RapidJSON parsing the same parts into a DOM on one thread.
    std::vector<std::string> bodies;
    for (int i = 0; i < 1000; ++i) {
        bodies.push_back(Body(i));
    }
    const auto refStart = Clock::now();
    int parsed = 0;
    for (int round = 0; round < 20; ++round) {
        for (const auto& body : bodies) {
            rapidjson::Document doc;
            doc.Parse(body.c_str());
            parsed += doc.HasParseError() ? 0 : 1;
        }
    }
    const double refRate = parsed / std::chrono::duration<double>(Clock::now() - refStart).count();

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "no listener\n");
        return 1;
    }
    const std::string folder = std::filesystem::temp_directory_path() / ("live_analytics_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (!MakeStore(folder, ntohs(address.sin_port))) {
        std::fprintf(stderr, "the configuration store could not be made\n");
        return 1;
    }
    CDBDataStore service("sqlite");
    service.Open(folder, 0, "bench.db", "", "");
    // The adapter reads the program's own configuration and login, as it does at start-up.
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.ConnectionInfo.UserLoginID = "bench";
        v.ConnectionInfo.UserPW = AriaEncryptString("bench");
    });
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    store.SetDataService(&service);
    if (!CGlobalDBInfo::GetInstance().Load(&store)) {
        std::fprintf(stderr, "the configuration could not be loaded\n");
        return 1;
    }
    // The store puts the database's address in place of a loopback server address: the bench's server is here.
    for (const auto& [key, row] : store.GetEntityList("TBL_Qel")) {
        if (auto qel = std::dynamic_pointer_cast<CTBLQel>(row); qel && !qel->GetLoopbackSubstitute().empty()) {
            qel->SetLoopbackSubstitute("127.0.0.1");
        }
    }

    Run run(total);
    run.parts = total;
    run.pacedPerSecond = paced;
    int64_t queueDrops = 0;
    std::thread server(Serve, listener, std::ref(run), burst);
    {
        CLiveAnalyticsAdapter adapter;
        adapter.SetCallbacks({&run, Run::Received, nullptr});
        if (!adapter.Open() || !adapter.Start()) {
            std::fprintf(stderr, "the adapter did not start\n");
            return 1;
        }
        server.join();
        if (auto thread = adapter.GetReceiveThread(1)) {
            for (int c = 1; c <= kChannels; ++c) {
                if (auto manager = thread->GetAnalyticsManager(c)) {
                    queueDrops += static_cast<int64_t>(manager->GetDropCount());
                }
            }
        }
        adapter.Stop();
    }
    close(listener);
    std::filesystem::remove_all(folder);

    int64_t firstSent = 0, lastDelivered = 0;
    int burstDelivered = 0, burstSent = 0, pacedSent = 0;
    std::vector<double> latencies;
    for (int i = 0; i < total; ++i) {
        const int64_t s = run.sent[static_cast<size_t>(i)].load();
        const int64_t d = run.delivered[static_cast<size_t>(i)].load();
        if (i < burst) {
            burstSent += s != 0 ? 1 : 0;
            if (s != 0 && (firstSent == 0 || s < firstSent)) {
                firstSent = s;
            }
            if (d != 0) {
                ++burstDelivered;
                lastDelivered = std::max(lastDelivered, d);
            }
        } else {
            pacedSent += s != 0 ? 1 : 0;
            // A part never sent or never delivered counts as infinitely late, so that lost parts fail the goal.
            latencies.push_back(s != 0 && d != 0 ? static_cast<double>(d - s) / 1e6 : INFINITY);
        }
    }
    const double seconds = static_cast<double>(lastDelivered - firstSent) / 1e9;
    const double rate = seconds > 0 ? burstDelivered / seconds : 0;
    std::printf("reference (RapidJSON DOM parse, one thread): %.0f parts/s\n", refRate);
    if (run.sendFailedAt.load() >= 0) {
        std::printf("the stream connection failed at part %d (the client had closed it; it reconnects, but "
                    "this server serves one connection, so the later parts were not sent)\n", run.sendFailedAt.load());
    }
    std::printf("burst: %d of %d parts sent, %d delivered (%lld dropped at full queues), %.0f records/s "
                "(goal >= 20000), ratio to reference %.2f\n",
                burstSent, burst, burstDelivered, static_cast<long long>(queueDrops), rate,
                refRate > 0 ? rate / refRate : 0);
    const double p50 = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99);
    const size_t pacedDelivered = static_cast<size_t>(
        std::count_if(latencies.begin(), latencies.end(), [](double v) { return std::isfinite(v); }));
    std::printf("paced %d/s: %d sent, %zu of %d delivered, send to delivery p50 %.2f ms, p99 %.2f ms\n", paced,
                pacedSent, pacedDelivered, total - burst, p50, p99);
    std::printf("p99 %.2f ms / 20 ms ratio %.2f (goal <= 1)\n", p99, p99 / 20.0);
    return 0;
}
