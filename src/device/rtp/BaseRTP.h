#pragma once
// The receive thread of one RTSP stream. After PLAY it reads the interleaved frames ("$", channel,
// 16-bit length) of the session's reply connection, checks each RTP header and the video sequence
// numbers, hands video payloads to the depacketiser of the stream's codec, and turns every finished
// access unit, audio packet and metadata message into a stream record for the delivery queue. It
// also consumes the replies to the session's run-time requests, schedules the keep-alive, sends
// talk-back audio, and asks the RTSP session device for a reconnect when the stream breaks.
//
// It talks to the session device only through command records in the device's queue (heap
// VDL_COMMAND_DATA): VDL_CMD_RTSP_KEEP_ALIVE, and VDL_CMD_LIVE_CLOSE_VID with arg1 1 (reconnect),
// both under the key "<device key>-rtsp".

#include "core/SystemTime.h"
#include "core/Thread.h"
#include "device/Fps.h"
#include "device/rtp/RTPCodec.h"
#include "device/rtp/RTPFrameBuffer.h"
#include "device/VdlData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CBaseRTSP;
class CQueue;
class CRtspConnection;

// What the device hands a receiver at start.
struct RTP_RECEIVER_PARAMS {
    uint32_t streamId = 0;     // into every record
    uint32_t channel = 0;      // display channel, into every record
    int32_t openValue = 0;     // shown (plus 1) in the sequence-gap log line
    uint32_t streamIndex = 0;  // into every record
    CQueue* deliveryQueue = nullptr;  // records go there (CStreamData, freed by CStreamData::FreeQueued)
    size_t frameBufferCap = CRTPFrameBuffer::kMaxCapacity;  // largest access unit kept
};

class CBaseRTP : public CThread {
public:
    static constexpr int kReceiveTimeoutMs = 10000;
    static constexpr size_t kMaxAudioPayload = 16000;
    // How long the body of an interleaved frame of another channel may take.
    static constexpr int kOtherChannelTimeoutMs = 1000;
    static constexpr size_t kMaxMetadata = 128 * 1024;
    static constexpr int kMaxDroppedPackets = 5000;

    CBaseRTP();
    ~CBaseRTP() override;

    // Binds the receiver to the opened session and starts the thread "<device key>-rtp". False when
    // the session's video codec has no depacketiser or the thread cannot start.
    bool Start(CBaseRTSP* session, const RTP_RECEIVER_PARAMS& params);
    // Stops the thread and waits up to 10 s. False ("Wait failed" logged) when it did not end; the
    // resources are then kept.
    bool Close();

    // One talk-back RTP packet on the ONVIF back-channel (at most 1400 bytes with its 16-byte prefix
    // and header). The base sends nothing and answers true.
    virtual bool SendBackChannelAudio(const uint8_t* audio, int length);

    // The header checks of one video, audio or metadata packet. `checkSequence` (video): a gap behind a frame's
    // last packet drops the frame it begins and waits for the next key frame; a gap inside a frame fails.
    virtual bool CheckRTP(const RTP_HEADER& header, bool checkSequence);
    // An RTCP header: true for version 2 and packet type 204 (APP); another version is logged.
    virtual bool CheckRTCP(const uint8_t* header);

    // New stream numbers for the records from now on (the opener changed the stream).
    void SetStreamNumbers(uint32_t streamId, int32_t channel, int32_t openValue, int32_t streamIndex);

    // Picture size the depacketiser reports, 0 until known.
    int GetWidth() const { return m_context.width; }
    int GetHeight() const { return m_context.height; }
    // Video frames delivered so far.
    uint32_t GetFrameCount() const { return m_frameCount; }

protected:
    bool OnThreadBegin() override;
    bool OnStopped() override;   // the normal exit
    bool OnAborted() override;   // the abnormal exit: asks for a reconnect
    bool OnNormalExit();
    bool OnAbnormalExit();

