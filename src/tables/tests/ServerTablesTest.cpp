// Recording servers, clients, failover times, settings rows, record schedules and records, number lists:
// their own answers, without a database.
#include "ScopedEnv.h"
#include "TablesTestSupport.h"

#include "core/DateTime.h"
#include "entity/SettingEntity.h"
#include "tables/NoList.h"
#include "tables/accounts/TBLUser.h"
#include "tables/devices/TBLCameraList.h"
#include "tables/devices/TBLDeviceSetting.h"
#include "tables/devices/TBLRecord.h"
#include "tables/devices/TBLRecordSchedule.h"
#include "tables/servers/TBLClient.h"
#include "tables/servers/TBLFailoverHistory.h"
#include "tables/servers/TBLServerSetting.h"
#include "tables/servers/TBLXUN.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

std::string ServerLocalText(int64_t seconds)
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&value, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

TEST(RecordingServer, CodesAddressesAndState)
{
    CTBLXUN server;
    struct Case {
        const char* type;
        int32_t code;
    };
    for (const Case& c : {Case{"HTTP", 1}, Case{"rtsp", 2}, Case{"Rtp", 3}, Case{"https", 4}, Case{"RTMP", 0},
                          Case{"", 0}}) {
        server.SetStreamingType(c.type);
        EXPECT_EQ(server.GetStreamingTypeCode(), c.code) << c.type;
    }
    EXPECT_TRUE(CTBLXUN::IsLocalAddress("LocalHost"));
    EXPECT_TRUE(CTBLXUN::IsLocalAddress("127.0.0.1"));
    EXPECT_FALSE(CTBLXUN::IsLocalAddress("127.0.0.2"));

    server.SetNameColumn("Main");
    server.SetAddr("10.0.0.2");
    EXPECT_EQ(server.GetDisplayText(), "Main (10.0.0.2)");
    EXPECT_EQ(server.GetNodeKind(), kNodeRecorder);
    EXPECT_TRUE(server.IsNodeMatched(0, "mai"));
    EXPECT_FALSE(server.IsNodeMatched(0, "10.0"));
    EXPECT_TRUE(server.IsNodeMatched(2, "10.0"));

    const int64_t now = 1700000000;
    server.SetConnectionLost(true);
    server.SetConnectionLostTime(now - 5);
    EXPECT_EQ(server.GetNodeStateAt(now), 0);
    EXPECT_EQ(server.GetNodeStateAt(now + 1), 1);
    server.SetConnectionLost(false);
    EXPECT_EQ(server.GetNodeStateAt(now + 1), 0);
}

TEST(RecordingServer, SelectedOutsideAddressIsKeptPerStoreAndServer)
{
    CTBLXUN server;
    server.SetNo(41);
    server.SetStoreNumber(900);
    server.SetExternalAddress("a1");
    server.SetExternalPort(1001);
    server.SetExternalAddress4("a4");
    server.SetExternalPort4(1004);
    EXPECT_EQ(CTBLXUN::GetSelectedAddressIndex(900, 41), -1);
    EXPECT_EQ(server.GetSelectedExternalPort(), 1001);
    CTBLXUN::SetSelectedAddressIndex(901, 41, 3);  // another store: does not apply
    EXPECT_EQ(server.GetSelectedExternalPort(), 1001);
    CTBLXUN::SetSelectedAddressIndex(900, 41, 3);
    EXPECT_EQ(server.GetSelectedExternalAddress(), "a4");
    EXPECT_EQ(server.GetSelectedExternalPort(), 1004);
    EXPECT_EQ(server.GetExternalPortAt(7), 1001);

    // A copy keeps the store number, the credentials and the connection state.
    server.SetLoginID("operator");
    server.SetLoginPassword("pw");
    server.SetSubstituteAddress("192.168.0.9");
    server.SetConnectionLost(true);
    CTBLXUN copy;
    ASSERT_TRUE(server.CopyColumnValues(copy));
    EXPECT_EQ(copy.GetStoreNumber(), 900);
    EXPECT_EQ(copy.GetSelectedExternalAddress(), "a4");
    EXPECT_EQ(copy.GetLoginID(), "operator");
    EXPECT_EQ(copy.GetLoginPassword(), "pw");
    EXPECT_EQ(copy.GetSubstituteAddress(), "192.168.0.9");
    EXPECT_TRUE(copy.IsConnectionLost());
}

