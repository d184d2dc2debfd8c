// The file store, upgrade information, registration and device-use requests against the fixture, and the
// lookups of applications and of the management server in the configuration.

#include "MgmtTestSupport.h"
#include "TestServices.h"

#include "core/DateTime.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/TextUtil.h"
#include "management/JovDataAdapter.h"
#include "management/UserMacRegRequest.h"
#include "tables/maps/TBLResource.h"
#include "tables/servers/TBLApplication.h"
#include "tables/servers/TBLClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace mgmttest;

namespace filestoretest {

constexpr const char* kUser = "operator";
constexpr const char* kPassword = "operator-pass";

CTBLResource MakeResource(int32_t id, const std::string& name, int64_t size, const std::string& hash)
{
    CTBLResource resource;
    resource.SetResourceID(id);
    resource.SetKind(3);
    resource.SetFileName(name);
    resource.SetFileSize(size);
    resource.SetFileHash(hash);
    return resource;
}

// Ends the process: 42 when the file is the resource with no more than 64 MiB of address space beyond what the
// process maps now, 1 when it is not, 2 when the bound could not be set.
[[noreturn]] void CheckUnderBoundedMemory(const std::string& path, const CTBLResource& resource)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t mappedKiB = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            mappedKiB = std::stoull(line.substr(7));
        }
    }
    const rlimit bound{(mappedKiB << 10) + (uint64_t(64) << 20), RLIM_INFINITY};
    if (mappedKiB == 0 || setrlimit(RLIMIT_AS, &bound) != 0) {
        _exit(2);
    }
    _exit(CJovDataAdapter::IsResourceFileComplete(path, resource) ? 42 : 1);
}

class FileStoreTest : public MgmtTest {
protected:
    // Starts the fixture with the scenario (merged over the demo one).
    void StartServer(const std::string& scenario)
    {
        ASSERT_TRUE(m_server.Start(Dir() + "/server", scenario, 0));
    }
    std::string Download(const CTBLResource& resource, std::atomic<int64_t>* progress = nullptr)
    {
        return CJovDataAdapter::DownloadFile("127.0.0.1", static_cast<uint16_t>(m_server.Port()), kUser, kPassword,
                                             resource, Dir() + "/downloads", progress);
    }
    std::vector<Json::Value> Downloads() const { return m_server.Answered("/filestore/download.cgi"); }

    MgmtServer m_server;
};

}  // namespace filestoretest

using namespace filestoretest;

TEST(CompareVersion, NumericFieldByField)
{
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    const Row rows[] = {
        {"1.2", "1.2.0", 0},     {"2.0.0.10", "2.0.0.9", 1}, {"", "0.1", -1},     {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},     {"3", "2.99.99", 1},        {"1.2x", "1.2", 0},  {"1.x", "1.0", 0},
        {"1..2", "1.0.2", 0},    {"0", "", 0},               {"10.0", "9.9.9.9", 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CompareVersion(row.a, row.b), row.expected) << row.a << " vs " << row.b;
    }
}

TEST_F(FileStoreTest, ResumesADroppedDownloadAndChecksTheDigest)
{
    const std::string source = Dir() + "/package.bin";
    const size_t size = 1000 * 1000 + 7;
    ASSERT_TRUE(WriteRandomFile(source, size, 27));
    const auto sha = OracleSha256(source);
    ASSERT_TRUE(sha);
    Json::Value scenario;
    scenario["files"]["7"] = source;
    scenario["download_drop"]["percent"] = 40;
    scenario["download_drop"]["times"] = 1;
    StartServer(scenario.toStyledString());
    const CTBLResource resource = MakeResource(7, "package.bin", static_cast<int64_t>(size), UpperText(*sha));

    // The fixture closes the connection once 40 % of the file went out: the call fails, the bytes stay.
    std::atomic<int64_t> progress{-1};
    EXPECT_EQ(Download(resource, &progress), "");
    const std::string local = Dir() + "/downloads/package.bin";
    const int64_t cut = static_cast<int64_t>(size) * 40 / 100;
    EXPECT_EQ(GetFileLength(local), cut);
    EXPECT_EQ(progress.load(), cut);

    // The next call asks for the rest only and ends with the fixture's file.
    EXPECT_EQ(Download(resource, &progress), local);
    EXPECT_EQ(progress.load(), static_cast<int64_t>(size) - cut);
    EXPECT_EQ(OracleSha256(local), sha);
    auto requests = Downloads();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"].asString(), "/filestore/download.cgi?resource=7&position=0");
    EXPECT_EQ(requests[1]["path"].asString(), "/filestore/download.cgi?resource=7&position=" + std::to_string(cut));
    EXPECT_EQ(requests[1]["status"].asInt(), 206);

    // A complete file is taken as it is, without a request.
    EXPECT_EQ(Download(resource, &progress), local);
    EXPECT_EQ(progress.load(), 0);
    EXPECT_EQ(Downloads().size(), 2u);
    EXPECT_FALSE(LogLinesWith("Successfully, write '" + local + "' file").empty());
}

