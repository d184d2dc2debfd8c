// The service front, the factory, the outside kinds' answers and the error codes of the own server's adapter.
#include "QelTestSupport.h"

#include "analytics/servers/QelDataInterface.h"
#include "analytics/servers/QelOuterAdapters.h"
#include "analytics/servers/QelTovarinAdapter.h"
#include "core/XmlCfg.h"
#include "net/MyHttp.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qeltest;

namespace {

// The sample configuration with server 1 pointed at the fixture session's web port.
CQelMemoryConfig StoreFor(int webPort, int32_t authType = 1)
{
    CQelMemoryConfig store = MakeSampleConfig();
    store.servers[0].SetWebPort(webPort);
    store.servers[0].SetAuthType(authType);
    return store;
}

class NoInformation : public IQelSystemInformation {
public:
    void ReadFrom(const CXmlCfg&, const std::string&) override {}
};

// The adapter reaches the server where the row's own rules say (here its outside port).
TEST(QelServerRowTest, TheAdapterTakesTheRowsConnectPort)
{
    CTBLQel row = MakeServer(1, 1, "Lab");
    row.SetWebPort(7080);
    row.SetSecureWebPort(7443);
    row.SetUseSecure(1);
    EXPECT_EQ(QelAdapterMembers::From(row).port, 7443);
    row.SetUseExternalAddress(1);
    row.SetExternalPort(17080);
    const ExternalAddressMode outside;
    EXPECT_EQ(QelAdapterMembers::From(row).port, 17080);
    EXPECT_EQ(QelAdapterMembers::From(row).port, row.GetConnectPort());
}

TEST(QelServerRowTest, AuthTypeMapsToTheHttpMode)
{
    const std::pair<int32_t, int> cases[] = {{1, 3}, {2, 1}, {3, 2}, {0, 0}, {4, 0}, {-1, 0}};
    for (const auto& [authType, mode] : cases) {
        EXPECT_EQ(GetHttpAuthMode(authType), mode) << authType;
    }
}

TEST(QelServerRowTest, PtzCameraAndSelections)
{
    QelCameraRow camera;
    EXPECT_FALSE(camera.IsPTZCamera());
    camera.deviceType = "video server";
    EXPECT_TRUE(camera.IsPTZCamera());
    camera.ptzControl = -1;
    EXPECT_FALSE(camera.IsPTZCamera());
    camera.ptzControl = 2;
    camera.deviceType = "Box";
    EXPECT_TRUE(camera.IsPTZCamera());

    CQelMemoryConfig store = MakeSampleConfig();
    // Of two regions with one number the later key counts; of two lines the first enabled one is found.
    QelRegionRow again = store.regions[0];
    again.qelROIID = 1100;
    again.name = "later";
    store.regions.push_back(again);
    std::vector<QelRegionRow> byNumber = GetRegionsByNumber(store, 11);
    ASSERT_FALSE(byNumber.empty());
    EXPECT_EQ(byNumber[0].qelROIID, 1100);
    // The group's numbers as the line's own row gives them.
    EXPECT_EQ(store.GetGroupLineNumbersText(store.lines[1].qelLineCrossID), "4,2,7");
    EXPECT_EQ(store.GetGroupLineNumbersText(store.lines[0].qelLineCrossID), "");
    EXPECT_EQ(FindEnabledLineByNumber(store, 11, 4)->qelLineCrossID, 5003);
    EXPECT_FALSE(FindEnabledLineByNumber(store, 11, 6));
    // The server row's own devices, channel list and device by channel.
    const std::shared_ptr<CTBLQel> server = store.FindServer(1);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(FindQelDeviceRowByChannel(store, *server, 2)->qelDeviceID, 12);
    EXPECT_EQ(server->GetChannelList(), "1,2,3,4");
    EXPECT_EQ(GetQelDeviceRows(store, *server).size(), 4u);
    EXPECT_EQ(store.FindServer(9), nullptr);
    QelRuleRow rule;
    rule.classList = "3, 7,x,12";
    EXPECT_EQ(rule.GetClassIdList(), (std::vector<int32_t>{3, 7, 12}));
}

TEST(QelFactoryTest, ServiceByType)
{
    CTBLQel row;
    for (int32_t type : {1, 2, 3}) {
        row.SetType(type);
        QelServicePtr service = QelServiceFactory::CreateQelService(&row);
        ASSERT_TRUE(service) << type;
        EXPECT_EQ(dynamic_cast<QelTovarinAdapter*>(service.get()) != nullptr, type == 1);
        EXPECT_EQ(dynamic_cast<QelOGQAdapter*>(service.get()) != nullptr, type == 2);
        EXPECT_EQ(dynamic_cast<QelXunAIAdapter*>(service.get()) != nullptr, type == 3);
    }
    for (int32_t type : {0, 4}) {
        row.SetType(type);
        EXPECT_FALSE(QelServiceFactory::CreateQelService(&row)) << type;
    }
    EXPECT_FALSE(QelServiceFactory::CreateQelService(nullptr));
}

TEST(QelFrontTest, MissingServerAndUnknownType)
{
    CQelMemoryConfig store = MakeSampleConfig();
    int32_t error = -1;
    EXPECT_FALSE(CQelDataInterface::PauseEvent(store, 42, 1, 10, &error));
    EXPECT_EQ(error, kQelErrorNoServer);
    EXPECT_FALSE(LogLinesWith("ERROR - Can't find '42' qel information.").empty());
    CMyHttp connection;
    std::string buffer;
    EXPECT_EQ(CQelDataInterface::ReceiveStatus(store, 42, 1, connection, buffer, nullptr), 0);

    for (int32_t type : {0, 4}) {
        store.servers[0].SetType(type);
        store.servers[0].SetNameColumn("Odd" + std::to_string(type));
        error = -1;
        EXPECT_FALSE(CQelDataInterface::SetLineCrossReset(store, 1, 1, {1}, &error));
        EXPECT_EQ(error, kQelErrorNoService);
        EXPECT_FALSE(LogLinesWith("ERROR - QelServiceFactory::CreateQelService failed... Unknown QEL[Odd" +
                                  std::to_string(type) + "_127.0.0.1:7080]")
                         .empty());
    }
}

TEST(QelFrontTest, OutsideKindsRefuseTheLineReset)
{
    CQelMemoryConfig store = MakeSampleConfig();
    for (int32_t type : {2, 3}) {
        store.servers[0].SetType(type);
        int32_t error = -1;
        EXPECT_FALSE(CQelDataInterface::SetLineCrossReset(store, 1, 1, {1, 2}, &error));
        EXPECT_EQ(error, kQelErrorNotOffered);
        // A null error pointer reports through the result only.
        EXPECT_FALSE(CQelDataInterface::PauseEvent(store, 1, 1, 10, nullptr));
    }
    EXPECT_FALSE(LogLinesWith("ERROR - pService->SetLineCrossReset() failed..").empty());
}

// Every operation of the two outside kinds: accepted (0, true) or refused (20013, false).
TEST(QelOuterAdapterTest, AcceptsConfigurationAndRefusesTheRest)
{
    CQelMemoryConfig store = MakeSampleConfig();
    CMyHttp connection;
    std::string buffer;
    NoInformation info;
    FILE_ANALYSIS_CAPABILITY capability;
    FILE_ANALYSIS_STATUS status;
    WATER_LEVEL_MASK_PARM mask;
    int32_t pid = 0;
    using Op = std::function<bool(IQelService&, const CTBLQel&, int32_t*)>;
    const std::vector<std::pair<Op, bool>> operations = {
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.GetSystemInformation(&store, r, info, e); },
         true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.AddAdmin(&store, r, e); }, true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.DeleteAdmin(&store, r, e, "a", "b"); },
         true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.DeleteAdmin(r, e, "a", "b"); }, true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetAdmin(&store, r, e, "a", "b", "c", "d"); },
         true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetUsers(&store, r, e); }, true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetNetworkPorts(&store, r, e, 1); }, true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetDevices(&store, r, e); }, true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetManagementServer(&store, r, e, "a", 1); },
         true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetDeviceAllROI(&store, r, e); }, true},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetLineCross(&store, r, e); }, false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetLineCrossGroup(&store, r, e); }, false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetLineCrossBaseCount(&store, r, {}, e); },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetLineCrossReset(&store, r, 1, {1}, e); },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetFRData(&store, &store, r, e); }, false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) {
             return s.RequestSystemStatus(&store, r, e, 1, false, false, connection);
         },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) {
             return s.RequestAnalysisStatus(&store, r, e, 1, false, false, connection);
         },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.UploadDNN(&store, r, e, "/nonexistent"); },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.RestartQEL(&store, r, e); }, false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.PauseEvent(&store, r, 1, 1, e); }, false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) {
             return s.GetFileAnalysisCapabilities(&store, r, capability, e);
         },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) { return s.SetFileAnalysisStart(&store, r, "x", &pid, e); },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) {
             return s.GetFileAnalysisStatus(&store, r, 1, status, e);
         },
         false},
        {[&](IQelService& s, const CTBLQel& r, int32_t* e) {
             return s.GetWaterLevelMask(&store, r, mask, nullptr, e);
         },
         false},
    };
    for (int32_t type : {2, 3}) {
        store.servers[0].SetType(type);
        const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
        const CTBLQel& row = *serverRow;
        QelServicePtr service = QelServiceFactory::CreateQelService(&row);
        ASSERT_TRUE(service);
        for (size_t i = 0; i < operations.size(); ++i) {
            int32_t error = -1;
            EXPECT_EQ(operations[i].first(*service, row, &error), operations[i].second) << type << " op " << i;
            EXPECT_EQ(error, operations[i].second ? 0 : kQelErrorNotOffered) << type << " op " << i;
            EXPECT_EQ(operations[i].first(*service, row, nullptr), operations[i].second);
        }
        int32_t error = -1;
        EXPECT_EQ(service->ReceiveStatus(&store, row, &error, 1, connection, buffer, nullptr), -1);
        EXPECT_EQ(error, kQelErrorNotOffered);
    }
}