TEST(RecordingServer, ConnectAddressAndPort)
{
    CTBLXUN server;
    server.SetNo(52);
    server.SetStoreNumber(910);
    server.SetAddr("LocalHost");
    server.SetWebPort(8080);
    server.SetExternalAddress("e1");
    server.SetExternalPort(9001);
    server.SetExternalAddress3("e3");
    server.SetExternalPort3(9003);
    // A loopback address without a substitute stays as it is.
    EXPECT_EQ(server.GetConnectAddress(), "LocalHost");
    server.SetSubstituteAddress("10.1.2.3");
    EXPECT_EQ(server.GetConnectAddress(), "10.1.2.3");
    EXPECT_EQ(server.GetConnectWebPort(), 8080);

    // The outside pair applies only with the column set, the client in the outside mode and an index recorded.
    server.SetUseExternalAddress(1);
    EXPECT_FALSE(server.UsesExternalAddress());
    CTBLXUN::SetExternalAddressMode(true);
    EXPECT_FALSE(server.UsesExternalAddress());
    CTBLXUN::SetSelectedAddressIndex(910, 52, 2);
    EXPECT_TRUE(server.UsesExternalAddress());
    EXPECT_EQ(server.GetConnectAddress(), "e3");
    EXPECT_EQ(server.GetConnectWebPort(), 9003);
    server.SetUseExternalAddress(0);
    EXPECT_EQ(server.GetConnectAddress(), "10.1.2.3");
    CTBLXUN::SetExternalAddressMode(false);
    server.SetUseExternalAddress(1);
    EXPECT_EQ(server.GetConnectWebPort(), 8080);

    server.SetAddr("192.168.7.7");
    EXPECT_EQ(server.GetConnectAddress(), "192.168.7.7");
}

TEST(Client, ActiveWhileOnlineAndAnnouncedWithinTenMinutes)
{
    const int64_t now = 1700000000;
    struct Case {
        int32_t online;
        std::string accessTime;
        bool active;
    };
    const Case cases[] = {
        {1, ServerLocalText(now - 599), true},
        {1, ServerLocalText(now - 600), false},
        {0, ServerLocalText(now - 10), false},
        {1, ServerLocalText(now + 3600), true},  // later than now counts
        {1, "", false},
        {1, "2023-11-14", false},
        {1, "2023-11 22:13:20", false},
        {1, "0000-00-00 00:00:00", false},
        {1, "2023-13-14 22:13:20", false},
        {1, "1899-12-31 23:59:59", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accessTime);
        CTBLClient client;
        client.SetIsOnline(c.online);
        client.SetAccessTimeColumn(c.accessTime);
        EXPECT_EQ(client.IsActiveAt(now), c.active);
    }
    CTBLClient client;
    client.SetIsOnline(1);
    client.UpdateAccessTime();
    EXPECT_TRUE(client.IsActive());
    EXPECT_TRUE(client.IsColumnModified("access_time"));
    SystemTime read{};
    ASSERT_TRUE(client.GetAccessTime(read));
    EXPECT_EQ(FormatSystemTimeText(read, false), client.GetAccessTimeColumn());
}

