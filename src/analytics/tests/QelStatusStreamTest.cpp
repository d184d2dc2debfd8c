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
    status.SetStartDate("2020-10-08");
    status.SetStartTime("12:00:00");
    status.SetCurrentDate("2020-10-09");
    status.SetCurrentTime("12:34:56");
    CQelTotalStatus t;
    t.SetVersion("2.1.0");
    t.SetDNN("yolo-x");
    t.SetCPU(37);
    t.SetTotalMemory(16384.5f);
    t.SetUsedMemory(8000.25f);
    t.SetTotalTraffic(1000);
    t.SetInboundTraffic(600);
    t.SetOutboundTraffic(400);
    t.SetTotalLicenseCount(16);
    t.SetTotalCameraCount(12);
    t.SetTotalDisconnectedCameraCount(1);
    t.SetTotalReceivedBps(4000000);
    t.SetTotalReceivedFps(300);
    t.SetTotalDecodedBps(3900000);
    t.SetTotalDecodedFps(290);
    t.SetTotalProcessedFps(12.5);
    t.SetTotalUnprocessedFps(0.25);
    t.SetGPUCount(2);
    for (int id : {1, 2}) {
        CQelGPUStatus gpu;
        gpu.SetID(id);
        gpu.SetPciBusID("0000:0" + std::to_string(id) + ":00.0");
        gpu.SetModelName("RTX A4000");
        gpu.SetUsagePercent(40 + id);
        gpu.SetTotalMemory(16376);
        gpu.SetUsedMemory(1234.5f);
        CQelTotalStatus::GPUMap gpus = t.GetGPUs();
        gpus[id] = gpu;
        t.SetGPUs(gpus);
    }
    for (int number : {3, 5}) {
        CQelChannelStatus channel;
        channel.SetChannel(number);
        channel.SetStreamConnection(1);
        channel.SetStreamVideoCodec("H.264");
        channel.SetStreamVideoResolution("1920x1080");
        channel.SetStreamVideoReceivedBps(2000000 + number);
        channel.SetStreamVideoReceivedFps(25);
        channel.SetStreamVideoDecodedBps(1990000);
        channel.SetStreamVideoDecodedFps(24);
        channel.SetStreamVideoProcessedFps(12.5);
        channel.SetStreamVideoUnprocessedFps(0.5);
        CQelStatusStream::ChannelMap channels = status.GetChannels();
        channels[number] = channel;
        status.SetChannels(channels);
    }
    status.SetTotals(t);
    CQelTotalClient client;
    client.SetMeta("2");
    client.SetStatus("1");
    status.SetClient(client);
    CQelTotalAnalysis analysis;
    analysis.SetChannels("3,5");
    status.SetAnalysis(analysis);
    return status;
}

void QelExpectSameGPU(const CQelGPUStatus& a, const CQelGPUStatus& b)
{
    EXPECT_EQ(a.GetID(), b.GetID());
    EXPECT_EQ(a.GetPciBusID(), b.GetPciBusID());
    EXPECT_EQ(a.GetModelName(), b.GetModelName());
    EXPECT_EQ(a.GetUsagePercent(), b.GetUsagePercent());
    EXPECT_EQ(a.GetTotalMemory(), b.GetTotalMemory());
    EXPECT_EQ(a.GetUsedMemory(), b.GetUsedMemory());
}

void QelExpectSameChannel(const CQelChannelStatus& a, const CQelChannelStatus& b)
{
    EXPECT_EQ(a.GetChannel(), b.GetChannel());
    EXPECT_EQ(a.GetStreamConnection(), b.GetStreamConnection());
    EXPECT_EQ(a.GetStreamVideoCodec(), b.GetStreamVideoCodec());
    EXPECT_EQ(a.GetStreamVideoResolution(), b.GetStreamVideoResolution());
    EXPECT_EQ(a.GetStreamVideoReceivedBps(), b.GetStreamVideoReceivedBps());
    EXPECT_EQ(a.GetStreamVideoReceivedFps(), b.GetStreamVideoReceivedFps());
    EXPECT_EQ(a.GetStreamVideoDecodedBps(), b.GetStreamVideoDecodedBps());
    EXPECT_EQ(a.GetStreamVideoDecodedFps(), b.GetStreamVideoDecodedFps());
    EXPECT_EQ(a.GetStreamVideoProcessedFps(), b.GetStreamVideoProcessedFps());
    EXPECT_EQ(a.GetStreamVideoUnprocessedFps(), b.GetStreamVideoUnprocessedFps());
}