    // A record with the stream numbers, key and name (and, when asked, the local time now).
    std::unique_ptr<CStreamData> NewRecord(int32_t kind, bool localTime) const;
    // Into the delivery queue; freed when the queue refuses it.
    void Deliver(std::unique_ptr<CStreamData> record);
    // Builds the record of the access unit in the frame buffer and puts it into the delivery queue.
    bool DeliverVideo(bool keyFrame, bool paramSetPacket);
    // After a delivered frame: asks the session device for a keep-alive about every 30 s.
    bool ScheduleKeepAlive();
    bool PostSessionCommand(int32_t code, int64_t arg1);
    void Reset();

    CBaseRTSP* m_session = nullptr;
    std::shared_ptr<CRtspConnection> m_connection;
    CQueue* m_deliveryQueue = nullptr;
    std::string m_key;  // the session's device key
    // The stream numbers; the device may change them while the thread runs.
    std::atomic<uint32_t> m_streamId{0};
    std::atomic<int32_t> m_channel{-1};
    std::atomic<int32_t> m_openValue{-1};
    std::atomic<int32_t> m_streamIndex{-1};

    // Video stream state.
    std::unique_ptr<CRTPCodec> m_codec;
    RTP_CODEC_CONTEXT m_context;
    std::unique_ptr<CRTPFrameBuffer> m_frame;
    uint16_t m_lastSequence = 0;  // 0: none yet
    bool m_lastMarker = true;     // the marker bit of the last video packet
    bool m_waitingForKey = false;
    bool m_droppingFrame = false;  // the unit broken by a gap: its packets are thrown away
    uint32_t m_dropTimestamp = 0;
    int m_droppedCount = 0;
    uint32_t m_frameCount = 0;
    CFps m_fps;

    // Camera-time header extension of the packet being processed (marker packets only).
    bool m_cameraTimePresent = false;
    SystemTime m_cameraTime;
    uint8_t m_cameraFlags = 0;
    uint16_t m_cameraValue = 0;
    uint32_t m_cameraFlag32 = 0;

    std::string m_metadata;  // a metadata message being assembled
    int64_t m_lastKeepAlive = 0;  // seconds since 1970; 0 = not yet scheduled
    uint16_t m_backChannelSequence = 0;
};

// The receiver of a session over TCP.
class CRTPoverRTSP : public CBaseRTP {
public:
    bool SendBackChannelAudio(const uint8_t* audio, int length) override;

protected:
    // One interleaved frame (or one in-stream RTSP reply) per call.
    bool DoJob() override;
    // The RTP header, CSRCs and extension of a packet; `payloadOffset` and `payloadLength` tell where
    // its payload lies (padding removed).
    bool RecvRTPHeader(const uint8_t* packet, size_t length, bool checkSequence, RTP_HEADER& header,
                       size_t& payloadOffset, size_t& payloadLength);
    virtual bool OnVideo(const uint8_t* packet, size_t length);
    virtual bool OnAudio(const uint8_t* packet, size_t length);
    virtual bool OnMeta(const uint8_t* packet, size_t length);
    // A reply to a keep-alive or back-channel request inside the stream: header and body consumed.
    bool OnRtspReply();
    // Sends one interleaved talk-back packet on the session's request connection.
    virtual bool SendInterleaved(const uint8_t* packet, int length);
    // A packet whose header, payload or size is malformed is dropped, not the session; false once
    // too many were dropped.
    bool DropMalformed(const char* what, size_t length);

private:
    void ReadCameraTime(uint16_t profile, const uint8_t* data, size_t length);

    int m_malformedRun = 0;      // malformed packets since the last good one
    bool m_skipMetadata = false; // a metadata message is dropped up to its last packet
};

// The receiver of a tunnelled session: talk-back packets go Base64-encoded on the POST connection.
class CRTPoverHTTP : public CRTPoverRTSP {
protected:
    bool SendInterleaved(const uint8_t* packet, int length) override;
};
