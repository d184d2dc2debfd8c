#include "player/VideoReceiverPB.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "data/DataService.h"
#include "net/HttpServerInfo.h"
#include "player/SyncPlayerPB.h"
#include "recorder/XunDataAdapter.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <algorithm>
#include <cstdio>

namespace {

SystemTime WithoutMilliseconds(SystemTime t)
{
    t.wMilliseconds = 0;
    return t;
}

bool IsZero(const SystemTime& t)
{
    return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 &&
           t.wMilliseconds == 0;
}

}  // namespace

CVideoReceiverPB::~CVideoReceiverPB()
{
    // The devices call OnNotify: they go before the maps.
    m_vdl.Close();
}

CSyncPlayerPB* CVideoReceiverPB::GetPBPlayer() const
{
    CSyncPlayer* player = GetPlayer();
    return player != nullptr && player->GetKind() == CSyncPlayer::kPlayback ? static_cast<CSyncPlayerPB*>(player)
                                                                             : nullptr;
}

std::string CVideoReceiverPB::GetPlaybackKey(const CTBLCamera& camera)
{
    return std::to_string(camera.GetStoreNumber()) + "-" + std::to_string(camera.GetXunNo());
}

std::string CVideoReceiverPB::GetPlaybackKey(const CTBLXUN& recorder)
{
    return std::to_string(recorder.GetStoreNumber()) + "-" + std::to_string(recorder.GetNo());
}

std::string CVideoReceiverPB::MakeTimeText(const SystemTime& start, bool refresh, const SystemTime* end)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "start_date=%02d%02d%02d&start_time=%02d%02d%02d&time_index=%d&frame_index=0&refresh=%d", start.wYear,
                  start.wMonth, start.wDay, start.wHour, start.wMinute, start.wSecond, 1, refresh ? 1 : 0);
    std::string out = text;
    if (end != nullptr && !IsZero(*end)) {
        std::snprintf(text, sizeof(text), "&end_date=%02d%02d%02d&end_time=%02d%02d%02d", end->wYear, end->wMonth,
                      end->wDay, end->wHour, end->wMinute, end->wSecond);
        out += text;
    }
    return out;
}

VDL_DEVICE_INFO CVideoReceiverPB::MakeDeviceDescription(const CTBLXUN& recorder) const
{
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, GetPlaybackKey(recorder));
    CopyVdlText(info.name, recorder.GetNameColumn());
    info.type = m_deviceType;
    CopyVdlText(info.address, recorder.GetConnectAddress());
    const bool https = recorder.GetStreamingTypeCode() == CTBLXUN::kStreamingHttps;
    info.port = static_cast<uint16_t>(https ? recorder.GetSecureWebPort() : recorder.GetConnectWebPort());
    CopyVdlText(info.user, recorder.GetLoginID());
    CopyVdlText(info.password, recorder.GetLoginPassword());
    info.streamCount = 1;
    info.transport[0] = VDL_TRANSPORT_HTTP;
    info.authRequests = CXunDataAdapter::GetAuthMode() == CHttpServerInfo::kAuthDigest ? 1 : 0;
    info.useTls = https ? 1 : 0;
    return info;
}

bool CVideoReceiverPB::Command(VDL_COMMAND_DATA& command)
{
    CScopedLock lock(m_receiverLock);
    return m_vdlOpen.load() && m_vdl.Command(&command) != 0;
}

// ---- bookkeeping

CVideoReceiverPB::RecorderId CVideoReceiverPB::RecorderOf(const CTBLCamera& camera)
{
    return {camera.GetStoreNumber(), camera.GetXunNo()};
}

bool CVideoReceiverPB::IsRecorderOpened(const RecorderId& id) const
{
    CScopedLock lock(m_mapLock);
    return m_opened.find(id) != m_opened.end();
}

bool CVideoReceiverPB::IsCameraOpened(int32_t cameraKey) const
{
    CScopedLock lock(m_mapLock);
    return m_cameras.find(cameraKey) != m_cameras.end();
}

