#pragma once
// H.265 depacketiser (RFC 7798): single NAL units, aggregation packets and fragmentation units,
// with decoding-order numbers when the session announces them. PACI packets are not handled.

#include "device/rtp/RTPCodec.h"

class CCodecH265 : public CRTPCodec {
public:
    static constexpr int32_t kCodecID = 68;

    // Takes the VPS, SPS and PPS of the session description into the receiver's slots; the SPS
    // gives the picture size.
    bool InitCodec(RTP_CODEC_CONTEXT& receiver) override;
    int32_t GetCodecID() const override { return kCodecID; }
    const char* GetCodecName() const override { return "H265"; }

    // Rebuilds one payload in Annex B form at the end of the frame: the bytes written (0 when the
    // packet carried nothing to append), or -1 when the payload is too short for its own headers
    // or the frame would pass its cap. A leading start code in the payload is tolerated.
    int64_t MakeHeader(const uint8_t* payload, size_t length, CRTPFrameBuffer& frame);
    // Replace the receiver's slot with the unit (a new SPS also updates the picture size); true when
    // the slot holds it.
    bool SaveVPS(const uint8_t* unit, size_t length);
    bool SaveSPS(const uint8_t* unit, size_t length);
    bool SavePPS(const uint8_t* unit, size_t length);

protected:
    bool Depacketise(const RTP_HEADER& header, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                     bool& paramSetPacket) override;

private:
    // One unit out of an aggregation packet: VCL units appended, parameter sets to their slots,
    // anything else dropped. -1 past the frame's cap.
    int64_t HandleAggregatedUnit(const uint8_t* unit, size_t length, CRTPFrameBuffer& frame);
    // A VPS, SPS or PPS to its slot; other types are left alone.
    void KeepParameterSet(uint8_t type, const uint8_t* unit, size_t length);
    static void NoteUnit(uint8_t type, const uint8_t* nal, size_t length, CRTPFrameBuffer& frame);
    bool UsesDon() const { return m_receiver && m_receiver->maxDonDiff != 0; }
};

// Reads an H.265 sequence parameter set (after its 2-byte NAL header, emulation-prevention bytes
// removed as it is read) as far as the conformance window: writes the cropped picture size and
// returns true, or returns false and writes nothing when it gives no usable size.
bool ParseH265SPS(const uint8_t* data, size_t length, int32_t& width, int32_t& height);
