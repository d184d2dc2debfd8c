#pragma once
// MPEG-4 part 2 video depacketiser (RFC 3016): payloads are the elementary stream, appended whole.

#include "device/rtp/RTPCodec.h"

class CCodecMpeg4 : public CRTPCodec {
public:
    static constexpr int32_t kCodecID = 66;

    // Keeps the session's "config=" headers (VOS, VO, VOL) for key frames that come without them;
    // their video object layer gives the picture size.
    bool InitCodec(RTP_CODEC_CONTEXT& receiver) override;
    int32_t GetCodecID() const override { return kCodecID; }
    const char* GetCodecName() const override { return "MPEG4"; }

    // True when the first VOP of the frame is intra coded (vop_coding_type 0); a sprite VOP is
    // logged and is no key frame, nor is a frame without a VOP.
    static bool IsKeyFrame(const uint8_t* frame, size_t length);

protected:
    bool Depacketise(const RTP_HEADER& header, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                     bool& paramSetPacket) override;
    // Reads the picture size from a video object layer ahead of the first VOP, and the key flag.
    void FinishUnit(CRTPFrameBuffer& frame) override;

private:
    std::vector<uint8_t> m_config;  // the session's configuration headers
};

// Reads the first video object layer header (00 00 01 20..2F) in the bytes: true when one was
// found and parsed; width and height are written when the layer is rectangular and gives a size.
bool ParseMpeg4VOL(const uint8_t* data, size_t length, int32_t& width, int32_t& height);
