// The export task's document and the export rules: byte-exact XML, reading back, the password classes, the
// time span, the file-name pattern, and the hand-over to the export program's fixture.

#include "workareas/dialogs/ExportRules.h"
#include "workareas/dialogs/ExportTaskData.h"

#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "net/tests/NetTestPeer.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

CExportTaskData MakeTask(const std::string& cameraName)
{
    CExportTaskData task;
    task.SetVersion("1.0");
    task.SetUserId("admin");
    task.SetUserPw("s3cret&pw");
    task.SetFrom("20261214093000");
    task.SetTo("20261214093100");
    task.SetKind(3);
    task.SetPath("/home/op/export");
    task.SetChildNameFolder(true);
    task.SetFileName("[N]_[P]");
    task.SetServerAddr("10.0.0.5");
    task.SetServerPort(8000);
    CExportCameraData camera;
    camera.SetCameraID(7);
    camera.SetCameraName(cameraName);
    camera.SetXunID(2);
    camera.SetXunChannel(4);
    task.SetCameras({{7, camera}});
    return task;
}

const char* const kGolden =
    "<?xml version=\"1.0\"?>\r\n"
    "<ExportTask>\r\n"
    "\t<Version>1.0</Version>\r\n"
    "\t<userid>admin</userid>\r\n"
    "\t<userpw>s3cret&amp;pw</userpw>\r\n"
    "\t<from>20261214093000</from>\r\n"
    "\t<to>20261214093100</to>\r\n"
    "\t<kind>3</kind>\r\n"
    "\t<path>/home/op/export</path>\r\n"
    "\t<ChildNameFolder>1</ChildNameFolder>\r\n"
    "\t<filename>[N]_[P]</filename>\r\n"
    "\t<serveraddr>10.0.0.5</serveraddr>\r\n"
    "\t<serverport>8000</serverport>\r\n"
    "\t<systemkey></systemkey>\r\n"
    "\t<exportprogram></exportprogram>\r\n"
    "\t<addsystemkey>0</addsystemkey>\r\n"
    "\t<recvtime>0</recvtime>\r\n"
    "\t<status>0</status>\r\n"
    "\t<password></password>\r\n"
    "\t<encryptionkey></encryptionkey>\r\n"
    "\t<HiddenMode>0</HiddenMode>\r\n"
    "\t<Camera>\r\n"
    "\t\t<id>7</id>\r\n"
    "\t\t<name>A&amp;B&lt;&quot;&apos;&gt;</name>\r\n"
    "\t\t<xunid>2</xunid>\r\n"
    "\t\t<xunchannel>4</xunchannel>\r\n"
    "\t\t<datastoreid>0</datastoreid>\r\n"
    "\t</Camera>\r\n"
    "\t<ExportSchedule>\r\n"
    "\t\t<RecurrenceKind>0</RecurrenceKind>\r\n"
    "\t\t<StartDate></StartDate>\r\n"
    "\t\t<StartTime></StartTime>\r\n"
    "\t\t<RecurrenceDayOffset>0</RecurrenceDayOffset>\r\n"
    "\t\t<LastExecutedTime></LastExecutedTime>\r\n"
    "\t</ExportSchedule>\r\n"
    "\t<ExportScheduleWeek>\r\n"
    "\t\t<Monday>0</Monday>\r\n"
    "\t\t<Tuesday>0</Tuesday>\r\n"
    "\t\t<Wednesday>0</Wednesday>\r\n"
    "\t\t<Thursday>0</Thursday>\r\n"
    "\t\t<Friday>0</Friday>\r\n"
    "\t\t<Saturday>0</Saturday>\r\n"
    "\t\t<Sunday>0</Sunday>\r\n"
    "\t</ExportScheduleWeek>\r\n"
    "</ExportTask>\r\n";

// The local time of a date, with TZ pinned by the caller.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

}  // namespace

TEST(ExportTaskTest, DocumentIsByteExactWithEscapes)
{
    EXPECT_EQ(exportrules::TaskXml(MakeTask("A&B<\"'>")), kGolden);
}

TEST(ExportTaskTest, TaskWithoutCameraWritesTheScheduleFirst)
{
    CExportTaskData task;
    CSerializationInfo node;
    task.Serialize(node);
    ASSERT_NE(node.GetFirstChild(), nullptr);
    EXPECT_EQ(node.GetFirstChild()->GetName(), "ExportSchedule");
    ASSERT_NE(node.GetFirstChild()->GetNext(), nullptr);
    EXPECT_EQ(node.GetFirstChild()->GetNext()->GetName(), "ExportScheduleWeek");
}

