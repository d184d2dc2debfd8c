#include "local/GlobalLocalInfo.h"

#include "LocalTestSupport.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

class GlobalLocalInfoTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.Path() + "/" + name; }
    std::shared_ptr<const LocalInfoValues> LoadFolder()
    {
        m_info.Load(Folder());
        return m_info.Values();
    }

    CGlobalLocalInfo m_info;

private:
    zemtest::TempDir m_dir;
};

TEST_F(GlobalLocalInfoTest, AnEmptyFolderGetsTheDefaults)
{
    auto v = LoadFolder();
    for (const char* name : {"buyer.xml", "hidden.xml", "System_etc.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(File(name))) << name;
        EXPECT_EQ(localtest::XmllintErrors(File(name)), "");
    }
    // The record files are written at Save, not at Load.
    EXPECT_FALSE(std::filesystem::exists(File("AppSettings.xml")));
    EXPECT_EQ(v->Company, "OVIX");
    EXPECT_EQ(v->EventMonitorDef.MaxChannel, 16);
    EXPECT_EQ(v->EventMonitorDef.Rows, 2);
    EXPECT_EQ(v->EventMonitorDef.Cols, 2);
    EXPECT_EQ(v->DetailMonitorDef.MaxChannel, 1);
    EXPECT_TRUE(v->DoSync);
    EXPECT_TRUE(v->QelColorSearchEnable);
    EXPECT_EQ(v->StartUpEventSearchWaitSeconds, 60);
    EXPECT_EQ(v->MaxFPS, 30);
    EXPECT_EQ(v->MaxDisplayBuffer, 30);
    EXPECT_EQ(v->DatabaseKind, "mariadb");
    EXPECT_EQ(v->Language, "Auto");
    EXPECT_FALSE(v->BuyerFlagA);
    EXPECT_TRUE(v->AlarmPanelExtras);
    EXPECT_TRUE(v->AppSettings.LoginEnd);
    EXPECT_EQ(v->MonitorRectInfo.EventMonitor.Right, 1600);
    EXPECT_EQ(v->ConnectionInfo.ManagementServerPort, 80u);

    ASSERT_TRUE(m_info.Save());
    for (const char* name : {"AppSettings.xml", "MonitorRectInfo.xml", "ConnectionInfo.xml"}) {
        EXPECT_EQ(localtest::XmllintErrors(File(name)), "") << name;
    }
}

// The files an installation may lack (their defaults stand, some are written by the program) are no fault: their
// absence is information in the log, not an error. A file in their place that cannot be read stays an error.
TEST_F(GlobalLocalInfoTest, AbsentOptionalFilesAreInformationNotErrors)
{
    std::filesystem::create_directory(File("MonitorRectInfo.xml"));
    LoadFolder();
    std::string log;
    ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), log));
    for (const char* name : {"buyer.xml", "hidden.xml", "System_etc.xml"}) {
        EXPECT_NE(log.find("INFO - '" + File(name) + "' xml is not present: its defaults stand."), std::string::npos)
            << name;
        EXPECT_EQ(log.find("Error raised when read '" + File(name)), std::string::npos) << name;
    }
    EXPECT_NE(log.find("ERROR - Can't open file(Path: " + File("MonitorRectInfo.xml")), std::string::npos);
    std::filesystem::remove(File("MonitorRectInfo.xml"));
    CGlobalLocalInfo again;
    again.Load(Folder());
    ASSERT_TRUE(ReadFileData(GetDefaultLogger()->GetFilePath(), log));
    EXPECT_NE(log.find("INFO - File(Path: " + File("MonitorRectInfo.xml") + ") is not present"), std::string::npos);
}