TEST(QelStatusStreamTest, WrittenAndReadBack)
{
    const CQelStatusStream written = QelFullStatus();
    const std::string xml = CXmlSerializer::ToXml(written);
    CQelStatusStream read;
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, read));

    EXPECT_EQ(read.GetStartDate(), written.GetStartDate());
    EXPECT_EQ(read.GetStartTime(), written.GetStartTime());
    EXPECT_EQ(read.GetCurrentDate(), written.GetCurrentDate());
    EXPECT_EQ(read.GetCurrentTime(), written.GetCurrentTime());
    const CQelTotalStatus& a = read.GetTotals();
    const CQelTotalStatus& b = written.GetTotals();
    EXPECT_EQ(a.GetVersion(), b.GetVersion());
    EXPECT_EQ(a.GetDNN(), b.GetDNN());
    EXPECT_EQ(a.GetCPU(), b.GetCPU());
    EXPECT_EQ(a.GetTotalMemory(), b.GetTotalMemory());
    EXPECT_EQ(a.GetUsedMemory(), b.GetUsedMemory());
    EXPECT_EQ(a.GetTotalTraffic(), b.GetTotalTraffic());
    EXPECT_EQ(a.GetInboundTraffic(), b.GetInboundTraffic());
    EXPECT_EQ(a.GetOutboundTraffic(), b.GetOutboundTraffic());
    EXPECT_EQ(a.GetTotalLicenseCount(), b.GetTotalLicenseCount());
    EXPECT_EQ(a.GetTotalCameraCount(), b.GetTotalCameraCount());
    EXPECT_EQ(a.GetTotalDisconnectedCameraCount(), b.GetTotalDisconnectedCameraCount());
    EXPECT_EQ(a.GetTotalReceivedBps(), b.GetTotalReceivedBps());
    EXPECT_EQ(a.GetTotalReceivedFps(), b.GetTotalReceivedFps());
    EXPECT_EQ(a.GetTotalDecodedBps(), b.GetTotalDecodedBps());
    EXPECT_EQ(a.GetTotalDecodedFps(), b.GetTotalDecodedFps());
    EXPECT_EQ(a.GetTotalProcessedFps(), 12.5);
    EXPECT_EQ(a.GetTotalUnprocessedFps(), b.GetTotalUnprocessedFps());
    EXPECT_EQ(a.GetGPUCount(), 0);  // not written
    ASSERT_EQ(a.GetGPUs().size(), 2u);
    for (const auto& [id, gpu] : b.GetGPUs()) {
        QelExpectSameGPU(a.GetGPUs().at(id), gpu);
    }
    ASSERT_EQ(read.GetChannels().size(), 2u);
    for (const auto& [number, channel] : written.GetChannels()) {
        QelExpectSameChannel(read.GetChannels().at(number), channel);
    }
    EXPECT_EQ(read.GetClient().GetMeta(), "2");
    EXPECT_EQ(read.GetClient().GetStatus(), "1");
    EXPECT_EQ(read.GetAnalysis().GetChannels(), "3,5");
    EXPECT_TRUE(read.GetHasAnalysis());  // always written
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
    // An earlier message had an analysis summary and channel 9 (kept).
    CQelStatusStream status;
    ASSERT_TRUE(CXmlSerializer::FromXml(CXmlSerializer::ToXml(QelFullStatus()), status));
    ASSERT_TRUE(status.GetHasAnalysis());
    status.SetTotals(CQelTotalStatus());
    CQelChannelStatus earlier;
    earlier.SetChannel(9);
    status.SetChannels({{9, earlier}});
    ASSERT_TRUE(CXmlSerializer::FromXml(xml, status));
    EXPECT_EQ(status.GetStartDate(), "2020-10-08");
    EXPECT_EQ(status.GetCurrentTime(), "10:00:00");
    EXPECT_EQ(status.GetTotals().GetVersion(), "2.0");
    EXPECT_EQ(status.GetTotals().GetTotalProcessedFps(), 12.5);
    EXPECT_EQ(status.GetTotals().GetGPUCount(), 2);
    ASSERT_EQ(status.GetTotals().GetGPUs().size(), 1u);  // ID 0 dropped
    EXPECT_EQ(status.GetTotals().GetGPUs().at(1).GetModelName(), "first");
    EXPECT_EQ(status.GetTotals().GetGPUs().at(1).GetTotalMemory(), 8192.0f);
    ASSERT_EQ(status.GetChannels().size(), 2u);  // 3 (the later item) and 9; "Item" and channel 0 dropped
    EXPECT_EQ(status.GetChannels().at(3).GetStreamVideoCodec(), "H.265");
    EXPECT_EQ(status.GetClient().GetMeta(), "1");
    // An Analysis element without child elements is a value, not a node.
    EXPECT_FALSE(status.GetHasAnalysis());
}

TEST(QelStatusStreamTest, OtherRootChangesNothing)
{
    CQelStatusStream status = QelFullStatus();
    ASSERT_TRUE(CXmlSerializer::FromXml("<Status><StartDate>x</StartDate><Status><TotalStatus><CPU>1</CPU>"
                                        "</TotalStatus></Status></Status>",
                                        status));
    EXPECT_EQ(status.GetStartDate(), "2020-10-08");
    EXPECT_EQ(status.GetTotals().GetCPU(), 37);
    status.ClearHasAnalysis();
    EXPECT_FALSE(status.GetHasAnalysis());
}

}  // namespace