TEST(QelOuterAdapterTest, RegionSetUpGoesToTheAICameraOnXunAIOnly)
{
    CQelMemoryConfig store = MakeSampleConfig();
    CTBLQel row = store.servers[0];
    row.SetType(2);
    int32_t error = -1;
    EXPECT_TRUE(QelOGQAdapter(row).SetDeviceROI(&store, row, &error, 11));
    EXPECT_EQ(error, 0);

    row.SetType(3);
    QelXunAIAdapter xunAI(row);
    error = -1;
    EXPECT_FALSE(xunAI.SetDeviceROI(&store, row, &error, 4711));
    EXPECT_EQ(error, kQelErrorNoDeviceRow);
    // A camera of another vendor, and a device without a camera row.
    error = -1;
    EXPECT_FALSE(xunAI.SetDeviceROI(&store, row, &error, 11));
    EXPECT_EQ(error, kQelErrorNoAIAdapter);
    error = -1;
    EXPECT_FALSE(xunAI.SetDeviceROI(&store, row, &error, 14));
    EXPECT_EQ(error, kQelErrorNoAIAdapter);
}

// ---- The own server's error codes against the fixture

TEST(QelTovarinErrorTest, UnreachableServer)
{
    CQelMemoryConfig store = StoreFor(zemtest::FreeTcpPort());
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    QelTovarinAdapter adapter(row);
    int32_t error = -1;
    EXPECT_FALSE(adapter.SetUsers(&store, row, &error));
    EXPECT_EQ(error, kQelErrorUnreachable);
    EXPECT_FALSE(LogLinesWith("ERROR - [127.0.0.1:" + std::to_string(row.GetWebPort()) +
                              "] Error raised when try connect to qel.")
                     .empty());
    // The information request makes no reachability test: the request is not delivered.
    NoInformation info;
    error = -1;
    EXPECT_FALSE(adapter.GetSystemInformation(&store, row, info, &error));
    EXPECT_EQ(error, kQelErrorNotDelivered);
    error = -1;
    EXPECT_FALSE(adapter.DeleteAdmin(row, &error, "a", "b"));
    EXPECT_EQ(error, kQelErrorUnreachable);
    EXPECT_FALSE(LogLinesWith("ERROR - [TovarinQEL[Lab_127.0.0.1:" + std::to_string(row.GetWebPort()) +
                              "]] Error raised when try connect to qel.")
                     .empty());
    CMyHttp connection;
    error = -1;
    EXPECT_FALSE(adapter.RequestSystemStatus(&store, row, &error, 5, false, false, connection));
    EXPECT_EQ(error, kQelErrorNotConnected);
}