// Each case writes one file into an otherwise empty folder and checks what Load makes of it.
TEST_F(GlobalLocalInfoTest, MalformedFilesGiveTheStatedValues)
{
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        std::function<void(const LocalInfoValues&)> check;
        bool keptAside;
    } cases[] = {
        {"bad buyer.xml", "buyer.xml", "<Buyer><Company>X</Buyer>",
         [](const LocalInfoValues& v) { EXPECT_EQ(v.Company, "OVIX"); }, true},
        {"buyer.xml without DetailMonitor", "buyer.xml", "<Buyer><Company>X</Company></Buyer>",
         [](const LocalInfoValues& v) {
             EXPECT_EQ(v.DetailMonitorDef.MaxChannel, 16);
             EXPECT_EQ(v.DetailMonitorDef.Rows, 2);
             EXPECT_EQ(v.DetailMonitorDef.Caption, "");
         },
         false},
        {"abc numbers", "System_etc.xml", "<SystemETC><MaxFPS>abc</MaxFPS><MaxDisplayBuffer/></SystemETC>",
         [](const LocalInfoValues& v) {
             EXPECT_EQ(v.MaxFPS, 0);
             EXPECT_EQ(v.MaxDisplayBuffer, 30);
             EXPECT_EQ(v.Language, "");
         },
         false},
        {"true flags in hidden.xml", "hidden.xml",
         "<Hidden><DoSync>true</DoSync><ShowTrackID>2</ShowTrackID><ProgramMode>test</ProgramMode></Hidden>",
         [](const LocalInfoValues& v) {
             EXPECT_FALSE(v.DoSync);
             EXPECT_TRUE(v.ShowTrackID);
             EXPECT_EQ(v.TestMode, 1u);
         },
         false},
        {"program mode Debug", "hidden.xml", "<Hidden><ProgramMode>Debug</ProgramMode></Hidden>",
         [](const LocalInfoValues& v) {
             EXPECT_EQ(v.TestMode, 0u);
             EXPECT_EQ(v.StartUpEventSearchWaitSeconds, 60);
         },
         false},
        {"bad hidden.xml", "hidden.xml", "<Hidden>", [](const LocalInfoValues& v) { EXPECT_TRUE(v.DoSync); }, true},
        {"true flags in AppSettings.xml", "AppSettings.xml",
         "<AppSettings><ShowROI>true</ShowROI><LoginStart>1</LoginStart><InteropServerPort>8083x</InteropServerPort>"
         "</AppSettings>",
         [](const LocalInfoValues& v) {
             EXPECT_FALSE(v.AppSettings.ShowROI);
             EXPECT_TRUE(v.AppSettings.ShowObjects);
             EXPECT_EQ(v.AppSettings.InteropServerPort, 8083);
             EXPECT_TRUE(v.AppSettings.LoginEnd);
         },
         false},
        {"AppSettings root in another case", "AppSettings.xml",
         "<APPSETTINGS><interopserverport>90</interopserverport></APPSETTINGS>",
         [](const LocalInfoValues& v) { EXPECT_EQ(v.AppSettings.InteropServerPort, 90); }, false},
        {"AppSettings under another root", "AppSettings.xml", "<Settings><InteropServerPort>90</InteropServerPort></Settings>",
         [](const LocalInfoValues& v) {
             // Unchanged: the values of a new record.
             EXPECT_EQ(v.AppSettings.InteropServerPort, 83);
             EXPECT_FALSE(v.AppSettings.LoginEnd);
             EXPECT_EQ(v.AppSettings.FinishedEventDuration, 10);
         },
         false},
        {"bad AppSettings.xml", "AppSettings.xml", "<AppSettings><LoginEnd>0</LoginEnd>",
         [](const LocalInfoValues& v) { EXPECT_EQ(v.AppSettings.FinishedEventDuration, 3600); }, true},
        {"ConnectionInfo numbers and case", "ConnectionInfo.xml",
         "<connectioninfo><ManagementServerPort>8080a</ManagementServerPort><AuthInfo>digest</AuthInfo>"
         "<UseSecureSession>true</UseSecureSession></connectioninfo>",
         [](const LocalInfoValues& v) {
             EXPECT_EQ(v.ConnectionInfo.ManagementServerPort, 8080u);
             EXPECT_TRUE(v.UsesDigestAuth());
             EXPECT_FALSE(v.ConnectionInfo.UseSecureSession);
         },
         false},
        {"empty port", "ConnectionInfo.xml", "<ConnectionInfo><ManagementServerPort></ManagementServerPort>"
                                             "<ManagementServerAddress>h</ManagementServerAddress></ConnectionInfo>",
         [](const LocalInfoValues& v) {
             EXPECT_EQ(v.ConnectionInfo.ManagementServerPort, 80u);
             EXPECT_EQ(v.ConnectionInfo.ManagementServerAddress, "h");
         },
         false},
        {"bad ConnectionInfo.xml", "ConnectionInfo.xml", "not xml",
         [](const LocalInfoValues& v) {
             EXPECT_EQ(v.ConnectionInfo.AuthInfo, "");
             EXPECT_FALSE(v.ConnectionInfo.ManagementServerConnFailed);
         },
         true},
        {"bad MonitorRectInfo.xml", "MonitorRectInfo.xml", "<MonitorRectInfo><EventMonitor>",
         [](const LocalInfoValues& v) { EXPECT_EQ(v.MonitorRectInfo.EventMonitor.Left, 320); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zemtest::TempDir dir;
        const std::string path = dir.Path() + "/" + c.file;
        localtest::WriteText(path, c.text);
        CGlobalLocalInfo info;
        info.Load(dir.Path());
        c.check(*info.Values());
        EXPECT_EQ(std::filesystem::exists(path + ".bad"), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(zemtest::ReadFile(path + ".bad"), c.text);
            EXPECT_FALSE(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), "'" + path + "' could not be read")
                             .empty());
        }
    }
}

