// The recorder's status, storage and event-stream records: written to XML and read back whole, and the
// readings of what recorders send (names in any case, missing and malformed values, channel items, group
// shapes, storage counts).

#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "recorder/XunEventStream.h"
#include "recorder/XunStatus.h"
#include "recorder/XunStorageStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Distinct values for every field kind, so that a field read into the wrong member shows.
struct RecordFiller {
    int n = 0;
    XunText Text() { return "text " + std::to_string(++n) + " <&>"; }
    XunInt Int() { return ++n * 1000 - 7; }
    XunUInt UInt() { return ++n; }
    XunInt64 Int64() { return 5000000000LL + ++n; }
    XunFloat Float() { return static_cast<float>(++n) + 0.25f; }
    XunFlag Flag() { return ++n % 2 == 0; }
    XunIntFlag IntFlag() { return 1; }
};

#define RECORD_FILL(kind, key) record.Set##key(filler.kind());

template <class Record>
Record ThroughXml(const Record& record)
{
    Record back;
    EXPECT_TRUE(CXmlSerializer::FromXml(CXmlSerializer::ToXml(record), back));
    return back;
}

template <class Record>
Record FromXmlText(const std::string& text)
{
    Record record;
    EXPECT_TRUE(CXmlSerializer::FromXml(text, record)) << text;
    return record;
}

CXunTotalStatus FilledTotalStatus(RecordFiller& filler)
{
    CXunTotalStatus record;
    ZEM_XUN_TOTAL_STATUS_FIELDS(RECORD_FILL)
    return record;
}

CXunChannelStatus FilledChannelStatus(RecordFiller& filler, int32_t channel)
{
    CXunChannelStatus record;
    ZEM_XUN_CHANNEL_STATUS_FIELDS(RECORD_FILL)
    record.SetChannel(channel);
    return record;
}

CXunRecordStatus FilledRecordStatus(RecordFiller& filler)
{
    CXunRecordStatus record;
    record.SetTotalRecordChannels("1,2,3");
    record.SetAllChannelConfigured(true);
    record.SetPanicRecordChannels("2");
    ZEM_XUN_RECORD_STATUS_FIELDS(RECORD_FILL)
    return record;
}

CXunStorageStatus FilledStorage(RecordFiller& filler)
{
    CXunStorageStatus record;
    record.SetStorageName(filler.Text());
    ZEM_XUN_STORAGE_ITEM_VALUES(RECORD_FILL)
    return record;
}

CXunEventStream FilledEventStream(RecordFiller& filler)
{
    CXunEventStream record;
    ZEM_XUN_EVENT_TIMES(RECORD_FILL)
    ZEM_XUN_GROUP_LISTS(RECORD_FILL)
    ZEM_XUN_REST_CHANNEL_LISTS(RECORD_FILL)
    record.SetDiskTemperatureTrigger(1);
    record.SetDiskBadTrigger(1);
    record.SetTotalStatus(FilledTotalStatus(filler));
    record.SetRecordStatus(FilledRecordStatus(filler));
    CXunEventStream::ChannelStatusMap channels;
    for (int32_t channel : {7, 2, 16}) {
        channels[channel] = FilledChannelStatus(filler, channel);
    }
    record.SetChannelStatuses(channels);
    return record;
}

}  // namespace

TEST(XunRecords, EveryRecordSurvivesXmlWholly)
{
    RecordFiller filler;
    const CXunTotalStatus total = FilledTotalStatus(filler);
    EXPECT_EQ(ThroughXml(total), total);
    EXPECT_NE(ThroughXml(total), CXunTotalStatus());

    const CXunChannelStatus channel = FilledChannelStatus(filler, 9);
    EXPECT_EQ(ThroughXml(channel), channel);

    CXunRecordStatus recordStatus = FilledRecordStatus(filler);
    recordStatus.SetLoopCount(-5);  // written unsigned, read back as written
    EXPECT_EQ(ThroughXml(recordStatus), recordStatus);

    CXunStorageStatuses storages;
    storages.SetPeriod(60);
    storages.SetFaultClearingWaitTime(-1);
    storages.SetStorageCount(2);
    storages.SetStorages({FilledStorage(filler), FilledStorage(filler)});
    EXPECT_EQ(ThroughXml(storages), storages);

    CXunStorageSpeedHistory history;
    std::vector<CXunStorageSpeedHistoryItem> samples(3);
    for (CXunStorageSpeedHistoryItem& record : samples) {
        ZEM_XUN_SPEED_HISTORY_ITEM_FIELDS(RECORD_FILL)
    }
    history.SetItems(samples);
    EXPECT_EQ(ThroughXml(history).GetItems(), samples);

    const CXunEventStream stream = FilledEventStream(filler);
    const CXunEventStream back = ThroughXml(stream);
    EXPECT_EQ(back, stream);
    EXPECT_EQ(back.GetChannelStatuses().size(), 3u);
    EXPECT_EQ(back.GetChannelStatuses().begin()->first, 2);
}