struct ReplyCase {
    const char* settings;
    std::function<bool(QelTovarinAdapter&, CQelMemoryConfig&, const CTBLQel&, int32_t*)> call;
    int32_t error;
};

TEST(QelTovarinErrorTest, ReplyCodesBecomeErrors)
{
    ZEM_REQUIRE_QEL(fixture);
    const ReplyCase cases[] = {
        // An XML result code replaces HTTP 200.
        {R"({"auth": "none", "result_code": {"/system/user.cgi": 401}})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetUsers(&s, r, e);
         },
         401},
        // A result code of 0 counts as success.
        {R"({"auth": "none", "result_code": {"/system/user.cgi": 0}})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetUsers(&s, r, e);
         },
         0},
        {R"({"auth": "none", "http_status": {"/manage/agent.cgi": 500}})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetManagementServer(&s, r, e, "10.0.0.1", 80);
         },
         500},
        {R"({"auth": "none", "information": "empty"})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             NoInformation info;
             return a.GetSystemInformation(&s, r, info, e);
         },
         kQelErrorNoInformation},
        {R"({"auth": "none", "information": "text"})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             NoInformation info;
             return a.GetSystemInformation(&s, r, info, e);
         },
         kQelErrorBadXml},
        {R"({"auth": "none"})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetDeviceROI(&s, r, e, 4711);
         },
         kQelErrorNoDevice},
        // A login the server does not know: its 401.
        {R"({"auth": "basic", "users": [["someone", "else"]]})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetLineCross(&s, r, e);
         },
         401},
        {R"({"auth": "none", "http_status": {"/file/analysis_status.cgi": 404}})",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             FILE_ANALYSIS_STATUS status;
             return a.GetFileAnalysisStatus(&s, r, 1, status, e);
         },
         404},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.settings);
        FixtureSession session(fixture, c.settings);
        ASSERT_TRUE(session.IsOpen());
        CQelMemoryConfig store = StoreFor(session.WebPort(), 2);
        const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
        const CTBLQel& row = *serverRow;
        QelTovarinAdapter adapter(row);
        int32_t error = -1;
        EXPECT_EQ(c.call(adapter, store, row, &error), c.error == 0);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(LogLinesWith("Error message received from qel. the error is 'HTTP/1.1 200 OK").empty());
    EXPECT_FALSE(LogLinesWith("Error raised when request 'file/analysis_status.cgi'. response code = 404").empty());
}

