// Every configuration request of the own analytics server's adapter against the fixture, in each of the server's
// authentication modes: the request path and body are compared byte for byte with the golden request files.
#include "QelTestSupport.h"

#include "analytics/servers/QelTovarinAdapter.h"
#include "core/XmlCfg.h"
#include "net/MyHttp.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qeltest;

namespace {

struct AuthMode {
    const char* name;     // the test's name
    const char* check;    // the fixture's check
    int32_t authType;     // the server row's AuthType
    bool loginInQuery;    // whether the login goes into the query
    const char* header;   // the Authorization scheme the fixture sees, "" for none
    bool tls;
};

const AuthMode kModes[] = {
    {"none", "none", 0, true, "", false},
    {"query", "query", 1, true, "", false},
    {"basic", "basic", 2, false, "Basic ", false},
    {"digest", "digest", 3, false, "Digest ", false},
    {"digest_tls", "digest", 3, false, "Digest ", true},
};

class SystemInformation : public IQelSystemInformation {
public:
    void ReadFrom(const CXmlCfg& document, const std::string& prefix) override
    {
        version = document.GetValue(prefix + "$System$$Information$$Version$");
    }
    std::string version;
};

struct GoldenCase {
    const char* golden;
    // The login the request carries (empty: the adapter's own).
    const char* loginID;
    const char* loginPassword;
    std::function<bool(QelTovarinAdapter&, CQelMemoryConfig&, const CTBLQel&, int32_t*)> call;
};

QelLineBaseCounts SampleBaseCounts()
{
    QelLineBaseCounts counts;
    counts[{0, 1, 1}][1] = {{1, {10, 20}}, {2, {30, 40}}};
    counts[{0, 1, 1}][4] = {{2, {3, 4}}};
    counts[{0, 1, 2}][1] = {{1, {99, 99}}};
    return counts;
}

const std::vector<GoldenCase>& Cases()
{
    static const std::vector<GoldenCase> cases = {
        {"information", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             SystemInformation info;
             return a.GetSystemInformation(&s, r, info, e) && info.version == "2.1.0";
         }},
        {"admin-add", "", "",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.AddAdmin(&s, r, e);
         }},
        {"admin-delete", "oldadmin", "old-pass",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.DeleteAdmin(&s, r, e, "oldadmin", "old-pass");
         }},
        {"admin-modify", "oldadmin", "old-pass",
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetAdmin(&s, r, e, "oldadmin", "old-pass", "new<admin>", "new&pass");
         }},
        {"users", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetUsers(&s, r, e);
         }},
        {"ports", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetNetworkPorts(&s, r, e, static_cast<uint16_t>(r.GetExternalPort()));
         }},
        {"devices", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetDevices(&s, r, e);
         }},
        {"agent", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetManagementServer(&s, r, e, "10.0.0.9", 9090);
         }},
        {"roi-device11", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetDeviceROI(&s, r, e, 11);
         }},
        {"roi-device12", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetDeviceROI(&s, r, e, 12);
         }},
        {"roi-all", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetDeviceAllROI(&s, r, e);
         }},
        {"lc", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetLineCross(&s, r, e);
         }},
        {"lc-group", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetLineCrossGroup(&s, r, e);
         }},
        {"lc-base", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetLineCrossBaseCount(&s, r, SampleBaseCounts(), e);
         }},
        {"lc-reset", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetLineCrossReset(&s, r, 1, {1, 9}, e);
         }},
        {"lc-reset-nodevice", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetLineCrossReset(&s, r, 55, {1}, e);
         }},
        {"fr", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.SetFRData(nullptr, &s, r, e);
         }},
        {"event-stop", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             return a.PauseEvent(&s, r, 3, 600, e);
         }},
        {"file-capability", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             FILE_ANALYSIS_CAPABILITY capability;
             return a.GetFileAnalysisCapabilities(&s, r, capability, e) && capability.ftpPort == 2121;
         }},
        {"file-start", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             int32_t pid = 0;
             return a.SetFileAnalysisStart(&s, r, "/data/in put&1.mp4", &pid, e) && pid == 4321;
         }},
        {"file-status", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             FILE_ANALYSIS_STATUS status;
             return a.GetFileAnalysisStatus(&s, r, 4321, status, e) && status.processID == 4321;
         }},
        {"status-system", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             CMyHttp connection;
             return a.RequestSystemStatus(&s, r, e, 5, false, true, connection);
         }},
        {"status-analysis", nullptr, nullptr,
         [](QelTovarinAdapter& a, CQelMemoryConfig& s, const CTBLQel& r, int32_t* e) {
             CMyHttp connection;
             return a.RequestAnalysisStatus(&s, r, e, 5, true, false, connection);
         }},
    };
    return cases;
}

