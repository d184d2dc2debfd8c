#include "player/PlaybackThreads.h"

#include "core/Log.h"
#include "player/PlayerRecord.h"
#include "player/SyncPlayerPB.h"
#include "player/SyncThreadPB.h"
#include "player/VideoReceiverPB.h"

#include <chrono>

namespace {

bool Decodes(int state)
{
    return state == PlaybackControl::kPlaying || state == PlaybackControl::kPreview || state == PlaybackControl::kStep;
}

}  // namespace

// ---- decode thread

CDecodePBThread::CDecodePBThread() = default;

CDecodePBThread::~CDecodePBThread()
{
    Close();
}

bool CDecodePBThread::Open(CSyncPlayerPB* player)
{
    if (player == nullptr) {
        SetError("CDecodePBThread::Open", __LINE__, "no player");
        return false;
    }
    m_player = player;
    m_queue.Open();
    m_queue.SetLimit(kQueueLimit);
    m_queue.SetFreeCallback(DeleteDispBufQueued, nullptr);
    if (IsRunning()) {
        return true;
    }
    if (!Start("CDecodePBThread")) {
        m_queue.Close();
        SetError("CDecodePBThread::Open", __LINE__, "failed to open decode queue!");
        return false;
    }
    return true;
}

bool CDecodePBThread::Push(VDL_STREAM_DATA* record)
{
    return record != nullptr && m_queue.Put(record);
}

void CDecodePBThread::ClearQueue()
{
    const int count = m_queue.GetCount();
    for (int i = 0; i < count; ++i) {
        DispBufPtr record(static_cast<VDL_STREAM_DATA*>(m_queue.Get(false, 0)));
        if (!record) {
            break;
        }
    }
}

bool CDecodePBThread::Close()
{
    Stop();
    m_queue.Put(nullptr);
    const bool ended = Wait(2);
    m_queue.Close();
    return ended;
}

bool CDecodePBThread::DoJob()
{
    CSyncPlayerPB* player = m_player.load();
    if (player != nullptr && player->GetPlayState() == PlaybackControl::kPreview) {
        player->SettlePreview();
    }
    if (player == nullptr || player->IsFrameStoreFull() || !Decodes(player->GetPlayState())) {
        SleepUnlessStopped(std::chrono::milliseconds(10));
        return true;
    }
    return DoDecode();
}

bool CDecodePBThread::DoDecode()
{
    // A bounded wait: a change of play state is seen even while nothing arrives.
    DispBufPtr record(static_cast<VDL_STREAM_DATA*>(m_queue.Get(true, 100)));
    CSyncPlayerPB* player = m_player.load();
    if (!record || player == nullptr || !player->IsOpen()) {
        return true;
    }
    if (record->kind == VDL_KIND_END) {
        // The end of what was asked for while playing, not of a request made before a jump (those are answered
        // ahead of the jump's first picture).
        CSyncThread* thread = player->GetSyncThread(0);
        if (player->GetPlayState() == PlaybackControl::kPlaying && !player->IsSeekPending() && thread != nullptr &&
            thread->AddStream(record.get(), CSyncThread::kAddAttempts)) {
            record.release();
        }
        return true;
    }
    if (record->kind != VDL_KIND_VIDEO) {
        return true;
    }
    StreamDataPtr picture;
    if (!player->Decode(0, record.get(), picture)) {
        return true;
    }
    if (player->GetPlayState() == PlaybackControl::kPreview) {
        // The single preview picture is shown without waiting for a following unit.
        picture.reset();
        if (!player->Decode(0, record.get(), picture)) {
            return true;
        }
    }
    if (!player->TakesSeekPicture(picture->time, GetAnswerNo(*record))) {
        return true;  // the old position's, decoded across a jump
    }
    CSyncThread* thread = player->GetSyncThread(static_cast<int>(picture->channel));
    if (thread != nullptr && thread->AddStream(picture.get(), CSyncThread::kAddAttempts)) {
        picture.release();
        return true;
    }
    ++m_lost;
    WriteLog(ZEM_LOG_SITE("CDecodePBThread::DoDecode"), "Failed to push stream to sync thread\n");
    return true;
}

// ---- request thread

CRequestPBThread::CRequestPBThread() = default;

CRequestPBThread::~CRequestPBThread()
{
    Close();
}

bool CRequestPBThread::Start(CSyncPlayerPB* player)
{
    if (player == nullptr || IsRunning()) {
        return false;
    }
    m_player = player;
    return CThread::Start("CRequestPBThread");
}

bool CRequestPBThread::Close()
{
    Stop();
    return Wait(2);
}

bool CRequestPBThread::DoJob()
{
    return DoRequest();
}

bool CRequestPBThread::RequestPlay()
{
    CSyncPlayerPB* player = m_player.load();
    return player != nullptr && player->ContinuePlay();
}

bool CRequestPBThread::DoRequest()
{
    CSyncPlayerPB* player = m_player.load();
    if (player != nullptr && player->RunPendingLoop()) {
        return true;
    }
    if (player == nullptr || player->GetPlayState() != PlaybackControl::kPlaying) {
        SleepUnlessStopped(std::chrono::milliseconds(10));
        return true;
    }
    player->PrefetchMeta();
    if (!player->NeedsMoreVideo()) {
        SleepUnlessStopped(std::chrono::milliseconds(10));
        return true;
    }
    if (RequestPlay()) {
        // Gives the recorder up to 100 ms to start answering before asking again.
        for (int i = 0; i < 10 && KeepRunning() && player->GetPlayState() == PlaybackControl::kPlaying; ++i) {
            SleepUnlessStopped(std::chrono::milliseconds(10));
        }
        return true;
    }
    // A refused request is tried again on the next pass, after a short pause so a broken device is not hammered.
    SleepUnlessStopped(std::chrono::milliseconds(10));
    return true;
}