TEST_F(FileStoreTest, AFileThatIsNotTheResourceIsFetchedAgain)
{
    const std::string source = Dir() + "/map.png";
    ASSERT_TRUE(WriteRandomFile(source, 50000, 1));
    const auto sha = OracleSha256(source);
    ASSERT_TRUE(sha);
    Json::Value scenario;
    scenario["files"]["3"] = source;
    StartServer(scenario.toStyledString());
    const std::string local = Dir() + "/downloads/map.png";

    // Same size, other content: downloaded again from the start.
    ASSERT_TRUE(CreateDirectoryRecursive(Dir() + "/downloads"));
    ASSERT_TRUE(WriteRandomFile(local, 50000, 2));
    EXPECT_EQ(Download(MakeResource(3, "map.png", 50000, *sha)), local);
    EXPECT_EQ(OracleSha256(local), sha);
    // Longer than the resource: the same.
    ASSERT_TRUE(WriteRandomFile(local, 60000, 3));
    EXPECT_EQ(Download(MakeResource(3, "map.png", 50000, *sha)), local);
    EXPECT_EQ(OracleSha256(local), sha);
    auto requests = Downloads();
    ASSERT_EQ(requests.size(), 2u);
    for (const Json::Value& request : requests) {
        EXPECT_EQ(request["path"].asString(), "/filestore/download.cgi?resource=3&position=0");
    }

    // A row whose digest names another file: what arrived is deleted, nothing is returned.
    const std::string other = std::string(64, 'a');
    EXPECT_EQ(Download(MakeResource(3, "map2.png", 50000, other)), "");
    EXPECT_EQ(GetFileLength(Dir() + "/downloads/map2.png"), -1);

    // Without a digest the size decides.
    EXPECT_EQ(Download(MakeResource(3, "map3.png", 50000, "")), Dir() + "/downloads/map3.png");
}

// The digest of a package is read piece by piece: a package larger than the memory the process may still take
// is checked all the same.
TEST_F(FileStoreTest, APackageLargerThanTheFreeMemoryIsChecked)
{
#if defined(ZEM_SANITIZE_thread) || defined(ZEM_SANITIZE_address)
    GTEST_SKIP() << "the sanitizers' own mappings do not fit a bound on the address space";
#endif
    // 256 MiB of zeros, sparse: nothing of it takes disk space.
    constexpr int64_t kSize = int64_t(256) << 20;
    const std::string path = Dir() + "/package.bin";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    close(fd);
    const auto sha = OracleSha256(path);
    ASSERT_TRUE(sha);
    const CTBLResource resource = MakeResource(5, "package.bin", kSize, *sha);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckUnderBoundedMemory(path, resource), ::testing::ExitedWithCode(42), "");
}