TEST(XunRecords, EventStreamIdentifierListsTravelWithTheRecord)
{
    // The identifier lists have no accessors: a document sets them and writing gives them back.
    const auto record = FromXmlText<CXunEventStream>(
        "<EventStream><Rest><TotalRest><FlameChannels>1,2</FlameChannels><FlameIDs>11,12</FlameIDs>"
        "<TemperaturelowIDs>3</TemperaturelowIDs><VibrationIDs>9</VibrationIDs></TotalRest></Rest></EventStream>");
    EXPECT_EQ(record.GetFlameChannels(), "1,2");
    const std::string written = CXmlSerializer::ToXml(record);
    EXPECT_NE(written.find("<FlameIDs>11,12</FlameIDs>"), std::string::npos);
    EXPECT_NE(written.find("<TemperaturelowIDs>3</TemperaturelowIDs>"), std::string::npos);
    EXPECT_EQ(ThroughXml(record), record);
    EXPECT_NE(ThroughXml(record), CXunEventStream());
    // Kind 10 has a channel list and no identifier list.
    EXPECT_NE(written.find("<ObjdetectChannels>"), std::string::npos);
    EXPECT_EQ(written.find("ObjdetectIDs"), std::string::npos);
}

TEST(XunRecords, NamesAreMatchedWithoutCaseAndKeysAsTheReaderLowersThem)
{
    CSerializationInfo lower("totalstatus");
    lower.AddValue("cpu", "42");
    lower.AddValue("version", "v1");
    CXunTotalStatus status;
    status.Deserialize(lower);
    EXPECT_EQ(status.GetCPU(), 42);
    EXPECT_EQ(status.GetVersion(), "v1");

    CSerializationInfo other("Total");
    other.AddValue("cpu", "7");
    status.Deserialize(other);
    EXPECT_EQ(status.GetCPU(), 42);

    // A key not in lower case is not found in a tree, while the XML reader lowers element names.
    CSerializationInfo upperKey("TotalStatus");
    upperKey.AddValue("CPU", "9");
    status.Deserialize(upperKey);
    EXPECT_EQ(status.GetCPU(), 0);
    EXPECT_EQ(FromXmlText<CXunTotalStatus>("<TotalStatus><CPU>9</CPU></TotalStatus>").GetCPU(), 9);
}