int CVideoReceiverPB::GetOpenedCameraCount() const
{
    CScopedLock lock(m_mapLock);
    size_t count = 0;
    for (const auto& entry : m_opened) {
        count += entry.second.size();
    }
    return static_cast<int>(count);
}

std::vector<std::string> CVideoReceiverPB::GetRecorderKeys() const
{
    CScopedLock lock(m_mapLock);
    std::vector<std::string> keys;
    for (const auto& entry : m_opened) {
        keys.push_back(std::to_string(entry.first.first) + "-" + std::to_string(entry.first.second));
    }
    return keys;
}

void CVideoReceiverPB::AddOpenedCamera(const std::shared_ptr<CTBLCamera>& camera,
                                       const std::shared_ptr<CTBLQelDevice>& device, int32_t deviceKey)
{
    CScopedLock lock(m_mapLock);
    m_opened[RecorderOf(*camera)].push_back(camera->GetNo());
    m_cameras[camera->GetNo()] = camera;
    if (device) {
        m_devices[deviceKey] = device;
    }
}

void CVideoReceiverPB::RemoveOpenedCamera(const CTBLCamera& camera, int32_t deviceKey)
{
    CScopedLock lock(m_mapLock);
    auto list = m_opened.find(RecorderOf(camera));
    if (list != m_opened.end()) {
        auto found = std::find(list->second.begin(), list->second.end(), camera.GetNo());
        if (found != list->second.end()) {
            list->second.erase(found);
        }
        if (list->second.empty()) {
            m_opened.erase(list);
        }
    }
    m_cameras.erase(camera.GetNo());
    if (deviceKey >= 0) {
        m_devices.erase(deviceKey);
    }
}

std::shared_ptr<CTBLCamera> CVideoReceiverPB::CameraOfDevice(const SyncDeviceKey& key) const
{
    CScopedLock lock(m_mapLock);
    auto device = m_devices.find(key.second);
    if (device == m_devices.end()) {
        return nullptr;
    }
    auto camera = m_cameras.find(device->second->GetDeviceID());
    return camera != m_cameras.end() ? camera->second : nullptr;
}

// ---- device-layer commands

bool CVideoReceiverPB::VDLAddDev(const CTBLXUN& recorder, int32_t code)
{
    VDL_DEVICE_INFO info = MakeDeviceDescription(recorder);
    VDL_COMMAND_DATA command = VdlCommandRecord(info.key, code, reinterpret_cast<int64_t>(&info));
    if (Command(command)) {
        return true;
    }
    const char* name = code == VDL_CMD_GLB_ADD_DEV ? "VDL_CMD_GLB_ADD_DEV" : "VDL_CMD_GLB_DEL_DEV";
    WriteLog(ZEM_LOG_SITE(code == VDL_CMD_GLB_ADD_DEV ? "CVideoReceiverPB::VDLAddDev" : "CVideoReceiverPB::VDLDeleteDev"),
             "[PB] m_vdl.Command(%s) is failed (xun_id = %d, name = %s)\n", name, recorder.GetNo(), info.key);
    return false;
}

bool CVideoReceiverPB::VDLPBOpen(const CTBLCamera& camera)
{
    if (IsRecorderOpened(RecorderOf(camera))) {
        return true;
    }
    const std::string key = GetPlaybackKey(camera);
    VDL_COMMAND_DATA command = VdlCommandRecord(key, VDL_CMD_PB_OPEN, reinterpret_cast<int64_t>("record"));
    if (Command(command)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBOpen"), "m_vdl.Command(VDL_CMD_PB_OPEN) is failed (playback_key = %s)\n",
             key.c_str());
    return false;
}

bool CVideoReceiverPB::VDLPBClose(const CTBLCamera& camera)
{
    if (IsRecorderOpened(RecorderOf(camera))) {
        return true;
    }
    const std::string key = GetPlaybackKey(camera);
    VDL_COMMAND_DATA command = VdlCommandRecord(key, VDL_CMD_PB_CLOSE);
    if (Command(command)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBClose"),
             "m_vdl.Command(VDL_CMD_PB_CLOSE) is failed (playback_key = %s)\n", key.c_str());
    return false;
}