TEST_F(GlobalLocalInfoTest, CompanySwitchesAndFunctions)
{
    struct Case {
        const char* buyer;
        bool flags;
        bool alarmPanelExtras;
        bool audioStatus;
        bool actionItems;
    } cases[] = {
        {"<Buyer><Company>dORVEL</Company></Buyer>", true, true, true, false},
        {"<Buyer><Company>Pelmora</Company></Buyer>", false, false, false, false},
        {"<Buyer><Company>Other</Company><Functions><UseActionItemList/></Functions></Buyer>", false, true, false,
         false},
        {"<Buyer><Functions><UseActionItemList>1</UseActionItemList><UseDigestAuth>1</UseDigestAuth></Functions>"
         "</Buyer>",
         false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buyer);
        localtest::WriteText(File("buyer.xml"), c.buyer);
        CGlobalLocalInfo info;
        info.LoadBuyerSettings(File("buyer.xml"));
        auto v = info.Values();
        EXPECT_EQ(v->BuyerFlagA, c.flags);
        EXPECT_EQ(v->BuyerFlagC, c.flags);
        EXPECT_EQ(v->AlarmPanelExtras, c.alarmPanelExtras);
        EXPECT_EQ(v->UseAudioBroadcastStatus, c.audioStatus);
        EXPECT_EQ(v->UseActionItemList, c.actionItems);
    }
    EXPECT_TRUE(m_info.Values()->BuyerFlagA);
    m_info.LoadBuyerSettings(File("buyer.xml"));
    EXPECT_TRUE(m_info.Values()->UsesDigestAuth());
}

TEST_F(GlobalLocalInfoTest, LanguageBuildsTheFonts)
{
    m_info.SetLanguage("korean");
    auto v = m_info.Values();
    EXPECT_EQ(v->FontFaceName, "\xEA\xB5\xB4\xEB\xA6\xBC");
    std::vector<int32_t> heights;
    for (const CLocalFontSpec* font : {&v->Font1, &v->Font2, &v->Font3, &v->Font4, &v->Font5, &v->Font6, &v->Font7,
                                       &v->Font8}) {
        heights.push_back(font->Height);
        EXPECT_EQ(font->FaceName, v->FontFaceName);
        EXPECT_EQ(font->Format, 1);
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{13, 12, 12, 12, 14, 16, 13, 12}));
    EXPECT_EQ(v->Font6.Weight, 900);
    EXPECT_EQ(v->Font4.Color, 0xCCCCCCu);

    // The same key again changes nothing, even after the fonts were touched.
    m_info.Update([](LocalInfoValues& values) { values.Font1.Height = 99; });
    m_info.SetLanguage("korean");
    EXPECT_EQ(m_info.Values()->Font1.Height, 99);

    m_info.SetLanguage("default");
    v = m_info.Values();
    EXPECT_EQ(v->FontFaceName, "Tahoma");
    heights.clear();
    for (const CLocalFontSpec* font : {&v->Font1, &v->Font2, &v->Font3, &v->Font4, &v->Font5, &v->Font6, &v->Font7,
                                       &v->Font8}) {
        heights.push_back(font->Height);
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{15, 14, 14, 14, 16, 18, 15, 14}));

    m_info.SetAlarmKindFont(15, 0x0000FF);
    EXPECT_EQ(m_info.Values()->AlarmKindFont, (CLocalFontSpec{0, 15, 900, 0x0000FF, "Tahoma", 1}));
    // Load takes the language of System_etc.xml without rebuilding the fonts.
    LoadFolder();
    EXPECT_EQ(m_info.Values()->Language, "Auto");
    EXPECT_EQ(m_info.Values()->FontFaceName, "Tahoma");
}

