#include "device/rtp/CodecH265.h"

#include "core/Log.h"
#include "device/rtp/BitReader.h"

namespace {

enum : uint8_t {
    kH265IrapFirst = 16,  // BLA_W_LP .. CRA_NUT: pictures a decoder can start from
    kH265IrapLast = 21,
    kH265Vps = 32,
    kH265Sps = 33,
    kH265Pps = 34,
    kH265Aud = 35,
    kH265SeiPrefix = 39,
    kH265SeiSuffix = 40,
    kH265Ap = 48,
    kH265Fu = 49,
};

constexpr int64_t kH265MaxDimension = 32767;

uint8_t H265Type(uint8_t firstByte)
{
    return (firstByte >> 1) & 0x3F;
}

// Skips a start code that some senders leave in front of the payload.
void H265SkipStartCode(const uint8_t*& p, size_t& n)
{
    if (n > 3 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        p += 4;
        n -= 4;
    } else if (n > 2 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        p += 3;
        n -= 3;
    }
}

// Calls `unit(bytes, size)` for each unit of an aggregation packet that fits in it, stopping early
// when `unit` returns false. DONL (first unit) and DOND (later units) are skipped when `don`.
template <typename Fn>
bool H265ForEachAggregatedUnit(const uint8_t* p, size_t n, bool don, Fn unit)
{
    size_t pos = don ? 4 : 2;
    for (bool first = true;; first = false) {
        if (!first && don) {
            ++pos;
        }
        if (pos + 2 >= n) {
            return true;
        }
        const size_t size = (size_t(p[pos]) << 8) | p[pos + 1];
        pos += 2;
        if (size > n - pos) {
            return true;
        }
        if (size > 0 && !unit(p + pos, size)) {
            return false;
        }
        pos += size;
    }
}

}  // namespace

