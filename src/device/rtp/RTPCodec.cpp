#include "device/rtp/RTPCodec.h"

#include "core/Log.h"
#include "device/rtp/CodecH264.h"
#include "device/rtp/CodecH265.h"
#include "device/rtp/CodecJpeg.h"
#include "device/rtp/CodecMpeg4.h"

#include <cstring>

RTP_HEADER RTP_HEADER::FromBytes(const uint8_t* b)
{
    RTP_HEADER h;
    h.version = uint8_t(b[0] >> 6);
    h.padding = (b[0] & 0x20) != 0;
    h.extension = (b[0] & 0x10) != 0;
    h.csrcCount = uint8_t(b[0] & 0x0F);
    h.marker = (b[1] & 0x80) != 0;
    h.payloadType = uint8_t(b[1] & 0x7F);
    h.sequence = uint16_t((b[2] << 8) | b[3]);
    h.timestamp = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
    h.ssrc = (uint32_t(b[8]) << 24) | (uint32_t(b[9]) << 16) | (uint32_t(b[10]) << 8) | b[11];
    return h;
}

std::unique_ptr<CRTPCodec> CRTPCodec::Create(int32_t codecId)
{
    switch (codecId) {
    case CCodecJpeg::kCodecID:
        return std::make_unique<CCodecJpeg>();
    case CCodecMpeg4::kCodecID:
        return std::make_unique<CCodecMpeg4>();
    case CCodecH264::kCodecID:
        return std::make_unique<CCodecH264>();
    case CCodecH265::kCodecID:
        return std::make_unique<CCodecH265>();
    default:
        return nullptr;
    }
}

bool CRTPCodec::InitCodec(RTP_CODEC_CONTEXT& receiver)
{
    m_receiver = &receiver;
    return true;
}

// A unit ends on the marker or on the next picture's time stamp, not at the end of a fragmented NAL unit: a
// picture of several fragmented slices would reach the decoder slice by slice, each paced as a picture.
bool CRTPCodec::EndsPreviousUnit(const RTP_HEADER& header, CRTPFrameBuffer& frame, bool& keyFrame)
{
    if (frame.Empty() || frame.Timestamp() == header.timestamp) {
        return false;
    }
    FinishUnit(frame);
    keyFrame = frame.IsKeyFrame();
    return true;
}

bool CRTPCodec::RecvStream(const RTP_HEADER& header, const uint8_t* payload, size_t length,
                           CRTPFrameBuffer& frame, bool& unitDone, bool& keyFrame, bool& paramSetPacket)
{
    unitDone = false;
    paramSetPacket = false;
    if (!m_receiver) {
        WriteLog(ZEM_LOG_SITE("CRTPCodec::RecvStream"), "ERROR - %s depacketiser used before InitCodec.\r\n",
                 GetCodecName());
        return false;
    }
    if (frame.Empty()) {
        frame.SetTimestamp(header.timestamp);
        m_fragmentOpen = false;  // a fragment left open belonged to a unit the receiver dropped
    }
    if (length > 0 && !Depacketise(header, payload, length, frame, paramSetPacket)) {
        return false;
    }
    // The marker ends the unit even when this packet added nothing (a marked SEI or parameter set): a suffix SEI
    // carries the marker at a picture's end, and holding the unit open would join two pictures in one.
    if (header.marker && !frame.Empty()) {
        FinishUnit(frame);
        unitDone = !frame.Empty();
        keyFrame = frame.IsKeyFrame();
    }
    return true;
}

void CRTPCodec::FinishUnit(CRTPFrameBuffer&)
{
}

int64_t CRTPCodec::AppendFragment(const uint8_t* nalHeader, size_t headerLength, bool start, bool end,
                                  const uint8_t* fragment, size_t length, CRTPFrameBuffer& frame)
{
    if (start) {
        if (!frame.AppendNal(nalHeader, headerLength) || !frame.Append(fragment, length)) {
            return -1;
        }
        m_fragmentOpen = !end;
        return int64_t(headerLength + 4 + length);
    }
    if (!m_fragmentOpen) {
        return 0;  // the start of this unit was lost: its other fragments cannot be used
    }
    m_fragmentOpen = !end;
    return frame.Append(fragment, length) ? int64_t(length) : -1;
}

bool CRTPCodec::SaveParamSet(std::vector<uint8_t>& slot, const uint8_t* unit, size_t length)
{
    if (length == 0) {
        return false;
    }
    if (slot.size() == length + 4 && std::memcmp(slot.data() + 4, unit, length) == 0) {
        return false;
    }
    slot.resize(length + 4);
    slot[0] = 0;
    slot[1] = 0;
    slot[2] = 0;
    slot[3] = 1;
    std::memcpy(slot.data() + 4, unit, length);
    return true;
}