TEST(ExportTaskTest, ReadsBackWhatItWrote)
{
    CExportTaskData read;
    ASSERT_TRUE(CXmlSerializer::FromXml(kGolden, read));
    EXPECT_EQ(exportrules::TaskXml(read), kGolden);
    ASSERT_EQ(read.GetCameras().size(), 1u);
    EXPECT_EQ(read.GetCameras().at(7).GetCameraName(), "A&B<\"'>");
}

TEST(ExportTaskTest, OnlyOneIsTrueAndTheLaterCameraOfAnIdWins)
{
    const std::string xml = "<?xml version=\"1.0\"?>\r\n<ExportTask><HiddenMode>true</HiddenMode>"
                            "<ChildNameFolder>01</ChildNameFolder><addsystemkey>1</addsystemkey>"
                            "<kind>3x</kind><Camera><id>5</id><name>first</name></Camera>"
                            "<Other><id>5</id></Other><Camera><id>5</id><name>second</name></Camera>"
                            "<ExportScheduleWeek><Sunday>1</Sunday><Monday>yes</Monday></ExportScheduleWeek>"
                            "</ExportTask>";
    CExportTaskData task;
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, task));
    EXPECT_FALSE(task.GetHiddenMode());
    EXPECT_FALSE(task.GetChildNameFolder());
    EXPECT_TRUE(task.GetAddSystemKey());
    EXPECT_EQ(task.GetKind(), 3);  // atoi
    ASSERT_EQ(task.GetCameras().size(), 1u);
    EXPECT_EQ(task.GetCameras().at(5).GetCameraName(), "second");
    EXPECT_TRUE(task.GetScheduleWeek().GetDay(6));
    EXPECT_FALSE(task.GetScheduleWeek().GetDay(0));
}

TEST(ExportTaskTest, ANodeOfAnotherNameReadsNothing)
{
    CExportTaskData task = MakeTask("cam");
    ASSERT_TRUE(CXmlSerializer::FromXml("<Camera><id>9</id><userid>x</userid></Camera>", task));
    EXPECT_EQ(task.GetUserId(), "admin");
    EXPECT_EQ(task.GetCameras().count(7), 1u);
}

