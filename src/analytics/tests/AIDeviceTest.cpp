// The AI camera adapter: model kinds and class ids, the four PUTs against the fixture's Digest camera (bodies
// compared with golden files), once against Apache httpd's mod_auth_digest, and its failures.
#include "QelTestSupport.h"

#include "analytics/servers/AIDeviceAdapter.h"
#include "analytics/servers/QelOuterAdapters.h"
#include "analytics/servers/QelService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qeltest;

namespace {

QelRegionRow CameraRegion(int32_t key, int32_t number, int32_t type, int32_t event, const std::string& detail,
                          const std::string& name, int32_t width, int32_t height)
{
    QelRegionRow r;
    r.qelROIID = key;
    r.qelDeviceID = 21;
    r.enable = true;
    r.roiNumber = number;
    r.type = type;
    r.qelIntelligentEventID = event;
    r.detail1 = detail;
    r.name = name;
    r.baseWidth = width;
    r.baseHeight = height;
    r.sensitivity = number + 2;
    return r;
}

// A XunAI server (2) with device 21 on an SK telecom camera (121) at the given port.
CQelMemoryConfig CameraConfig(const std::string& address, int port, const std::string& id, const std::string& password)
{
    CQelMemoryConfig store;
    store.servers.push_back(MakeServer(2, 3, "XunAI"));
    store.devices.push_back({21, 2, 121, 1, true, 1, 1, false, false, 5, 0});
    QelCameraRow camera;
    camera.no = 121;
    camera.name = "Dock";
    camera.vendor = "SK TELECOM";
    camera.modelName = "fic-bm2a1-g";
    camera.addr = address;
    camera.webPort = port;
    camera.id = id;
    camera.plainPassword = password;
    store.cameras.push_back(camera);
    store.regions = {
        CameraRegion(2101, 2, 1, 100009, "Events=3&Classes=Person&LoitTime=30", "Gate", 640, 480),
        CameraRegion(2102, 4, 2, 0, "", "Sky", 640, 480),
        CameraRegion(2103, 1, 1, 100009, "Classes=Person,Vehicle", "\xEB\xAC\xB8 \xEC\x95\x9E", 1920, 1080),
        CameraRegion(2104, 3, 1, 100009, "Events=", "quote\"name", 640, 480),
        CameraRegion(2105, 5, 1, 100001, "", "No base", 0, 0),
    };
    store.points[2101] = {{320, 240}, {0, 480}, {640, 0}};
    store.points[2102] = {{0, 0}, {640, 0}, {640, 480}};
    store.points[2103] = {{960, 540}, {0, 0}, {1920, 1080}};
    store.points[2105] = {{10, 20}};
    return store;
}

const char* const kUris[] = {"/api/event/smart/gconfig", "/api/event/ai/rule", "/api/event/ai/region",
                             "/api/event/smart/mode"};
const char* const kGoldens[] = {"aicam-gconfig", "aicam-rule", "aicam-region", "aicam-mode"};

TEST(AIDeviceTest, ModelKindsAndClassIds)
{
    EXPECT_EQ(CSKTFocusDevice::GetModelKind("SK TELECOM", "fic-bm2a1-g"), 1);
    EXPECT_EQ(CSKTFocusDevice::GetModelKind("sk telecom", "FIC-DM2A1-W"), 1);
    EXPECT_EQ(CSKTFocusDevice::GetModelKind("SK telecom", "IPC-BM2A1-G"), 2);
    EXPECT_EQ(CSKTFocusDevice::GetModelKind("SK telecom", "ipc-dm2a1-w"), 2);
    EXPECT_EQ(CSKTFocusDevice::GetModelKind("SK telecom", "XYZ-1"), 0);
    EXPECT_EQ(CSKTFocusDevice::GetModelKind("Axis", "FIC-BM2A1-G"), 0);
    EXPECT_TRUE(CreateAIDeviceAdapter("SK TELECOM", "fic-bm2a1-g"));
    EXPECT_FALSE(CreateAIDeviceAdapter("SK telecom", "XYZ-1"));

    EXPECT_EQ(CSKTFocusDevice::GetClassIDs("SK telecom", "FIC-BM2A1-G", {"Person", "Dog", "bike"}),
              (std::vector<int32_t>{2002, 2004}));
    EXPECT_EQ(CSKTFocusDevice::GetClassIDs("SK telecom", "IPC-DM2A1-W", {"VEHICLE"}), (std::vector<int32_t>{2003}));
    EXPECT_TRUE(CSKTFocusDevice::GetClassIDs("SK telecom", "XYZ-1", {"Person"}).empty());
    EXPECT_EQ(CSKTFocusDevice().GetEventTypes(), (std::vector<int32_t>{100009}));
}

// One loitering region: one rule "Loitering" numbered 1 with its region's settings; a whole-picture region is
// ignored by every rule and still listed among the regions.
TEST(AIDeviceTest, RuleAndRegionBodies)
{
    CQelMemoryConfig store = CameraConfig("127.0.0.1", 80, "cam", "pw");
    std::vector<QelRegionRow> regions = {store.regions[0], store.regions[1]};
    const std::string rule = CSKTFocusDevice::MakeRuleBody(regions);
    EXPECT_NE(rule.find("\"maxDetectionObjectSize\": \"1.00000,1.00000\",\r\n\t\t\"minDetectionObjectSize\": "
                        "\"0.00100,0.00100\",\r\n\t\t\"detectionLevel\": \"5\""),
              std::string::npos);
    EXPECT_NE(rule.find("\"index\": \"1\",\r\n\t\t\t\"name\": \"Loitering\",\r\n\t\t\t\"type\": \"Loitering\",\r\n\t\t\t"
                        "\"ignoreRegionIdRefs\": [\"4\"]"),
              std::string::npos)
        << rule;
    EXPECT_EQ(rule.find("Intrusion"), std::string::npos);
    EXPECT_NE(rule.find("\"regionIdRef\": \"2\",\r\n\t\t\t\t\t\"sensitivity\": \"4\""), std::string::npos);
    EXPECT_NE(rule.find("\"loiteringDetectionTime\": \"30\",\r\n\t\t\t\t\t\"targetClasses\": [\"Person\"]"),
              std::string::npos);
    const std::string region = CSKTFocusDevice::MakeRegionBody(store, regions);
    EXPECT_NE(region.find("\"0.50000,0.50000\""), std::string::npos);
    EXPECT_NE(region.find("\"id\": \"4\""), std::string::npos);

    EXPECT_EQ(CSKTFocusDevice::MakeRuleBody({}),
              "{\r\n\t\"commonIgnore\": {\r\n\t\t\"regionIdRefs\": [],\r\n\t\t\"maxDetectionObjectSize\": "
              "\"1.00000,1.00000\",\r\n\t\t\"minDetectionObjectSize\": \"0.00100,0.00100\",\r\n\t\t\"detectionLevel\": "
              "\"5\"\r\n\t},\r\n\t\"rules\": [\r\n\t]\r\n}");
    EXPECT_EQ(CSKTFocusDevice::MakeRegionBody(store, {}), "{\r\n\t\"regions\": [\r\n\t]\r\n}");
}

class AIDeviceFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AIDeviceFixtureTest, FourPutsWithDigest)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, std::string(R"({"users": [["cam", "cam pass"]], "algorithm": ")") + GetParam() +
                                        "\"}");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = CameraConfig("127.0.0.1", session.CameraPort(), "cam", "cam pass");
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    // Through the XunAI server's region operation, as the client reaches the camera.
    int32_t error = -1;
    ASSERT_TRUE(QelXunAIAdapter(row).SetDeviceROI(&store, row, &error, 21));
    EXPECT_EQ(error, 0);

    std::vector<FixtureRecord> records = session.WaitRecords(8);
    ASSERT_EQ(records.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kUris[i]);
        const FixtureRecord& challenged = records[2 * i];
        const FixtureRecord& put = records[2 * i + 1];
        EXPECT_EQ(challenged.auth, "challenge");
        EXPECT_EQ(put.auth, "ok");
        EXPECT_EQ(put.user, "cam");
        EXPECT_EQ(put.method, "PUT");
        EXPECT_EQ(put.target, kUris[i]);
        EXPECT_EQ(put.Header("content-type"), "application/json");
        EXPECT_EQ(put.body, challenged.body);
        // The body is announced four bytes longer and followed by them.
        ASSERT_GE(put.body.size(), 4u);
        EXPECT_EQ(put.Header("content-length"), std::to_string(put.body.size()));
        EXPECT_EQ(put.body.substr(put.body.size() - 4), "\r\n\r\n");
        const std::string body = put.body.substr(0, put.body.size() - 4);
        if (UpdatingGoldens()) {
            WriteGolden(kGoldens[i], {"PUT", kUris[i], body});
            continue;
        }
        std::optional<GoldenRequest> golden = ReadGolden(kGoldens[i]);
        ASSERT_TRUE(golden.has_value());
        EXPECT_EQ(body, golden->body);
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, AIDeviceFixtureTest, ::testing::Values("MD5", "SHA-256"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "MD5" ? std::string("Md5") : std::string("Sha256");
                         });

