// The local status tables: column lists, table answers, the logical row, fills and lists, setters that are
// not columns or record nothing, copies with their run-time members, the stream error codes, and copies in
// opposite directions from two threads.
#include "TablesTestSupport.h"

#include "core/TextUtil.h"
#include "entity/EntityFactory.h"
#include "entity/JsonSerializer.h"
#include "entity/KeyValueData.h"
#include "tables/devices/TBLCamera.h"
#include "tables/status/LTBLDeviceStatus.h"
#include "tables/status/LTBLQelDeviceStatus.h"
#include "tables/status/LTBLQelGPUStatus.h"
#include "tables/status/LTBLQelStatus.h"
#include "tables/status/LTBLStorageStatus.h"
#include "tables/status/LTBLXunStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using tablestest::ColumnText;
using tablestest::HeardNames;
using tablestest::MakeRecord;

namespace {

EntityPtr StatusCreate(const std::string& table)
{
    tablestest::RegisterTables();
    return CreateEntity(table);
}

struct StatusTable {
    const char* table;
    const char* keyColumn;
    const char* logicalColumn;
    // "Name:kind" per column, in column-list order.
    const char* columns;
};

const StatusTable kStatusTables[] = {
    {"LTBL_DeviceStatus", "DeviceID", "DeviceID",
     "DeviceID:1 StreamCount:1 "
     "HighStreamConnection:4 HighStreamCodec:2 HighStreamResolution:2 HighStreamBps:9 HighStreamFps:1 "
     "HighStreamErrorCode:1 "
     "LowStreamConnection:4 LowStreamCodec:2 LowStreamResolution:2 LowStreamBps:9 LowStreamFps:1 "
     "LowStreamErrorCode:1 "
     "MobileStreamConnection:4 MobileStreamCodec:2 MobileStreamResolution:2 MobileStreamBps:9 MobileStreamFps:1 "
     "MobileStreamErrorCode:1 "
     "AuxStreamConnection:4 AuxStreamCodec:2 AuxStreamResolution:2 AuxStreamBps:9 AuxStreamFps:1 "
     "AuxStreamErrorCode:1 "
     "TranscodeStreamConnection:4 TranscodeStreamCodec:2 TranscodeStreamResolution:2 TranscodeStreamBps:9 "
     "TranscodeStreamFps:1 TranscodeStreamErrorCode:1 "
     "AudioCodec:2 AudioBps:9 MetaBps:9 FirstRecordDate:2 FirstRecordTime:2 LastRecordDate:2 LastRecordTime:2 "
     "Ping:1 ScheduleRecord:4 PanicRecord:4 AlarmRaised:4 MotionRaised:4 ColorRaised:4 TextInRaised:4 "
     "TourStatus:4 AnalysisRaised:4 HighVideoLossRaised:4 LowVideoLossRaised:4 OtherRaisedEvents:9 "
     "TamperingRaised:4 DefocusDetectionRaised:4 ShockDetectionRaised:4 ObjectDetectionRaised:4 "
     "MaskDetectionRaised:4 IntrusionRaised:4 EnteringRaised:4 ExitingRaised:4 AppearingRaised:4 "
     "DisappearingRaised:4 LoiteringRaised:4 AudioDetectionRaised:4 ScreamRaised:4 GunshotRaised:4 "
     "ExplosionRaised:4 GlassBreakRaised:4 TemperatureChangeRaised:4 FlameRaised:4 SmokeRaised:4 "
     "VibrationRaised:4 Version:2 BinaryType:9"},
    {"LTBL_XunStatus", "XunID", "XunID",
     "XunID:1 Version:2 CpuUsage:1 TotalMemory:10 UsedMemory:10 Service:4 TotalTraffic:9 InboundTraffic:9 "
     "OutboundTraffic:9 CaptureBufferUsingrate:10 LicenseCount:1 CameraCount:1 FailureCameraCount:1 "
     "HighStreamFailureCount:1 LowStreamFailureCount:1 TotalBps:9 HighStreamBps:9 HighStreamFps:1 "
     "LowStreamBps:9 LowStreamFps:1 MobileStreamBps:9 MobileStreamFps:1 AuxStreamBps:9 AuxStreamFps:1 "
     "AudioBps:9 MetaBps:9 RecordFailureCount:1 RecordPeriod:9 RecordBufferUsingrate:10 "
     "FaultClearingWaitTime:9 VideoLossHighChannels:2 VideoLossLowChannels:2"},
    {"LTBL_QelStatus", "QelID", "QelID",
     "QelID:1 Version:2 CPU:1 TotalMemory:10 UsedMemory:10 TotalTraffic:9 InboundTraffic:9 OutboundTraffic:9 "
     "TotalLicenseCount:1 TotalCameraCount:1 TotalDisconnectedCameraCount:1 TotalReceivedBps:9 "
     "TotalReceivedFps:1 TotalDecodedBps:9 TotalDecodedFps:1 TotalProcessedFps:3 TotalUnprocessedFps:3"},
    {"LTBL_QelGPUStatus", "QelGPUStatusID", "QelID",
     "QelGPUStatusID:1 QelID:1 ID:1 PciBusID:2 ModelName:2 UsagePercent:1 TotalMemory:10 UsedMemory:10"},
    {"LTBL_QelDeviceStatus", "QelDeviceID", "QelDeviceID",
     "QelDeviceID:1 StreamConnection:4 StreamVideoCodec:2 StreamVideoResolution:2 StreamVideoReceivedBps:9 "
     "StreamVideoReceivedFps:1 StreamVideoDecodedBps:9 StreamVideoDecodedFps:1 StreamVideoProcessedFps:3 "
     "StreamVideoUnprocessedFps:3"},
    {"LTBL_StorageStatus", "StorageStatusID", "XunID",
     "StorageStatusID:1 XunID:1 Name:2 Model:2 TotalSize:8 UsedSize:8 FreeSize:8 MediaKind:1 UsageKind:1 "
     "Status:2 ManageID:1 Enabled:4 Memo:2 AverageMbps:2 TemperatureStatus:1 Temperature:10 SMARTStatus:1 "
     "BadSectorStatus:1 BadSector:1 Recording:4 RecordStartTime:5 RecordEndTime:5"},
};

std::vector<std::pair<std::string, uint32_t>> StatusExpectedColumns(const StatusTable& table)
{
    std::vector<std::pair<std::string, uint32_t>> columns;
    std::istringstream words(table.columns);
    std::string word;
    while (words >> word) {
        size_t colon = word.find(':');
        columns.emplace_back(word.substr(0, colon), static_cast<uint32_t>(std::stoul(word.substr(colon + 1))));
    }
    return columns;
}

}  // namespace