TEST(ExportRulesTest, PasswordClasses)
{
    struct Case {
        const char* password;
        bool strong;
    } cases[] = {
        {"abcdef123", false},   // two classes
        {"abcdef12!", true},    // lower, digit, other
        {"Abcdefgh1", true},    // upper, lower, digit
        {"Abcde12!", false},    // eight characters, four classes
        {"ABCDEFGH!", false},   // two classes
        {"", false},
        {"한글abc123", true},   // bytes of other letters count as "other"
        {"aaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportrules::IsStrongPassword(c.password), c.strong) << c.password;
    }
}

TEST(ExportRulesTest, SpanOfAtLeastFiveSeconds)
{
    const time_t from = 1'800'000'000;
    time_t to = 0;
    struct Case {
        int amount, unit;
        bool valid;
        time_t length;
    } cases[] = {{4, 3, false, 0}, {5, 3, true, 5}, {0, 3, false, 0}, {1, 2, true, 60},
                 {2, 1, true, 7200}, {1, 0, true, 86400}, {-3, 0, false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(exportrules::SpanFromDuration(from, c.amount, c.unit, to), c.valid) << c.amount << " " << c.unit;
        if (c.valid) {
            EXPECT_EQ(to - from, c.length);
        }
    }
    EXPECT_FALSE(exportrules::IsValidSpan(from, from + 4));
    EXPECT_TRUE(exportrules::IsValidSpan(from, from + 5));
    EXPECT_FALSE(exportrules::IsValidSpan(from + 10, from));
}

TEST(ExportRulesTest, PatternAndPreview)
{
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    const time_t from = LocalTime(2026, 12, 14, 9, 30, 0);
    const time_t to = LocalTime(2026, 12, 14, 9, 31, 5);
    struct Case {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"[N]_[P]", "Gate_A_20261214-093000~20261214-093105"},
        {"x[Q]y", "x[Q]y"},
        {"a]b[N", "a]b[N"},
        {"[[N]", "[Gate_A"},
        {"[]", "[]"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportrules::ExpandFileName(from, to, "Gate_A", c.pattern), c.name) << c.pattern;
    }
    EXPECT_EQ(exportrules::ExpandFileName(from, to, "a/b:c*d", "[N]"), "abcd");
    EXPECT_EQ(exportrules::TrimPattern("  [N]_[P] \t"), "[N]_[P]");
    EXPECT_TRUE(exportrules::HasInvalidFileNameChar("a:b"));
    EXPECT_FALSE(exportrules::HasInvalidFileNameChar("[N]_[P]"));
    EXPECT_EQ(exportrules::TaskTimeText(from), "20261214093000");
    EXPECT_STREQ(exportrules::KindExtension(0), ".avi");
    EXPECT_STREQ(exportrules::KindExtension(3), ".mp4");
    EXPECT_STREQ(exportrules::KindExtension(1), ".exe");
}

TEST(ExportHandOverTest, RequestBytesReachTheExportProgram)
{
    const auto port = zemtest::Env("ZEM_TEST_EXPORT_PORT");
    const auto wireLog = zemtest::Env("ZEM_TEST_EXPORT_LOG");
    if (!port || !wireLog) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_EXPORT_PORT"));
    }
    exportrules::HandOverTarget target;
    target.port = std::atoi(port->c_str());
    const std::string marker = "A&B<\"'>-" + std::to_string(::getpid());
    CExportTaskData task = MakeTask(marker);
    ASSERT_TRUE(exportrules::PostTask(target, task));
    // The wire log holds the request with the passwords masked.
    const std::string escaped = "A&amp;B&lt;&quot;&apos;&gt;-" + std::to_string(::getpid());
    std::vector<std::string> lines;
    for (int i = 0; i < 100 && lines.empty(); ++i) {
        lines = zemtest::LinesWith(*wireLog, escaped);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(lines.size(), 1u);
    std::string body = exportrules::TaskXml(task);
    const std::string head = "POST /export/export.cgi? HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\n"
                             "Host: localhost\r\nContent-Length: " + std::to_string(body.size() + 4) +
                             "\r\nConnection: Keep-Alive\r\n\r\n";
    // The fixture masks both passwords.
    body.replace(body.find("s3cret&amp;pw"), 13, "***");
    body.replace(body.find("<password></password>"), 21, "<password>***</password>");
    std::string expected;
    for (const char c : head + body + "\r\n\r\n") {  // as JSON writes it
        expected += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t")
                  : c == '"' ? std::string("\\\"") : std::string(1, c);
    }
    EXPECT_NE(lines[0].find("\"raw\": \"" + expected + "\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("s3cret"), std::string::npos);
}

// Only a 2xx status line hands the task over; a status whose first three digits are 200 is no 200.
TEST(ExportHandOverTest, OnlyATwoHundredStatusTakesTheTask)
{
    struct Case {
        const char* statusLine;
        bool ok;
        const char* status;
    } cases[] = {
        {"HTTP/1.1 200 OK", true, "200"},
        {"HTTP/1.1 204", true, "204"},
        {"HTTP/1.1 404 Not Found", false, "404"},
        // No status line: refused as it arrives, before its status is read.
        {"HTTP/1.1 2000000 OK", false, "unread"},
        {"HTTP/1.1 20x OK", false, "unread"},
    };
    for (const Case& c : cases) {
        const std::string reply = std::string(c.statusLine) + "\r\nContent-Length: 0\r\n\r\n";
        nettest::CannedPeer peer([&reply](int socket) {
            nettest::ReadHead(socket, 2000);
            nettest::WriteAll(socket, reply);
            // The rest of the request is read until the client closes: unread bytes would reset the connection.
            char buffer[4096];
            pollfd p{socket, POLLIN, 0};
            while (::poll(&p, 1, 2000) > 0 && ::recv(socket, buffer, sizeof(buffer), 0) > 0) {
            }
        });
        exportrules::HandOverTarget target;
        target.host = "127.0.0.1";
        target.port = peer.Port();
        std::string status = "unread";
        EXPECT_EQ(exportrules::PostTask(target, MakeTask("cam"), &status), c.ok) << c.statusLine;
        EXPECT_EQ(status, c.status) << c.statusLine;
    }
}

TEST(ExportHandOverTest, NoListenerFailsWithinTheTimeOut)
{
    exportrules::HandOverTarget target;
    target.port = zemtest::FreeTcpPort();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(exportrules::PostTask(target, MakeTask("cam")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}