// Apache httpd's mod_auth_digest checks the MD5 responses independently.
TEST(AIDeviceTest, FourPutsAgainstApacheDigest)
{
    ZEM_REQUIRE_HTTP(http);
    auto count = [&](const char* uri) {
        return zemtest::LinesWith(zemtest::Env("ZEM_TEST_HTTP_LOG").value_or(""),
                                  " " + http.user + " \"PUT " + std::string(uri) + " HTTP/1.1\" 200 ")
            .size();
    };
    size_t before[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = count(kUris[i]);
    }
    CQelMemoryConfig store = CameraConfig(http.http.host, http.http.port, http.user, http.password);
    int32_t error = -1;
    ASSERT_TRUE(CSKTFocusDevice().SetDeviceROI(&store, &error, 21));
    // Apache logs a request once it has answered it.
    for (int i = 0; i < 4; ++i) {
        for (int wait = 0; wait < 100 && count(kUris[i]) == before[i]; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(count(kUris[i]), before[i] + 1) << kUris[i];
    }
}

TEST(AIDeviceTest, Failures)
{
    CQelMemoryConfig store = CameraConfig("127.0.0.1", zemtest::FreeTcpPort(), "cam", "pw");
    CSKTFocusDevice camera;
    int32_t error = -1;
    EXPECT_FALSE(camera.SetDeviceROI(nullptr, &error, 21));
    EXPECT_EQ(error, kQelErrorArguments);
    error = -1;
    EXPECT_FALSE(camera.SetDeviceROI(&store, &error, 0));
    EXPECT_EQ(error, kQelErrorArguments);
    error = -1;
    EXPECT_FALSE(camera.SetDeviceROI(&store, &error, 77));
    EXPECT_EQ(error, kQelErrorNoDeviceRow);
    EXPECT_FALSE(LogLinesWith("ERROR - Not found CTBLQelDevice by [77]").empty());

    // A camera that does not answer: the first request fails and the code is left as it was.
    error = 5;
    EXPECT_FALSE(camera.SetDeviceROI(&store, &error, 21));
    EXPECT_EQ(error, 5);
    EXPECT_FALSE(LogLinesWith("ERROR - Request gconfig failed. [Dock]").empty());

    store.cameras.clear();
    EXPECT_FALSE(camera.SetDeviceROI(&store, &error, 21));
    EXPECT_EQ(error, kQelErrorNoDeviceRow);
    EXPECT_FALSE(LogLinesWith("ERROR - Not found CTBLCamera for Qel Device [21]").empty());
}

// A camera that refuses the login: the challenge is answered once, then the refusal stops the set-up.
TEST(AIDeviceTest, WrongPasswordStopsAfterOneAnsweredChallenge)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"users": [["cam", "right"]]})");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = CameraConfig("127.0.0.1", session.CameraPort(), "cam", "wrong");
    int32_t error = -1;
    EXPECT_FALSE(CSKTFocusDevice().SetDeviceROI(&store, &error, 21));
    std::vector<FixtureRecord> records = session.WaitRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].target, "/api/event/smart/gconfig");
    EXPECT_EQ(records[1].auth, "challenge");
}

}  // namespace