TEST(StatusTables, NewRowsListEveryColumnAtZeroOrEmpty)
{
    const size_t counts[] = {73, 32, 17, 8, 10, 22};
    size_t index = 0;
    for (const StatusTable& table : kStatusTables) {
        SCOPED_TRACE(table.table);
        EntityPtr row = StatusCreate(table.table);
        ASSERT_NE(row, nullptr);
        const auto expected = StatusExpectedColumns(table);
        ASSERT_EQ(expected.size(), counts[index++]);
        const std::vector<CColumnValue> values = row->GetColumnValues();
        ASSERT_EQ(values.size(), expected.size());
        for (size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(expected[i].first);
            EXPECT_EQ(values[i].GetName(), expected[i].first);
            EXPECT_EQ(values[i].GetKind(), expected[i].second);
            EXPECT_EQ(values[i].GetValue(), values[i].IsTextKind() ? "" : "0");
        }
    }
}

TEST(StatusTables, AnswerAsLocalRowsOfTheirConfiguredRow)
{
    for (const StatusTable& table : kStatusTables) {
        SCOPED_TRACE(table.table);
        EntityPtr row = StatusCreate(table.table);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetTableName(), table.table);
        EXPECT_EQ(row->GetKeyColumnName(), table.keyColumn);
        EXPECT_TRUE(row->IsLocalStatus());
        EXPECT_FALSE(row->IsAutoIncrementKey());
        EXPECT_FALSE(row->IsUncached());
        EXPECT_TRUE(row->GetRelations().empty());
        EXPECT_EQ(row->GetInterface("ilogicalstatusentity"), nullptr);
        EXPECT_EQ(row->GetInterface("ISettingEntity"), nullptr);
        auto* logical = GetEntityInterface<ILogicalStatusEntity>(*row);
        ASSERT_NE(logical, nullptr);

        // The logical row is the named column, which is the key except for storage volumes and graphics cards.
        row->SetColumnValues(MakeRecord({{"storagestatusid", "3"}, {"qelgpustatusid", "3"}, {"xunid", "9"},
                                           {"qelid", "9"}, {"deviceid", "9"}, {"qeldeviceid", "9"}}));
        EXPECT_EQ(logical->GetLogicalID(), 9);
        EXPECT_EQ(row->GetKey(), std::string(table.keyColumn) == table.logicalColumn ? 9 : 3);

        HeardNames heard;
        row->AddListener("t", &HeardNames::Callback, &heard);
        logical->SetLogicalID(7);
        EXPECT_EQ(ColumnText(*row, table.logicalColumn), "7");
        EXPECT_EQ(heard.names, std::vector<std::string>{table.logicalColumn});
        EXPECT_EQ(row->GetOriginalValue(table.logicalColumn), "9");
    }
    // The device row's logical row is its key.
    CLTBLDeviceStatus device;
    device.SetLogicalID(7);
    EXPECT_EQ(device.GetKey(), 7);
}