bool CVideoReceiverPB::VDLPBOpenVid(const CTBLCamera& camera, int displayChannel)
{
    const std::string key = GetPlaybackKey(camera);
    const std::string text = "disp_ch=" + std::to_string(displayChannel) +
                             "&dev_ch=" + std::to_string(camera.GetCurrentXunChannel() - 1) + "&stream_ch=0";
    const std::string name = camera.GetNameColumn();
    VDL_COMMAND_DATA command = VdlCommandRecord(key, VDL_CMD_PB_OPEN_VID, reinterpret_cast<int64_t>(text.c_str()),
                                                reinterpret_cast<int64_t>(name.c_str()));
    if (Command(command)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBOpenVid"),
             "m_vdl.Command(VDL_CMD_PB_OPEN_VID) is failed (playback_key = %s | disp_ch = %d)\n", key.c_str(),
             displayChannel);
    return false;
}

bool CVideoReceiverPB::VDLPBCloseVid(const CTBLCamera& camera)
{
    const std::string key = GetPlaybackKey(camera);
    VDL_COMMAND_DATA command = VdlCommandRecord(key, VDL_CMD_PB_CLOSE_VID, camera.GetCurrentXunChannel() - 1);
    if (Command(command)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBCloseVid"),
             "m_vdl.Command(VDL_CMD_PB_CLOSE_VID) is failed (playback_key = %s)\n", key.c_str());
    return false;
}

bool CVideoReceiverPB::VDLClear()
{
    for (const std::string& key : GetRecorderKeys()) {
        VDL_COMMAND_DATA command = VdlCommandRecord(key, VDL_CMD_PB_CLEAR_COMMAND);
        if (!Command(command)) {
            WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLClear"),
                     "m_vdl.Command(VDL_CMD_PB_CLEAR_COMMAND) is failed (playback_key = %s)\n", key.c_str());
            return false;
        }
    }
    return true;
}

// ---- connect and disconnect

bool CVideoReceiverPB::Connect(const std::shared_ptr<CTBLCamera>& camera, const std::shared_ptr<CTBLQelDevice>& device,
                               int32_t deviceKey, int displayChannel)
{
    std::shared_ptr<CTBLXUN> recorder = camera ? camera->GetXun() : nullptr;
    if (!recorder) {
        return false;
    }
    if (IsCameraOpened(camera->GetNo()) || GetOpenedCameraCount() >= GetChannelCount()) {
        return false;
    }
    const RecorderId id = RecorderOf(*camera);
    const bool added = !IsRecorderOpened(id);
    if (added) {
        if (!VDLAddDev(*recorder, VDL_CMD_GLB_ADD_DEV)) {
            return false;
        }
        CScopedLock lock(m_recorderLock);
        m_recorders[recorder->GetNo()] = recorder;
    }
    if (!VDLPBOpen(*camera)) {
        if (added) {
            VDLAddDev(*recorder, VDL_CMD_GLB_DEL_DEV);
        }
        return false;
    }
    AddOpenedCamera(camera, device, deviceKey);
    if (VDLPBOpenVid(*camera, displayChannel)) {
        return true;
    }
    // Not left recorded as opened: the next connect of the camera tries again.
    RemoveOpenedCamera(*camera, device ? deviceKey : -1);
    if (!IsRecorderOpened(id)) {
        VDLPBClose(*camera);
        VDLAddDev(*recorder, VDL_CMD_GLB_DEL_DEV);
    }
    return false;
}

bool CVideoReceiverPB::ConnectCamera(const SyncDeviceKey& key, int displayChannel)
{
    if (!key.IsValid() || displayChannel < 0 || displayChannel >= GetChannelCount()) {
        return false;
    }
    return Connect(GetCamera(key), nullptr, -1, displayChannel);
}

bool CVideoReceiverPB::ConnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    if (!key.IsValid() || displayChannel < 0 || displayChannel >= GetChannelCount()) {
        return false;
    }
    std::shared_ptr<CTBLQelDevice> device = GetQelDevice(key);
    if (!device) {
        return false;
    }
    return Connect(device->GetCamera(), device, key.second, displayChannel);
}

