// The upgrade end to end: the row to upgrade to, the package from the fixture's file store, readiness asked
// again until the application is ready, the checked package handed to a stub installer.

#include "MgmtTestSupport.h"

#include "ScopedEnv.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/StringCipher.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "management/InstallerSetup.h"
#include "management/Upgrade.h"
#include "tables/accounts/TBLUser.h"
#include "tables/servers/TBLApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mgmttest;

namespace upgradetest {

// Records what the installer found: its folder and the settings file's permissions and text.
const char* const kStubInstaller =
    "#!/usr/bin/python3\n"
    "import json, os, stat\n"
    "conf = open('Installer.conf', encoding='utf-8').read()\n"
    "record = {'cwd': os.getcwd(), 'conf_mode': stat.S_IMODE(os.stat('Installer.conf').st_mode),\n"
    "          'folder_mode': stat.S_IMODE(os.stat('.').st_mode), 'conf': conf}\n"
    "path = os.environ['FAKE_INSTALLER_LOG']\n"
    "open(path + '.new', 'w').write(json.dumps(record))\n"
    "os.replace(path + '.new', path)\n";

struct ReadinessAnswers {
    std::atomic<int> readyAfter{0};  // answer "not ready" this many times
    std::atomic<int> asked{0};
    std::atomic<int> resourceQueries{0};
    std::vector<int32_t> finished;
    std::mutex lock;
    FileServerInfo server;
};

void AnswerUpgrade(const PublishedMessage& message)
{
    auto* answers = static_cast<ReadinessAnswers*>(message.context);
    if (message.topic == CUpgrade::kMsgQueryReadyDownload) {
        if (answers->asked.fetch_add(1) < answers->readyAfter.load()) {
            *reinterpret_cast<int32_t*>(message.first) = 1;
        }
    } else if (message.topic == CUpgrade::kMsgQueryOwnerWindow) {
        *reinterpret_cast<uint64_t*>(message.first) = 0x1234;
    } else if (message.topic == CUpgrade::kMsgQueryResource) {
        answers->resourceQueries.fetch_add(1);
        *reinterpret_cast<std::string*>(message.second) = "text " + std::to_string(message.first);
    } else if (message.topic == CUpgrade::kMsgQueryScheduleFileServer) {
        std::lock_guard guard(answers->lock);
        *reinterpret_cast<FileServerInfo*>(message.first) = answers->server;
    } else if (message.topic == CUpgrade::kMsgScheduleUpgradeFinished) {
        std::lock_guard guard(answers->lock);
        answers->finished.push_back(static_cast<int32_t>(message.second));
    }
}

class UpgradeTest : public MgmtTest {
protected:
    void SetUp() override
    {
        MgmtTest::SetUp();
        m_programFolder = Dir() + "/program/";
        ASSERT_TRUE(CreateDirectoryRecursive(m_programFolder));
        ASSERT_EQ(chmod(m_programFolder.c_str(), 0755), 0);  // an installation's folder, whatever the umask
        // A 64-bit program stands for the client; the stub for the installer.
        char elf[64] = {};
        ASSERT_TRUE(std::ifstream("/proc/self/exe", std::ios::binary).read(elf, sizeof elf).good());
        ASSERT_TRUE(WriteDataToFile(m_programFolder + "zem", elf, sizeof elf));
        ASSERT_TRUE(WriteDataToFile(m_programFolder + "Installer", kStubInstaller, std::strlen(kStubInstaller)));
        ASSERT_EQ(chmod((m_programFolder + "Installer").c_str(), 0755), 0);
        m_installerLog = Dir() + "/installer.json";
        m_installerEnv = std::make_unique<zemtest::ScopedEnv>("FAKE_INSTALLER_LOG", m_installerLog);

        // Packages of three versions; the newest is what must be installed.
        for (int n = 1; n <= 3; ++n) {
            m_packages.push_back(Dir() + "/package" + std::to_string(n) + ".bin");
            ASSERT_TRUE(WriteRandomFile(m_packages.back(), 200000 + n, static_cast<unsigned>(n)));
        }
        Json::Value scenario;
        for (int n = 1; n <= 3; ++n) {
            scenario["files"][std::to_string(10 + n)] = m_packages[static_cast<size_t>(n - 1)];
        }
        ASSERT_TRUE(m_server.Start(Dir() + "/server", scenario.toStyledString(), 0));
        m_server.Query("INSERT INTO TBL_User (no, id, password) VALUES (1, 'operator', 'operator-pass')");
        const char* versions[] = {"1.1", "1.3", "1.10"};
        for (int n = 1; n <= 3; ++n) {
            const std::string& package = m_packages[static_cast<size_t>(n - 1)];
            m_server.Query(FormatText("INSERT INTO TBL_Resources (ResourceID, Name, Kind, FileName, FileSize, "
                                      "FileHash, IsDeleted) VALUES (%d, 'zem', 3, 'zem-%s.pkg', %lld, '%s', 0)",
                                      10 + n, versions[n - 1], static_cast<long long>(GetFileLength(package)),
                                      OracleSha256(package).value_or("").c_str()));
            m_server.Query(FormatText("INSERT INTO TBL_Applications (ApplicationID, ResourceID, ApplicationKind, "
                                      "PlatformType, Version) VALUES (%d, %d, 5, 2, '%s')",
                                      n, 10 + n, versions[n - 1]));
        }
        ASSERT_TRUE(m_db.Open(m_server.DbPath()));
        m_db.store.SetManagementServer("127.0.0.1", m_server.Port());

        m_upgrade.SetProgram(m_programFolder, "zem");
        m_upgrade.SetDataStore(&m_db.store);
        m_upgrade.SetApplicationKind(5);
        m_upgrade.SetVersion("1.2.0.0");
        m_upgrade.SetTitle("Zem upgrade");
        m_upgrade.SetInstallerRoot(Dir() + "/state");
        m_upgrade.SetRetryDelayMs(50);
        auto user = std::dynamic_pointer_cast<CTBLUser>(m_db.store.GetEntity("TBL_User", 1));
        ASSERT_TRUE(user);
        m_upgrade.SetUser(*user);
        m_upgrade.Subscribe(&AnswerUpgrade, &m_answers, 0);
    }
    void TearDown() override
    {
        m_upgrade.Stop();
        MgmtTest::TearDown();
    }
    bool WaitForInstaller(Json::Value& record) const
    {
        for (int i = 0; i < 3000; ++i) {
            Json::CharReaderBuilder builder;
            std::istringstream in(zemtest::ReadFile(m_installerLog));
            std::string errors;
            if (Json::parseFromStream(builder, in, &record, &errors)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string m_programFolder;
    std::string m_installerLog;
    std::unique_ptr<zemtest::ScopedEnv> m_installerEnv;
    std::vector<std::string> m_packages;
    MgmtServer m_server;
    FixtureDatabase m_db;
    ReadinessAnswers m_answers;
    CUpgrade m_upgrade;
};

}  // namespace upgradetest

using namespace upgradetest;

TEST_F(UpgradeTest, InstallsTheHighestNewerVersionOnceTheApplicationIsReady)
{
    int32_t platform = 0;
    ASSERT_TRUE(m_upgrade.GetPlatformType(platform));
    EXPECT_EQ(platform, CUpgrade::kPlatform64);
    m_answers.readyAfter = 2;
    ASSERT_EQ(m_upgrade.Upgrade(), 0);
    Json::Value installer;
    ASSERT_TRUE(WaitForInstaller(installer));

    // Asked three times; the package came once (later runs find it complete).
    EXPECT_EQ(m_answers.asked.load(), 3);
    auto downloads = m_server.Answered("/filestore/download.cgi");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]["path"].asString(), "/filestore/download.cgi?resource=13&position=0");
    const std::string package = m_programFolder + "FileStore/App/zem-1.10.pkg";
    EXPECT_EQ(OracleSha256(package), OracleSha256(m_packages[2]));

