#include "player/SyncPlayerLive.h"

#include "analytics/records/VAR.h"
#include "core/Log.h"
#include "player/SyncThread.h"
#include "player/VideoReceiver.h"

CSyncPlayerLive::CSyncPlayerLive(int channelCount) : CSyncPlayer(kLive, channelCount) {}

CSyncPlayerLive::~CSyncPlayerLive()
{
    StopCallers();
}

bool CSyncPlayerLive::IsComplete() const
{
    return GetReceiver() != nullptr && GetDisplay() != nullptr;
}

bool CSyncPlayerLive::Open()
{
    if (!CSyncPlayer::Open()) {
        return false;
    }
    if (!IsComplete()) {
        SetError("CSyncPlayerLive::Open", __LINE__, "");
        return false;
    }
    return true;
}

bool CSyncPlayerLive::Close()
{
    return IsComplete() && CSyncPlayer::Close();
}

bool CSyncPlayerLive::Connect(const SyncDeviceKey& key, int displayChannel, bool camera)
{
    if (!IsComplete() || !key.IsValid()) {
        return false;
    }
    CVideoReceiver* receiver = GetReceiver();
    const bool connected = camera ? receiver->ConnectCamera(key, displayChannel)
                                  : receiver->ConnectDevice(key, displayChannel);
    CSyncThread* thread = GetSyncThread(displayChannel);
    if (!connected || thread == nullptr) {
        return false;
    }
    thread->Attach(key);
    return true;
}

bool CSyncPlayerLive::ConnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    return Connect(key, displayChannel, false);
}

bool CSyncPlayerLive::ConnectCamera(const SyncDeviceKey& key, int displayChannel)
{
    return Connect(key, displayChannel, true);
}

bool CSyncPlayerLive::DisconnectDevice(const SyncDeviceKey& key, int displayChannel)
{
    const LogSite site = ZEM_LOG_SITE("CSyncPlayerLive::DisconnectDevice");
    if (!IsComplete()) {
        WriteLog(site, "ERROR - Player members is invalid.\r\n");
        return false;
    }
    const std::string keyText = key.ToString();
    if (!key.IsValid()) {
        WriteLog(site, "ERROR - Device key is invalid. (DevKey: %s)\r\n", keyText.c_str());
        return false;
    }
    if (!GetReceiver()->DisconnectDevice(key, displayChannel)) {
        WriteLog(site, "ERROR - Error raised when disconnect device (DevKey: [%s], DispCh: %d).", keyText.c_str(),
                 displayChannel);
        return false;
    }
    if (CSyncThread* thread = GetSyncThread(displayChannel)) {
        thread->Detach();
        WriteLog(site, "INFO - Disconnected device (DevKey: [%s], DispCh: %d).\r\n", keyText.c_str(), displayChannel);
        thread->Clear();
    }
    return true;
}

bool CSyncPlayerLive::DisconnectCamera(const SyncDeviceKey& key, int displayChannel)
{
    const LogSite site = ZEM_LOG_SITE("CSyncPlayerLive::DisconnectDevice");
    if (!IsComplete()) {
        WriteLog(site, "ERROR - Player members is invalid.\r\n");
        return false;
    }
    if (!key.IsValid()) {
        WriteLog(site, "ERROR - Camera key is invalid.\r\n");
        return false;
    }
    CSyncThread* thread = GetSyncThread(displayChannel);
    if (thread == nullptr || !GetReceiver()->DisconnectCamera(key, displayChannel)) {
        return false;
    }
    thread->Detach();
    thread->Clear();
    return true;
}

bool CSyncPlayerLive::PushStream(VDL_STREAM_DATA* record)
{
    if (record == nullptr) {
        return false;
    }
    if (record->kind == VDL_KIND_VIDEO) {
        const int channel = static_cast<int>(record->channel);
        if (!HasDecoders() || channel < 0 || channel >= GetChannelCount()) {
            return false;
        }
        StreamDataPtr picture;
        if (!Decode(channel, record, picture)) {
            return false;
        }
        CSyncThread* thread = GetSyncThread(static_cast<int>(picture->channel));
        if (thread != nullptr && thread->AddStream(picture.get(), CSyncThread::kAddAttempts)) {
            picture.release();
            return true;
        }
        ++m_lost;
        return false;
    }
    if (record->kind == VDL_KIND_VIDEO_LOSS) {
        if (record->state.value == 0) {
            return true;
        }
        DispBufPtr copy = CopyNotifyRecord(record);
        if (!copy) {
            return true;
        }
        if (PushToChannel(copy.get())) {
            copy.release();
            return true;
        }
        return false;
    }
    return false;
}

bool CSyncPlayerLive::PushVAR(std::shared_ptr<CVAR> record)
{
    if (!IsComplete() || !record) {
        return false;
    }
    const SyncDeviceKey source{record->m_nQelID, record->m_nQelDeviceID};
    for (int i = 0; i < GetChannelCount(); ++i) {
        CSyncThread* thread = GetSyncThread(i);
        if (thread == nullptr || !(thread->GetKey() == source)) {
            continue;
        }
        const int channel = thread->GetDisplayChannel();
        CSyncThread* target = GetSyncThread(channel);
        if (target == nullptr || GetDisplay()->GetAnalyticsDisplay(channel) == 0) {
            continue;
        }
        target->AddAnalytics(record);
    }
    return true;
}
