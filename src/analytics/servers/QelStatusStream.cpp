#include "analytics/servers/QelStatusStream.h"

#include "analytics/records/SerializationNodes.h"
#include "device/meta/VDLMetaData.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

namespace {

float QelStatusFloat(const CSerializationInfo& node, const std::string& key)
{
    const int index = node.FindValueIndex(key);
    return index < 0 ? 0.0f : CColumnValue::ParseFloat(node.GetValueText(index));
}


}  // namespace

void CQelGPUStatus::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "ID", ID);
    node.AddValue("PciBusID", PciBusID);
    node.AddValue("ModelName", ModelName);
    VDLMetaAddInt(node, "UsagePercent", UsagePercent);
    node.AddFloatValue("TotalMemory", TotalMemory);
    node.AddFloatValue("UsedMemory", UsedMemory);
}

void CQelGPUStatus::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    ID = VDLMetaInt(node, "id");
    PciBusID = VDLMetaText(node, "pcibusid");
    ModelName = VDLMetaText(node, "modelname");
    UsagePercent = VDLMetaInt(node, "usagepercent");
    TotalMemory = QelStatusFloat(node, "totalmemory");
    UsedMemory = QelStatusFloat(node, "usedmemory");
}

void CQelTotalStatus::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Version", Version);
    node.AddValue("DNN", DNN);
    VDLMetaAddInt(node, "CPU", CPU);
    node.AddFloatValue("TotalMemory", TotalMemory);
    node.AddFloatValue("UsedMemory", UsedMemory);
    VDLMetaAddInt(node, "TotalTraffic", TotalTraffic);
    VDLMetaAddInt(node, "InboundTraffic", InboundTraffic);
    VDLMetaAddInt(node, "OutboundTraffic", OutboundTraffic);
    VDLMetaAddInt(node, "TotalLicenseCount", TotalLicenseCount);
    VDLMetaAddInt(node, "TotalCameraCount", TotalCameraCount);
    VDLMetaAddInt(node, "TotalDisconnectedCameraCount", TotalDisconnectedCameraCount);
    VDLMetaAddInt(node, "TotalReceivedBps", TotalReceivedBps);
    VDLMetaAddInt(node, "TotalReceivedFps", TotalReceivedFps);
    VDLMetaAddInt(node, "TotalDecodedBps", TotalDecodedBps);
    VDLMetaAddInt(node, "TotalDecodedFps", TotalDecodedFps);
    VDLMetaAddReal(node, "TotalProcessedFps", TotalProcessedFps);
    VDLMetaAddReal(node, "TotalUnprocessedFps", TotalUnprocessedFps);
    CVDLMetaChildWriter children(node);
    for (const auto& [id, gpu] : GPUs) {
        gpu.Serialize(children.Next());
    }
}

void CQelTotalStatus::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    Version = VDLMetaText(node, "version");
    DNN = VDLMetaText(node, "dnn");
    CPU = VDLMetaInt(node, "cpu");
    TotalMemory = QelStatusFloat(node, "totalmemory");
    UsedMemory = QelStatusFloat(node, "usedmemory");
    TotalTraffic = VDLMetaInt(node, "totaltraffic");
    InboundTraffic = VDLMetaInt(node, "inboundtraffic");
    OutboundTraffic = VDLMetaInt(node, "outboundtraffic");
    TotalLicenseCount = VDLMetaInt(node, "totallicensecount");
    TotalCameraCount = VDLMetaInt(node, "totalcameracount");
    TotalDisconnectedCameraCount = VDLMetaInt(node, "totaldisconnectedcameracount");
    TotalReceivedBps = VDLMetaInt(node, "totalreceivedbps");
    TotalReceivedFps = VDLMetaInt(node, "totalreceivedfps");
    TotalDecodedBps = VDLMetaInt(node, "totaldecodedbps");
    TotalDecodedFps = VDLMetaInt(node, "totaldecodedfps");
    TotalProcessedFps = VDLMetaReal(node, "totalprocessedfps");
    TotalUnprocessedFps = VDLMetaReal(node, "totalunprocessedfps");
    GPUCount = VDLMetaInt(node, "gpucount");
    ForEachChildNamed(node, "gpuitem", [&](const CSerializationInfo& child) {
        CQelGPUStatus gpu;
        gpu.Deserialize(child);
        if (gpu.GetID() > 0) {
            GPUs[gpu.GetID()] = gpu;
        }
    });
}

