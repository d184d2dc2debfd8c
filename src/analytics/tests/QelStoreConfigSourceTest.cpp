// The configuration source over a data store: the rows the analytics-server services read, from a database of
// the test's own (SQLite), and a request made from them through the front.
#include "QelTestSupport.h"

#include "analytics/QelDataInterface.h"
#include "core/StringCipher.h"
#include "tables/tests/TablesTestSupport.h"

#include <gtest/gtest.h>

using namespace qeltest;

namespace {

class QelStoreConfigSourceTest : public ::testing::Test {
protected:
    void Seed(tablestest::TablesDatabase& db, int webPort)
    {
        ASSERT_TRUE(db.Insert("TBL_Qel", {{"QelID", "1"}, {"Name", "Lab"}, {"Type", "1"}, {"AuthType", "0"},
                                          {"Addr", "127.0.0.1"}, {"WebPort", std::to_string(webPort)},
                                          {"SecureWebPort", "7443"}, {"ControlPort", "28999"}, {"UseSecure", "0"},
                                          {"UseExternalAddress", "1"}, {"ExternalAddress", "203.0.113.9"},
                                          {"ExternalPort", "17080"}, {"UseFR", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "11"}, {"QelID", "1"}, {"DeviceID", "101"},
                                                {"ChannelNo", "4"}, {"Enable", "1"}, {"Protocol", "3"},
                                                {"StreamType", "0"}, {"UseLPR", "1"}, {"UseFR", "0"},
                                                {"AnalysisFps", "7"}, {"AnalysisNetworkSize", "1"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "12"}, {"QelID", "1"}, {"DeviceID", "102"},
                                                {"ChannelNo", "2"}, {"Enable", "0"}}));
        ASSERT_TRUE(db.Insert("TBL_QelDevice", {{"QelDeviceID", "13"}, {"QelID", "2"}, {"ChannelNo", "9"}}));
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "101"}, {"name", "Gate"}, {"vendor", "SK telecom"},
                                             {"model_name", "FIC-BM2A1-G"}, {"addr", "10.0.0.5"}, {"web_port", "8080"},
                                             {"id", "root"}, {"password", AriaEncryptString("cam-pass")},
                                             {"xun_no", "5"}, {"xun_channel", "3"}, {"PTZControl", "0"},
                                             {"device_type", "PTZ"}}));
        ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "102"}, {"name", "Lobby"}, {"xun_no", "-1"}}));
        ASSERT_TRUE(db.Insert("TBL_Xun", {{"no", "5"}, {"name", "Recorder"}, {"addr", "10.0.0.2"},
                                          {"web_port", "81"}, {"SecureWebPort", "444"}, {"RtspPort", "555"}}));
        ASSERT_TRUE(db.Insert("TBL_User", {{"no", "1"}, {"id", "admin"}, {"password", "u-pass"}, {"setup", "1"}}));
    }
};

TEST_F(QelStoreConfigSourceTest, RowsReadByColumnName)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    Seed(db, 7080);
    CQelStoreConfigSource source(db.Store());
    EXPECT_EQ(source.GetSourceID(), db.Store().GetStoreID());

    std::optional<QelServerRow> server = source.FindServer(1);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->name, "Lab");
    EXPECT_EQ(server->webPort, 7080);
    EXPECT_EQ(server->controlPort, 28999);
    EXPECT_TRUE(server->useExternalAddress);
    EXPECT_TRUE(server->useFR);
    // Not in external-address mode: the row's own address.
    EXPECT_EQ(server->GetConnectAddress(), "127.0.0.1");
    EXPECT_TRUE(server->accessID.empty());
    // The client's context completes the row.
    std::optional<QelServerRow> outside =
        CQelStoreConfigSource(db.Store(), {true, "operator", "op-pass", "192.0.2.1"}).FindServer(1);
    EXPECT_EQ(outside->GetConnectAddress(), "203.0.113.9");
    EXPECT_EQ(outside->GetConnectPort(), 17080);
    EXPECT_EQ(outside->accessID, "operator");
    EXPECT_EQ(outside->accessPassword, "op-pass");
    EXPECT_EQ(outside->loopbackSubstitute, "192.0.2.1");
    EXPECT_FALSE(source.FindServer(3));

    std::vector<QelDeviceRow> devices = source.GetServerDevices(1);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].qelDeviceID, 11);
    EXPECT_EQ(devices[0].channelNo, 4);
    EXPECT_EQ(devices[0].protocol, 3);
    EXPECT_TRUE(devices[0].useLPR);
    EXPECT_EQ(devices[0].analysisFps, 7);
    EXPECT_EQ(devices[0].analysisNetworkSize, 1);
    EXPECT_FALSE(devices[1].enable);
    EXPECT_EQ(source.FindDevice(13)->qelID, 2);
    EXPECT_EQ(GetStatusRequestTarget(source, 1), "4,2");

    std::optional<QelCameraRow> camera = source.FindCamera(101);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->plainPassword, "cam-pass");
    EXPECT_EQ(camera->modelName, "FIC-BM2A1-G");
    EXPECT_EQ(camera->webPort, 8080);
    EXPECT_EQ(camera->xunChannel, 3);
    EXPECT_TRUE(camera->IsPTZCamera());
    std::optional<QelRecorderRow> recorder = source.FindCameraRecorder(101);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->addr, "10.0.0.2");
    EXPECT_EQ(recorder->rtspPort, 555);
    EXPECT_FALSE(source.FindCameraRecorder(102));

    std::vector<QelUserRow> users = source.GetUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].plainPassword, "u-pass");
    EXPECT_EQ(users[0].setup, 1);
    EXPECT_TRUE(source.GetDeviceRegions(11).empty());
    EXPECT_TRUE(source.GetDeviceLines(11).empty());
    EXPECT_FALSE(source.FindRule(1));
}

// Passwords kept as hashes have no plain form: no user is sent.
TEST_F(QelStoreConfigSourceTest, HashedPasswordsLeaveTheUsersOut)
{
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    Seed(db, 7080);
    ASSERT_TRUE(db.Insert("TBL_SystemSettings", {{"SystemSettingID", "1"}, {"Category", "1"},
                                                 {"Key", "PasswordHashed"}, {"Setting", "1"}}));
    CQelStoreConfigSource source(db.Store());
    EXPECT_TRUE(source.GetUsers().empty());
}

// The front over the store: the server's row found by its number, the request sent to it.
TEST_F(QelStoreConfigSourceTest, FrontRequestFromStoredRows)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none"})");
    ASSERT_TRUE(session.IsOpen());
    TABLES_OPEN_DATABASE(db, tablestest::Backend::SQLite);
    Seed(db, session.WebPort());
    CQelStoreConfigSource source(db.Store(), {false, "operator", "op-pass", ""});
    int32_t error = -1;
    EXPECT_TRUE(CQelDataInterface::PauseEvent(source, 1, 4, 30, &error));
    EXPECT_EQ(error, 0);
    std::vector<FixtureRecord> records = session.WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "/event/stop.cgi?method=get&channel=4&timeout=30&id=operator&password=op-pass");
}

}  // namespace