TEST(XunRecords, ValuesReadLikeTheRecorderWritesThem)
{
    struct Case {
        std::string xml;
        bool configured;
        float rate;
        int32_t error;
    };
    const Case cases[] = {
        {"<PanicRecord><AllChannelConfigured>1</AllChannelConfigured></PanicRecord>", true, 0, 0},
        {"<PanicRecord><AllChannelConfigured>true</AllChannelConfigured></PanicRecord>", false, 0, 0},
        {"<RecordStatus><BufferUsingRate>12.5</BufferUsingRate></RecordStatus>", false, 12.5f, 0},
        {"<RecordStatus><BufferUsingRate>abc</BufferUsingRate><Error> -3x</Error></RecordStatus>", false, 0, -3},
        {"<RecordStatus><Error>99999999999</Error></RecordStatus>", false, 0, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const auto record = FromXmlText<CXunRecordStatus>("<Record>" + c.xml + "</Record>");
        EXPECT_EQ(record.GetAllChannelConfigured(), c.configured);
        EXPECT_FLOAT_EQ(record.GetBufferUsingRate(), c.rate);
        EXPECT_EQ(record.GetError(), c.error);
    }
}

TEST(XunRecords, ChannelListsSkipEmptyPieces)
{
    struct Case {
        std::string text;
        std::vector<int32_t> channels;
    };
    const Case cases[] = {
        {"1,2,,5,", {1, 2, 5}},
        {"", {}},
        {",,", {}},
        {"3,x,3", {3, 0, 3}},
        {"16", {16}},
    };
    for (const Case& c : cases) {
        CXunRecordStatus record;
        record.SetTotalRecordChannels(c.text);
        record.SetPanicRecordChannels(c.text);
        EXPECT_EQ(record.GetTotalRecordChannelList(), c.channels) << c.text;
        EXPECT_EQ(record.GetPanicRecordChannelList(), c.channels) << c.text;
    }
}

TEST(XunRecords, RecordGroupsThatAreAbsentKeepTheirFields)
{
    RecordFiller filler;
    CXunRecordStatus record = FilledRecordStatus(filler);
    CXmlSerializer::FromXml("<Record><RecordStatus><Error>4</Error><Path>/p</Path></RecordStatus></Record>", record);
    EXPECT_EQ(record.GetError(), 4);
    EXPECT_EQ(record.GetPath(), "/p");
    EXPECT_EQ(record.GetLoopCount(), 0);  // a missing key in a present group gives the default
    EXPECT_EQ(record.GetTotalRecordChannels(), "1,2,3");
    EXPECT_EQ(record.GetPanicRecordChannels(), "2");
    EXPECT_TRUE(record.GetAllChannelConfigured());

    // A group given twice: the later one wins.
    CXmlSerializer::FromXml("<Record><TotalRecord><Channels>1</Channels></TotalRecord>"
                            "<TotalRecord><Channels>4,5</Channels></TotalRecord></Record>",
                            record);
    EXPECT_EQ(record.GetTotalRecordChannels(), "4,5");
}

TEST(XunRecords, StorageListFollowsTheDeclaredCount)
{
    const std::string item = "<StorageItem><Name>d</Name><TotalSize>8000000000000</TotalSize>"
                             "<CurrentRecording>1</CurrentRecording></StorageItem>";
    struct Case {
        int32_t declared;
        int items;
        size_t listed;
    };
    const Case cases[] = {{3, 2, 2}, {1, 3, 1}, {0, 2, 0}, {-1, 2, 0}};
    for (const Case& c : cases) {
        std::string xml = "<Records><Storage><Period>5</Period><StorageCount>" + std::to_string(c.declared) +
                          "</StorageCount>";
        for (int i = 0; i < c.items; ++i) {
            xml += item;
        }
        const auto record = FromXmlText<CXunStorageStatuses>(xml + "</Storage></Records>");
        SCOPED_TRACE(xml);
        EXPECT_EQ(record.GetStorageCount(), c.declared);
        EXPECT_EQ(record.GetPeriod(), 5);
        ASSERT_EQ(record.GetStorages().size(), c.listed);
        if (c.listed > 0) {
            EXPECT_EQ(record.GetStorages()[0].GetTotalSize(), 8000000000000LL);
            EXPECT_EQ(record.GetStorages()[0].GetCurrentRecording(), 1);
            EXPECT_EQ(record.GetStorages()[0].GetStorageName(), "d");
        }
    }

    // An element of another name in place of an item gives an item of defaults; "CurrentRecording" other
    // than "1" reads as 0.
    const auto odd = FromXmlText<CXunStorageStatuses>(
        "<records><Whatever><StorageCount>2</StorageCount><Disk><Name>x</Name></Disk>"
        "<StorageItem><CurrentRecording>yes</CurrentRecording><Name>y</Name></StorageItem></Whatever></records>");
    ASSERT_EQ(odd.GetStorages().size(), 2u);
    EXPECT_EQ(odd.GetStorages()[0], CXunStorageStatus());
    EXPECT_EQ(odd.GetStorages()[1].GetStorageName(), "y");
    EXPECT_EQ(odd.GetStorages()[1].GetCurrentRecording(), 0);

    // The declared count is written as stored, whatever the list holds; a root without children changes
    // nothing.
    RecordFiller filler;
    CXunStorageStatuses five;
    five.SetStorageCount(5);
    five.SetStorages({FilledStorage(filler), FilledStorage(filler)});
    const std::string written = CXmlSerializer::ToXml(five);
    EXPECT_NE(written.find("<StorageCount>5</StorageCount>"), std::string::npos);
    const auto back = ThroughXml(five);
    EXPECT_EQ(back.GetStorages().size(), 2u);
    CXunStorageStatuses kept = five;
    CXmlSerializer::FromXml("<Records>text</Records>", kept);
    EXPECT_EQ(kept, five);
}

TEST(XunRecords, EventStreamRootAndGroupShapes)
{
    struct Case {
        const char* what;
        std::string body;
        std::string alarm;  // "(kept)" when the member stays as it was
    };
    const Case cases[] = {
        {"the total element", "<Alarm><TotalAlarm><Channels>3,4</Channels></TotalAlarm></Alarm>", "3,4"},
        {"names in any case", "<ALARM><totalalarm><CHANNELS>5</CHANNELS></totalalarm></ALARM>", "5"},
        {"another node first", "<Alarm><Other><X>1</X></Other><TotalAlarm><Channels>6</Channels></TotalAlarm></Alarm>",
         "(kept)"},
        {"an empty value first", "<Alarm><Note/><TotalAlarm><Channels>7</Channels></TotalAlarm></Alarm>", "7"},
        {"a total without children", "<Alarm><TotalAlarm>8</TotalAlarm></Alarm>", "(kept)"},
        {"a total without the list", "<Alarm><TotalAlarm><Other>1</Other></TotalAlarm></Alarm>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXunEventStream record;
        record.SetAlarmChannels("old");
        EXPECT_TRUE(CXmlSerializer::FromXml("<eventstream>" + c.body + "</eventstream>", record));
        EXPECT_EQ(record.GetAlarmChannels(), std::string(c.alarm) == "(kept)" ? "old" : c.alarm);
    }

    // A root of another name changes nothing.
    CXunEventStream record;
    record.SetStartDate("kept");
    CXmlSerializer::FromXml("<Stream><StartDate>x</StartDate></Stream>", record);
    EXPECT_EQ(record.GetStartDate(), "kept");
    // A missing time gives the empty text.
    CXmlSerializer::FromXml("<EventStream><StartTime>12:00</StartTime></EventStream>", record);
    EXPECT_EQ(record.GetStartDate(), "");
    EXPECT_EQ(record.GetStartTime(), "12:00");
}

TEST(XunRecords, EventStreamChannelItemsAndTriggers)
{
    const auto record = FromXmlText<CXunEventStream>(
        "<EventStream><Status><ChannelStatus>"
        "<ChannelStatusItem><Channel>4</Channel><Ping>1</Ping></ChannelStatusItem>"
        "<ChannelStatusItem><Channel>0</Channel><Ping>2</Ping></ChannelStatusItem>"
        "<ChannelStatusItem><Channel>-3</Channel></ChannelStatusItem>"
        "<ChannelStatusItem><Ping>3</Ping></ChannelStatusItem>"
        "<Item><Channel>5</Channel></Item>"
        "<ChannelStatusItem><Channel>4</Channel><Ping>6</Ping></ChannelStatusItem>"
        "<ChannelStatusItem><Channel>1</Channel></ChannelStatusItem>"
        "</ChannelStatus></Status>"
        "<DiskTemperature><Trigger>1</Trigger></DiskTemperature><DiskSMART><Trigger>true</Trigger></DiskSMART>"
        "<DiskBad><Trigger>2</Trigger></DiskBad></EventStream>");
    const auto& channels = record.GetChannelStatuses();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels.begin()->first, 1);
    EXPECT_EQ(channels.at(4).GetPing(), 6);
    EXPECT_EQ(record.GetDiskTemperatureTrigger(), 1);
    EXPECT_EQ(record.GetDiskSMARTTrigger(), 0);
    EXPECT_EQ(record.GetDiskBadTrigger(), 0);

    // Reading a second document into the same record merges the channels; a missing trigger gives 0.
    CXunEventStream merged = record;
    CXmlSerializer::FromXml("<EventStream><Status><ChannelStatus><ChannelStatusItem><Channel>9</Channel>"
                            "</ChannelStatusItem></ChannelStatus></Status><DiskTemperature><X/></DiskTemperature>"
                            "</EventStream>",
                            merged);
    EXPECT_EQ(merged.GetChannelStatuses().size(), 3u);
    EXPECT_EQ(merged.GetDiskTemperatureTrigger(), 0);

    // An empty map writes an empty channel list and reads back empty.
    CXunEventStream empty;
    CSerializationInfo tree;
    empty.Serialize(tree);
    const CSerializationInfo* status = tree.GetFirstChild();
    ASSERT_NE(status, nullptr);
    ASSERT_NE(status->GetFirstChild(), nullptr);
    ASSERT_NE(status->GetFirstChild()->GetNext(), nullptr);
    EXPECT_EQ(status->GetFirstChild()->GetNext()->GetName(), "ChannelStatus");
    EXPECT_TRUE(ThroughXml(empty).GetChannelStatuses().empty());

    // Assignment replaces the map by copies.
    CXunEventStream assigned = merged;
    assigned = record;
    EXPECT_EQ(assigned.GetChannelStatuses().size(), 2u);
    const CXunEventStream& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned, record);
}
