#include "QelTestSupport.h"

#include "VARTestSupport.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/devices/TBLCamera.h"
#include "core/Base64.h"
#include "core/StringCipher.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "net/HttpResult.h"
#include "core/TextUtil.h"
#include "net/HttpServerInfo.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qeltest {

ProgramConfiguration::ProgramConfiguration(IDataService& tables, const std::string& loginID,
                                           const std::string& password)
{
    RegisterTableEntities();
    CGlobalLocalInfo& local = CGlobalLocalInfo::GetInstance();
    local.Update([&](LocalInfoValues& v) {
        m_loginID = v.ConnectionInfo.UserLoginID;
        m_password = v.ConnectionInfo.UserPW;
        m_parserCount = v.AppSettings.MetaParserCount;
        v.ConnectionInfo.UserLoginID = loginID;
        v.ConnectionInfo.UserPW = AriaEncryptString(password);
    });
    IDataService* source = &tables;
    if (!tables.IsOpen()) {
        m_database.SetDataService(&tables);
        source = &m_database;
    }
    // Whatever the process cached before is read again from these tables.
    Store().Clear();
    Store().SetDataService(source);
    EXPECT_TRUE(CGlobalDBInfo::GetInstance().Load(&Store()));
    ReachLoopbackServers();
}

void ProgramConfiguration::ReachLoopbackServers()
{
    for (const auto& [key, row] : Store().GetEntityList("TBL_Qel")) {
        if (auto server = std::dynamic_pointer_cast<CTBLQel>(row); server && !server->GetLoopbackSubstitute().empty()) {
            server->SetLoopbackSubstitute("127.0.0.1");
        }
    }
}

ProgramConfiguration::~ProgramConfiguration()
{
    Store().SetDataService(nullptr);
    Store().Clear();
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.ConnectionInfo.UserLoginID = m_loginID;
        v.ConnectionInfo.UserPW = m_password;
        v.AppSettings.MetaParserCount = m_parserCount;
    });
}

CClientDataStore& ProgramConfiguration::Store()
{
    return CDBStore::GetInstance().GetClientDataStore();
}

void ProgramConfiguration::SetParserCount(int count)
{
    CGlobalLocalInfo::GetInstance().Update([count](LocalInfoValues& v) { v.AppSettings.MetaParserCount = count; });
}

// ---- In-memory configuration

CTBLQel MakeServer(int32_t qelID, int32_t type, const std::string& name)
{
    CTBLQel server;
    server.SetQelID(qelID);
    server.SetType(type);
    server.SetNameColumn(name);
    server.SetAddr("127.0.0.1");
    return server;
}

CDataStore& CQelMemoryConfig::Tables()
{
    RegisterTableEntities();
    auto tables = std::make_unique<CDataStore>();
    for (const CTBLQel& server : servers) {
        CTBLQel row = server;
        EXPECT_TRUE(tables->AddEntity(row));
        // The substitute of a loopback address is the client store's to set, not a column: carried over here.
        if (auto filed = std::dynamic_pointer_cast<CTBLQel>(tables->GetEntity("TBL_Qel", server.GetQelID()))) {
            filed->SetLoopbackSubstitute(server.GetLoopbackSubstitute());
        }
    }
    for (const QelDeviceRow& row : devices) {
        CTBLQelDevice device;
        device.SetQelDeviceID(row.qelDeviceID);
        device.SetQelID(row.qelID);
        device.SetDeviceID(row.deviceID);
        device.SetChannelNo(row.channelNo);
        device.SetEnable(row.enable ? 1 : 0);
        EXPECT_TRUE(tables->AddEntity(device));
    }
    for (const QelCameraRow& row : cameras) {
        CTBLCamera camera;
        camera.SetNo(row.no);
        camera.SetXunChannel(row.xunChannel);
        EXPECT_TRUE(tables->AddEntity(camera));
    }
    for (const QelLineRow& row : lines) {
        CTBLQelLineCross line;
        line.SetQelLineCrossID(row.qelLineCrossID);
        line.SetQelDeviceID(row.qelDeviceID);
        line.SetNumber(row.number);
        line.SetEnable(row.enable ? 1 : 0);
        line.SetIsLineGrouping(row.isLineGrouping ? 1 : 0);
        line.SetIsStartLineInGroup(row.isStartLineInGroup ? 1 : 0);
        line.SetGroupNumber(row.groupNumber);
        line.SetOrderInGroup(row.orderInGroup);
        EXPECT_TRUE(tables->AddEntity(line));
    }
    m_tables.push_back(std::move(tables));
    return *m_tables.back();
}

