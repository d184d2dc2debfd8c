#pragma once
// Depacketisers: they turn the RTP payloads of one video stream back into the codec's own byte
// stream, one access unit (one picture) at a time, straight into the receiver's frame buffer. The
// RTP receiver owns one per video stream and calls it for every video packet on its own thread.
//
// How the receiver drives one (per video packet, after its own RTP checks):
//
//     bool key = false;
//     if (codec.EndsPreviousUnit(header, frame, key)) {   // new timestamp, end never marked
//         Deliver(frame, key);                           // VPS, SPS, PPS in front when key
//         frame.Clear();
//     }
//     bool done = false, paramSet = false;
//     if (!codec.RecvStream(header, payload, length, frame, done, key, paramSet)) {
//         ... malformed packet or a unit past the frame cap: drop the frame, wait for a key frame
//     }
//     if (done) {
//         Deliver(frame, key);
//         frame.Clear();
//     }
//
// A sequence gap is the receiver's to see: it clears the frame and waits for a key frame.

#include "device/rtp/RTPFrameBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The fixed header of one RTP packet (RFC 3550), decoded.
struct RTP_HEADER {
    uint8_t version = 0;
    bool padding = false;
    bool extension = false;
    uint8_t csrcCount = 0;
    bool marker = false;
    uint8_t payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;

    // Decodes the first 12 bytes of a packet (network byte order); no check of the version.
    static RTP_HEADER FromBytes(const uint8_t* bytes);
};

// Where the JPEG depacketiser put the parts of the frame header it built; the receiver copies it
// into the record of every JPEG frame.
struct JPEG_HEADER_INFO {
    uint16_t lumaTableOffset = 0;    // 7: the 64 luminance quantisation values
    uint16_t chromaTableOffset = 0;  // 76: the 64 chrominance quantisation values
    uint16_t samplingOffset = 0;     // 583: the first component's sampling-factor byte
    uint16_t headerLength = 0;       // 605, or 611 with a restart interval
    uint32_t restartInterval = 0;    // 0 when none
};

// What a depacketiser reads and keeps in its receiver.
struct RTP_CODEC_CONTEXT {
    // From the session description, set before InitCodec. Each one NAL unit without start code.
    std::vector<uint8_t> sdpVPS;     // H.265 "sprop-vps"
    std::vector<uint8_t> sdpSPS;     // H.264 the SPS of "sprop-parameter-sets"; H.265 "sprop-sps"
    std::vector<uint8_t> sdpPPS;     // H.264 the PPS of "sprop-parameter-sets"; H.265 "sprop-pps"
    std::vector<uint8_t> sdpConfig;  // MPEG-4 "config=" of the fmtp, hex-decoded (VOS, VO, VOL)
    uint16_t maxDonDiff = 0;         // H.265 "sprop-max-don-diff": not 0, packets carry DONL/DOND
    int32_t channel = -1;            // display channel, for log lines

    // Kept current by the depacketiser.
    int32_t width = 0;   // picture size in pixels, 0 until known
    int32_t height = 0;
    // Parameter sets, each 00 00 00 01 followed by the NAL unit, empty when none. The receiver puts
    // VPS, SPS and PPS in this order in front of every key frame it delivers.
    std::vector<uint8_t> vps;
    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;
    JPEG_HEADER_INFO jpegHeader;  // of the last JPEG frame header built
};

class CRTPCodec {
public:
    virtual ~CRTPCodec() = default;

    // The depacketiser of a video codec id: 65 JPEG, 66 MPEG-4, 67 H.264, 68 H.265; none for others.
    static std::unique_ptr<CRTPCodec> Create(int32_t codecId);

    // Binds the depacketiser to its receiver's context (kept, not owned: it outlives the
    // depacketiser) and takes the session's parameter sets. False when they cannot be kept.
    virtual bool InitCodec(RTP_CODEC_CONTEXT& receiver);

    // Call before RecvStream: true when the frame holds an access unit that this packet does not
    // belong to (a new RTP timestamp; its sender never marked the unit's end). The unit is then
    // complete and `keyFrame` says whether a decoder can start from it; the receiver delivers it
    // and clears the frame before it passes the packet on.
    bool EndsPreviousUnit(const RTP_HEADER& header, CRTPFrameBuffer& frame, bool& keyFrame);

    // One RTP packet: `payload` is what follows the header, CSRCs and extension, without padding.
    // What it carries is appended to the frame (once, in the codec's own form). `unitDone` becomes
    // true when the packet ends the access unit (its marker bit) and the frame holds one: the
    // receiver delivers the frame then, with `keyFrame` telling whether it is a key frame.
    // `paramSetPacket` is true when the packet was a parameter set (or SEI, delimiter) kept or
    // dropped instead of appended. False when the packet is malformed or the unit would pass the
    // frame's cap (logged); the frame may then hold part of the packet.
    bool RecvStream(const RTP_HEADER& header, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                    bool& unitDone, bool& keyFrame, bool& paramSetPacket);

    virtual int32_t GetCodecID() const = 0;
    virtual const char* GetCodecName() const = 0;

protected:
    // Appends what the packet carries. False when it is malformed or the frame cannot hold it.
    virtual bool Depacketise(const RTP_HEADER& header, const uint8_t* payload, size_t length,
                             CRTPFrameBuffer& frame, bool& paramSetPacket) = 0;
    // The unit in the frame is complete: last touches before it is delivered (key-frame flag,
    // trailing markers, picture size).
    virtual void FinishUnit(CRTPFrameBuffer& frame);

    // Appends one fragment of a fragmented NAL unit (FU-A, H.265 FU). A start fragment writes
    // 00 00 00 01 and the rebuilt NAL header first; later fragments are appended only while the
    // unit's start has been seen (else they are dropped: 0). The bytes written, -1 past the cap.
    int64_t AppendFragment(const uint8_t* nalHeader, size_t headerLength, bool start, bool end,
                           const uint8_t* fragment, size_t length, CRTPFrameBuffer& frame);

    // Replaces a parameter-set slot with 00 00 00 01 and the unit (reusing the slot's storage).
    // True when the slot changed, false when it held that unit already or the unit is empty.
    static bool SaveParamSet(std::vector<uint8_t>& slot, const uint8_t* unit, size_t length);

    RTP_CODEC_CONTEXT* m_receiver = nullptr;

private:
    bool m_fragmentOpen = false;  // a fragment start was appended and its end has not come
};
