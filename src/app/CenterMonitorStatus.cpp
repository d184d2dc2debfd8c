// The recorder status intake of the monitor controller: the recorder status watch runs over the main store, and
// every message it publishes is written into the configuration's entities, so that the rest of the client reads
// the recorders' and cameras' state from them. Runs on the watch's threads; the entities guard their own columns.

#include "app/CenterMonitorController.h"

#include "core/Log.h"
#include "data/DataStore.h"
#include "recorder/XunEventStream.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"
#include "tables/status/LTBLDeviceStatus.h"
#include "tables/status/LTBLXunStatus.h"
#include "ui/windows/UiThreadRunner.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace {

constexpr int kDefaultStatusInterval = 5;

void ApplyXunStatus(CLTBLXunStatus& row, const CXunEventStream& status)
{
    const CXunTotalStatus& total = status.GetTotalStatus();
    row.SetVersion(total.GetVersion());
    row.SetCpuUsage(total.GetCPU());
    row.SetTotalMemory(total.GetTotalMemory());
    row.SetUsedMemory(total.GetUsedMemory());
    row.SetService(total.GetService());
    row.SetTotalTraffic(static_cast<uint32_t>(total.GetTotalTraffic()));
    row.SetInboundTraffic(static_cast<uint32_t>(total.GetInboundTraffic()));
    row.SetOutboundTraffic(static_cast<uint32_t>(total.GetOutboundTraffic()));
    // The status stream reports no licence count: the column keeps what it had.
    row.SetCameraCount(total.GetTotalCameraCount());
    row.SetFailureCameraCount(total.GetTotalDisconnectedCameraCount());
    row.SetHighStreamFailureCount(total.GetTotalHighStreamDisconnectedCameraCount());
    row.SetLowStreamFailureCount(total.GetTotalLowStreamDisconnectedCameraCount());
    row.SetTotalBps(static_cast<uint32_t>(total.GetTotalBps()));
    row.SetHighStreamBps(static_cast<uint32_t>(total.GetTotalHighStreamVideoBps()));
    row.SetHighStreamFps(total.GetTotalHighStreamVideoFps());
    row.SetLowStreamBps(static_cast<uint32_t>(total.GetTotalLowStreamVideoBps()));
    row.SetLowStreamFps(total.GetTotalLowStreamVideoFps());
    row.SetMobileStreamBps(static_cast<uint32_t>(total.GetTotalMobileStreamVideoBps()));
    row.SetMobileStreamFps(total.GetTotalMobileStreamVideoFps());
    row.SetAuxStreamBps(static_cast<uint32_t>(total.GetTotalAuxStreamVideoBps()));
    row.SetAuxStreamFps(total.GetTotalAuxStreamVideoFps());
    row.SetAudioBps(static_cast<uint32_t>(total.GetTotalAudioBps()));
    row.SetMetaBps(static_cast<uint32_t>(total.GetTotalMetaBps()));
    const CXunRecordStatus& record = status.GetRecordStatus();
    row.SetRecordFailureCount(record.GetError());
    row.SetRecordBufferUsingrate(record.GetBufferUsingRate());
    row.SetVideoLossHighChannels(status.GetVideoLossHighStreamChannels());
    row.SetVideoLossLowChannels(status.GetVideoLossLowStreamChannels());
}

// Every column from StreamCount to Ping, in table order.
void ApplyChannelStatus(CLTBLDeviceStatus& row, const CXunChannelStatus& channel)
{
    row.SetStreamCount(channel.GetStreamCount());
#define ZEM_APPLY_STREAM(Stream)                                                                        \
    row.Set##Stream##StreamConnection(channel.Get##Stream##StreamConnection());                        \
    row.Set##Stream##StreamCodec(channel.Get##Stream##StreamVideoCodec());                             \
    row.Set##Stream##StreamResolution(channel.Get##Stream##StreamVideoResolution());                   \
    row.Set##Stream##StreamBps(static_cast<uint32_t>(channel.Get##Stream##StreamVideoBps()));          \
    row.Set##Stream##StreamFps(channel.Get##Stream##StreamVideoFps());                                 \
    row.Set##Stream##StreamErrorCode(StreamErrorTextToCode(channel.Get##Stream##StreamFailureInformation()));
    ZEM_APPLY_STREAM(High)
    ZEM_APPLY_STREAM(Low)
    ZEM_APPLY_STREAM(Mobile)
    ZEM_APPLY_STREAM(Aux)
    ZEM_APPLY_STREAM(Transcode)
#undef ZEM_APPLY_STREAM
    row.SetAudioCodec(channel.GetAudioCodec());
    row.SetAudioBps(static_cast<uint32_t>(channel.GetAudioBps()));
    row.SetMetaBps(static_cast<uint32_t>(channel.GetMetaBps()));
    row.SetFirstRecordDate(channel.GetFirstRecordDate());
    row.SetFirstRecordTime(channel.GetFirstRecordTime());
    row.SetLastRecordDate(channel.GetLastRecordDate());
    row.SetLastRecordTime(channel.GetLastRecordTime());
    row.SetPing(channel.GetPing());
}

}  // namespace