std::shared_ptr<CTBLQel> CQelMemoryConfig::FindServer(int32_t qelID)
{
    return std::dynamic_pointer_cast<CTBLQel>(Tables().GetEntity("TBL_Qel", qelID));
}

std::string CQelMemoryConfig::GetGroupLineNumbersText(int32_t qelLineCrossID)
{
    const auto line = CastToLineCross(Tables().GetEntity("TBL_QelLineCross", qelLineCrossID));
    return line ? line->GetGroupLineNumbersText("") : std::string();
}

std::optional<QelDeviceRow> CQelMemoryConfig::FindDevice(int32_t qelDeviceID)
{
    for (const QelDeviceRow& device : devices) {
        if (device.qelDeviceID == qelDeviceID) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<QelCameraRow> CQelMemoryConfig::FindCamera(int32_t cameraNo)
{
    for (const QelCameraRow& camera : cameras) {
        if (camera.no == cameraNo) {
            return camera;
        }
    }
    return std::nullopt;
}

std::optional<QelRecorderRow> CQelMemoryConfig::FindCameraRecorder(int32_t cameraNo)
{
    auto found = recorders.find(cameraNo);
    if (found == recorders.end() || !FindCamera(cameraNo)) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<QelRegionRow> CQelMemoryConfig::GetDeviceRegions(int32_t qelDeviceID)
{
    std::vector<QelRegionRow> out;
    for (const QelRegionRow& region : regions) {
        if (region.qelDeviceID == qelDeviceID) {
            out.push_back(region);
        }
    }
    return out;
}

std::optional<QelRuleRow> CQelMemoryConfig::FindRule(int32_t id)
{
    for (const QelRuleRow& rule : rules) {
        if (rule.qelIntelligentEventID == id) {
            return rule;
        }
    }
    return std::nullopt;
}

std::optional<QelCrowdDensityRow> CQelMemoryConfig::FindCrowdDensity(int32_t qelROIID)
{
    auto found = crowds.find(qelROIID);
    return found == crowds.end() ? std::nullopt : std::optional<QelCrowdDensityRow>(found->second);
}

std::optional<QelWaterLevelRow> CQelMemoryConfig::FindWaterLevel(int32_t qelROIID)
{
    auto found = waters.find(qelROIID);
    return found == waters.end() ? std::nullopt : std::optional<QelWaterLevelRow>(found->second);
}

std::vector<QelPoint> CQelMemoryConfig::GetRegionPoints(int32_t qelROIID)
{
    auto found = points.find(qelROIID);
    return found == points.end() ? std::vector<QelPoint>() : found->second;
}

std::vector<QelLineRow> CQelMemoryConfig::GetDeviceLines(int32_t qelDeviceID)
{
    std::vector<QelLineRow> out;
    for (const QelLineRow& line : lines) {
        if (line.qelDeviceID == qelDeviceID) {
            out.push_back(line);
        }
    }
    return out;
}

std::optional<std::string> CQelMemoryConfig::FindFaceGroupList(int32_t faceGroupID)
{
    auto found = faceGroups.find(faceGroupID);
    return found == faceGroups.end() ? std::nullopt : std::optional<std::string>(found->second);
}

namespace {

QelRegionRow Region(int32_t key, int32_t device, int32_t number, int32_t type, int32_t rule, bool enable = true)
{
    QelRegionRow r;
    r.qelROIID = key;
    r.qelDeviceID = device;
    r.roiNumber = number;
    r.type = type;
    r.qelIntelligentEventID = rule;
    r.enable = enable;
    r.dwellTime = 2;
    r.ptzPresetLatency = 1000;
    r.objectOverlapPercent = 25;
    return r;
}

QelLineRow Line(int32_t key, int32_t device, int32_t number, int32_t rule, int32_t type)
{
    QelLineRow l;
    l.qelLineCrossID = key;
    l.qelDeviceID = device;
    l.number = number;
    l.qelIntelligentEventID = rule;
    l.type = type;
    l.startX = number * 10;
    l.startY = number * 10 + 1;
    l.endX = number * 10 + 100;
    l.endY = number * 10 + 101;
    return l;
}

}  // namespace

CQelMemoryConfig MakeSampleConfig()
{
    CQelMemoryConfig c;
    CTBLQel server = MakeServer(1, 1, "Lab");
    server.SetAccessUser("qeladmin");
    server.SetAccessPassword("qel-pass");
    c.servers.push_back(server);

    c.devices = {
        {11, 1, 101, 1, true, 1, 0, false, true, 5, 1},
        {12, 1, 102, 2, false, 3, 5, true, false, 10, 0},
        {13, 1, 103, 3, true, 2, 1, false, false, 15, 0},  // its camera has no recording server
        {14, 1, 999, 4, true, 1, 1, false, false, 5, 0},   // no camera row
    };
    QelCameraRow gate;
    gate.no = 101;
    gate.name = "Gate";
    gate.xunChannel = 3;
    gate.ptzControl = 1;
    QelCameraRow lobby;
    lobby.no = 102;
    lobby.name = "Lobby";
    lobby.xunChannel = 7;
    lobby.deviceType = "Box";
    QelCameraRow yard;
    yard.no = 103;
    yard.name = "Yard";
    yard.xunChannel = 2;
    c.cameras = {gate, lobby, yard};
    c.recorders[101] = {"10.1.2.3", 8080, 8443, 8554};
    c.recorders[102] = {"rec&1.example", 80, 443, 554};

    c.users = {{"admin", "adm&<pw>", 1}, {"guard", "guard1", 0}, {"op\"1", "p'w", 0}};
    c.persons = {{5, "QUJD"}, {2, "RkVBVA=="}};

    auto rule = [](int32_t id, int32_t type, const std::string& classes) {
        QelRuleRow r;
        r.qelIntelligentEventID = id;
        r.type = type;
        r.classList = classes;
        r.holdingTime = 3;
        r.objectCropCriteria = 2;
        r.objectCropPercent = 50;
        r.objectOverlapPercent = 30;
        return r;
    };
    QelRuleRow overlap = rule(202, 6, "");
    overlap.overlapClassList = "3,4";
    overlap.classOverlapMethod = 1;
    overlap.classOverlapSize = 40;
    overlap.optionalClassUseMethod = 2;
    overlap.optionalClassList = "7";
    QelRuleRow dumping = rule(203, 2, "9");
    dumping.illegalDumpingType = 1;
    dumping.eventType = 2;
    dumping.faceGroupList = "12,13";
    dumping.faceDetectionMethod = 2;
    QelRuleRow cluster = rule(204, 7, "1");
    cluster.clusterSize = 4;
    QelRuleRow lineRule = rule(301, 1, "1,2");
    lineRule.objectCropCriteria = 0;
    lineRule.objectCropPercent = 100;
    c.rules = {rule(201, 1, "1,2"), overlap, dumping, cluster, rule(205, 11, "5"), rule(206, 3, "1"),
               lineRule, rule(302, 1, "")};
    c.faceGroups[12] = "100,101";

    QelRegionRow polygon = Region(1001, 11, 1, 1, 201);
    polygon.analysisAtPTZPreset = 3;
    c.regions = {polygon,
                 Region(1002, 11, 2, 2, 0),
                 Region(1003, 11, 3, 3, 204),
                 Region(1004, 11, 4, 4, 201),
                 Region(1005, 11, 5, 4, 201),
                 Region(1006, 11, 6, 4, 201),
                 Region(1007, 11, 7, 1, 201, false),
                 Region(1008, 11, 8, 1, 777),
                 Region(1009, 11, 9, 1, 202),
                 Region(1010, 11, 10, 1, 203),
                 Region(1011, 11, 11, 3, 205),
                 Region(1012, 11, 12, 3, 206),
                 Region(1020, 12, 1, 1, 201, false)};
    c.points[1001] = {{10, 20}, {110, 20}, {110, 120}};
    c.points[1002] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    c.points[1004] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    c.points[1005] = {{10, 10}, {210, 10}, {210, 110}, {10, 110}};
    c.points[1006] = {{5, 5}, {50, 5}, {50, 50}};
    c.crowds[1003] = {125, 2, 4, 1, {10, 20, 30, 40}};
    c.crowds[1011] = {80, 1, 2, 0, {10, 20, 30, 40}};
    c.waters[1004] = {1, 6, 0, 0, {20, 40, 60, 80}};
    c.waters[1005] = {2, 5, 10, -5, {20, 40, 60, 80}};
    c.waters[1006] = {2, 5, 10, 10, {20, 40, 60, 80}};

    QelLineRow start = Line(5002, 11, 2, 301, 2);
    start.isLineGrouping = true;
    start.isStartLineInGroup = true;
    start.groupNumber = 7;
    start.orderInGroup = 1;
    QelLineRow member = Line(5003, 11, 4, 301, 1);
    member.isLineGrouping = true;
    member.groupNumber = 7;
    QelLineRow last = Line(5004, 11, 7, 302, 1);
    last.isLineGrouping = true;
    last.groupNumber = 7;
    last.orderInGroup = 2;
    QelLineRow disabled = Line(5007, 11, 6, 301, 1);
    disabled.enable = false;
    c.lines = {Line(5001, 11, 1, 301, 1), start, member, last, Line(5005, 11, 3, 0, 1), Line(5006, 11, 5, 888, 1),
               disabled, Line(5010, 13, 1, 301, 1)};
    return c;
}

// ---- The fixture

std::optional<zemtest::HostPort> FindQelFixture()
{
    auto text = zemtest::Env("ZEM_TEST_QEL");
    return text ? zemtest::ParseHostPort(*text) : std::nullopt;
}

namespace {

std::string FixtureCall(const zemtest::HostPort& fixture, const std::string& path, const std::string* body)
{
    CHttpServerInfo control(fixture.host, static_cast<uint16_t>(fixture.port), "", "", 0, 0);
    std::string reply;
    bool ok = body != nullptr ? control.Post(path, *body, reply, 10) : control.Get(path, reply, 10);
    return ok ? CHttpResult(reply).GetBody() : std::string();
}

std::string Text(const rapidjson::Value& object, const char* name)
{
    auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : std::string();
}

int64_t Number(const rapidjson::Value& object, const char* name)
{
    auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsInt64() ? found->value.GetInt64() : 0;
}

}  // namespace

FixtureSession::FixtureSession(const zemtest::HostPort& control, const std::string& settings) : m_fixture(control)
{
    rapidjson::Document answer;
    answer.Parse(FixtureCall(m_fixture, "/session", &settings).c_str());
    if (answer.HasParseError() || !answer.IsObject()) {
        return;
    }
    m_id = static_cast<int>(Number(answer, "id"));
    m_web = static_cast<int>(Number(answer, "web"));
    m_control = static_cast<int>(Number(answer, "control"));
    m_camera = static_cast<int>(Number(answer, "camera"));
    m_ogq = static_cast<int>(Number(answer, "ogq"));
}

FixtureSession::~FixtureSession()
{
    if (m_id > 0) {
        const std::string empty;
        FixtureCall(m_fixture, "/session/" + std::to_string(m_id) + "/close", &empty);
    }
}

std::vector<FixtureRecord> FixtureSession::Records() const
{
    std::vector<FixtureRecord> out;
    rapidjson::Document log;
    log.Parse(FixtureCall(m_fixture, "/session/" + std::to_string(m_id) + "/log", nullptr).c_str());
    if (log.HasParseError() || !log.IsObject() || !log.HasMember("records") || !log["records"].IsArray()) {
        return out;
    }
    for (const rapidjson::Value& item : log["records"].GetArray()) {
        FixtureRecord r;
        r.listener = Text(item, "listener");
        r.event = Text(item, "event");
        r.method = Text(item, "method");
        r.target = Text(item, "target");
        if (item.HasMember("headers") && item["headers"].IsArray()) {
            for (const rapidjson::Value& pair : item["headers"].GetArray()) {
                if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString()) {
                    r.headers[LowerText(pair[0].GetString())] = pair[1].GetString();
                }
            }
        }
        std::string decoded;
        Base64Decode(Text(item, "body"), decoded);
        r.body = decoded;
        r.auth = Text(item, "auth");
        r.user = Text(item, "user");
        r.mark = static_cast<uint32_t>(Number(item, "mark"));
        r.xml = Text(item, "xml");
        r.received = Number(item, "received");
        r.sha256 = Text(item, "sha256");
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<FixtureRecord> FixtureSession::WaitRecords(
    const std::function<bool(const std::vector<FixtureRecord>&)>& done) const
{
    std::vector<FixtureRecord> records;
    for (int i = 0; i < 200; ++i) {
        records = Records();
        if (done(records)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return records;
}

std::vector<FixtureRecord> FixtureSession::WaitRecords(size_t count) const
{
    return WaitRecords([count](const std::vector<FixtureRecord>& records) { return records.size() >= count; });
}

// ---- A scripted peer

ScriptedPeer::ScriptedPeer(std::string answer, int port) : m_answer(std::move(answer))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    // A given port may hold the closed connections of a peer before.
    const int reuse = 1;
    if (m_listener < 0 || ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer()
{
    m_done = true;
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

std::string ScriptedPeer::Request()
{
    std::lock_guard hold(m_lock);
    return m_request;
}

void ScriptedPeer::Serve()
{
    pollfd wait{m_listener, POLLIN, 0};
    while (!m_done && ::poll(&wait, 1, 100) == 0) {
    }
    int conn = m_done ? -1 : ::accept(m_listener, nullptr, nullptr);
    if (conn < 0) {
        return;
    }
    std::string request;
    char piece[4096];
    size_t headEnd = std::string::npos;
    size_t want = 0;
    while (!m_done) {
        pollfd in{conn, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0) {
            continue;
        }
        ssize_t n = ::recv(conn, piece, sizeof piece, 0);
        if (n <= 0) {
            break;
        }
        request.append(piece, static_cast<size_t>(n));
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            CSimpleHttpParser parser(request.substr(0, headEnd + 4));
            want = headEnd + 4 + static_cast<size_t>(std::max<int64_t>(parser.GetContentLength(), 0));
        }
        if (headEnd != std::string::npos && request.size() >= want) {
            break;
        }
    }
    {
        std::lock_guard hold(m_lock);
        m_request = request;
    }
    ::send(conn, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
    while (!m_done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(conn);
}

// ---- Golden requests

namespace {

std::string GoldenPath(const std::string& name)
{
    return vartest::DataPath("qel/" + name + ".golden");
}

}  // namespace

bool UpdatingGoldens()
{
    return zemtest::Env("ZEM_UPDATE_GOLDEN").has_value();
}

std::optional<GoldenRequest> ReadGolden(const std::string& name)
{
    std::ifstream file(GoldenPath(name), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream all;
    all << file.rdbuf();
    const std::string text = all.str();
    const size_t eol = text.find('\n');
    const size_t blank = text.find(' ');
    if (eol == std::string::npos || blank == std::string::npos || blank > eol) {
        return std::nullopt;
    }
    return GoldenRequest{text.substr(0, blank), text.substr(blank + 1, eol - blank - 1), text.substr(eol + 1)};
}

void WriteGolden(const std::string& name, const GoldenRequest& request)
{
    std::ofstream(GoldenPath(name), std::ios::binary) << request.method << ' ' << request.path << '\n' << request.body;
}

ScopedTestCa::ScopedTestCa(bool on) : m_on(on)
{
    if (m_on) {
        CSecureSock::SetCaFile(zemtest::Env("ZEM_TEST_TLS_CA").value_or(""));
    }
}

ScopedTestCa::~ScopedTestCa()
{
    if (m_on) {
        CSecureSock::SetCaFile("");
    }
}

std::vector<std::string> LogLinesWith(const std::string& marker)
{
    CGenericLogger* logger = GetDefaultLogger();
    return logger != nullptr ? zemtest::LinesWith(logger->GetFilePath(), marker) : std::vector<std::string>();
}

}  // namespace qeltest