TEST_F(FileStoreTest, RefusedNamesLengthsAndReplies)
{
    const std::string source = Dir() + "/file.bin";
    ASSERT_TRUE(WriteRandomFile(source, 5000, 4));
    Json::Value scenario;
    scenario["files"]["5"] = source;
    StartServer(scenario.toStyledString());

    // Names that would leave the folder are refused before anything is sent.
    for (const char* name : {"../escape.bin", "/tmp/escape.bin", "a/b.bin", "..", "a\\b.bin", ""}) {
        EXPECT_EQ(Download(MakeResource(5, name, 5000, "")), "") << name;
    }
    EXPECT_EQ(GetFileLength(Dir() + "/escape.bin"), -1);
    EXPECT_TRUE(Downloads().empty());

    // A local part of 1000 bytes asks for position 1000 and takes only a Content-Length of 4000: the
    // fixture's file is 5000 bytes, the row says 6000.
    ASSERT_TRUE(CreateDirectoryRecursive(Dir() + "/downloads"));
    std::string part;
    ASSERT_TRUE(ReadFileData(source, part));
    part.resize(1000);
    ASSERT_TRUE(WriteDataToFile(Dir() + "/downloads/part.bin", part.data(), part.size()));
    EXPECT_EQ(Download(MakeResource(5, "part.bin", 6000, "")), "");
    EXPECT_FALSE(LogLinesWith("file size incorrect '5000/6000'").empty());
    EXPECT_EQ(Downloads().back()["path"].asString(), "/filestore/download.cgi?resource=5&position=1000");
    EXPECT_EQ(Download(MakeResource(5, "part.bin", 5000, "")), Dir() + "/downloads/part.bin");
    EXPECT_EQ(OracleSha256(Dir() + "/downloads/part.bin"), OracleSha256(source));

    // An unknown resource: 404 with a body is not the file.
    EXPECT_EQ(Download(MakeResource(99, "unknown.bin", 5000, "")), "");
    EXPECT_EQ(GetFileLength(Dir() + "/downloads/unknown.bin"), 0);
}

// A link planted at the download's name (to a file with part of the package, or to one of the same size) is not
// followed: the file it points to is neither read nor written, nothing is asked for, and the call fails with a line.
TEST_F(FileStoreTest, ALinkAtTheDownloadsNameLeavesItsTargetUntouched)
{
    const std::string source = Dir() + "/file.bin";
    ASSERT_TRUE(WriteRandomFile(source, 5000, 4));
    Json::Value scenario;
    scenario["files"]["5"] = source;
    StartServer(scenario.toStyledString());
    ASSERT_TRUE(CreateDirectoryRecursive(Dir() + "/downloads"));
    std::string part;
    ASSERT_TRUE(ReadFileData(source, part));
    part.resize(1000);
    for (const std::string& held : {part, std::string(5000, 'x')}) {
        SCOPED_TRACE(held.size());
        const std::string target = Dir() + "/target";
        ASSERT_TRUE(WriteDataToFile(target, held.data(), held.size()));
        const std::string local = Dir() + "/downloads/file.bin";
        std::filesystem::remove(local);
        ASSERT_EQ(symlink(target.c_str(), local.c_str()), 0);
        const size_t before = LogLinesWith("Error raised when open '" + local + "' file.").size();
        EXPECT_EQ(Download(MakeResource(5, "file.bin", 5000, "")), "");
        EXPECT_EQ(zemtest::ReadFile(target), held);
        EXPECT_EQ(LogLinesWith("Error raised when open '" + local + "' file.").size(), before + 1);
    }
    EXPECT_TRUE(Downloads().empty());
}

TEST_F(FileStoreTest, RepliesWithoutContentFail)
{
    for (int status : {204, 404}) {
        MgmtServer server;
        Json::Value scenario;
        scenario["download_status"] = status;
        ASSERT_TRUE(server.Start(Dir() + "/server" + std::to_string(status), scenario.toStyledString(), 0));
        EXPECT_EQ(CJovDataAdapter::DownloadFile("127.0.0.1", static_cast<uint16_t>(server.Port()), kUser, kPassword,
                                                MakeResource(1, "x.bin", 10, ""), Dir() + "/d", nullptr),
                  "")
            << status;
    }
    EXPECT_FALSE(LogLinesWith("Error raised when receive response message.").empty());
}