void CCenterMonitorController::StartXunStatusHandler()
{
    IDataStore& store = m_host->GetMainStore();
    m_xunStatus.SetDefaultInterval(kDefaultStatusInterval);
    m_xunStatus.SetUseStoreSettings(true);
    m_xunStatus.RegisterDataStore(&store);
    m_xunStatus.Subscribe(&CCenterMonitorController::OnXunStatusMessage, this, reinterpret_cast<uintptr_t>(&store));
    // The start reads the recorders and their settings from the store: beside the user-interface thread.
    RunOffUiThread([this] { m_xunStatus.Start(); });
}

void CCenterMonitorController::StopXunStatusHandler()
{
    if (m_xunStatus.IsRunning()) {
        RunOffUiThread([this] { m_xunStatus.Stop(); });
    }
}

void CCenterMonitorController::OnXunStatusMessage(const PublishedMessage& message)
{
    auto* store = reinterpret_cast<IDataStore*>(message.user);
    const auto* key = reinterpret_cast<const XUN_STATUS_KEY*>(message.first);
    if (store == nullptr || key == nullptr) {
        return;
    }
    auto recorder = std::dynamic_pointer_cast<CTBLXUN>(store->GetEntity("TBL_Xun", key->xunNo));
    const CXunEventStream* status = nullptr;
    if (message.topic == CXunStatusHandler::kMsgStatusReceived) {
        status = reinterpret_cast<const CXunEventStream*>(message.second);
    }
    OnXunSystemStatusHandler(*store, recorder, static_cast<int64_t>(std::time(nullptr)), message.topic, status);
}

void CCenterMonitorController::OnXunSystemStatusHandler(IDataStore& store, const std::shared_ptr<CTBLXUN>& recorder,
                                                         int64_t now, const std::string& message,
                                                         const CXunEventStream* status)
{
    if (!recorder) {
        return;
    }
    if (message == CXunStatusHandler::kMsgConnected) {
        if (recorder->IsConnectionLost()) {
            recorder->SetConnectionLost(false);  // the since-time stays as it was
        }
        return;
    }
    if (message == CXunStatusHandler::kMsgConnectFailed) {
        if (!recorder->IsConnectionLost()) {
            recorder->SetConnectionLost(true);
            recorder->SetConnectionLostTime(now);  // a recorder already lost keeps its first time
        }
        return;
    }
    if (message != CXunStatusHandler::kMsgStatusReceived || status == nullptr) {
        return;
    }
    auto statusRow = std::dynamic_pointer_cast<CLTBLXunStatus>(recorder->GetStatus());
    if (statusRow) {
        ApplyXunStatus(*statusRow, *status);
    }

    std::map<int32_t, std::shared_ptr<CLTBLDeviceStatus>> deviceRows;
    for (const auto& [key, entity] : store.GetEntityList("LTBL_DeviceStatus")) {
        auto row = std::dynamic_pointer_cast<CLTBLDeviceStatus>(entity);
        if (!row) {
            WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnXunSystemStatusHandler"), "ERROR - Device status is null\n");
            continue;
        }
        deviceRows[row->GetDeviceID()] = row;
    }
    for (const auto& [channel, channelStatus] : status->GetChannelStatuses()) {
        std::shared_ptr<CTBLCamera> camera = recorder->GetCameraByChannel(channel);
        if (!camera) {
            WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnXunSystemStatusHandler"), "ERROR - camera is null(1)\n");
            continue;
        }
        auto found = deviceRows.find(camera->GetNo());
        if (found == deviceRows.end()) {
            continue;
        }
        CLTBLDeviceStatus& row = *found->second;
        ApplyChannelStatus(row, channelStatus);
        row.SetLastStatusTime(now);
        const bool disconnected = !(row.GetHighStreamConnection() != 0 && row.GetLowStreamConnection() != 0);
        if (disconnected != camera->IsConnectionLost()) {
            camera->SetConnectionLost(disconnected);
            if (disconnected) {
                camera->SetConnectionLostTime(now);
            }
        }
    }
    const std::vector<int32_t> schedule = status->GetRecordStatus().GetTotalRecordChannelList();
    const std::vector<int32_t> panic = status->GetRecordStatus().GetPanicRecordChannelList();
    for (const auto& [key, entity] : recorder->GetCameras()) {
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
        if (!camera) {
            WriteLog(ZEM_LOG_SITE("CCenterMonitorController::OnXunSystemStatusHandler"), "ERROR - Camera is null(2)\n");
            continue;
        }
        auto found = deviceRows.find(camera->GetNo());
        if (found == deviceRows.end()) {
            continue;
        }
        const int32_t channel = camera->GetXunChannel();
        found->second->SetScheduleRecord(std::find(schedule.begin(), schedule.end(), channel) != schedule.end() ? 1 : 0);
        found->second->SetPanicRecord(std::find(panic.begin(), panic.end(), channel) != panic.end() ? 1 : 0);
    }
    if (statusRow) {
        statusRow->SetLastStatusTime(now);
    }
}