TEST(Client, NewRowsAndTheirAnswers)
{
    CTBLClient first;
    CTBLClient second;
    EXPECT_LT(first.GetKey(), 0);
    EXPECT_NE(first.GetKey(), second.GetKey());
    EXPECT_FALSE(first.IsModified());
    EXPECT_EQ(first.GetWebPort(), 80);

    first.SetAddr("10.0.0.5");
    EXPECT_EQ(first.GetDisplayText(), "10.0.0.5");
    first.SetWebPort(8080);
    EXPECT_EQ(first.GetConnectPort(), 8080);
    EXPECT_EQ(first.GetConnectAddress(), "10.0.0.5");
    first.SetExternalAddress("203.0.113.5");
    first.SetExternalPort(18080);
    EXPECT_EQ(first.GetConnectAddress(), "203.0.113.5");
    EXPECT_EQ(first.GetConnectPort(), 18080);
    EXPECT_EQ(first.GetDetail1Value(), 0);
    first.SetDetail1("42x");
    EXPECT_EQ(first.GetDetail1Value(), 42);

    CTBLUser user;
    user.SetId("op1");
    EXPECT_EQ(user.GetDisplayText(), "op1");
    user.SetUsername("Kim");
    EXPECT_EQ(user.GetDisplayText(), "op1 (Kim)");
}

TEST(FailoverHistory, AddedTimeIsUtcShownInLocalTime)
{
    zemtest::ScopedEnv seoul("TZ", "Asia/Seoul");
    CTBLFailoverHistory history;
    EXPECT_EQ(history.GetAddedTime(), 0);
    history.SetDateTimeAdded("2020-06-01 00:00:00");
    SystemTime local{};
    ASSERT_TRUE(history.GetAddedLocalSystemTime(local));
    EXPECT_EQ(FormatSystemTimeText(local, false), "2020-06-01 09:00:00");
    EXPECT_EQ(history.GetAddedTime(), 1590969600);
    SystemTime stored{};
    history.SetDateTimeAdded("2020-06-01 00:00:00.250");
    ASSERT_TRUE(history.GetAddedSystemTime(stored));
    EXPECT_EQ(stored.wMilliseconds, 250);
    EXPECT_EQ(stored.wHour, 0);

    for (const char* text : {"garbage", "0000-00-00 00:00:00", "2020-13-01 00:00:00", "1969-12-31 23:59:59"}) {
        history.SetDateTimeAdded(text);
        EXPECT_EQ(history.GetAddedTime(), 0) << text;
    }
    zemtest::ScopedEnv newYork("TZ", "America/New_York");
    history.SetDateTimeAdded("1899-12-31 20:00:00");
    EXPECT_EQ(history.GetAddedTime(), 0);
}

TEST(SettingRows, SettingEntityReachesTheColumns)
{
    CTBLDeviceSetting device;
    ISettingEntity* setting = GetEntityInterface<ISettingEntity>(device);
    ASSERT_NE(setting, nullptr);
    setting->SetOwnerID(7);
    setting->SetCategory(2);
    setting->SetSettingKey("OSD|TextSize");
    setting->SetSettingValue("12");
    EXPECT_EQ(device.GetDeviceID(), 7);
    EXPECT_EQ(device.GetCategoryColumn(), 2);
    EXPECT_EQ(device.GetKeyColumn(), "OSD|TextSize");
    EXPECT_EQ(device.GetSetting(), "12");
    EXPECT_TRUE(device.IsColumnModified("Setting"));
    EXPECT_TRUE(device.IsColumnModified("DeviceID"));

    CTBLServerSetting server;
    server.SetServerID(3);
    server.SetKeyColumn("Port");
    setting = GetEntityInterface<ISettingEntity>(server);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->GetOwnerID(), 3);
    EXPECT_EQ(setting->GetSettingKey(), "Port");
    EXPECT_EQ(server.GetInterface("IEntityTreeNode"), nullptr);
}

