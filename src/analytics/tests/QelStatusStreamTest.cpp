// The analytics server status model: a status message as a server sends it, records written and read
// back, and the element tree the writer produces.

#include "analytics/servers/QelStatusStream.h"
#include "core/XmlCfg.h"
#include "entity/XmlSerializer.h"

#include <gtest/gtest.h>

namespace {

CQelStatusStream QelFullStatus()
{
    CQelStatusStream status;
    status.StartDate = "2020-10-08";
    status.StartTime = "12:00:00";
    status.CurrentDate = "2020-10-09";
    status.CurrentTime = "12:34:56";
    CQelTotalStatus& t = status.Totals;
    t.Version = "2.1.0";
    t.DNN = "yolo-x";
    t.CPU = 37;
    t.TotalMemory = 16384.5f;
    t.UsedMemory = 8000.25f;
    t.TotalTraffic = 1000;
    t.InboundTraffic = 600;
    t.OutboundTraffic = 400;
    t.TotalLicenseCount = 16;
    t.TotalCameraCount = 12;
    t.TotalDisconnectedCameraCount = 1;
    t.TotalReceivedBps = 4000000;
    t.TotalReceivedFps = 300;
    t.TotalDecodedBps = 3900000;
    t.TotalDecodedFps = 290;
    t.TotalProcessedFps = 12.5;
    t.TotalUnprocessedFps = 0.25;
    t.GPUCount = 2;
    for (int id : {1, 2}) {
        CQelGPUStatus gpu;
        gpu.ID = id;
        gpu.PciBusID = "0000:0" + std::to_string(id) + ":00.0";
        gpu.ModelName = "RTX A4000";
        gpu.UsagePercent = 40 + id;
        gpu.TotalMemory = 16376;
        gpu.UsedMemory = 1234.5f;
        t.GPUs[id] = gpu;
    }
    for (int number : {3, 5}) {
        CQelChannelStatus channel;
        channel.Channel = number;
        channel.StreamConnection = 1;
        channel.StreamVideoCodec = "H.264";
        channel.StreamVideoResolution = "1920x1080";
        channel.StreamVideoReceivedBps = 2000000 + number;
        channel.StreamVideoReceivedFps = 25;
        channel.StreamVideoDecodedBps = 1990000;
        channel.StreamVideoDecodedFps = 24;
        channel.StreamVideoProcessedFps = 12.5;
        channel.StreamVideoUnprocessedFps = 0.5;
        status.Channels[number] = channel;
    }
    status.Client.Meta = "2";
    status.Client.Status = "1";
    status.Analysis.Channels = "3,5";
    return status;
}

void QelExpectSameGPU(const CQelGPUStatus& a, const CQelGPUStatus& b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.PciBusID, b.PciBusID);
    EXPECT_EQ(a.ModelName, b.ModelName);
    EXPECT_EQ(a.UsagePercent, b.UsagePercent);
    EXPECT_EQ(a.TotalMemory, b.TotalMemory);
    EXPECT_EQ(a.UsedMemory, b.UsedMemory);
}

void QelExpectSameChannel(const CQelChannelStatus& a, const CQelChannelStatus& b)
{
    EXPECT_EQ(a.Channel, b.Channel);
    EXPECT_EQ(a.StreamConnection, b.StreamConnection);
    EXPECT_EQ(a.StreamVideoCodec, b.StreamVideoCodec);
    EXPECT_EQ(a.StreamVideoResolution, b.StreamVideoResolution);
    EXPECT_EQ(a.StreamVideoReceivedBps, b.StreamVideoReceivedBps);
    EXPECT_EQ(a.StreamVideoReceivedFps, b.StreamVideoReceivedFps);
    EXPECT_EQ(a.StreamVideoDecodedBps, b.StreamVideoDecodedBps);
    EXPECT_EQ(a.StreamVideoDecodedFps, b.StreamVideoDecodedFps);
    EXPECT_EQ(a.StreamVideoProcessedFps, b.StreamVideoProcessedFps);
    EXPECT_EQ(a.StreamVideoUnprocessedFps, b.StreamVideoUnprocessedFps);
}

