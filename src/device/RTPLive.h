#pragma once
// The delivery thread of one stream of an RTSP camera ("CRTPLive-<key>"): takes the records the RTP
// receiver puts into its queue, stamps them with the opener's stream id and display channel, hands
// them to the owner's onData and frees them; and reports video loss as kind-7 records (value 1 when
// no frame came for the time-out, 0 when frames come back).

#include "core/Queue.h"
#include "core/Thread.h"
#include "device/BaseDev.h"

#include <atomic>
#include <cstdint>

class CRTPBaseDev;

class CRTPLive : public CThread {
public:
    static constexpr uint32_t kQueueLimit = 100;

    CRTPLive();
    ~CRTPLive() override;

    // Binds the thread to its sub-device and starts it. False when it runs already or cannot start.
    bool Start(CRTPBaseDev* device);
    // A wait that succeeds also empties the delivery queue.
    bool Wait(int seconds) override;

    // The queue the receiver delivers into (at most 100 records; a refused record stays its
    // producer's).
    CQueue* GetQueue() { return &m_queue; }

    // The video-loss time-out of every delivery thread of the process, in seconds (10 at start).
    static void SetVideoLossTimeout(int32_t seconds);
    static int32_t GetVideoLossTimeout();

protected:
    bool DoJob() override;

private:
    // One kind-7 record with the value (1 loss, 0 frames back).
    void ReportLoss(int32_t value);

    CQueue m_queue;
    CRTPBaseDev* m_device = nullptr;
    CChkVLoss m_loss;
    int32_t m_lossReported = 0;
};