bool CVideoReceiverPB::Disconnect(const std::shared_ptr<CTBLCamera>& camera, int32_t deviceKey)
{
    if (!camera) {
        return false;
    }
    if (!VDLPBCloseVid(*camera) || !VDLClear()) {
        return false;
    }
    RemoveOpenedCamera(*camera, deviceKey);
    if (!VDLPBClose(*camera)) {
        return false;
    }
    std::shared_ptr<CTBLXUN> recorder;
    {
        CScopedLock lock(m_recorderLock);
        auto found = m_recorders.find(camera->GetXunNo());
        if (found != m_recorders.end()) {
            recorder = found->second;
        }
    }
    if (!recorder) {
        return false;
    }
    if (IsRecorderOpened(RecorderOf(*camera))) {
        return true;
    }
    return VDLAddDev(*recorder, VDL_CMD_GLB_DEL_DEV);
}

bool CVideoReceiverPB::DisconnectCamera(const SyncDeviceKey& key, int displayChannel)
{
    if (!key.IsValid() || displayChannel < 0 || displayChannel >= GetChannelCount()) {
        return false;
    }
    std::shared_ptr<CTBLCamera> camera;
    {
        CScopedLock lock(m_mapLock);
        auto found = m_cameras.find(key.second);
        if (found != m_cameras.end()) {
            camera = found->second;
        }
    }
    return Disconnect(camera, -1);
}

bool CVideoReceiverPB::DisconnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    if (!key.IsValid() || displayChannel < 0 || displayChannel >= GetChannelCount()) {
        return false;
    }
    return Disconnect(CameraOfDevice(key), key.second);
}

// ---- preview and play

bool CVideoReceiverPB::Preview(const SyncDeviceKey& key, const SystemTime& time)
{
    if (!key.IsValid() || GetPBPlayer() == nullptr) {
        return false;
    }
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(key);
    return camera && VDLPBPreview(*camera, time);
}

bool CVideoReceiverPB::VDLPBPreview(const CTBLCamera& camera, const SystemTime& time)
{
    CSyncPlayerPB* player = GetPBPlayer();
    if (player == nullptr) {
        return false;
    }
    player->SetPlayState(PlaybackControl::kPreview);
    const std::string key = GetPlaybackKey(camera);
    const int capacity = 2 * player->GetChannelCount();
    SystemTime wanted = WithoutMilliseconds(time);
    bool retry = false;
    bool delivered = false;
    for (int attempt = 0; attempt < kPreviewAttempts; ++attempt) {
        std::vector<StreamDataPtr> records;
        int32_t count = capacity;
        player->SetLastPlayTime(wanted);
        const std::string text = MakeTimeText(wanted, player->GetRefresh());
        VDL_COMMAND_DATA command =
            VdlCommandRecord(key, VDL_CMD_PB_PREVIEW, reinterpret_cast<int64_t>(text.c_str()),
                             reinterpret_cast<int64_t>(&records), reinterpret_cast<int64_t>(&count));
        if (!Command(command)) {
            WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBPreview"),
                     "m_vdl.Command(VDL_CMD_PB_PREVIEW) is failed (playback_key = %s)\n", key.c_str());
            return false;
        }
        const size_t filled = std::min(records.size(), static_cast<size_t>(std::max(count, 0)));
        for (size_t i = 0; i < filled; ++i) {
            StreamDataPtr& record = records[i];
            if (!record || record->kind != VDL_KIND_VIDEO) {
                continue;
            }
            const SystemTime stream = WithoutMilliseconds(record->time);
            const int order = SystemTimeOrder(stream, wanted);
            if (order == 0) {
                const uint32_t deviceNumber = record->channel;
                if (OnNotify(deviceNumber, record.get())) {
                    record.release();  // the player took it
                    delivered = true;
                }
                retry = false;
            } else if (order == 1) {
                wanted = AddSecondsToSystemTime(wanted, -1);
                retry = true;
            } else {
                WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBPreview"), "request time(%s), stream time(%s)\n",
                         FormatSystemTimeText(wanted, false).c_str(), FormatSystemTimeText(stream, false).c_str());
                break;
            }
        }
        if (!retry) {
            break;
        }
    }
    // Five attempts that never reached the wanted time delivered nothing: that is a failure.
    return delivered;
}