TEST(QelStatusStreamTest, WrittenAndReadBack)
{
    const CQelStatusStream written = QelFullStatus();
    const std::string xml = CXmlSerializer::ToXml(written);
    CQelStatusStream read;
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, read));

    EXPECT_EQ(read.StartDate, written.StartDate);
    EXPECT_EQ(read.StartTime, written.StartTime);
    EXPECT_EQ(read.CurrentDate, written.CurrentDate);
    EXPECT_EQ(read.CurrentTime, written.CurrentTime);
    const CQelTotalStatus& a = read.Totals;
    const CQelTotalStatus& b = written.Totals;
    EXPECT_EQ(a.Version, b.Version);
    EXPECT_EQ(a.DNN, b.DNN);
    EXPECT_EQ(a.CPU, b.CPU);
    EXPECT_EQ(a.TotalMemory, b.TotalMemory);
    EXPECT_EQ(a.UsedMemory, b.UsedMemory);
    EXPECT_EQ(a.TotalTraffic, b.TotalTraffic);
    EXPECT_EQ(a.InboundTraffic, b.InboundTraffic);
    EXPECT_EQ(a.OutboundTraffic, b.OutboundTraffic);
    EXPECT_EQ(a.TotalLicenseCount, b.TotalLicenseCount);
    EXPECT_EQ(a.TotalCameraCount, b.TotalCameraCount);
    EXPECT_EQ(a.TotalDisconnectedCameraCount, b.TotalDisconnectedCameraCount);
    EXPECT_EQ(a.TotalReceivedBps, b.TotalReceivedBps);
    EXPECT_EQ(a.TotalReceivedFps, b.TotalReceivedFps);
    EXPECT_EQ(a.TotalDecodedBps, b.TotalDecodedBps);
    EXPECT_EQ(a.TotalDecodedFps, b.TotalDecodedFps);
    EXPECT_EQ(a.TotalProcessedFps, 12.5);
    EXPECT_EQ(a.TotalUnprocessedFps, b.TotalUnprocessedFps);
    EXPECT_EQ(a.GPUCount, 0);  // not written
    ASSERT_EQ(a.GPUs.size(), 2u);
    for (const auto& [id, gpu] : b.GPUs) {
        QelExpectSameGPU(a.GPUs.at(id), gpu);
    }
    ASSERT_EQ(read.Channels.size(), 2u);
    for (const auto& [number, channel] : written.Channels) {
        QelExpectSameChannel(read.Channels.at(number), channel);
    }
    EXPECT_EQ(read.Client.Meta, "2");
    EXPECT_EQ(read.Client.Status, "1");
    EXPECT_EQ(read.Analysis.Channels, "3,5");
    EXPECT_TRUE(read.HasAnalysis);  // always written
}

TEST(QelStatusStreamTest, WrittenElementTree)
{
    const std::string xml = CXmlSerializer::ToXml(QelFullStatus());
    CXmlCfg document;
    ASSERT_TRUE(document.ToCfg(xml, {"GPUItem", "ChannelStatusItem"}));
    const std::pair<const char*, const char*> values[] = {
        {"$StatusStream$$CurrentTime$", "12:34:56"},
        {"$StatusStream$$Status$$TotalStatus$$DNN$", "yolo-x"},
        {"$StatusStream$$Status$$TotalStatus$$TotalMemory$", "16384.5"},
        {"$StatusStream$$Status$$TotalStatus$$TotalProcessedFps$", "12.500000"},
        {"$StatusStream$$Status$$TotalStatus$$GPUItem$", "2"},
        {"$StatusStream$$Status$$TotalStatus$$GPUItem%2$$PciBusID$", "0000:02:00.0"},
        {"$StatusStream$$Status$$ChannelStatus$$ChannelStatusItem$", "2"},
        {"$StatusStream$$Status$$ChannelStatus$$ChannelStatusItem%2$$Channel$", "5"},
        {"$StatusStream$$Status$$ChannelStatus$$ChannelStatusItem%1$$StreamVideoUnprocessedFps$", "0.500000"},
        {"$StatusStream$$Client$$TotalClient$$Meta$", "2"},
        {"$StatusStream$$Analysis$$TotalAnalysis$$Channels$", "3,5"},
    };
    for (const auto& [key, value] : values) {
        EXPECT_EQ(document.GetValue(key), value) << key;
    }
    EXPECT_FALSE(document.Exists("$StatusStream$$Status$$TotalStatus$$GPUCount$"));
}

