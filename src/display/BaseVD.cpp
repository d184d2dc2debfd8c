#include "display/BaseVD.h"

#include "core/TextUtil.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSmallestSize = 100;  // at or below: the stream did not say; the stored size holds
constexpr int kKeyFrameErrorsToClose = 4;

}  // namespace

uint32_t GetPictureBufferSize(uint32_t codec, int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    uint64_t size = 0;
    switch (codec) {
    case 3:
    case 34:
    case 35:
    case 36:
    case 37:
    case 48:
    case 66:
    case 67:
    case 68:
        size = pixels * 2;
        break;
    case 5:
    case 6:
        size = pixels * 3 / 2;
        break;
    case 19:
    case 33:
    case 65:
        size = pixels * 4;
        break;
    default:
        return 0;
    }
    return uint32_t(std::min<uint64_t>(size, UINT32_MAX));
}

uint32_t GetYV12Size(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return uint32_t(width) * uint32_t(height) + 2 * uint32_t(width / 2) * uint32_t(height / 2);
}

uint8_t* VD_DECODE_PARM::AllocPicture(int w, int h)
{
    if (record == nullptr || w <= 0 || h <= 0 || w > CBaseVD::kLargestSize || h > CBaseVD::kLargestSize) {
        return nullptr;
    }
    const uint32_t size = std::max(GetPictureBufferSize(codec, w, h), GetYV12Size(w, h));
    uint8_t* buffer = pictures != nullptr ? record->AllocBuffer(size_t(size) + 1024, *pictures)
                                          : record->AllocBuffer(size_t(size) + 1024);
    if (buffer == nullptr) {
        return nullptr;
    }
    std::memset(buffer, 0, 128);
    outBuffer = buffer;
    outSize = size;
    pictureWidth = uint16_t(w);
    pictureHeight = uint16_t(h);
    return buffer;
}

bool CBaseVD::Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t*, uint32_t)
{
    Reset();
    ClearState();
    m_strName = name;
    m_codec = codec;
    m_width = width;
    m_height = height;
    return true;
}

bool CBaseVD::Close()
{
    Reset();
    ClearState();
    return true;
}

void CBaseVD::Reset()
{
    m_strName.clear();
    m_codec = 0;
    m_width = 0;
    m_height = 0;
}

void CBaseVD::ResetSize()
{
    m_width = 0;
    m_height = 0;
}

void CBaseVD::ClearState()
{
    m_nLastSeq = 0;
    m_bGotKeyFrame = false;
    m_nKeyFrameErrorCount = 0;
}

void CBaseVD::MarkTaken(const VD_DECODE_PARM& parm)
{
    if (parm.keyFrame) {
        m_bGotKeyFrame = true;
    }
    m_nLastSeq = parm.sequence;
}

bool CBaseVD::DecodeFrame(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output)
{
    output.reset();
    if (name == nullptr || input == nullptr) {
        return false;
    }
    VDL_VIDEO_DATA& video = input->video;
    const bool key = video.frameType == 1;

    // A key frame first; after it, no gap in the sequence.
    if (!key && (!m_bGotKeyFrame || video.sequence != uint8_t(m_nLastSeq + 1))) {
        return false;
    }

    int width = video.width;
    int height = video.height;
    if (width <= kSmallestSize || height <= kSmallestSize) {
        if (m_width <= 0 || m_height <= 0) {
            return false;
        }
        width = m_width;
        height = m_height;
        video.width = int16_t(width);
        video.height = int16_t(height);
    } else if (width > kLargestSize || height > kLargestSize) {
        return false;
    }
    if (video.data == nullptr || video.size <= 0) {
        return false;
    }

    auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
    VD_DECODE_PARM parm;
    parm.inData = video.data;
    parm.inSize = uint32_t(video.size);
    parm.keyFrame = key;
    parm.width = uint16_t(width);
    parm.height = uint16_t(height);
    parm.sequence = video.sequence;
    parm.codec = video.codec;
    parm.record = IsGpuOutput() ? nullptr : record.get();
    parm.pictures = m_pictures.get();

    if (!EqualsNoCase(name, m_strName) || video.codec != m_codec || width != m_width || height != m_height) {
        Close();
        if (!Open(name, video.codec, width, height, video.data, uint32_t(video.size))) {
            Close();
            return false;
        }
        m_strName = name;
        m_codec = video.codec;
        m_width = width;
        m_height = height;
        m_nKeyFrameErrorCount = 0;
    }

    if (!Decode(parm)) {
        if (key && ++m_nKeyFrameErrorCount >= kKeyFrameErrorsToClose) {
            Close();
        }
        return false;
    }
    m_nKeyFrameErrorCount = 0;
    if ((parm.outBuffer == nullptr && !parm.shared) || parm.format == 0) {
        return true;
    }

    // The record: the input's fields, with the picture in place of the compressed frame.
    static_cast<VDL_STREAM_DATA&>(*record) = *input;
    VDL_VIDEO_DATA& out = record->video;
    out.data = parm.outBuffer;
    out.size = int32_t(parm.outSize);
    out.codec = parm.format;
    // The picture's own size, not the input's: an input announcing 100 or less (the stored size taken) or another
    // size than its picture would have the wall place the picture at a size it does not have.
    out.width = int16_t(parm.pictureWidth);
    out.height = int16_t(parm.pictureHeight);
    out.layout = VDL_VIDEO_LAYOUT{};
    out.layout.sourceCodec = video.codec;
    out.ext = nullptr;
    out.extPresent = 0;
    out.extLength = 0;
    if (video.extLength > 0 && video.ext != nullptr) {
        record->AttachStatistics(*video.ext);
    }
    record->SharePicture(std::move(parm.shared));
    out.hold = parm.hold;  // last: from here on the record gives the picture back when it goes
    output = std::move(record);
    return true;
}
