#pragma once
// The two worker threads of an open Cellinx session. The command thread ("CCellinxCmd-<key>") pulls the
// session's items and turns them into records on the device's frame queue: video and audio frames,
// edges of the event flags and of the video signal, and serial-port data (which also carries the PTZ
// position replies). The live thread ("CCellinxLive-<key>") hands the queued records to the owner,
// drops video and audio while the device reports no video signal, and reports video loss after 10 s
// without records.

#include "core/Queue.h"
#include "core/Thread.h"
#include "device/BaseDev.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CCellinxDev;
class INvsSession;
struct NVS_ITEM_INFO;

// Audio codec ids of Cellinx audio records and talk-back.
constexpr uint32_t CELLINX_AUDIO_ALAW = 17;
constexpr uint32_t CELLINX_AUDIO_ULAW = 18;
constexpr uint32_t CELLINX_AUDIO_G726 = 19;

class CCellinxCmd : public CThread {
public:
    static constexpr int kBufferSize = 1024;

    CCellinxCmd() = default;
    ~CCellinxCmd() override;

    bool Start(CCellinxDev* device);
    // A wait that succeeds clears the thread's state.
    bool Wait(int seconds) override;

    // Decodes one item's event word: event-flag and signal edges, serial data.
    void OnSuccess(int32_t word, const NVS_ITEM_INFO& item);

    // Where the H.264 parameter sets and the frame lie in the first 40 bytes of a key frame's data;
    // all zero when the walk does not find the SPS, PPS and frame start codes.
    static void FindH264Layout(const uint8_t* data, int32_t size, VDL_LAYOUT_H264& layout);

protected:
    bool DoJob() override;

private:
    void Reset();
    // A state edge record (kinds 3 to 6) onto the frame queue.
    void Edge(int32_t kind, int32_t value);
    void Queue(std::unique_ptr<CStreamData> record);
    void OnSerial(const NVS_ITEM_INFO& item);
    // A video record, or none while small units are held.
    std::unique_ptr<CStreamData> MakeVideo(const NVS_ITEM_INFO& item);
    std::unique_ptr<CStreamData> MakeAudio(const NVS_ITEM_INFO& item);

    CCellinxDev* m_device = nullptr;
    std::shared_ptr<INvsSession> m_session;
    int32_t m_flagB = 0;
    int32_t m_flagC = 0;
    int32_t m_flagA = 0;
    int64_t m_lastSecond = 0;
    int32_t m_milliseconds = 0;
    uint8_t m_frameCounter = 0;
    int32_t m_heldLength = 0;
    uint8_t m_held[kBufferSize] = {};
    int32_t m_serialFill = 0;
    uint8_t m_serial[kBufferSize] = {};
};

class CCellinxLive : public CThread {
public:
    static constexpr uint32_t kQueueLimit = 100;

    CCellinxLive();
    ~CCellinxLive() override;

    bool Start(CCellinxDev* device);
    // A wait that succeeds also empties the frame queue.
    bool Wait(int seconds) override;
    CQueue* GetQueue() { return &m_queue; }

protected:
    bool DoJob() override;

private:
    void Deliver(VDL_STREAM_DATA* record);
    // A kind-7 record with the state and the display number.
    void ReportLoss(int32_t state);

    CQueue m_queue;
    CCellinxDev* m_device = nullptr;
    CChkVLoss m_loss;
    int32_t m_lossReported = 0;
    int32_t m_firstRecord = 1;
};
