#include "local/AppSettings.h"
#include "local/ConnectionInfo.h"
#include "local/MonitorRectInfo.h"

#include "LocalTestSupport.h"
#include "entity/XmlSerializer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(AppSettings, ANewRecordAndAMissingFileDiffer)
{
    CAppSettings fresh;
    EXPECT_FALSE(fresh.LoginEnd);
    EXPECT_EQ(fresh.FinishedEventDuration, 10);

    zemtest::TempDir dir;
    CAppSettings loaded;
    EXPECT_TRUE(loaded.LoadFromFile(dir.Path() + "/AppSettings.xml"));
    EXPECT_TRUE(loaded.LoginEnd);
    EXPECT_EQ(loaded.FinishedEventDuration, 3600);
    EXPECT_EQ(loaded.InteropServerPort, 83);
    EXPECT_EQ(loaded.AlarmKindTextColor, "FFFFFF");
    EXPECT_EQ(loaded.GetFilePath(), dir.Path() + "/AppSettings.xml");
}

TEST(AppSettings, SavedAndReadBack)
{
    zemtest::TempDir dir;
    CAppSettings record;
    record.SetFilePath(dir.Path() + "/AppSettings.xml");
    record.EnableAudioAlarm = true;
    record.ShowROI = false;
    record.DownloadPath = "/home/op/down & \"load\"";
    record.GISPort = 4000000000u;
    record.MetaParserCount = -1;
    record.AlarmKindTextColor = "00FF80";
    ASSERT_TRUE(record.SaveToFile());
    EXPECT_EQ(localtest::XmllintErrors(record.GetFilePath()), "");
    EXPECT_EQ(zemtest::ReadFile(record.GetFilePath()).rfind("<?xml version=\"1.0\"?>\r\n<AppSettings>\r\n", 0), 0u);

    CAppSettings back;
    ASSERT_TRUE(back.LoadFromFile(record.GetFilePath()));
    EXPECT_EQ(CXmlSerializer::ToXml(back), CXmlSerializer::ToXml(record));
}

TEST(AppSettings, Colours)
{
    CAppSettings record;
    struct Case {
        const char* text;
        uint32_t colorRef;
    } cases[] = {{"FF0000", 0x0000FF}, {"00ff00", 0x00FF00}, {"0000FF", 0xFF0000}, {"123456", 0x563412},
                 {"zz", 0},          {"", 0}};
    for (const Case& c : cases) {
        record.AlarmKindTextColor = c.text;
        EXPECT_EQ(record.GetAlarmKindTextColor(), c.colorRef) << c.text;
    }
    EXPECT_EQ(FormatColorHex(0x0000FF), "FF0000");
    EXPECT_EQ(FormatColorHex(0x563412), "123456");
    EXPECT_EQ(record.GetGISArgs(), "-hiddenstart -loginid=[LOGINID] -password=[PASSWORD] -owner=[PROCESSID]");
    record.GISArgs = "x";
    EXPECT_EQ(record.GetGISArgs(), "x");
}

TEST(ConnectionInfo, DefaultsFileAndMode)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/ConnectionInfo.xml";
    CConnectionInfo fresh;
    EXPECT_EQ(fresh.AuthInfo, "URI");
    EXPECT_TRUE(fresh.ManagementServerConnFailed);

    CConnectionInfo loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.ManagementServerPort, 80u);
    EXPECT_EQ(loaded.AuthInfo, "");
    EXPECT_FALSE(loaded.ManagementServerConnFailed);
    EXPECT_FALSE(loaded.IsDigestAuth());

    loaded.UserLoginID = "operator";
    loaded.UserPW = "c2VjcmV0";
    loaded.ManagementServerAddress = "\xEC\x84\x9C\xEB\xB2\x84.example";
    loaded.AuthInfo = "digest";
    ASSERT_TRUE(loaded.SaveToFile());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(localtest::XmllintErrors(path), "");
    EXPECT_EQ(zemtest::ReadFile(path).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);

    CConnectionInfo back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.UserPW, "c2VjcmV0");
    EXPECT_EQ(back.ManagementServerAddress, "\xEC\x84\x9C\xEB\xB2\x84.example");
    EXPECT_TRUE(back.IsDigestAuth());

    // A file made readable by others is written back for its owner only.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(back.SaveToFile());
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MonitorRectInfo, FileShapes)
{
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/MonitorRectInfo.xml";
    struct Case {
        const char* name;
        const char* xml;
        MonitorRect event;
        MonitorRect detail;
    } cases[] = {
        {"only detail", "<MonitorRectInfo><DetailMonitor><Rect><Left>1</Left><Top>2</Top><Right>3</Right>"
                        "<Bottom>4</Bottom><Maximized>1</Maximized></Rect></DetailMonitor></MonitorRectInfo>",
         {320, 180, 1600, 948, false}, {1, 2, 3, 4, true}},
        {"missing top and maximized", "<MonitorRectInfo><EventMonitor><Rect><Left>5</Left><Right>7</Right>"
                                      "<Bottom>8</Bottom></Rect></EventMonitor></MonitorRectInfo>",
         {5, 0, 7, 8, false}, {2240, 180, 3520, 948, false}},
        {"first child not Rect", "<MonitorRectInfo><EventMonitor><Frame><Left>5</Left></Frame><Rect><Left>6</Left>"
                                 "</Rect></EventMonitor></MonitorRectInfo>",
         {320, 180, 1600, 948, false}, {2240, 180, 3520, 948, false}},
        {"names in other case, later wins", "<monitorrectinfo><EVENTMONITOR><rect><left>1</left></rect></EVENTMONITOR>"
                                            "<EventMonitor><RECT><LEFT>9</LEFT><Maximized>true</Maximized></RECT>"
                                            "</EventMonitor></monitorrectinfo>",
         {9, 0, 0, 0, false}, {2240, 180, 3520, 948, false}},
        {"another root", "<Monitors><EventMonitor><Rect><Left>1</Left></Rect></EventMonitor></Monitors>",
         {320, 180, 1600, 948, false}, {2240, 180, 3520, 948, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        localtest::WriteText(path, c.xml);
        CMonitorRectInfo record;
        ASSERT_TRUE(record.LoadFromFile(path));
        EXPECT_EQ(record.EventMonitor, c.event);
        EXPECT_EQ(record.DetailMonitor, c.detail);
    }

    CMonitorRectInfo record;
    record.SetFilePath(path);
    record.EventMonitor = {-1920, 0, 0, 1080, true};
    ASSERT_TRUE(record.SaveToFile());
    EXPECT_EQ(localtest::XmllintErrors(path), "");
    CMonitorRectInfo back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.EventMonitor, record.EventMonitor);
    EXPECT_EQ(back.DetailMonitor, record.DetailMonitor);
}
