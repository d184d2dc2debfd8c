#include "MgmtTestSupport.h"

#include "core/FileUtil.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"
#include "management/JovDataAdapter.h"
#include "net/SecureSock.h"
#include "tables/RegisterTableEntities.h"

#include "core/DateTime.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace mgmttest {

const char* const kCipherKeyHex = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF";

namespace {

bool ParseJson(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteDataToFile(path, text.data(), text.size());
}

}  // namespace

bool MgmtServer::Start(const std::string& folder, const std::string& scenarioJson, int cameras, bool tls)
{
    const std::string scenario = folder + "/scenario.json";
    const std::string ports = folder + "/ports.json";
    m_db = folder + "/mgmt.sqlite";
    m_wireLog = folder + "/wire.jsonl";
    if (!CreateDirectoryRecursive(folder) || !WriteText(scenario, scenarioJson)) {
        return false;
    }
    std::vector<std::string> argv = {"/usr/bin/python3", ZEM_MGMT_SERVER, "--scenario", scenario,
                                     "--db", m_db, "--cameras", std::to_string(cameras), "--wire-log", m_wireLog,
                                     "--port", "0", "--port-file", ports};
    if (tls) {
        auto http = zemtest::FindHttp();
        if (!http) {
            return false;
        }
        argv.insert(argv.end(), {"--tls-port", "0", "--cert", http->certFile, "--key", http->keyFile});
    }
    if (!m_process.Start(argv, folder + "/server.log")) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        Json::Value value;
        if (ParseJson(zemtest::ReadFile(ports), value) && value.isObject()) {
            m_port = value["port"].asInt();
            m_tlsPort = value.get("tls_port", 0).asInt();
            return m_port > 0 && (!tls || m_tlsPort > 0);
        }
        if (m_process.WaitExit(0) != -1) {
            ADD_FAILURE() << "the fixture ended: " << zemtest::ReadFile(folder + "/server.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<Json::Value> MgmtServer::WireLog() const
{
    std::vector<Json::Value> records;
    std::istringstream lines(zemtest::ReadFile(m_wireLog));
    std::string line;
    while (std::getline(lines, line)) {
        Json::Value record;
        if (ParseJson(line, record)) {
            records.push_back(record);
        }
    }
    return records;
}

std::vector<Json::Value> MgmtServer::Requests(const std::string& pathPrefix) const
{
    std::vector<Json::Value> found;
    for (const Json::Value& record : WireLog()) {
        if (record["path"].asString().rfind(pathPrefix, 0) == 0) {
            found.push_back(record);
        }
    }
    return found;
}

std::vector<Json::Value> MgmtServer::Answered(const std::string& pathPrefix) const
{
    std::vector<Json::Value> found;
    for (const Json::Value& record : Requests(pathPrefix)) {
        if (record["status"].asInt() != 401) {
            found.push_back(record);
        }
    }
    return found;
}

std::vector<std::string> MgmtServer::Query(const std::string& sql) const
{
    std::string output;
    EXPECT_EQ(zemtest::RunProgram({"sqlite3", m_db, sql}, &output, 30), 0) << sql;
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool FixtureDatabase::Open(const std::string& path)
{
    if (!database.Open(GetFolderOfPath(path), 0, GetFileNameOfPath(path), "zem", "")) {
        return false;
    }
    store.SetDataService(&database);
    return true;
}

SeededDatabase::SeededDatabase(const zemtest::MariaDbService& server) : m_db(datatest::Backend::MariaDB, server) {}

bool SeededDatabase::Open()
{
    if (!m_db.Open()) {
        m_error = m_db.Error();
        return false;
    }
    const std::string empty = m_db.Folder() + "/empty.sql";
    if (!WriteText(empty, "\n") ||
        !Adapter().CreateDatabase(std::string(ZEM_TABLES_GENERATED_DIR) + "/zem_tables.mariadb.sql", empty)) {
        m_error = "the schema script failed: " + Adapter().GetLastError().ErrorText;
        return false;
    }
    return true;
}

bool SeededDatabase::Insert(const std::string& table,
                            std::initializer_list<std::pair<const char*, std::string>> values)
{
    std::string names;
    std::string literals;
    for (const auto& [name, value] : values) {
        names += std::string(names.empty() ? "" : ", ") + "`" + name + "`";
        literals += (literals.empty() ? "" : ", ") + Adapter().QuoteLiteral(value);
    }
    const bool inserted = Adapter().Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + literals + ")");
    EXPECT_TRUE(inserted) << table << ": " << Adapter().GetLastError().ErrorText;
    return inserted;
}

std::string Header(const Json::Value& record, const std::string& name)
{
    for (const Json::Value& header : record["headers"]) {
        if (EqualsNoCase(header[0].asString(), name)) {
            return header[1].asString();
        }
    }
    return {};
}

int HeaderCount(const Json::Value& record, const std::string& name)
{
    int count = 0;
    for (const Json::Value& header : record["headers"]) {
        count += EqualsNoCase(header[0].asString(), name) ? 1 : 0;
    }
    return count;
}

std::optional<std::string> OracleCipher(const std::string& text, const std::string& folder)
{
    std::string padded = text;
    padded.resize((padded.size() / 16 + 1) * 16, '\0');
    const std::string plainPath = folder + "/oracle-plain.bin";
    if (!WriteText(plainPath, padded)) {
        return std::nullopt;
    }
    std::string base64;
    if (zemtest::RunProgram({"openssl", "enc", "-aria-192-ecb", "-K", kCipherKeyHex, "-nopad", "-a", "-A", "-in",
                             plainPath},
                            &base64, 30) != 0) {
        return std::nullopt;
    }
    while (!base64.empty() && (base64.back() == '\n' || base64.back() == '\r')) {
        base64.pop_back();
    }
    return base64;
}

std::optional<std::string> OracleSha256(const std::string& path)
{
    std::string output;
    if (zemtest::RunProgram({"openssl", "dgst", "-sha256", "-r", path}, &output, 60) != 0) {
        return std::nullopt;
    }
    const size_t end = output.find(' ');
    return end == std::string::npos ? std::nullopt : std::optional<std::string>(output.substr(0, end));
}

std::vector<std::string> LogLinesWith(const std::string& marker)
{
    CGenericLogger* logger = GetDefaultLogger();
    return logger != nullptr ? zemtest::LinesWith(logger->GetFilePath(), marker) : std::vector<std::string>();
}

MeasuredWork MeasureInChild(const std::string& resultFile, const std::function<bool()>& prepare,
                            const std::function<std::pair<int64_t, int64_t>()>& measured)
{
    MeasuredWork work;
    work.ended = zemtest::RunInChild(
        [&] {
            if (!prepare()) {
                return 3;
            }
            const size_t before = zemtest::ProcessMemory("VmRSS");
            zemtest::ResetResidentPeak();
            const auto [first, second] = measured();
            std::ofstream(resultFile) << zemtest::ProcessMemory("VmHWM") - before << ' ' << first << ' ' << second;
            return 0;
        },
        60000, zemtest::ProcessMemory("VmSize") + (size_t{1024} << 20));
    std::ifstream(resultFile) >> work.growth >> work.first >> work.second;
    return work;
}

bool WriteRandomFile(const std::string& path, size_t size, unsigned seed)
{
    // Four bytes a draw: byte by byte, the megabyte files cost seconds under ThreadSanitizer.
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t draw = static_cast<uint32_t>(random());
        std::memcpy(&data[i], &draw, std::min<size_t>(4, size - i));
    }
    return WriteText(path, data);
}

std::string NowText()
{
    return FormatSystemTimeText(GetLocalSystemTime(), false);
}

CannedPeer::CannedPeer(std::string reply)
    : m_peer([this, reply = std::move(reply)](int connection) {
          nettest::ReadHead(connection, 2000);
          if (!reply.empty()) {
              nettest::WriteAll(connection, reply);
              return;
          }
          while (!m_peer.Stopping()) {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
      })
{
    if (m_peer.Port() == 0) {
        ADD_FAILURE() << "the canned peer cannot listen";
    }
}

const std::vector<std::string>& MgmtTest::AdapterMacs()
{
    static const std::vector<std::string> macs = {"02-00-00-00-00-01", "0A-1B-2C-3D-4E-5F"};
    return macs;
}

void MgmtTest::ResetAdapterSettings()
{
    CJovDataAdapter::ResetSettings();
    JovTimeouts timeouts;
    timeouts.loginS = 20;
    CJovDataAdapter::SetTimeouts(timeouts);
}

void MgmtTest::SetUp()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterTableEntities(); });
    CPathEnvironments::GetInstance().Init(Dir() + "/zem");
    ASSERT_TRUE(CreateDirectoryRecursive(Dir() + "/Setting"));
    ASSERT_TRUE(WriteText(Dir() + "/Setting/StringCipher.key", std::string(kCipherKeyHex) + "\n"));
    ResetAdapterSettings();
    CJovDataAdapter::SetAdapterSource([] {
        std::vector<NetworkAdapterInfo> adapters;
        for (size_t i = 0; i < AdapterMacs().size(); ++i) {
            adapters.push_back({"eth" + std::to_string(i), "192.168.7." + std::to_string(i + 2), AdapterMacs()[i],
                                "test adapter"});
        }
        return adapters;
    });
    if (auto http = zemtest::FindHttp()) {
        CSecureSock::SetCaFile(http->caFile);
    }
}

void MgmtTest::TearDown()
{
    CJovDataAdapter::ResetSettings();
}

}  // namespace mgmttest