void CQelChannelStatus::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    VDLMetaAddInt(node, "Channel", Channel);
    VDLMetaAddInt(node, "StreamConnection", StreamConnection);
    node.AddValue("StreamVideoCodec", StreamVideoCodec);
    node.AddValue("StreamVideoResolution", StreamVideoResolution);
    VDLMetaAddInt(node, "StreamVideoReceivedBps", StreamVideoReceivedBps);
    VDLMetaAddInt(node, "StreamVideoReceivedFps", StreamVideoReceivedFps);
    VDLMetaAddInt(node, "StreamVideoDecodedBps", StreamVideoDecodedBps);
    VDLMetaAddInt(node, "StreamVideoDecodedFps", StreamVideoDecodedFps);
    VDLMetaAddReal(node, "StreamVideoProcessedFps", StreamVideoProcessedFps);
    VDLMetaAddReal(node, "StreamVideoUnprocessedFps", StreamVideoUnprocessedFps);
}

void CQelChannelStatus::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    Channel = VDLMetaInt(node, "channel");
    StreamConnection = VDLMetaInt(node, "streamconnection");
    StreamVideoCodec = VDLMetaText(node, "streamvideocodec");
    StreamVideoResolution = VDLMetaText(node, "streamvideoresolution");
    StreamVideoReceivedBps = VDLMetaInt(node, "streamvideoreceivedbps");
    StreamVideoReceivedFps = VDLMetaInt(node, "streamvideoreceivedfps");
    StreamVideoDecodedBps = VDLMetaInt(node, "streamvideodecodedbps");
    StreamVideoDecodedFps = VDLMetaInt(node, "streamvideodecodedfps");
    StreamVideoProcessedFps = VDLMetaReal(node, "streamvideoprocessedfps");
    StreamVideoUnprocessedFps = VDLMetaReal(node, "streamvideounprocessedfps");
}

void CQelTotalClient::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Meta", Meta);
    node.AddValue("Status", Status);
}

void CQelTotalClient::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    Meta = VDLMetaText(node, "meta");
    Status = VDLMetaText(node, "status");
}

void CQelTotalAnalysis::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Channels", Channels);
}

void CQelTotalAnalysis::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    Channels = VDLMetaText(node, "channels");
}

void CQelStatusStream::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("StartDate", StartDate);
    node.AddValue("StartTime", StartTime);
    node.AddValue("CurrentDate", CurrentDate);
    node.AddValue("CurrentTime", CurrentTime);
    CVDLMetaChildWriter children(node);
    CSerializationInfo& status = children.Next();
    status.SetName("Status");
    CVDLMetaChildWriter statusChildren(status);
    Totals.Serialize(statusChildren.Next());
    CSerializationInfo& channelList = statusChildren.Next();
    channelList.SetName("ChannelStatus");
    CVDLMetaChildWriter channelChildren(channelList);
    for (const auto& [number, channel] : Channels) {
        channel.Serialize(channelChildren.Next());
    }
    CSerializationInfo& client = children.Next();
    client.SetName("Client");
    Client.Serialize(*client.GetChild());
    CSerializationInfo& analysis = children.Next();
    analysis.SetName("Analysis");
    Analysis.Serialize(*analysis.GetChild());
}

void CQelStatusStream::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    StartDate = VDLMetaText(node, "startdate");
    StartTime = VDLMetaText(node, "starttime");
    CurrentDate = VDLMetaText(node, "currentdate");
    CurrentTime = VDLMetaText(node, "currenttime");
    bool analysisMet = false;
    ForEachChildNamed(node, "status", [&](const CSerializationInfo& status) {
        ForEachChildNamed(status, "totalstatus", [&](const CSerializationInfo& totals) { Totals.Deserialize(totals); });
        ForEachChildNamed(status, "channelstatus", [&](const CSerializationInfo& list) {
            for (const CSerializationInfo* item = list.GetFirstChild(); item != nullptr; item = item->GetNext()) {
                CQelChannelStatus channel;
                channel.Deserialize(*item);
                if (channel.GetChannel() > 0) {
                    Channels[channel.GetChannel()] = channel;
                }
            }
        });
    });
    ForEachChildNamed(node, "client", [&](const CSerializationInfo& client) {
        ForEachChildNamed(client, "totalclient", [&](const CSerializationInfo& total) { Client.Deserialize(total); });
    });
    ForEachChildNamed(node, "analysis", [&](const CSerializationInfo& analysis) {
        analysisMet = true;
        ForEachChildNamed(analysis, "totalanalysis",
                             [&](const CSerializationInfo& total) { Analysis.Deserialize(total); });
    });
    HasAnalysis = analysisMet;
}
