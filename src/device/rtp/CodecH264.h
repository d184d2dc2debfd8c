#pragma once
// H.264 depacketiser (RFC 6184, non-interleaved mode): single NAL units, STAP-A and FU-A.

#include "device/rtp/RTPCodec.h"

class CCodecH264 : public CRTPCodec {
public:
    static constexpr int32_t kCodecID = 67;

    // Takes the SPS and PPS of the session description into the receiver's slots; the SPS gives
    // the picture size.
    bool InitCodec(RTP_CODEC_CONTEXT& receiver) override;
    int32_t GetCodecID() const override { return kCodecID; }
    const char* GetCodecName() const override { return "H264"; }

    // Rebuilds one payload in Annex B form at the end of the frame: the bytes written (0 when the
    // packet carried nothing to append), or -1 when the payload is too short for its own headers
    // or the frame would pass its cap.
    int64_t MakeHeader(const uint8_t* payload, size_t length, CRTPFrameBuffer& frame);
    // Replace the receiver's SPS or PPS slot with the unit (a new SPS also updates the picture size);
    // true when the slot holds it.
    bool SaveSPS(const uint8_t* unit, size_t length);
    bool SavePPS(const uint8_t* unit, size_t length);

protected:
    bool Depacketise(const RTP_HEADER& header, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                     bool& paramSetPacket) override;

private:
    // One whole NAL unit (alone or out of an aggregation): parameter sets to their slots, SEI and
    // delimiters dropped, everything else appended. -1 past the frame's cap.
    int64_t HandleNal(const uint8_t* nal, size_t length, CRTPFrameBuffer& frame);
    // Notes a NAL unit about to be appended at the frame's end for the key-frame flag.
    static void NoteUnit(const uint8_t* nal, size_t length, CRTPFrameBuffer& frame);
};