TEST_F(FileStoreTest, UpgradeInformationReadsTheNewestRow)
{
    StartServer("{}");
    m_server.Query("INSERT INTO TBL_Applications (ApplicationID, ResourceID, ApplicationKind, PlatformType, Version) "
                   "VALUES (1, 11, 5, 2, '1.9'), (2, 12, 5, 2, '1.10'), (3, 13, 5, 1, '9.0'), (4, 14, 6, 2, '9.0')");
    const auto port = static_cast<uint16_t>(m_server.Port());
    std::shared_ptr<CTBLApplication> application;
    ASSERT_TRUE(CJovDataAdapter::GetNewApplication("127.0.0.1", port, kUser, kPassword, 5, 2, 8080, "1.2",
                                                   application));
    ASSERT_TRUE(application);
    EXPECT_EQ(application->GetApplicationID(), 2);
    EXPECT_EQ(application->GetResourceID(), 12);
    EXPECT_EQ(application->GetVersion(), "1.10");
    EXPECT_EQ(m_server.Requests("/filestore/upgrade_information.cgi").back()["path"].asString(),
              "/filestore/upgrade_information.cgi?appkind=5&platform=2&webport=8080&version=1.2");

    // Nothing newer: true, the application left as it was.
    auto kept = application;
    EXPECT_TRUE(CJovDataAdapter::GetNewApplication("127.0.0.1", port, kUser, kPassword, 5, 2, 0, "1.10.0",
                                                   application));
    EXPECT_EQ(application, kept);

    MgmtServer failing;
    ASSERT_TRUE(failing.Start(Dir() + "/failing", "{\"upgrade_status\": 500}", 0));
    EXPECT_FALSE(CJovDataAdapter::GetNewApplication("127.0.0.1", static_cast<uint16_t>(failing.Port()), kUser,
                                                    kPassword, 5, 2, 0, "1.0", application));
}

TEST_F(FileStoreTest, RegistrationBodyIsEscapedXml)
{
    StartServer("{}");
    const auto port = static_cast<uint16_t>(m_server.Port());
    EXPECT_FALSE(CJovDataAdapter::RequestMacRegistration("127.0.0.1", port, kUser, kPassword, nullptr));

    MacRegistrationItem item;
    item.IPAddress = "192.168.7.2";
    item.MACAddress = "CIPHER+/=";
    item.DeviceName = "desk <1> & \"2\"";
    item.Description = "</Description><User>admin</User>";
    ASSERT_TRUE(CJovDataAdapter::RequestMacRegistration("127.0.0.1", port, kUser, kPassword, &item));
    const Json::Value record = m_server.Requests("/auth/macreg.cgi").back();
    EXPECT_EQ(record["path"].asString(), "/auth/macreg.cgi?");
    EXPECT_EQ(record["macreg"]["User"].asString(), kUser);
    EXPECT_EQ(record["macreg"]["EncType"].asString(), "1");
    EXPECT_EQ(record["macreg"]["IPAddress"].asString(), item.IPAddress);
    EXPECT_EQ(record["macreg"]["DeviceName"].asString(), item.DeviceName);
    EXPECT_EQ(record["macreg"]["Description"].asString(), item.Description);
    EXPECT_EQ(record["body"].asString(), CJovDataAdapter::BuildMacRegistrationBody(kUser, item) + "\r\n\r\n");

    MgmtServer refusing;
    ASSERT_TRUE(refusing.Start(Dir() + "/refusing", "{\"macreg_status\": 403}", 0));
    EXPECT_FALSE(CJovDataAdapter::RequestMacRegistration("127.0.0.1", static_cast<uint16_t>(refusing.Port()), kUser,
                                                         kPassword, &item));
}

TEST_F(FileStoreTest, DeviceUseAnswersTheStatus)
{
    StartServer("{}");
    EXPECT_EQ(CJovDataAdapter::SetQelDeviceUse("127.0.0.1", static_cast<uint16_t>(m_server.Port()), kUser, kPassword,
                                               17),
              200);
    EXPECT_EQ(m_server.Requests("/qel/setdeviceuse.cgi").back()["path"].asString(),
              "/qel/setdeviceuse.cgi?deviceid=17&use=0");
    MgmtServer refusing;
    ASSERT_TRUE(refusing.Start(Dir() + "/refusing", "{\"deviceuse_status\": 403}", 0));
    EXPECT_EQ(CJovDataAdapter::SetQelDeviceUse("127.0.0.1", static_cast<uint16_t>(refusing.Port()), kUser, kPassword,
                                               17),
              403);
    EXPECT_EQ(CJovDataAdapter::SetQelDeviceUse("127.0.0.1", static_cast<uint16_t>(zemtest::FreeTcpPort()), kUser,
                                               kPassword, 17),
              -1);
}

