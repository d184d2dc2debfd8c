#include "player/VideoReceiver.h"

#include "core/Log.h"
#include "data/DataService.h"
#include "display/VideoDecoder.h"
#include "player/SyncPlayer.h"
#include "player/VideoReceiverLive.h"
#include "player/VideoReceiverPB.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"

#include <filesystem>

CVideoReceiver::CVideoReceiver()
{
    CVideoDecoder::InitDecoders();
}

CVideoReceiver::~CVideoReceiver()
{
    m_vdl.Close();
}

bool CVideoReceiver::Open(CSyncPlayer* player)
{
    if (player == nullptr) {
        SetError("CVideoReceiver::Open", __LINE__, "No sync player handle");
        return false;
    }
    m_player = player;
    if (!OpenVDL()) {
        SetError("CVideoReceiver::Open", __LINE__, "NoOpenVDL Failed");
        return false;
    }
    player->SetOpen(true);
    return true;
}

bool CVideoReceiver::OpenVDL()
{
    CScopedLock lock(m_receiverLock);
    m_vdl.CloseAll();
    m_vdlOpen = false;
    VDL_CALLBACK_INFO callbacks;
    std::error_code error;
    std::string folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    folder += "/";
    CopyVdlText(callbacks.folder, folder);
    callbacks.onData = &CVideoReceiver::NotifyCallback;
    callbacks.user = this;
    if (!m_vdl.Open(callbacks)) {
        WriteLog(ZEM_LOG_SITE("CVideoReceiver::OpenVDL"), "Failed to open VDL\n");
        return false;
    }
    m_vdlOpen = true;
    return true;
}

void CVideoReceiver::Close()
{
    if (CSyncPlayer* player = GetPlayer()) {
        player->SetOpen(false);
    }
    CScopedLock lock(m_receiverLock);
    m_vdl.CloseAll();
    m_vdlOpen = false;
}

int32_t CVideoReceiver::NotifyCallback(VDL_STREAM_DATA* record, void* user)
{
    auto* receiver = static_cast<CVideoReceiver*>(user);
    if (receiver == nullptr || record == nullptr || !receiver->IsPlayerOpen()) {
        return 0;
    }
    switch (record->kind) {
    case VDL_KIND_VIDEO:
    case VDL_KIND_VIDEO_LOSS:
        // The device number (the camera key, low 24 bits) comes back in the channel field.
        return receiver->OnNotify(record->channel, record) ? 1 : 0;
    case VDL_KIND_END:
        if (receiver->GetPlayerKind() == CSyncPlayer::kPlayback) {
            receiver->OnPlaybackEnded();
        }
        return 0;
    default:
        return 0;
    }
}

int CVideoReceiver::GetPlayerKind() const
{
    CSyncPlayer* player = GetPlayer();
    return player != nullptr ? player->GetKind() : 0;
}

bool CVideoReceiver::IsPlayerOpen() const
{
    CSyncPlayer* player = GetPlayer();
    return player != nullptr && player->IsOpen();
}

int CVideoReceiver::GetChannelCount() const
{
    CSyncPlayer* player = GetPlayer();
    return player != nullptr ? player->GetChannelCount() : 0;
}

IDataStore* CVideoReceiver::GetDataStore() const
{
    CSyncPlayer* player = GetPlayer();
    return player != nullptr ? player->GetDataStore() : nullptr;
}

std::shared_ptr<CTBLQelDevice> CVideoReceiver::GetQelDevice(const SyncDeviceKey& key) const
{
    IDataStore* store = GetDataStore();
    return store != nullptr ? std::dynamic_pointer_cast<CTBLQelDevice>(store->GetEntity("TBL_QelDevice", key.second))
                            : nullptr;
}

std::shared_ptr<CTBLCamera> CVideoReceiver::GetCamera(const SyncDeviceKey& key) const
{
    IDataStore* store = GetDataStore();
    return store != nullptr ? std::dynamic_pointer_cast<CTBLCamera>(store->GetEntity("TBL_Camera", key.second))
                            : nullptr;
}

std::unique_ptr<CVideoReceiver> CreateVideoReceiver(int kind)
{
    if (kind == CSyncPlayer::kLive) {
        return std::make_unique<CVideoReceiverLive>();
    }
    if (kind == CSyncPlayer::kPlayback) {
        return std::make_unique<CVideoReceiverPB>();
    }
    return nullptr;
}