TEST(QelTovarinErrorTest, FailedAdminCreationHidesThePassword)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none", "result_code": {"/system/admin.cgi": 409}})");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = StoreFor(session.WebPort());
    store.servers[0].SetAccessPassword("secret-admin-pass");
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    int32_t error = -1;
    EXPECT_FALSE(QelTovarinAdapter(row).AddAdmin(&store, row, &error));
    EXPECT_EQ(error, 409);
    EXPECT_FALSE(LogLinesWith("<Password>***</Password>").empty());
    EXPECT_TRUE(LogLinesWith("secret-admin-pass").empty());
}

TEST(QelTovarinFileTest, FileAnalysisReplies)
{
    ZEM_REQUIRE_QEL(fixture);
    {
        FixtureSession session(fixture, R"({"auth": "none", "capability": "bare", "analysis_start": "code404",
                                            "status_source": "empty"})");
        ASSERT_TRUE(session.IsOpen());
        CQelMemoryConfig store = StoreFor(session.WebPort());
        const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
        const CTBLQel& row = *serverRow;
        QelTovarinAdapter adapter(row);
        FILE_ANALYSIS_CAPABILITY capability;
        capability.ftpPort = 0;
        capability.concurrentAnalysisCount = 0;
        int32_t error = -1;
        ASSERT_TRUE(adapter.GetFileAnalysisCapabilities(&store, row, capability, &error));
        EXPECT_EQ(capability.available, 1);
        EXPECT_EQ(capability.ftpPort, 21);
        EXPECT_EQ(capability.concurrentAnalysisCount, 1);
        int32_t pid = 0;
        ASSERT_TRUE(adapter.SetFileAnalysisStart(&store, row, "/in.mp4", &pid, &error));
        EXPECT_EQ(pid, -404);
        FILE_ANALYSIS_STATUS status;
        status.sourcePath = "old";
        ASSERT_TRUE(adapter.GetFileAnalysisStatus(&store, row, 77, status, &error));
        EXPECT_EQ(status.processID, 77);
        EXPECT_EQ(status.progress, 55);
        EXPECT_EQ(status.exitCode, 3);
        EXPECT_EQ(status.sourcePath, "");
    }
    FixtureSession session(fixture, R"({"auth": "none", "analysis_start": "none"})");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = StoreFor(session.WebPort());
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    int32_t pid = 0;
    int32_t error = -1;
    ASSERT_TRUE(QelTovarinAdapter(row).SetFileAnalysisStart(&store, row, "/in.mp4", &pid, &error));
    EXPECT_EQ(pid, -1);
}

