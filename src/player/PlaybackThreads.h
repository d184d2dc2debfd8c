#pragma once
// The two worker threads of a playback player. The decode thread takes the recorded access units the receiver
// hands the player, decodes them on the first channel's decoder and gives each picture to its channel's
// synchronisation thread. The request thread keeps video and stored analytics flowing while the player plays:
// it asks the receiver for more video whenever the pipeline has room, and the play searcher for overlay
// metadata around the last received frame.

#include "core/Queue.h"
#include "core/Thread.h"
#include "player/PlayerRecord.h"

#include <atomic>
#include <functional>

class CSyncPlayerPB;

class CDecodePBThread : public CThread, public CSyncModuleBase {
public:
    static constexpr uint32_t kQueueLimit = 150;

    CDecodePBThread();
    ~CDecodePBThread() override;

    // Starts "CDecodePBThread" over an open queue of 150 records.
    bool Open(CSyncPlayerPB* player);
    // False at 150 queued records: the caller still owns the record.
    bool Push(VDL_STREAM_DATA* record);
    // Releases the records queued when called.
    void ClearQueue();
    // Stops the thread (woken by an empty entry), waits up to 2 s and closes the queue.
    bool Close();
    // One decode: waits for the next record and hands its picture on.
    bool DoDecode();
    int GetCount() const { return m_queue.GetCount(); }
    bool IsFull() const { return m_queue.GetCount() >= static_cast<int>(kQueueLimit); }
    // Frames lost to a failed hand-over.
    uint64_t GetLostFrames() const { return m_lost.load(); }

protected:
    bool DoJob() override;

private:
    CQueue m_queue;
    std::atomic<CSyncPlayerPB*> m_player{nullptr};
    std::atomic<uint64_t> m_lost{0};
};

class CRequestPBThread : public CThread {
public:
    CRequestPBThread();
    ~CRequestPBThread() override;

    // Starts "CRequestPBThread"; false without a player or while running.
    bool Start(CSyncPlayerPB* player);
    bool Close();
    // One pass: metadata prefetch, then a video request when the pipeline has room.
    bool DoRequest();
    // Plays from the player's current position to the range end (forward) or without end (backward).
    bool RequestPlay();

protected:
    bool DoJob() override;

private:
    std::atomic<CSyncPlayerPB*> m_player{nullptr};
};
