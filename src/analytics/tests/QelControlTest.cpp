// The control port's model upload and restart, and the event pause, against the fixture.
#include "QelTestSupport.h"

#include "analytics/servers/QelTovarinAdapter.h"
#include "core/HashCalculator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>

using namespace qeltest;

namespace {

CQelMemoryConfig StoreFor(const FixtureSession& session)
{
    CQelMemoryConfig store = MakeSampleConfig();
    store.servers[0].SetWebPort(session.WebPort());
    store.servers[0].SetControlPort(session.ControlPort());
    return store;
}

std::string WriteRandomFile(const std::string& path, size_t size)
{
    std::mt19937 random(31);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

std::string Sha256Hex(const std::string& bytes)
{
    return CHashCalculator().GetHash(bytes);
}

TEST(QelControlTest, ModelUploadArrivesWhole)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none"})");
    ASSERT_TRUE(session.IsOpen());
    zemtest::TempDir folder;
    const std::string path = folder.Path() + "/yolo model.bin";
    const std::string bytes = WriteRandomFile(path, 3 * 1024 * 1024);
    CQelMemoryConfig store = StoreFor(session);
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    int32_t error = -1;
    ASSERT_TRUE(QelTovarinAdapter(row).UploadDNN(&store, row, &error, path));
    EXPECT_EQ(error, 0);
    std::vector<FixtureRecord> records = session.WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mark, 0x87654321u);
    EXPECT_EQ(records[0].xml, "<ManagerAPI>\r\n\t<Command>dnn_data</Command>\r\n\t<Method>set</Method>\r\n\t<Req>\r\n\t\t"
                              "<Action>upload</Action>\r\n\t\t<File>\r\n\t\t\t<Name>yolo model.bin</Name>\r\n\t\t\t"
                              "<Size>3145728</Size>\r\n\t\t</File>\r\n\t</Req>\r\n</ManagerAPI>\r\n");
    EXPECT_EQ(records[0].received, 3 * 1024 * 1024);
    EXPECT_EQ(records[0].sha256, Sha256Hex(bytes));
}

// The file is streamed: a large model does not raise the process's peak memory by its size.
TEST(QelControlTest, UploadStreamsInBoundedMemory)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "none"})");
    ASSERT_TRUE(session.IsOpen());
    zemtest::TempDir folder;
    const std::string path = folder.Path() + "/sparse.bin";
    constexpr off_t kSize = 64 * 1024 * 1024;
    {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    auto peakKiB = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return 0L;
    };
    CQelMemoryConfig store = StoreFor(session);
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    const long before = peakKiB();
    int32_t error = -1;
    ASSERT_TRUE(QelTovarinAdapter(row).UploadDNN(&store, row, &error, path));
    EXPECT_LT(peakKiB() - before, 32 * 1024);
    std::vector<FixtureRecord> records = session.WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].received, kSize);
}

struct ControlCase {
    const char* settings;
    bool restart;
    const char* file;  // "empty", "missing" or "small"
    int32_t error;
};

TEST(QelControlTest, ReplyCodesAndFrames)
{
    ZEM_REQUIRE_QEL(fixture);
    const ControlCase cases[] = {
        {R"({"manager": {"code": 415}})", false, "small", kQelErrorUnsupportedMedia},
        {R"({"manager": {"code": 500}})", false, "small", kQelErrorReplyCode},
        // Another frame mark fails even though the XML says 200.
        {R"({"manager": {"code": 200, "bad_mark": true}})", false, "small", kQelErrorReplyFrame},
        {R"({"manager": {"code": 200, "big_reply": true}})", false, "small", kQelErrorReplyFrame},
        {R"({"manager": {"code": 200}})", false, "empty", 0},
        {R"({"manager": {"code": 200}})", false, "missing", kQelErrorSend},
        {R"({"manager": {"code": 200}})", true, "", 0},
        {R"({"manager": {"code": 415}})", true, "", kQelErrorReplyCode},
        {R"({"manager": {"code": 500}})", true, "", kQelErrorReplyCode},
        // Codes that are no whole three-digit number are no success, whatever their first digits say.
        {R"({"manager": {"code": "200junk"}})", true, "", kQelErrorReplyCode},
        {R"({"manager": {"code": "4294967496"}})", true, "", kQelErrorReplyCode},
        {R"({"manager": {"code": ""}})", true, "", kQelErrorReplyCode},
    };
    zemtest::TempDir folder;
    WriteRandomFile(folder.Path() + "/small", 1000);
    WriteRandomFile(folder.Path() + "/empty", 0);
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.restart ? " restart" : std::string(" upload ") + c.file));
        FixtureSession session(fixture, c.settings);
        ASSERT_TRUE(session.IsOpen());
        CQelMemoryConfig store = StoreFor(session);
        const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
        const CTBLQel& row = *serverRow;
        QelTovarinAdapter adapter(row);
        int32_t error = -1;
        const bool ok = c.restart ? adapter.RestartQEL(&store, row, &error)
                                  : adapter.UploadDNN(&store, row, &error, folder.Path() + "/" + c.file);
        EXPECT_EQ(ok, c.error == 0);
        EXPECT_EQ(error, c.error);
        if (c.restart) {
            std::vector<FixtureRecord> records = session.WaitRecords(1);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].xml, "<ManagerAPI>\r\n\t<Command>program</Command>\r\n\t<Method>set</Method>\r\n\t"
                                      "<Req>\r\n\t\t<Action>restart</Action>\r\n\t</Req>\r\n</ManagerAPI>\r\n");
        } else if (std::string(c.file) == "empty") {
            std::vector<FixtureRecord> records = session.WaitRecords(1);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_NE(records[0].xml.find("<Size>0</Size>"), std::string::npos);
            EXPECT_EQ(records[0].received, 0);
        }
    }
    // The refused restart is logged with the reply; a 415 upload is not.
    EXPECT_FALSE(LogLinesWith("rcv: [<?xml version=\"1.0\" encoding=\"euc-kr\"?>").empty());
}

TEST(QelControlTest, UnreachableControlPort)
{
    CQelMemoryConfig store = MakeSampleConfig();
    store.servers[0].SetControlPort(zemtest::FreeTcpPort());
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    int32_t error = -1;
    EXPECT_FALSE(QelTovarinAdapter(row).RestartQEL(&store, row, &error));
    EXPECT_EQ(error, kQelErrorUnreachable);
    EXPECT_FALSE(LogLinesWith("ERROR - [TovarinQEL[Lab_127.0.0.1:7080]] Error raised when try connect to qel.").empty());
}

TEST(QelControlTest, PauseEventAsksTheStopPath)
{
    ZEM_REQUIRE_QEL(fixture);
    FixtureSession session(fixture, R"({"auth": "digest"})");
    ASSERT_TRUE(session.IsOpen());
    CQelMemoryConfig store = StoreFor(session);
    store.servers[0].SetAuthType(3);
    const std::shared_ptr<CTBLQel> serverRow = store.FindServer(store.servers[0].GetQelID());
    const CTBLQel& row = *serverRow;
    EXPECT_TRUE(QelTovarinAdapter(row).PauseEvent(&store, row, 3, 600, nullptr));
    std::vector<FixtureRecord> records = session.WaitRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].auth, "challenge");
    EXPECT_EQ(records[1].auth, "ok");
    EXPECT_EQ(records[1].target, "/event/stop.cgi?method=get&channel=3&timeout=600");
}

}  // namespace