TEST(RecordSchedule, ScheduleFillsWithDefaultCodesAndItsSetterTellsEveryTime)
{
    const std::string defaults(168, 'C');
    CTBLRecordSchedule schedule;
    EXPECT_EQ(schedule.GetSchedule(), defaults);
    struct Case {
        const char* present;  // nullptr: the key is absent
        std::string expected;
    };
    const std::string codes = std::string(100, 'E') + std::string(68, 'N');
    const Case cases[] = {
        {nullptr, std::string(168, 'X')},
        {"", defaults},
        {codes.c_str(), codes},
        {"EEE", "EEE"},
    };
    for (const Case& c : cases) {
        CTBLRecordSchedule row;
        CKeyValueData before;
        before.Add("schedule", std::string(168, 'X'));
        row.SetColumnValues(before);
        CKeyValueData record;
        if (c.present != nullptr) {
            record.Add("schedule", c.present);
        }
        row.SetColumnValues(record);
        EXPECT_EQ(row.GetSchedule(), c.expected);
    }
    CTBLRecordSchedule longer;
    CKeyValueData record;
    record.Add("schedule", std::string(200, 'R'));
    longer.SetColumnValues(record);
    EXPECT_EQ(longer.GetSchedule(), std::string(168, 'R'));

    // The setter keeps at most 168 codes and tells the listeners every time, an unchanged schedule too; it
    // records no old value.
    int told = 0;
    schedule.AddListenerByCallback(
        [](INotifyPropertyChanged*, const std::string& name, void* user) {
            if (name == "schedule") {
                ++*static_cast<int*>(user);
            }
        },
        &told);
    schedule.SetSchedule(codes + "ZZZ");
    EXPECT_EQ(schedule.GetSchedule(), codes);
    schedule.SetSchedule(codes);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(schedule.IsModified());
    EXPECT_FALSE(schedule.IsColumnModified("schedule"));
}

TEST(RecordAndMembership, KeysOfTheirOwn)
{
    tablestest::RegisterTables();
    CTBLRecord first;
    CTBLRecord second;
    EXPECT_GT(first.GetKey(), 0);
    EXPECT_EQ(second.GetKey(), first.GetKey() + 1);
    EXPECT_EQ(first.GetRecordDays(), 30);
    EXPECT_EQ(first.GetFcWaitTime(), 60);
    // A copy is the same row: it keeps the key.
    EntityPtr clone = first.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetKey(), first.GetKey());

    CTBLCameraList a;
    CTBLCameraList b;
    EXPECT_GT(a.GetKey(), 0);
    EXPECT_NE(a.GetKey(), b.GetKey());
    EXPECT_FALSE(a.HasKeyColumn());
    EXPECT_TRUE(a.HasCompositeKey());
    a.SetCameraGroupNo(3);
    a.SetCameraNo(17);
    EXPECT_EQ(a.GetCompositeKeyValue1().GetName(), "camera_group_no");
    EXPECT_EQ(a.GetCompositeKeyValue1().GetValue(), "3");
    EXPECT_EQ(a.GetCompositeKeyValue2().GetName(), "camera_no");
    EXPECT_EQ(a.GetCompositeKeyValue2().GetValue(), "17");
    EXPECT_EQ(a.GetCompositeKeyValue2().GetKind(), kColumnInt);
    EXPECT_EQ(a.GetCamera(), nullptr);
    EXPECT_EQ(a.GetCameraGroup(), nullptr);
}

TEST(NoList, DistinctNumbersInTheOrderAdded)
{
    CNoList list;
    EXPECT_TRUE(list.Add(5));
    EXPECT_TRUE(list.Add(3));
    EXPECT_FALSE(list.Add(5));
    EXPECT_TRUE(list.Add(7));
    EXPECT_TRUE(list.Add(0));
    EXPECT_TRUE(list.Add(-2));
    EXPECT_EQ(list.GetNumbers(), (std::vector<int32_t>{5, 3, 7, 0, -2}));
    EXPECT_EQ(list.GetPosition(5), 0);
    EXPECT_EQ(list.GetPosition(7), 2);
    EXPECT_EQ(list.GetPosition(9), -1);
    EXPECT_TRUE(list.Contains(-2));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.Add(5));
    EXPECT_EQ(list.GetPosition(5), 0);
}