TEST(StatusTables, RegisteredUnderTheirExactNames)
{
    EXPECT_NE(std::dynamic_pointer_cast<CLTBLDeviceStatus>(StatusCreate("LTBL_DeviceStatus")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CLTBLXunStatus>(StatusCreate("LTBL_XunStatus")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CLTBLQelStatus>(StatusCreate("LTBL_QelStatus")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CLTBLQelGPUStatus>(StatusCreate("LTBL_QelGPUStatus")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CLTBLQelDeviceStatus>(StatusCreate("LTBL_QelDeviceStatus")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CLTBLStorageStatus>(StatusCreate("LTBL_StorageStatus")), nullptr);
    EXPECT_EQ(StatusCreate("ltbl_devicestatus"), nullptr);
}

TEST(StatusTables, StreamErrorTextsGiveTheirCodes)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"connectfailed", 1},
        {"ConnectFailed", 1},
        {"unauthorized", 2},
        {"UNAUTHORIZED", 2},
        {"invalidstreamaddress", 3},
        {"InvalidStreamAddress", 3},
        {"videoloss", 4},
        {"VideoLoss", 4},
        {" videoloss", -1},
        {"videoloss ", -1},
        {"timeout", -1},
        {"video loss", -1},
        {"비디오", -1},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StreamErrorTextToCode(text), code);
        EXPECT_EQ(CTBLCamera::GetStreamErrorCode(text), code);
    }
}

TEST(StatusTables, FillAndListRoundTrips)
{
    struct Case {
        const char* table;
        const char* key;
        const char* text;
        const char* column;
        const char* listed;
    };
    const Case cases[] = {
        // Unsigned columns keep the low 32 bits of a signed 64-bit reading.
        {"LTBL_DeviceStatus", "highstreambps", "4294967295", "HighStreamBps", "4294967295"},
        {"LTBL_DeviceStatus", "highstreambps", "-1", "HighStreamBps", "4294967295"},
        {"LTBL_DeviceStatus", "highstreambps", "", "HighStreamBps", "0"},
        {"LTBL_DeviceStatus", "otherraisedevents", "-2", "OtherRaisedEvents", "4294967294"},
        {"LTBL_DeviceStatus", "deviceid", "12abc", "DeviceID", "12"},
        {"LTBL_DeviceStatus", "highstreamcodec", "H.264", "HighStreamCodec", "H.264"},
        {"LTBL_DeviceStatus", "firstrecorddate", "2024-01-02", "FirstRecordDate", "2024-01-02"},
        {"LTBL_DeviceStatus", "HighStreamBps", "5", "HighStreamBps", "77"},  // keys are lower case
        {"LTBL_XunStatus", "totalmemory", "1.5", "TotalMemory", "1.5"},
        {"LTBL_XunStatus", "recordperiod", "-1", "RecordPeriod", "4294967295"},
        {"LTBL_XunStatus", "videolosshighchannels", "1,4,7", "VideoLossHighChannels", "1,4,7"},
        {"LTBL_QelStatus", "totalprocessedfps", "12.25", "TotalProcessedFps", "12.25"},
        {"LTBL_QelStatus", "totalprocessedfps", "0.1", "TotalProcessedFps", "0.100000000000000006"},
        {"LTBL_QelStatus", "totalreceivedbps", "-1", "TotalReceivedBps", "4294967295"},
        {"LTBL_QelGPUStatus", "usedmemory", "2.5", "UsedMemory", "2.5"},
        {"LTBL_QelDeviceStatus", "streamvideoprocessedfps", "29.97", "StreamVideoProcessedFps", "29.9699999999999989"},
        {"LTBL_QelDeviceStatus", "streamconnection", "", "StreamConnection", "0"},
        {"LTBL_QelDeviceStatus", "streamvideodecodedbps", "-1", "StreamVideoDecodedBps", "4294967295"},
        // 64-bit sizes beyond 32 bits; a negative size stays negative (written signed, so it reads back).
        {"LTBL_StorageStatus", "totalsize", "8000000000000", "TotalSize", "8000000000000"},
        {"LTBL_StorageStatus", "freesize", "9223372036854775807", "FreeSize", "9223372036854775807"},
        {"LTBL_StorageStatus", "usedsize", "-1", "UsedSize", "-1"},
        {"LTBL_StorageStatus", "enabled", "1", "Enabled", "1"},
        {"LTBL_StorageStatus", "temperature", "41.5", "Temperature", "41.5"},
        {"LTBL_StorageStatus", "averagembps", "12.5 Mbps", "AverageMbps", "12.5 Mbps"},
        {"LTBL_StorageStatus", "recordstarttime", "2024-01-02 03:04:05", "RecordStartTime", "2024-01-02 03:04:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.key + "=" + c.text);
        EntityPtr row = StatusCreate(c.table);
        ASSERT_NE(row, nullptr);
        // A value to be kept or replaced, and the key column for the "absent key" check below.
        row->SetColumnValues(MakeRecord({{"highstreambps", "77"}, {"deviceid", "3"}}));
        HeardNames heard;
        row->AddListener("t", &HeardNames::Callback, &heard);
        row->SetColumnValues(MakeRecord({{c.key, c.text}}));
        EXPECT_EQ(ColumnText(*row, c.column), c.listed);
        EXPECT_FALSE(row->IsModified());
        EXPECT_TRUE(heard.names.empty());

        // The listed text fills another row to the same value.
        EntityPtr again = StatusCreate(c.table);
        CKeyValueData listed;
        row->FillKeyValueData(listed);
        CKeyValueData lower;
        for (const auto& [key, position] : listed.Keys()) {
            lower.Add(LowerText(key), listed.Values()[static_cast<size_t>(position)]);
        }
        again->SetColumnValues(lower);
        for (const CColumnValue& value : row->GetColumnValues()) {
            EXPECT_EQ(ColumnText(*again, value.GetName()), value.GetValue()) << value.GetName();
        }
    }
    // A record without the key leaves the column as it was.
    CLTBLDeviceStatus device;
    device.SetColumnValues(MakeRecord({{"highstreambps", "77"}}));
    device.SetColumnValues(MakeRecord({{"lowstreambps", "5"}}));
    EXPECT_EQ(device.GetHighStreamBps(), 77u);
    EXPECT_EQ(device.GetLowStreamBps(), 5u);
}

TEST(StatusTables, RecordingServerFillTakesEachCountByItsOwnKey)
{
    for (bool failureFirst : {false, true}) {
        CLTBLXunStatus status;
        if (failureFirst) {
            status.SetColumnValues(MakeRecord({{"failurecameracount", "2"}, {"cameracount", "16"}}));
        } else {
            status.SetColumnValues(MakeRecord({{"cameracount", "16"}, {"failurecameracount", "2"}}));
        }
        EXPECT_EQ(status.GetCameraCount(), 16);
        EXPECT_EQ(status.GetFailureCameraCount(), 2);
    }
}

TEST(StatusTables, PropertiesThatAreNotColumnsNotifyButStayOutOfListsAndCopies)
{
    tablestest::RegisterTables();
    // Recording server: the disk warnings.
    CLTBLXunStatus xun;
    HeardNames heard;
    xun.AddListener("t", &HeardNames::Callback, &heard);
    xun.SetDiskTemperatureWarning(1);
    xun.SetDiskSmartWarning(1);
    xun.SetDiskBadWarning(1);
    EXPECT_EQ(heard.names,
              (std::vector<std::string>{"DiskTemperatureWarning", "DiskSmartWarning", "DiskBadWarning"}));
    EXPECT_TRUE(xun.IsColumnModified("DiskBadWarning"));
    for (const CColumnValue& value : xun.GetColumnValues()) {
        EXPECT_EQ(value.GetName().find("Disk"), std::string::npos);
    }
    xun.SetColumnValues(MakeRecord({{"diskbadwarning", "0"}}));
    EXPECT_EQ(xun.GetDiskBadWarning(), 1);
    auto xunClone = std::dynamic_pointer_cast<CLTBLXunStatus>(xun.Clone());
    ASSERT_NE(xunClone, nullptr);
    EXPECT_EQ(xunClone->GetDiskBadWarning(), 0);
    CLTBLXunStatus xunTarget;
    xunTarget.SetDiskSmartWarning(1);
    ASSERT_TRUE(xun.CopyColumnValues(xunTarget));
    EXPECT_EQ(xunTarget.GetDiskSmartWarning(), 1);
    EXPECT_EQ(xunTarget.GetDiskBadWarning(), 0);

    // Analytics server: DNN, and one setter changes only its own member.
    CLTBLQelStatus qel;
    heard.names.clear();
    qel.AddListener("t", &HeardNames::Callback, &heard);
    qel.SetTotalReceivedBps(9);
    qel.SetTotalDecodedBps(5);
    qel.SetDNN("yolo");
    EXPECT_EQ(qel.GetTotalReceivedBps(), 9u);
    EXPECT_EQ(ColumnText(qel, "TotalDecodedBps"), "5");
    EXPECT_EQ(ColumnText(qel, "DNN"), "(absent)");
    EXPECT_EQ(heard.names, (std::vector<std::string>{"TotalReceivedBps", "TotalDecodedBps", "DNN"}));
    qel.SetColumnValues(MakeRecord({{"dnn", "other"}}));
    EXPECT_EQ(qel.GetDNN(), "yolo");
    auto qelClone = std::dynamic_pointer_cast<CLTBLQelStatus>(qel.Clone());
    ASSERT_NE(qelClone, nullptr);
    EXPECT_EQ(qelClone->GetDNN(), "");
    EXPECT_EQ(qelClone->GetTotalDecodedBps(), 5u);
    CLTBLQelStatus qelTarget;
    qelTarget.SetDNN("kept");
    ASSERT_TRUE(qel.CopyColumnValues(qelTarget));
    EXPECT_EQ(qelTarget.GetDNN(), "kept");
    EXPECT_EQ(qelTarget.GetTotalReceivedBps(), 9u);
    EXPECT_EQ(CJsonSerializer::ToJson(qel).find("DNN"), std::string::npos);
}

TEST(StatusTables, StorageEnabledSetterRecordsNothing)
{
    CLTBLStorageStatus storage;
    HeardNames heard;
    storage.AddListener("t", &HeardNames::Callback, &heard);
    storage.SetEnabled(1);
    EXPECT_EQ(storage.GetEnabled(), 1);
    EXPECT_FALSE(storage.IsModified());
    EXPECT_TRUE(heard.names.empty());
    storage.SetRecording(1);
    EXPECT_TRUE(storage.IsColumnModified("Recording"));
    EXPECT_EQ(heard.names, std::vector<std::string>{"Recording"});
    storage.SetTotalSize(INT64_C(8000000000000));
    EXPECT_EQ(ColumnText(storage, "TotalSize"), "8000000000000");
    EXPECT_EQ(storage.GetOriginalValue("TotalSize"), "0");
    // The copy sets Enabled like any column.
    CLTBLStorageStatus target;
    ASSERT_TRUE(storage.CopyColumnValues(target));
    EXPECT_EQ(target.GetEnabled(), 1);
    EXPECT_EQ(target.GetTotalSize(), INT64_C(8000000000000));
}

TEST(StatusTables, CopiesAndClonesCarryTheRunTimeMembers)
{
    tablestest::RegisterTables();
    CLTBLDeviceStatus device;
    device.SetColumnValues(MakeRecord({{"deviceid", "4"}, {"highstreamcodec", "H.265"}, {"ping", "12"}}));
    EXPECT_FALSE(device.IsStatusReported());
    device.SetLastStatusTime(1700000000);
    EXPECT_TRUE(device.IsStatusReported());
    auto clone = std::dynamic_pointer_cast<CLTBLDeviceStatus>(device.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLastStatusTime(), 1700000000);
    EXPECT_EQ(clone->GetHighStreamCodec(), "H.265");
    EXPECT_EQ(clone->GetPing(), 12);
    EXPECT_FALSE(clone->IsModified());
    EXPECT_EQ(clone->GetOwner(), nullptr);

    // The second time counts as a report too, and travels with the copy.
    CLTBLDeviceStatus second;
    second.SetSecondStatusTime(5);
    EXPECT_TRUE(second.IsStatusReported());
    HeardNames heard;
    CLTBLDeviceStatus target;
    target.AddListener("t", &HeardNames::Callback, &heard);
    ASSERT_TRUE(second.CopyColumnValues(target));
    EXPECT_EQ(target.GetSecondStatusTime(), 5);
    EXPECT_EQ(target.GetLastStatusTime(), 0);
    EXPECT_TRUE(heard.names.empty());
    // A copy onto itself changes nothing; a row of another class is refused.
    EXPECT_TRUE(device.CopyColumnValues(device));
    EXPECT_EQ(device.GetLastStatusTime(), 1700000000);
    CLTBLXunStatus xun;
    EXPECT_FALSE(device.CopyColumnValues(xun));

    xun.SetLastStatusTime(1700000001);
    auto xunClone = std::dynamic_pointer_cast<CLTBLXunStatus>(xun.Clone());
    ASSERT_NE(xunClone, nullptr);
    EXPECT_EQ(xunClone->GetLastStatusTime(), 1700000001);
}

TEST(StatusTables, SerialisationLeavesRunTimeMembersOut)
{
    tablestest::RegisterTables();
    CLTBLDeviceStatus device;
    device.SetColumnValues(MakeRecord({{"deviceid", "4"}, {"lowstreambps", "-1"}, {"version", "2.1"}}));
    device.SetLastStatusTime(1700000000);
    const std::string json = CJsonSerializer::ToJson(device);
    EXPECT_EQ(json.find("LastStatusTime"), std::string::npos);
    EntityPtr back;
    ASSERT_TRUE(CJsonSerializer::Deserialize(json, "LTBL_DeviceStatus", back));
    auto status = std::dynamic_pointer_cast<CLTBLDeviceStatus>(back);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetDeviceID(), 4);
    EXPECT_EQ(status->GetLowStreamBps(), 4294967295u);
    EXPECT_EQ(status->GetVersion(), "2.1");
    EXPECT_EQ(status->GetLastStatusTime(), 0);
}

// Two threads copy A into B and B into A while a third writes text columns whose listeners read the other
// row: with the copies locking both rows in one order and listeners called outside the column lock, this
// finishes, and ThreadSanitizer sees neither a race nor a lock-order inversion.
TEST(StatusTables, OppositeCopiesFromTwoThreadsFinish)
{
    CLTBLDeviceStatus a;
    CLTBLDeviceStatus b;
    a.SetColumnValues(MakeRecord({{"deviceid", "1"}, {"highstreamcodec", "A"}}));
    b.SetColumnValues(MakeRecord({{"deviceid", "2"}, {"highstreamcodec", "B"}}));
    a.SetLastStatusTime(1);
    b.SetLastStatusTime(2);

    struct Peer {
        CLTBLDeviceStatus* other;
        std::atomic<int> reads{0};
        static void Callback(INotifyPropertyChanged* /*sender*/, const std::string& /*name*/, void* user)
        {
            auto* peer = static_cast<Peer*>(user);
            // Reads the other row's columns (its column lock) from inside this row's listener.
            if (!peer->other->GetHighStreamCodec().empty() && peer->other->GetColumnValues().size() == 73) {
                peer->reads.fetch_add(1);
            }
        }
    };
    Peer onA{&b};
    Peer onB{&a};
    a.AddListener("peer", &Peer::Callback, &onA);
    b.AddListener("peer", &Peer::Callback, &onB);

    constexpr int kRounds = 2000;
    std::thread forward([&] {
        for (int i = 0; i < kRounds; ++i) {
            a.CopyColumnValues(b);
        }
    });
    std::thread backward([&] {
        for (int i = 0; i < kRounds; ++i) {
            b.CopyColumnValues(a);
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            a.SetLowStreamCodec("a" + std::to_string(i));
            b.SetLowStreamCodec("b" + std::to_string(i));
            a.SetLastStatusTime(i);
        }
    });
    forward.join();
    backward.join();
    writer.join();

    EXPECT_GT(onA.reads.load() + onB.reads.load(), 0);
    // Whatever the interleaving, each row holds one whole row's columns: the key and the codec belong together.
    for (const CLTBLDeviceStatus* row : {&a, &b}) {
        const std::vector<CColumnValue> values = row->GetColumnValues();
        const std::string pair = values[0].GetValue() + values[3].GetValue();
        EXPECT_TRUE(pair == "1A" || pair == "2B") << pair;
    }
}