// ---------------------------------------------------------------- the registration dialog's logic

namespace filestoretest {

class RecordingRegistrationView : public IUserMacRegRequestView {
public:
    void ShowAdapters(const std::vector<NetworkAdapterInfo>& adapters) override { shownAdapters = adapters.size(); }
    void ShowDetails(const NetworkAdapterInfo& adapter, bool editable) override
    {
        details.push_back(adapter.mac);
        deviceNameEditable = editable;
    }
    void ShowMessage(const std::string& caption, const std::string& text) override
    {
        messages.push_back(caption + "|" + text);
    }
    void Close(int result) override { results.push_back(result); }

    size_t shownAdapters = 0;
    std::vector<std::string> details;
    bool deviceNameEditable = false;
    std::vector<std::string> messages;
    std::vector<int> results;
};

// A language file whose texts 502 and 503 are known.
void LoadRegistrationTexts(const std::string& folder)
{
    std::string text;
    for (int i = 0; i < 502; ++i) {
        text += "text " + std::to_string(i) + "\n";
    }
    text += "not registered\nregistration requested\n";
    ASSERT_TRUE(WriteDataToFile(folder + "/ZEM_ENG.txt", text.data(), text.size()));
    ASSERT_EQ(CMultiLang::GetInstance().LoadTextFile(folder, "ZEM", CMultiLang::kMainTable,
                                                     CMultiLang::kLanguageEnglish),
              CMultiLang::kLanguageEnglish);
}

}  // namespace filestoretest

using namespace filestoretest;

TEST_F(FileStoreTest, RegistrationDialogSendsTheSelectedAdapter)
{
    LoadRegistrationTexts(Dir());
    StartServer("{}");
    RecordingRegistrationView view;
    CUserMacRegRequest dialog(view);
    dialog.SetTarget("127.0.0.1", m_server.Port(), kUser, kPassword);
    dialog.SetCaption("Zem");
    dialog.Init();
    EXPECT_EQ(view.shownAdapters, AdapterMacs().size());
    ASSERT_EQ(view.details.size(), 1u);
    EXPECT_EQ(view.details[0], AdapterMacs()[0]);
    // The adapters have a description: it is the device name, not editable.
    EXPECT_FALSE(view.deviceNameEditable);
    dialog.SetDeviceName("ignored");
    EXPECT_EQ(dialog.GetDeviceName(), "test adapter");

    dialog.SelectAdapter(1);
    dialog.SelectAdapter(7);  // outside the list: nothing
    ASSERT_EQ(view.details.size(), 2u);
    // The limit counts characters, not bytes, and never cuts one in two.
    for (const std::string character : {"\xC3\xA9", "\xEA\xB0\x80"}) {
        std::string typed;
        for (size_t i = 0; i < 130; ++i) {
            typed += character;
        }
        dialog.SetDescription(typed);
        EXPECT_EQ(dialog.GetDescription(), typed.substr(0, 128 * character.size())) << character;
    }
    dialog.SetDescription(std::string(100, 'a') + std::string(40, 'b'));
    EXPECT_EQ(dialog.GetDescription(), std::string(100, 'a') + std::string(28, 'b'));
    dialog.Request();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Zem|registration requested");
    EXPECT_EQ(view.results, std::vector<int>{CUserMacRegRequest::kResultOk});
    const Json::Value record = m_server.Requests("/auth/macreg.cgi").back();
    EXPECT_EQ(record["macreg"]["MACAddress"].asString(), OracleCipher(AdapterMacs()[1], Dir()).value_or("?"));
    EXPECT_EQ(record["macreg"]["IPAddress"].asString(), "192.168.7.3");
    EXPECT_EQ(record["macreg"]["DeviceName"].asString(), "test adapter");

    // A refusal shows the other text and still closes with OK.
    MgmtServer refusing;
    ASSERT_TRUE(refusing.Start(Dir() + "/refusing", "{\"macreg_status\": 403}", 0));
    RecordingRegistrationView refused;
    CUserMacRegRequest second(refused);
    second.SetTarget("127.0.0.1", refusing.Port(), kUser, kPassword);
    second.Init();
    second.Request();
    EXPECT_EQ(refused.messages, std::vector<std::string>{"|not registered"});
    EXPECT_EQ(refused.results, std::vector<int>{CUserMacRegRequest::kResultOk});

    // No server: closes without sending or showing anything; cancel closes with the cancel result.
    RecordingRegistrationView nowhere;
    CUserMacRegRequest third(nowhere);
    third.Init();
    third.Request();
    third.Cancel();
    EXPECT_TRUE(nowhere.messages.empty());
    EXPECT_EQ(nowhere.results, (std::vector<int>{CUserMacRegRequest::kResultOk, CUserMacRegRequest::kResultCancel}));
    CMultiLang::GetInstance().RemoveAll();
}