TEST_F(GlobalLocalInfoTest, ExportSettingsLiveInTheUserStore)
{
    EXPECT_EQ(m_info.GetFileName(), "");
    EXPECT_EQ(m_info.GetBackupKind(), 0);
    m_info.GetUserSettings().Load(File("UserSettings.xml"));
    EXPECT_TRUE(m_info.SetTargetFolder("/srv/export"));
    EXPECT_TRUE(m_info.SetUseDeviceNameFolder(true));
    EXPECT_TRUE(m_info.SetFileName("[N]_[P]"));
    EXPECT_TRUE(m_info.SetBackupKind(2));
    CLocalUserSettings back;
    back.Load(File("UserSettings.xml"));
    EXPECT_EQ(back.GetString(3, "TargetFolder", ""), "/srv/export");
    EXPECT_TRUE(back.GetBool(3, "UseDeviceNameFolder", false));
    EXPECT_EQ(back.GetInt(3, "BackupKind", 0), 2);
    EXPECT_EQ(m_info.GetFileName(), "[N]_[P]");
}

TEST_F(GlobalLocalInfoTest, AFolderInPlaceOfAFileIsNeverReplaced)
{
    ASSERT_TRUE(CreateDirectoryRecursive(File("AppSettings.xml")));
    auto v = LoadFolder();
    EXPECT_EQ(v->AppSettings.FinishedEventDuration, 3600);
    EXPECT_FALSE(m_info.Save());
    EXPECT_TRUE(std::filesystem::is_directory(File("AppSettings.xml")));
    // The other two files are written all the same.
    EXPECT_TRUE(std::filesystem::exists(File("ConnectionInfo.xml")));
}

// Readers on several threads while the user-interface thread loads, changes and saves.
TEST_F(GlobalLocalInfoTest, ReadersOnOtherThreadsSeeWholeSnapshots)
{
    LoadFolder();
    m_info.GetUserSettings().Load(File("UserSettings.xml"));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto v = m_info.Values();
                // Face and base size always come from one SetLanguage.
                const bool tahoma = v->FontFaceName == "Tahoma" && v->FontBaseSize == 14;
                const bool korean = v->FontBaseSize == 12 && v->Font1.Height == 13;
                const bool none = v->FontFaceName.empty() && v->FontBaseSize == 0;
                EXPECT_TRUE(tahoma || korean || none);
                EXPECT_FALSE(v->Company.empty());
                EXPECT_GE(v->MaxFPS, 30);
                (void)m_info.GetBackupKind();
                reads.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        m_info.SetLanguage(i % 2 ? "Korean" : "default");
        m_info.Update([i](LocalInfoValues& v) {
            v.MaxFPS = 30 + i;
            v.MonitorRectInfo.EventMonitor.Left = i;
        });
        if (i % 50 == 0) {
            LoadFolder();
            m_info.SetBackupKind(i);
            m_info.Save();
        }
    }
    // Let the readers run at least a little after the last change.
    const int seen = reads.load();
    while (reads.load() < seen + 100) {
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(m_info.Values()->MaxFPS, 229);
    EXPECT_EQ(m_info.GetBackupKind(), 150);
}