    const std::string folder = Dir() + "/state/Tovarin/5";
    EXPECT_EQ(installer["cwd"].asString(), folder);
    EXPECT_EQ(installer["conf_mode"].asInt(), 0600);
    EXPECT_EQ(installer["folder_mode"].asInt(), 0700);
    CXmlCfg document;
    ASSERT_TRUE(document.ToCfg(installer["conf"].asString()));
    CInstallerSetup setup;
    setup.Read(document);
    EXPECT_EQ(setup.InstallFilePath, package);
    EXPECT_EQ(setup.MainFilePath, m_programFolder + "zem");
    EXPECT_EQ(setup.TargetPath, Dir());
    EXPECT_EQ(setup.InstallVersion, "1.10");
    EXPECT_EQ(setup.LoginID, "operator");
    EXPECT_EQ(setup.Password, "operator-pass");
    EXPECT_EQ(setup.Title, "Zem upgrade");
    EXPECT_EQ(setup.Owner, 0x1234u);
    EXPECT_EQ(setup.WaitSeconds, 0);
    EXPECT_EQ(setup.AllowUserCancellation, 1);
    // WaitSeconds 0: the three messages are not asked for and stay empty.
    EXPECT_EQ(m_answers.resourceQueries.load(), 0);
    EXPECT_EQ(setup.InstallMessage, "");
    EXPECT_EQ(document.GetValue("$Installer$$FailMessage$"), "");
}

TEST_F(UpgradeTest, NothingToUpgradeToAndAnUnreadableProgram)
{
    m_upgrade.SetVersion("1.10");
    EXPECT_EQ(m_upgrade.Upgrade(), -1);
    m_upgrade.SetVersion("2.0");  // every row is older: never a downgrade
    EXPECT_EQ(m_upgrade.Upgrade(), -1);
    m_upgrade.SetProgram(m_programFolder, "Installer");  // a script, no binary type
    EXPECT_EQ(m_upgrade.Upgrade(), -2);
    EXPECT_FALSE(LogLinesWith("Can't get binary type.").empty());

    // A 32-bit program asks for platform 1, which has no rows.
    std::string elf(64, '\0');
    elf.replace(0, 5, "\x7f" "ELF\x01");
    ASSERT_TRUE(WriteDataToFile(m_programFolder + "zem32", elf.data(), elf.size()));
    m_upgrade.SetProgram(m_programFolder, "zem32");
    int32_t platform = 0;
    ASSERT_TRUE(m_upgrade.GetPlatformType(platform));
    EXPECT_EQ(platform, CUpgrade::kPlatform32);
    m_upgrade.SetVersion("1.0");
    EXPECT_EQ(m_upgrade.Upgrade(), -1);
    EXPECT_TRUE(m_server.Answered("/filestore/download.cgi").empty());
}

TEST_F(UpgradeTest, APackageThatIsNotTheResourceIsNeverRun)
{
    auto application = std::dynamic_pointer_cast<CTBLApplication>(m_db.store.GetEntity("TBL_Applications", 3));
    ASSERT_TRUE(application);
    // The right size, other bytes.
    const std::string forged = Dir() + "/forged.pkg";
    ASSERT_TRUE(WriteRandomFile(forged, static_cast<size_t>(GetFileLength(m_packages[2])), 99));
    EXPECT_FALSE(m_upgrade.Install(*application, forged));
    // A resource row without a digest cannot vouch for any package.
    m_server.Query("UPDATE TBL_Resources SET FileHash = '' WHERE ResourceID = 13");
    ASSERT_TRUE(m_db.store.LoadEntityList("TBL_Resources"));
    EXPECT_FALSE(m_upgrade.Install(*application, m_packages[2]));
    EXPECT_EQ(GetFileLength(Dir() + "/state/Tovarin/5/Installer.conf"), -1);
    EXPECT_EQ(GetFileLength(m_installerLog), -1);

    // The real package goes; with WaitSeconds set the messages are asked for.
    m_server.Query(FormatText("UPDATE TBL_Resources SET FileHash = '%s' WHERE ResourceID = 13",
                              UpperText(OracleSha256(m_packages[2]).value_or("")).c_str()));
    ASSERT_TRUE(m_db.store.LoadEntityList("TBL_Resources"));
    EXPECT_TRUE(m_upgrade.Install(*application, m_packages[2]));
    Json::Value installer;
    ASSERT_TRUE(WaitForInstaller(installer));
    EXPECT_EQ(installer["conf_mode"].asInt(), 0600);
}

// The installer is copied into its own folder and run from there only as a file nobody but this user or root could
// have put there or changed: one its group or others may write, or a link, is neither copied nor run, with one line
// naming the file and why; the copy is its owner's only, and a copy left there before is replaced, not run.
TEST_F(UpgradeTest, AnInstallerOthersCouldChangeIsNeitherCopiedNorRun)
{
    auto application = std::dynamic_pointer_cast<CTBLApplication>(m_db.store.GetEntity("TBL_Applications", 3));
    ASSERT_TRUE(application);
    const std::string installer = m_programFolder + "Installer";
    const std::string copy = Dir() + "/state/Tovarin/5/Installer";
    const std::string sound = Dir() + "/sound-installer";
    ASSERT_TRUE(std::filesystem::copy_file(installer, sound));
    for (const zemtest::UntrustedLibrary& file : zemtest::UntrustedLibraries(sound)) {
        SCOPED_TRACE(file.what);
        std::filesystem::remove(installer);
        ASSERT_TRUE(std::filesystem::copy_file(sound, installer));
        ASSERT_EQ(chmod(installer.c_str(), 0755), 0);
        file.make(installer);
        const std::string line = "ERROR - The installer '" + installer + "' is not used: " + file.why;
        const size_t before = LogLinesWith(line).size();
        std::filesystem::remove(copy);
        EXPECT_FALSE(m_upgrade.Install(*application, m_packages[2]));
        EXPECT_EQ(LogLinesWith(line).size(), before + 1);
        EXPECT_EQ(GetFileLength(copy), -1);
        EXPECT_EQ(GetFileLength(m_installerLog), -1);
    }
    std::filesystem::remove(installer);
    ASSERT_TRUE(std::filesystem::copy_file(sound, installer));
    ASSERT_EQ(chmod(installer.c_str(), 0755), 0);
    // Whatever lay at the copy's name (here a link to a program that would tell it ran) is replaced.
    const std::string planted = Dir() + "/planted";
    const std::string plantedRan = Dir() + "/planted-ran";
    const std::string plantedText = "#!/bin/sh\ntouch '" + plantedRan + "'\n";
    ASSERT_TRUE(WriteDataToFile(planted, plantedText.data(), plantedText.size()));
    ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
    ASSERT_EQ(symlink(planted.c_str(), copy.c_str()), 0);
    EXPECT_TRUE(m_upgrade.Install(*application, m_packages[2]));
    Json::Value record;
    ASSERT_TRUE(WaitForInstaller(record));
    struct stat info {};
    ASSERT_EQ(lstat(copy.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(zemtest::ReadFile(copy), zemtest::ReadFile(installer));
    EXPECT_EQ(GetFileLength(plantedRan), -1);
    EXPECT_EQ(zemtest::ReadFile(planted), plantedText);
}

TEST_F(UpgradeTest, ScheduledCheckDownloadsWithProgress)
{
    // No file server: nothing more is asked.
    EXPECT_EQ(m_upgrade.DoUpgrade(), -1);
    EXPECT_TRUE(m_answers.finished.empty());

    m_answers.server = FileServerInfo{"127.0.0.1", m_server.Port(), "operator", "operator-pass"};
    // Install mode 1 installs only a package that was complete before: this one is fetched now.
    m_upgrade.SetInstallMode(1);
    EXPECT_EQ(m_upgrade.DoUpgrade(), 0);
    EXPECT_EQ(m_answers.finished, std::vector<int32_t>{CUpgrade::kFinishDownloaded});
    EXPECT_EQ(OracleSha256(m_programFolder + "FileStore/App/zem-1.10.pkg"), OracleSha256(m_packages[2]));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(GetFileLength(m_installerLog), -1);
    // The second time it was complete before: installed.
    EXPECT_EQ(m_upgrade.DoUpgrade(), 0);
    Json::Value installer;
    EXPECT_TRUE(WaitForInstaller(installer));

    // Nothing newer than the running version.
    m_upgrade.SetVersion("1.10");
    EXPECT_EQ(m_upgrade.DoUpgrade(), -2);
    EXPECT_EQ(m_answers.finished.back(), CUpgrade::kFinishNothingNewer);
    // The file server refuses the login.
    m_answers.server.Password = "wrong";
    m_upgrade.SetVersion("1.0");
    EXPECT_EQ(m_upgrade.DoUpgrade(), -1);
    EXPECT_EQ(m_answers.finished.back(), CUpgrade::kFinishRequestFailed);
}

TEST(InstallerSetup, WrittenInItsOrderAndReadBack)
{
    CInstallerSetup setup;
    setup.InstallMessage = "a & b";
    setup.Password = "plain";
    setup.Owner = 1234567890123ull;
    setup.WaitSeconds = 5;
    CXmlCfg document;
    setup.Write(document);
    const char* expected[] = {"$Installer$",
                              "$Installer$$InstallMessage$",
                              "$Installer$$InstallFilePath$",
                              "$Installer$$TargetPath$",
                              "$Installer$$MainFilePath$",
                              "$Installer$$SuccessMessage$",
                              "$Installer$$FailMessage$",
                              "$Installer$$Title$",
                              "$Installer$$InstallVersion$",
                              "$Installer$$LoginID$",
                              "$Installer$$Password$",
                              "$Installer$$WaitSeconds$",
                              "$Installer$$AllowUserCancellation$",
                              "$Installer$$Owner$",
                              "$Installer$$Reboot$"};
    ASSERT_EQ(document.GetCount(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(document.GetName(i), expected[i]);
    }
    CXmlCfg read;
    ASSERT_TRUE(read.ToCfg(document.BuildXmlText()));
    CInstallerSetup back;
    back.AllowUserCancellation = 7;
    back.Read(read);
    EXPECT_EQ(back.InstallMessage, "a & b");
    EXPECT_EQ(back.Owner, setup.Owner);
    EXPECT_EQ(back.WaitSeconds, 5);
    EXPECT_EQ(back.AllowUserCancellation, 1);
    EXPECT_EQ(back.Reboot, 0);
}