bool ParseH265SPS(const uint8_t* data, size_t length, int32_t& width, int32_t& height)
{
    CBitReader bits(data, length, true);
    bits.SkipBits(4);  // sps_video_parameter_set_id
    const uint32_t maxSubLayersMinus1 = bits.ReadBits(3);
    bits.SkipBits(1);  // sps_temporal_id_nesting_flag

    // profile_tier_level: general profile, tier and level, then the sub-layers' flags and fields.
    bits.SkipBits(96);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = bits.ReadBit() != 0;
        levelPresent[i] = bits.ReadBit() != 0;
    }
    if (maxSubLayersMinus1 > 0) {
        bits.SkipBits(2 * (8 - maxSubLayersMinus1));
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i]) {
            bits.SkipBits(88);
        }
        if (levelPresent[i]) {
            bits.SkipBits(8);
        }
    }

    bits.ReadUE();  // sps_seq_parameter_set_id
    const uint64_t chromaFormatIdc = bits.ReadUE();
    uint32_t separateColourPlane = 0;
    if (chromaFormatIdc == 3) {
        separateColourPlane = bits.ReadBit();
    }
    int64_t w = int64_t(bits.ReadUE());
    int64_t h = int64_t(bits.ReadUE());
    if (bits.ReadBit()) {  // conformance_window_flag
        const int64_t left = int64_t(bits.ReadUE());
        const int64_t right = int64_t(bits.ReadUE());
        const int64_t top = int64_t(bits.ReadUE());
        const int64_t bottom = int64_t(bits.ReadUE());
        // Offsets count chroma samples: 2 luma samples across for 4:2:0 and 4:2:2, 2 down for 4:2:0, 1 for a
        // monochrome picture (doubled, its size would come out too small by its whole window).
        const bool subsampled = !separateColourPlane && (chromaFormatIdc == 1 || chromaFormatIdc == 2);
        w -= (subsampled ? 2 : 1) * (left + right);
        h -= (!separateColourPlane && chromaFormatIdc == 1 ? 2 : 1) * (top + bottom);
    }
    if (w <= 0 || h <= 0 || w > kH265MaxDimension || h > kH265MaxDimension) {
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

bool CCodecH265::InitCodec(RTP_CODEC_CONTEXT& receiver)
{
    CRTPCodec::InitCodec(receiver);
    if (!receiver.sdpVPS.empty() && !SaveVPS(receiver.sdpVPS.data(), receiver.sdpVPS.size())) {
        return false;
    }
    if (!receiver.sdpSPS.empty()) {
        const bool saved = SaveSPS(receiver.sdpSPS.data(), receiver.sdpSPS.size());  // reads the picture size
        WriteLog(ZEM_LOG_SITE("CCodecH265::InitCodec"), "RESOLUTION : %d x %d\n", receiver.width, receiver.height);
        if (!saved) {
            return false;
        }
    }
    if (!receiver.sdpPPS.empty()) {
        return SavePPS(receiver.sdpPPS.data(), receiver.sdpPPS.size());
    }
    return true;
}

bool CCodecH265::SaveVPS(const uint8_t* unit, size_t length)
{
    H265SkipStartCode(unit, length);
    SaveParamSet(m_receiver->vps, unit, length);
    return length > 0;
}

bool CCodecH265::SaveSPS(const uint8_t* unit, size_t length)
{
    H265SkipStartCode(unit, length);
    if (SaveParamSet(m_receiver->sps, unit, length) && length > 2 && H265Type(unit[0]) == kH265Sps) {
        ParseH265SPS(unit + 2, length - 2, m_receiver->width, m_receiver->height);
    }
    return length > 0;
}

bool CCodecH265::SavePPS(const uint8_t* unit, size_t length)
{
    H265SkipStartCode(unit, length);
    SaveParamSet(m_receiver->pps, unit, length);
    return length > 0;
}

void CCodecH265::NoteUnit(uint8_t type, const uint8_t* nal, size_t length, CRTPFrameBuffer& frame)
{
    // An IRAP picture anywhere in the unit, or a delimiter of an all-intra picture leading it.
    if ((type >= kH265IrapFirst && type <= kH265IrapLast) ||
        (type == kH265Aud && frame.Empty() && length > 2 && nal[2] == 0x10)) {
        frame.SetKeyFrame(true);
    }
}

int64_t CCodecH265::HandleAggregatedUnit(const uint8_t* unit, size_t length, CRTPFrameBuffer& frame)
{
    const uint8_t type = H265Type(unit[0]);
    if (type < kH265Vps) {
        NoteUnit(type, unit, length, frame);
        return frame.AppendNal(unit, length) ? int64_t(length) + 4 : -1;
    }
    KeepParameterSet(type, unit, length);
    return 0;
}

void CCodecH265::KeepParameterSet(uint8_t type, const uint8_t* unit, size_t length)
{
    if (type == kH265Vps) {
        SaveVPS(unit, length);
    } else if (type == kH265Sps) {
        SaveSPS(unit, length);
    } else if (type == kH265Pps) {
        SavePPS(unit, length);
    }
}

int64_t CCodecH265::MakeHeader(const uint8_t* p, size_t n, CRTPFrameBuffer& frame)
{
    H265SkipStartCode(p, n);
    if (n < 2) {
        return -1;
    }
    const uint8_t type = H265Type(p[0]);
    if (type < 41) {
        NoteUnit(type, p, n, frame);
        return frame.AppendNal(p, n) ? int64_t(n) + 4 : -1;
    }
    if (type == kH265Ap) {
        int64_t count = 0;
        H265ForEachAggregatedUnit(p, n, UsesDon(), [&](const uint8_t* unit, size_t size) {
            const int64_t written = HandleAggregatedUnit(unit, size, frame);
            count = written < 0 ? -1 : count + written;
            return written >= 0;
        });
        return count;
    }
    if (type == kH265Fu) {
        const size_t start = UsesDon() ? 5 : 3;
        if (n < start) {
            return -1;
        }
        const uint8_t fuHeader = p[2];
        const uint8_t fuType = fuHeader & 0x3F;
        const size_t fragment = n - start;
        // The NAL header: F and the top layer-id bit from the payload header, the FU's type, then
        // the payload header's second byte (layer id, temporal id).
        const uint8_t nal[3] = {uint8_t((p[0] & 0x81) | (fuType << 1)), p[1], fragment > 0 ? p[start] : uint8_t(0)};
        const bool first = (fuHeader & 0x80) != 0;
        if (first) {
            NoteUnit(fuType, nal, fragment > 0 ? 3 : 2, frame);
            if (fuType == kH265Sps && fragment > 0) {
                ParseH265SPS(p + start, fragment, m_receiver->width, m_receiver->height);
            }
        }
        return AppendFragment(nal, 2, first, (fuHeader & 0x40) != 0, p + start, fragment, frame);
    }
    WriteLog(ZEM_LOG_SITE("CCodecH265::MakeHeader"), "[CH : %d] Undefined payload type (%d)",
             m_receiver ? m_receiver->channel : -1, type);
    return 0;
}

bool CCodecH265::Depacketise(const RTP_HEADER&, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                             bool& paramSetPacket)
{
    const uint8_t* p = payload;
    size_t n = length;
    H265SkipStartCode(p, n);
    if (n >= 2) {
        const uint8_t type = H265Type(p[0]);
        if ((type >= kH265Vps && type <= kH265Aud) || type == kH265SeiPrefix || type == kH265SeiSuffix) {
            // Parameter sets go to their slots, delimiters and SEI are dropped: none is appended.
            KeepParameterSet(type, p, n);
            paramSetPacket = true;
            return true;
        }
    }
    const size_t position = frame.Length();
    if (MakeHeader(payload, length, frame) < 0) {
        WriteLog(ZEM_LOG_SITE("CCodecH265::RecvStream"),
                 "ERROR - Unhandled exception raised while make header.(Buffer position: %d)\r\n", int(position));
        return false;
    }
    return true;
}