// The path as sent in the mode: with the login appended to the query when the mode carries it there.
std::string ExpectedTarget(const std::string& path, const AuthMode& mode, const std::string& id,
                           const std::string& password)
{
    if (!mode.loginInQuery || (id.empty() && password.empty())) {
        return path;
    }
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "id=" + id + "&password=" + password;
}

class QelGoldenTest : public ::testing::TestWithParam<AuthMode> {};

TEST_P(QelGoldenTest, EveryConfigurationRequestMatchesItsGoldenFile)
{
    ZEM_REQUIRE_QEL(fixture);
    const AuthMode& mode = GetParam();
    FixtureSession session(fixture, std::string("{\"auth\": \"") + mode.check + "\", \"tls\": " +
                                        (mode.tls ? "true" : "false") +
                                        ", \"users\": [[\"qeladmin\", \"qel-pass\"], [\"oldadmin\", \"old-pass\"]]}");
    ASSERT_TRUE(session.IsOpen());
    // The fixture's certificate is made by the test CA.
    ScopedTestCa ca(mode.tls);

    CQelMemoryConfig store = MakeSampleConfig();
    CTBLQel& server = store.servers[0];
    server.SetAuthType(mode.authType);
    // Reached through its outside address, so that the web ports the requests carry stay fixed.
    const ExternalAddressMode outside;
    server.SetUseExternalAddress(1);
    server.SetExternalAddress("127.0.0.1");
    server.SetExternalPort(session.WebPort());
    server.SetUseSecure(mode.tls ? 1 : 0);
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(server.GetQelID());
    const CTBLQel& row = *serverRow;

    for (const GoldenCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.golden) + " in mode " + mode.name);
        const size_t before = session.Records().size();
        QelTovarinAdapter adapter(row);
        int32_t error = -1;
        ASSERT_TRUE(c.call(adapter, store, row, &error));
        EXPECT_EQ(error, 0);

        // The last request the fixture accepted is the one to compare; a challenged one came before it.
        std::vector<FixtureRecord> records = session.WaitRecords([before](const std::vector<FixtureRecord>& all) {
            return all.size() > before && all.back().auth == "ok";
        });
        const FixtureRecord* request = nullptr;
        for (size_t i = before; i < records.size(); ++i) {
            if (records[i].auth == "ok") {
                request = &records[i];
            }
        }
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->Header("user-agent"), "OVIX");
        const std::string id = c.loginID != nullptr ? c.loginID : row.GetAccessUser();
        const std::string password = c.loginPassword != nullptr ? c.loginPassword : row.GetAccessPassword();
        if (!id.empty() && mode.header[0] != '\0') {
            EXPECT_EQ(request->Header("authorization").rfind(mode.header, 0), 0u) << request->Header("authorization");
        }

        // The transport adds "\r\n\r\n" after a POST body and counts it.
        std::string body = request->body;
        if (request->method == "POST") {
            ASSERT_GE(body.size(), 4u);
            EXPECT_EQ(body.substr(body.size() - 4), "\r\n\r\n");
            EXPECT_EQ(request->Header("content-length"), std::to_string(body.size()));
            body.resize(body.size() - 4);
        }
        if (UpdatingGoldens()) {
            // Written from a mode whose targets carry no login.
            if (!mode.loginInQuery && !mode.tls) {
                WriteGolden(c.golden, {request->method, request->target, body});
            }
            continue;
        }
        std::optional<GoldenRequest> golden = ReadGolden(c.golden);
        ASSERT_TRUE(golden.has_value()) << "no golden file for " << c.golden;
        EXPECT_EQ(request->method, golden->method);
        EXPECT_EQ(request->target, ExpectedTarget(golden->path, mode, id, password));
        EXPECT_EQ(body, golden->body);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, QelGoldenTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<AuthMode>& info) { return std::string(info.param.name); });

}  // namespace