TEST(QelStatusStreamTest, MessageAsAServerSendsIt)
{
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
        "<STATUSSTREAM><StartDate>2020-10-08</StartDate><currenttime>10:00:00</currenttime>"
        "<Status><TotalStatus><Version>2.0</Version><GPUCount>2</GPUCount><TotalProcessedFps>12.5</TotalProcessedFps>"
        "<GPUItem><ID>0</ID><ModelName>none</ModelName></GPUItem>"
        "<GPUItem><ID>1</ID><ModelName>first</ModelName><TotalMemory>8192</TotalMemory></GPUItem></TotalStatus>"
        "<ChannelStatus><ChannelStatusItem><Channel>3</Channel><StreamVideoCodec>H.264</StreamVideoCodec>"
        "</ChannelStatusItem><ChannelStatusItem><Channel>3</Channel><StreamVideoCodec>H.265</StreamVideoCodec>"
        "</ChannelStatusItem><Item><Channel>4</Channel><X>1</X></Item>"
        "<ChannelStatusItem><Channel>0</Channel><X>1</X></ChannelStatusItem></ChannelStatus></Status>"
        "<Client><TotalClient><Meta>1</Meta></TotalClient></Client>"
        "<Analysis></Analysis></STATUSSTREAM>";
    CQelStatusStream status;
    status.Channels[9].Channel = 9;  // from an earlier message: kept
    status.HasAnalysis = true;
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, status));
    EXPECT_EQ(status.StartDate, "2020-10-08");
    EXPECT_EQ(status.CurrentTime, "10:00:00");
    EXPECT_EQ(status.Totals.Version, "2.0");
    EXPECT_EQ(status.Totals.TotalProcessedFps, 12.5);
    EXPECT_EQ(status.Totals.GPUCount, 2);
    ASSERT_EQ(status.Totals.GPUs.size(), 1u);  // ID 0 dropped
    EXPECT_EQ(status.Totals.GPUs.at(1).ModelName, "first");
    EXPECT_EQ(status.Totals.GPUs.at(1).TotalMemory, 8192.0f);
    ASSERT_EQ(status.Channels.size(), 2u);  // 3 (the later item) and 9; "Item" and channel 0 dropped
    EXPECT_EQ(status.Channels.at(3).StreamVideoCodec, "H.265");
    EXPECT_EQ(status.Client.Meta, "1");
    // An Analysis element without child elements is a value, not a node.
    EXPECT_FALSE(status.HasAnalysis);
}

TEST(QelStatusStreamTest, OtherRootChangesNothing)
{
    CQelStatusStream status = QelFullStatus();
    ASSERT_TRUE(CXmlSerializer::FromXml("<Status><StartDate>x</StartDate><Status><TotalStatus><CPU>1</CPU>"
                                        "</TotalStatus></Status></Status>",
                                        status));
    EXPECT_EQ(status.StartDate, "2020-10-08");
    EXPECT_EQ(status.Totals.CPU, 37);
    status.ClearHasAnalysis();
    EXPECT_FALSE(status.HasAnalysis);
}

}  // namespace
