// The map program as the program starts and commands it: started at start-up from the local settings (without
// waiting), and a camera select made at once, while it still starts, waits for it and reaches it.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "app/AppExecuterRegistry.h"
#include "app/CenterMonitorController.h"
#include "app/MapProgramCommands.h"
#include "app/ClientMessages.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "management/tests/MapProgramFixture.h"
#include "ui/windows/WMManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace apptest;

namespace {

class MapProgramStartTest : public LoadingClientTest {};
class ClientTestOfMap : public ClientTest {};

// The map program takes 2 s to start (its command server listens and its handshake file appears only then). The
// select sent right after start-up goes to it once it announced itself, as the one map program the start made.
TEST_F(MapProgramStartTest, ACameraSelectMadeWhileTheMapProgramStartsReachesItOnceItListens)
{
    ZEM_REQUIRE_MARIADB(maria);
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    mgmttest::SeededDatabase db(maria);
    ASSERT_TRUE(db.Open()) << db.Error();
    SeedInstallation(db, 1, 0);
    ASSERT_TRUE(db.Adapter().Execute("UPDATE TBL_Camera SET gis_latitude = '37.5', gis_longitude = '127.0' WHERE no = 1"));
    FaceDatabase face(db);
    ASSERT_TRUE(face.Create());
    mgmttest::MgmtServer server;
    ASSERT_TRUE(server.Start(Dir() + "/mgmt", MakeScenario(maria, db.Name())));
    ASSERT_TRUE(WriteSettings(Dir(), server.Port(), zemtest::FreeTcpPort()));

    zemtest::TempDir programs;
    mgmttest::MapProgram map(programs.Path());
    const int mapPort = zemtest::FreeTcpPort();
    zemtest::ScopedEnv key("FAKE_SUITE_KEY_HEX", std::string(mgmttest::kCipherKeyHex));
    zemtest::ScopedEnv port("FAKE_SUITE_PORT", std::to_string(mapPort));
    zemtest::ScopedEnv starting("FAKE_SUITE_DELAY", "2");
    // The map interlock on, the map program where the settings say.
    const std::string settings = zemtest::ReadFile(Dir() + "/Setting/AppSettings.xml");
    const size_t end = settings.find("</AppSettings>");
    ASSERT_NE(end, std::string::npos);
    {
        std::ofstream out(Dir() + "/Setting/AppSettings.xml", std::ios::trunc);
        out << settings.substr(0, end) << "  <GISInterlock>1</GISInterlock>\n  <GISPath>" << programs.Path()
            << "/gis/gis</GISPath>\n  <GISAddress>127.0.0.1</GISAddress>\n  <GISPort>" << mapPort
            << "</GISPort>\n</AppSettings>\n";
    }

    auto ui = std::make_shared<RecordingUi::Shared>();
    auto app = std::make_unique<CZemApp>(OperatorLogin(), std::make_unique<RecordingUi>(ui));
    ASSERT_TRUE(app->StartUp()) << (ui->messages.empty() ? "" : ui->messages[0]);
    UseTestEventMonitor();
    ASSERT_NE(app->CreateController(), nullptr);

    // At once, while the map program still starts.
    EXPECT_EQ(map.ReadLog().find("\"announced\""), std::string::npos) << "the start took less than its 2 s";
    CHeartbeat heartbeat;
    CWMManagerEx::GetInstance()->SendToAll(UM_GIS_SELECT_CAMERA, 1, 1);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "the select waits beside the user-interface thread";

    const auto selected = [&] {
        const std::string log = map.ReadLog();
        return log.find("\"ActionType\": \"SelectCamera\"") != std::string::npos &&
               log.find("\"activate\"") != std::string::npos;
    };
    for (int i = 0; i < 300 && !selected(); ++i) {
        QTest::qWait(50);
    }
    const std::string log = map.ReadLog();
    EXPECT_TRUE(selected()) << log;
    const size_t announced = log.find("\"announced\"");
    ASSERT_NE(announced, std::string::npos) << log;
    EXPECT_LT(announced, log.find("\"ActionType\": \"SelectCamera\"")) << log;
    EXPECT_NE(log.find("\"Camera\": \"1\""), std::string::npos) << log;
    // The one map program the start made, brought to the front.
    size_t starts = 0;
    for (size_t at = log.find("\"event\": \"start\""); at != std::string::npos; at = log.find("\"event\": \"start\"", at + 1)) {
        ++starts;
    }
    EXPECT_EQ(starts, 1u) << log;

    app->EndRun();
    app->ExitInstance();
    app.reset();
}

// A deselect given while a select waits for the map program's start (it takes 5 s) runs at once, in its turn among
// the calls that do not activate the program, not behind the select; the select reaches the program once it has
// announced itself.
TEST_F(ClientTestOfMap, ADeselectDoesNotWaitBehindASelectsStart)
{
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    zemtest::TempDir programs;
    mgmttest::MapProgram map(programs.Path());
    zemtest::ScopedEnv starting("FAKE_SUITE_DELAY", "5");
    CreateAppExecuterRegistry();
    RegisterAppExecuter("GIS", map.Executer());
    ASSERT_TRUE(CMapProgramCommands::StartProgram(map.Executer()));
    std::atomic<bool> selected{false};
    std::atomic<bool> deselected{false};
    {
        CMapProgramCommands commands;
        ASSERT_TRUE(commands.Send([&selected] {
            selected = true;
            return 1;
        }));
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(commands.Post([&deselected] { deselected = true; }));
        EXPECT_TRUE(uitest::WaitFor([&] { return deselected.load(); }, 3000));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
        EXPECT_FALSE(selected.load()) << "the select ran before the program announced itself";
        EXPECT_TRUE(uitest::WaitFor([&] { return selected.load(); }, 30000));
        EXPECT_NE(map.ReadLog().find("\"announced\""), std::string::npos);
    }
    StopAppExecuters();
}

}  // namespace
