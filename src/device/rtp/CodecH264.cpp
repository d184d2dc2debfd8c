#include "device/rtp/CodecH264.h"

#include "core/Log.h"
#include "device/rtp/H264SPS.h"

namespace {

enum : uint8_t {
    kH264Idr = 5,
    kH264Sei = 6,
    kH264Sps = 7,
    kH264Pps = 8,
    kH264Aud = 9,
    kH264StapA = 24,
    kH264StapB = 25,
    kH264Mtap16 = 26,
    kH264Mtap24 = 27,
    kH264FuA = 28,
    kH264FuB = 29,
};

}  // namespace

bool CCodecH264::InitCodec(RTP_CODEC_CONTEXT& receiver)
{
    CRTPCodec::InitCodec(receiver);
    if (!receiver.sdpSPS.empty()) {
        if (!SaveSPS(receiver.sdpSPS.data(), receiver.sdpSPS.size())) {
            return false;
        }
        WriteLog(ZEM_LOG_SITE("CCodecH264::InitCodec"), "RESOLUTION : %d x %d\n", receiver.width, receiver.height);
    }
    if (!receiver.sdpPPS.empty()) {
        return SavePPS(receiver.sdpPPS.data(), receiver.sdpPPS.size());
    }
    return true;
}

bool CCodecH264::SaveSPS(const uint8_t* unit, size_t length)
{
    if (length == 0) {
        return false;
    }
    if (SaveParamSet(m_receiver->sps, unit, length) && (unit[0] & 0x1F) == kH264Sps) {
        H264_SPS_INFO scratch;
        ParseH264SPS(unit + 1, length - 1, &scratch, m_receiver->width, m_receiver->height);
    }
    return true;
}

bool CCodecH264::SavePPS(const uint8_t* unit, size_t length)
{
    if (length == 0) {
        return false;
    }
    SaveParamSet(m_receiver->pps, unit, length);
    return true;
}

void CCodecH264::NoteUnit(const uint8_t* nal, size_t length, CRTPFrameBuffer& frame)
{
    const uint8_t type = nal[0] & 0x1F;
    // An IDR slice anywhere in the unit, or a delimiter of an all-intra picture leading it.
    if (type == kH264Idr || (type == kH264Aud && frame.Empty() && length > 1 && nal[1] == 0x10)) {
        frame.SetKeyFrame(true);
    }
}

int64_t CCodecH264::HandleNal(const uint8_t* nal, size_t length, CRTPFrameBuffer& frame)
{
    const uint8_t type = nal[0] & 0x1F;
    if (type == kH264Sps) {
        SaveSPS(nal, length);
        return 0;
    }
    if (type == kH264Pps) {
        SavePPS(nal, length);
        return 0;
    }
    if (type == kH264Sei || type == kH264Aud || type == 0 || type >= kH264StapA) {
        return 0;  // dropped: SEI, delimiters, and packet types that cannot stand inside an aggregation
    }
    // Every slice is kept, IDR slices too: a camera that aggregates a small key frame with its parameter sets
    // would otherwise lose every key frame and never be shown.
    NoteUnit(nal, length, frame);
    return frame.AppendNal(nal, length) ? int64_t(length) + 4 : -1;
}

int64_t CCodecH264::MakeHeader(const uint8_t* payload, size_t length, CRTPFrameBuffer& frame)
{
    if (length == 0) {
        return 0;
    }
    const uint8_t type = payload[0] & 0x1F;
    if (type >= 1 && type <= 23) {
        NoteUnit(payload, length, frame);
        return frame.AppendNal(payload, length) ? int64_t(length) + 4 : -1;
    }
    if (type == kH264StapA) {
        int64_t count = 0;
        size_t pos = 1;
        while (length - pos > 2) {
            const size_t size = (size_t(payload[pos]) << 8) | payload[pos + 1];
            pos += 2;
            if (size > length - pos) {
                break;
            }
            if (size > 0) {
                const int64_t written = HandleNal(payload + pos, size, frame);
                if (written < 0) {
                    return -1;
                }
                count += written;
            }
            pos += size;
        }
        return count;
    }
    if (type == kH264FuA) {
        if (length < 2) {
            return -1;
        }
        const uint8_t fuHeader = payload[1];
        // The NAL header: F and NRI from the FU indicator, the type from the FU header.
        const uint8_t nal[2] = {uint8_t((payload[0] & 0xE0) | (fuHeader & 0x1F)), length > 2 ? payload[2] : uint8_t(0)};
        const bool start = (fuHeader & 0x80) != 0;
        if (start) {
            NoteUnit(nal, length > 2 ? 2 : 1, frame);
        }
        return AppendFragment(nal, 1, start, (fuHeader & 0x40) != 0, payload + 2, length - 2, frame);
    }
    if (type == kH264StapB || type == kH264Mtap16 || type == kH264Mtap24 || type == kH264FuB) {
        WriteLog(ZEM_LOG_SITE("CCodecH264::MakeHeader"), "Unhandled type (%d) (See RFC for implementation details\n",
                 type);
        return 0;
    }
    WriteLog(ZEM_LOG_SITE("CCodecH264::MakeHeader"), "Undefined type (%d)\n", type);
    return 0;
}

bool CCodecH264::Depacketise(const RTP_HEADER&, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                             bool& paramSetPacket)
{
    const uint8_t type = payload[0] & 0x1F;
    if (type >= kH264Sei && type <= kH264Aud) {
        // Parameter sets go to their slots, SEI and delimiters are dropped: none is appended.
        HandleNal(payload, length, frame);
        paramSetPacket = true;
        return true;
    }
    const size_t position = frame.Length();
    if (MakeHeader(payload, length, frame) < 0) {
        WriteLog(ZEM_LOG_SITE("CCodecH264::RecvStream"),
                 "ERROR - Unhandled exception raised while make header.(Buffer position: %d)\r\n", int(position));
        return false;
    }
    return true;
}
