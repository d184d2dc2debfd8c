#include "device/rtp/CodecMpeg4.h"

#include "core/Log.h"
#include "device/rtp/BitReader.h"

namespace {

enum : uint8_t {
    kMpeg4VolFirst = 0x20,
    kMpeg4VolLast = 0x2F,
    kMpeg4Vos = 0xB0,
    kMpeg4Vop = 0xB6,
};

// The position of the next start code 00 00 01 at or after `from`, or `n` when there is none.
size_t Mpeg4FindStartCode(const uint8_t* p, size_t n, size_t from)
{
    for (size_t i = from; i + 3 < n; ++i) {
        if (p[i + 2] > 1) {
            i += 2;  // no start code can begin at i, i + 1 or i + 2
        } else if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            return i;
        }
    }
    return n;
}

struct Mpeg4Headers {
    size_t vol;  // position of the first VOL start code ahead of the first VOP, or the length
    size_t vop;  // position of the first VOP start code, or the length
    bool config; // a VOS or VOL comes before the first VOP
};

// Walks the start codes up to the first VOP.
Mpeg4Headers Mpeg4Scan(const uint8_t* p, size_t n)
{
    Mpeg4Headers found{n, n, false};
    for (size_t i = Mpeg4FindStartCode(p, n, 0); i < n; i = Mpeg4FindStartCode(p, n, i + 3)) {
        const uint8_t code = p[i + 3];
        if (code == kMpeg4Vop) {
            found.vop = i;
            break;
        }
        if (code >= kMpeg4VolFirst && code <= kMpeg4VolLast) {
            if (found.vol == n) {
                found.vol = i;
            }
            found.config = true;
        } else if (code == kMpeg4Vos) {
            found.config = true;
        }
    }
    return found;
}

}  // namespace

bool ParseMpeg4VOL(const uint8_t* data, size_t length, int32_t& width, int32_t& height)
{
    size_t start = 0;
    for (;; start += 3) {
        start = Mpeg4FindStartCode(data, length, start);
        if (start + 4 >= length) {
            return false;
        }
        if (data[start + 3] >= kMpeg4VolFirst && data[start + 3] <= kMpeg4VolLast) {
            break;
        }
    }
    CBitReader bits(data + start + 4, length - start - 4);
    bits.SkipBits(1);  // random_accessible_vol
    bits.SkipBits(8);  // video_object_type_indication
    uint32_t verid = 1;
    if (bits.ReadBit()) {  // is_object_layer_identifier
        verid = bits.ReadBits(4);
        bits.SkipBits(3);  // video_object_layer_priority
    }
    if (bits.ReadBits(4) == 15) {  // aspect_ratio_info: extended PAR
        bits.SkipBits(16);
    }
    if (bits.ReadBit()) {  // vol_control_parameters
        bits.SkipBits(3);  // chroma_format, low_delay
        if (bits.ReadBit()) {
            bits.SkipBits(79);  // vbv_parameters
        }
    }
    const uint32_t shape = bits.ReadBits(2);
    if (shape == 3 && verid != 1) {
        bits.SkipBits(4);  // video_object_layer_shape_extension
    }
    if (!bits.ReadBit()) {
        return false;
    }
    const uint32_t resolution = bits.ReadBits(16);  // vop_time_increment_resolution
    if (!bits.ReadBit()) {
        return false;
    }
    if (bits.ReadBit()) {  // fixed_vop_rate: fixed_vop_time_increment in the bits resolution - 1 needs
        int n = 1;
        while (resolution > 1 && ((resolution - 1) >> n) != 0) {
            ++n;
        }
        bits.SkipBits(uint64_t(n));
    }
    if (shape != 0) {
        return true;  // not rectangular: no size in the layer
    }
    bits.SkipBits(1);
    const uint32_t w = bits.ReadBits(13);
    bits.SkipBits(1);
    const uint32_t h = bits.ReadBits(13);
    if (w != 0 && h != 0) {
        width = int32_t(w);
        height = int32_t(h);
    }
    return true;
}

bool CCodecMpeg4::IsKeyFrame(const uint8_t* frame, size_t length)
{
    const Mpeg4Headers headers = Mpeg4Scan(frame, length);
    if (headers.vop + 4 >= length) {
        return false;
    }
    const int codingType = frame[headers.vop + 4] >> 6;
    if (codingType == 3) {
        WriteLog(ZEM_LOG_SITE("CCodecMpeg4::IsKeyFrame"), "Critical Error\n");
    }
    return codingType == 0;
}

bool CCodecMpeg4::InitCodec(RTP_CODEC_CONTEXT& receiver)
{
    CRTPCodec::InitCodec(receiver);
    m_config = receiver.sdpConfig;
    if (!m_config.empty() && ParseMpeg4VOL(m_config.data(), m_config.size(), receiver.width, receiver.height)) {
        WriteLog(ZEM_LOG_SITE("CCodecMpeg4::InitCodec"), "RESOLUTION : %d x %d\n", receiver.width,
                 receiver.height);
    }
    return true;
}

bool CCodecMpeg4::Depacketise(const RTP_HEADER&, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                              bool&)
{
    if (frame.Empty() && !m_config.empty()) {
        // A key frame that comes without its configuration (it went in the session description)
        // gets the session's in front, so that a decoder can start from it.
        const Mpeg4Headers headers = Mpeg4Scan(payload, length);
        if (!headers.config && headers.vop + 4 < length && (payload[headers.vop + 4] >> 6) == 0 &&
            !frame.Append(m_config.data(), m_config.size())) {
            return false;
        }
    }
    if (!frame.Append(payload, length)) {
        WriteLog(ZEM_LOG_SITE("CCodecMpeg4::RecvStream"), "ERROR - Frame larger than %zu bytes.\r\n",
                 frame.MaxCapacity());
        return false;
    }
    return true;
}

void CCodecMpeg4::FinishUnit(CRTPFrameBuffer& frame)
{
    const Mpeg4Headers headers = Mpeg4Scan(frame.Data(), frame.Length());
    if (headers.vol < headers.vop) {
        ParseMpeg4VOL(frame.Data() + headers.vol, headers.vop - headers.vol, m_receiver->width, m_receiver->height);
    }
    frame.SetKeyFrame(IsKeyFrame(frame.Data(), frame.Length()));
}