// The water-level exchange: 16 + L bytes without a region, 52 + L with one; the mask and level read back.
TEST(QelTovarinFileTest, WaterLevelExchange)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "query"})");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = StoreFor(session.WebPort());
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    QelTovarinAdapter adapter(row);
    const std::string input = std::string("\x01\x02\x03\x00\xff\x10\x20\x30\x40\x50", 10);
    for (bool region : {true, false}) {
        SCOPED_TRACE(region ? "with a region" : "without a region");
        WATER_LEVEL_MASK_PARM mask;
        mask.inputValue1 = 640;
        mask.inputValue2 = -480;
        mask.inputBytes = input;
        mask.hasRegion = region;
        mask.region = {1, 2, 3, 4, 5, 6, 7, 9};
        const size_t before = session.Records().size();
        int32_t error = -1;
        ASSERT_TRUE(adapter.GetWaterLevelMask(&store, row, mask, nullptr, &error));
        EXPECT_EQ(error, 0);
        std::string inverted;
        for (char c : input) {
            inverted.push_back(static_cast<char>(~c));
        }
        EXPECT_EQ(mask.maskLength, 10);
        EXPECT_EQ(mask.mask, inverted);
        EXPECT_EQ(mask.maskValue1, 641);
        EXPECT_EQ(mask.maskValue2, -478);
        EXPECT_DOUBLE_EQ(mask.level, region ? 37.0 / 8.0 : 0.0);

        std::vector<FixtureRecord> records = session.WaitRecords(before + 1);
        ASSERT_EQ(records.size(), before + 1);
        const FixtureRecord& sent = records.back();
        EXPECT_EQ(sent.target, "/api/waterlevel.cgi?id=qeladmin&password=qel-pass&method=get");
        EXPECT_EQ(sent.Header("content-type"), "application/octet-stream");
        ASSERT_EQ(sent.body.size(), (region ? 52u : 16u) + input.size());
        EXPECT_EQ(sent.body.substr(0, 16), std::string(region ? "\x03" : "\x01", 1) +
                                               std::string("\0\0\0\x0a\0\0\0\x80\x02\0\0\x20\xfe\xff\xff", 15));
        EXPECT_EQ(sent.body.substr(16, input.size()), input);
        if (region) {
            EXPECT_EQ(sent.body.substr(26, 8), std::string("\x20\0\0\0\x01\0\0\0", 8));
        }
    }
}

TEST(QelTovarinFileTest, WaterLevelErrorLeavesTheResults)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "query", "waterlevel": {"status": 401}})");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = StoreFor(session.WebPort());
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    WATER_LEVEL_MASK_PARM mask;
    mask.maskValue1 = 5;
    mask.mask = "kept";
    int32_t error = -1;
    EXPECT_FALSE(QelTovarinAdapter(row).GetWaterLevelMask(&store, row, mask, nullptr, &error));
    EXPECT_EQ(error, 401);
    EXPECT_EQ(mask.maskValue1, 5);
    EXPECT_EQ(mask.mask, "kept");

    // A mask length the peer makes up is refused before anything is allocated.
    ScriptedPeer peer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n") +
                      std::string("\0\0\0\0\xff\xff\xff\x7f\0\0\0\0\0\0\0\0", 16));
    store.servers[0].SetWebPort(peer.Port());
    const CTBLQel other = store.servers[0];
    EXPECT_FALSE(QelTovarinAdapter(other).GetWaterLevelMask(&store, other, mask, nullptr, &error));
    EXPECT_EQ(error, kQelErrorBody);
}

}  // namespace