TEST_F(FileStoreTest, RegistrationWithoutAdaptersSendsTheCipherOfNothing)
{
    CJovDataAdapter::SetAdapterSource([] { return std::vector<NetworkAdapterInfo>(); });
    StartServer("{}");
    RecordingRegistrationView view;
    CUserMacRegRequest dialog(view);
    dialog.SetTarget("127.0.0.1", m_server.Port(), kUser, kPassword);
    dialog.Init();
    EXPECT_EQ(view.shownAdapters, 0u);
    EXPECT_TRUE(view.deviceNameEditable);
    dialog.SetDeviceName("my desk");
    dialog.Request();
    const Json::Value record = m_server.Requests("/auth/macreg.cgi").back();
    EXPECT_EQ(record["macreg"]["IPAddress"].asString(), "");
    EXPECT_EQ(record["macreg"]["DeviceName"].asString(), "my desk");
    EXPECT_EQ(record["macreg"]["MACAddress"].asString(), OracleCipher("", Dir()).value_or("?"));
}

// ---------------------------------------------------------------- lookups in the configuration

namespace filestoretest {

class ConfigurationLookupTest : public FileStoreTest {
protected:
    void SetUp() override
    {
        FileStoreTest::SetUp();
        StartServer("{}");
        ASSERT_TRUE(m_db.Open(m_server.DbPath()));
        CJovDataAdapter::ResetServerClientCache();
    }
    void Reload(const char* table) { ASSERT_TRUE(m_db.store.LoadEntityList(table)); }
    // A server row: key, kind, online, seconds since its last announcement, address, detail1.
    void AddClient(int key, int kind, int online, int age, const std::string& address, const std::string& detail1)
    {
        SystemTime then = GetLocalSystemTime();
        then = AddSecondsToSystemTime(then, -age);
        m_server.Query(FormatText("INSERT INTO TBL_Client (clientid, name, addr, web_port, access_time, kind, "
                                  "isdeleted, isonline, Detail1, ExternalAddress, ExternalPort) VALUES (%d, 's%d', "
                                  "'%s', 8%03d, '%s', %d, 0, %d, '%s', '', 0)",
                                  key, key, address.c_str(), key, FormatSystemTimeText(then, false).c_str(), kind,
                                  online, detail1.c_str()));
    }

    FixtureDatabase m_db;
};

}  // namespace filestoretest