bool CVideoReceiverPB::Play(const SyncDeviceKey& key, const SystemTime& start, const SystemTime& end)
{
    if (!key.IsValid()) {
        return false;
    }
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(key);
    return camera && VDLPBPlay(*camera, start, end);
}

bool CVideoReceiverPB::VDLPBPlay(const CTBLCamera& camera, const SystemTime& start, const SystemTime& end)
{
    CSyncPlayerPB* player = GetPBPlayer();
    if (player == nullptr) {
        return false;
    }
    const std::string key = GetPlaybackKey(camera);
    const std::string text = MakeTimeText(start, player->GetRefresh(), &end);
    VDL_COMMAND_DATA command = VdlCommandRecord(key, VDL_CMD_PB_PLAY, reinterpret_cast<int64_t>(text.c_str()),
                                                player->GetDirection() > 0 ? 1 : -1, player->GetSpeed(), 0);
    if (Command(command)) {
        return true;
    }
    WriteLog(ZEM_LOG_SITE("CVideoReceiverPB::VDLPBPlay"), "m_vdl.Command(VDL_CMD_PB_PLAY) is failed (playback_key = %s)\n",
             key.c_str());
    return false;
}

bool CVideoReceiverPB::IsPlaybackIdle(const SyncDeviceKey& key, int& count)
{
    count = 0;
    if (!key.IsValid()) {
        return false;
    }
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(key);
    if (!camera) {
        return false;
    }
    int32_t pending = 0;
    VDL_COMMAND_DATA command =
        VdlCommandRecord(GetPlaybackKey(*camera), VDL_CMD_PB_GET_REQUEST_COUNT, reinterpret_cast<int64_t>(&pending));
    if (!Command(command)) {
        // A device that cannot answer is not idle: no play requests pile up on it.
        return false;
    }
    count = pending;
    return pending <= 1;
}

uint32_t CVideoReceiverPB::GetLastAnswerNumber(const SyncDeviceKey& key)
{
    std::shared_ptr<CTBLCamera> camera = key.IsValid() ? CameraOfDevice(key) : nullptr;
    if (!camera) {
        return 0;
    }
    int32_t pending = 0;
    uint32_t answer = 0;
    VDL_COMMAND_DATA command = VdlCommandRecord(GetPlaybackKey(*camera), VDL_CMD_PB_GET_REQUEST_COUNT,
                                                reinterpret_cast<int64_t>(&pending), reinterpret_cast<int64_t>(&answer));
    return Command(command) ? answer : 0;
}

// ---- records

SystemTime CVideoReceiverPB::GetLastFrameTime() const
{
    std::lock_guard<std::mutex> guard(m_timeLock);
    return m_lastFrameTime;
}

void CVideoReceiverPB::ClearLastFrameTime()
{
    std::lock_guard<std::mutex> guard(m_timeLock);
    m_lastFrameTime = SystemTime{};
}

bool CVideoReceiverPB::OnNotify(uint32_t /*deviceNumber*/, VDL_STREAM_DATA* record)
{
    CSyncPlayerPB* player = GetPBPlayer();
    if (player == nullptr || record == nullptr) {
        return false;
    }
    if (player->GetPlayState() == PlaybackControl::kPlaying) {
        std::lock_guard<std::mutex> guard(m_timeLock);
        m_lastFrameTime = record->time;
        m_lastFrameTime.wMilliseconds = record->milliseconds;
    }
    return player->PushStream(record);
}

bool CVideoReceiverPB::OnPlaybackEnded()
{
    CSyncPlayerPB* player = GetPBPlayer();
    if (player == nullptr) {
        return false;
    }
    ClearLastFrameTime();
    player->MarkPlaybackEnd();
    return player->ClearPlayStore();
}