TEST_F(ConfigurationLookupTest, ServerRowByKindActivityAndDetail)
{
    AddClient(1, 1002, 1, 10, "10.0.0.1", "0");
    AddClient(2, 1001, 1, 10, "10.0.0.2", "1");
    AddClient(3, 1003, 0, 10, "10.0.0.3", "1");   // offline
    AddClient(4, 1002, 1, 900, "10.0.0.4", "1");  // last seen 15 minutes ago
    AddClient(5, 6, 1, 10, "", "1");              // no address
    AddClient(6, 5, 1, 10, "10.0.0.6", "1");      // an operator client
    // Without a ServerKind row: kinds 1002, 1001, 1003 and 6; the later row with a Detail1 wins.
    auto chosen = CJovDataAdapter::FindServerClient(m_db.store);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetClientID(), 2);

    // The choice is kept while its row is active.
    m_server.Query("UPDATE TBL_Client SET Detail1 = '0' WHERE clientid = 2");
    AddClient(7, 1002, 1, 10, "10.0.0.7", "5");
    Reload("TBL_Client");
    EXPECT_EQ(CJovDataAdapter::FindServerClient(m_db.store)->GetClientID(), 2);
    // Gone inactive: chosen again (row 1 first, row 7 has a Detail1).
    m_server.Query("UPDATE TBL_Client SET isonline = 0 WHERE clientid = 2");
    Reload("TBL_Client");
    EXPECT_EQ(CJovDataAdapter::FindServerClient(m_db.store)->GetClientID(), 7);

    // "nvr" in lower case: kind 1001 only.
    m_server.Query("INSERT INTO TBL_SystemSettings (Category, \"Key\", Setting) VALUES (3, 'ServerKind', 'nvr')");
    m_server.Query("UPDATE TBL_Client SET isonline = 1 WHERE clientid = 2");
    m_server.Query("UPDATE TBL_Client SET isonline = 0 WHERE clientid = 7");
    Reload("TBL_Client");
    CJovDataAdapter::ResetServerClientCache();
    EXPECT_EQ(CJovDataAdapter::FindServerClient(m_db.store)->GetClientID(), 2);
    m_server.Query("UPDATE TBL_Client SET isonline = 0 WHERE clientid = 2");
    Reload("TBL_Client");
    EXPECT_FALSE(CJovDataAdapter::FindServerClient(m_db.store));

    // The address the load told the store comes first.
    std::string address;
    int32_t port = 0;
    EXPECT_FALSE(CJovDataAdapter::GetServerAddress(m_db.store, address, port));
    m_db.store.SetManagementServer("mgmt.example", 8180);
    ASSERT_TRUE(CJovDataAdapter::GetServerAddress(m_db.store, address, port));
    EXPECT_EQ(address, "mgmt.example");
    EXPECT_EQ(port, 8180);
    // A database file lies on this computer.
    EXPECT_EQ(CJovDataAdapter::GetDatabaseAddress(m_db.store), "127.0.0.1");
}

TEST_F(ConfigurationLookupTest, ServerRowTiesGoToTheFirstAndOutsideAddressesCount)
{
    AddClient(1, 1002, 1, 10, "10.0.0.1", "0");
    AddClient(2, 1002, 1, 10, "10.0.0.2", "");
    m_server.Query("UPDATE TBL_Client SET ExternalAddress = 'outside.example', ExternalPort = 9443 WHERE clientid = 1");
    Reload("TBL_Client");
    std::string address;
    int32_t port = 0;
    ASSERT_TRUE(CJovDataAdapter::GetServerAddress(m_db.store, address, port));
    EXPECT_EQ(address, "outside.example");
    EXPECT_EQ(port, 9443);
}

TEST_F(ConfigurationLookupTest, ApplicationToUpgradeToIsTheHighestNewer)
{
    struct Row {
        std::vector<std::string> versions;  // of kind 5, platform 2, keys from 1
        int expected;                       // key, 0 for none
    };
    const Row rows[] = {
        {{"1.2.0"}, 0},                 // the running version only
        {{"1.1"}, 0},                   // older only: never a downgrade
        {{"1.1", "1.3"}, 2},            // older and newer
        {{"1.10", "1.9", "1.3"}, 1},    // the highest of the newer
        {{"2.0", "2.0.0"}, 1},          // equal versions: the first row
    };
    for (const Row& row : rows) {
        m_server.Query("DELETE FROM TBL_Applications");
        int key = 1;
        for (const std::string& version : row.versions) {
            m_server.Query(FormatText("INSERT INTO TBL_Applications (ApplicationID, ResourceID, ApplicationKind, "
                                      "PlatformType, Version) VALUES (%d, 1, 5, 2, '%s')",
                                      key++, version.c_str()));
        }
        // Rows of another kind or platform never count.
        m_server.Query("INSERT INTO TBL_Applications (ApplicationID, ResourceID, ApplicationKind, PlatformType, "
                       "Version) VALUES (90, 1, 5, 1, '99'), (91, 1, 4, 2, '99')");
        Reload("TBL_Applications");
        auto found = CJovDataAdapter::FindApplication(m_db.store, 5, "1.2", 2);
        EXPECT_EQ(found ? found->GetApplicationID() : 0, row.expected) << row.versions.size();
    }
}
