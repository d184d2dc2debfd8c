#include "display/FFMpeg.h"

#include "core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <malloc.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

constexpr uint32_t kTinyFrame = 100;  // a frame this small may carry no picture at all
std::atomic<int> g_threadSetting{0};
std::atomic<int64_t> g_maxPixels{int64_t(10000) * 10000};

int ThreadsFor(AVCodecID id, int width, int height)
{
    const int setting = g_threadSetting.load();
    if (setting > 0) {
        return setting;
    }
    const int64_t pixels = int64_t(width) * height;
    if (id == AV_CODEC_ID_HEVC) {
        if (pixels > 7980000) {
            return 3;
        }
        if (pixels > 2200000) {
            return 2;
        }
    }
    return 1;
}

// A decoded frame held by reference: libavcodec never writes a frame buffer again once it handed the
// frame out, and keeps the buffer for as long as this reference lives, so the record and the display
// show the decoder's own pixels instead of a copy of them.
class CFramePicture final : public YV12_PICTURE {
public:
    explicit CFramePicture(AVFrame* frame) : m_frame(frame)
    {
        y = frame->data[0];
        v = frame->data[2];
        u = frame->data[1];
        pitchY = frame->linesize[0];
        pitchV = frame->linesize[2];
        pitchU = frame->linesize[1];
        width = frame->width;
        height = frame->height;
    }
    ~CFramePicture() override { av_frame_free(&m_frame); }
    CFramePicture(const CFramePicture&) = delete;
    CFramePicture& operator=(const CFramePicture&) = delete;

private:
    AVFrame* m_frame;
};

// Planar 4:2:0 of an even size in reference-counted buffers with rows top-down: the packed layout's
// planes, only with rows further apart.
bool IsSharable(const AVFrame& frame)
{
    return (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P) && frame.buf[0] != nullptr &&
           frame.width >= 2 && frame.height >= 2 && frame.width % 2 == 0 && frame.height % 2 == 0 &&
           frame.width <= CBaseVD::kLargestSize && frame.height <= CBaseVD::kLargestSize &&
           frame.linesize[0] >= frame.width && frame.linesize[1] >= frame.width / 2 &&
           frame.linesize[2] >= frame.width / 2 && frame.data[1] != nullptr && frame.data[2] != nullptr;
}

// A picture the display cannot take as the decoder made it (4:2:2 and 4:4:4 Motion JPEG, 10-bit, odd sizes),
// converted to the packed YV12 layout in a buffer of the decoder's own and held by reference like a shared
// frame: the record and the display channel keep the same pixels, and the channel can make its cell again from
// them (picture settings, zoom, a snapshot at the picture's own size) without waiting for the next frame.
class CConvertedPicture final : public YV12_PICTURE {
public:
    CConvertedPicture(CBufferPool::Buffer buffer, int width, int height)
        : YV12_PICTURE(buffer.get(), width, height), m_buffer(std::move(buffer))
    {
    }

private:
    CBufferPool::Buffer m_buffer;
};

// The frame's picture by reference for the record under construction; false when no reference could be made.
bool SharePicture(const AVFrame& frame, VD_DECODE_PARM& parm)
{
    AVFrame* reference = av_frame_clone(&frame);
    if (reference == nullptr) {
        return false;
    }
    parm.shared = std::make_shared<CFramePicture>(reference);
    parm.outBuffer = nullptr;
    parm.outSize = 0;
    parm.pictureWidth = uint16_t(frame.width);
    parm.pictureHeight = uint16_t(frame.height);
    return true;
}

// Frame buffers of 4:2:0 pictures come from the decoder's picture pool (context->opaque). Its buffers are
// neither cleared nor made of small pages, where libavcodec's own pool clears every buffer it adds, a page
// fault and a clearing per 4 KB each time the queues behind the decoder grow; and since records share the
// decoder's frames, the same pool serves the frames that reach the wall. Rows and planes are laid out as
// libavcodec lays out its own.
int GetFrameBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    if ((context->codec->capabilities & AV_CODEC_CAP_DR1) == 0 ||
        (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)) {
        return avcodec_default_get_buffer2(context, frame, flags);
    }
    int width = frame->width;
    int height = frame->height;
    int alignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, alignment);
    int linesizes[4] = {};
    for (bool aligned = false; !aligned;) {
        if (av_image_fill_linesizes(linesizes, AVPixelFormat(frame->format), width) < 0) {
            return AVERROR(EINVAL);
        }
        width += width & ~(width - 1);
        aligned = true;
        for (int i = 0; i < 4; ++i) {
            aligned = aligned && (alignment[i] == 0 || linesizes[i] % alignment[i] == 0);
        }
    }
    size_t sizes[4] = {};
    const ptrdiff_t pitches[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
    if (av_image_fill_plane_sizes(sizes, AVPixelFormat(frame->format), height, pitches) < 0) {
        return AVERROR(EINVAL);
    }
    // Each plane on a 64-byte boundary, with room behind it for the decoders' wide reads.
    constexpr size_t kAlign = 64;
    constexpr size_t kTail = 16 + kAlign;
    size_t offsets[3] = {};
    size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        offsets[i] = total;
        total += (sizes[i] + kTail + kAlign - 1) / kAlign * kAlign;
    }
    using Owner = CBufferPool::Buffer;
    auto owner = std::make_unique<Owner>(static_cast<CBufferPool*>(context->opaque)->Take(total));
    if (!*owner) {
        return AVERROR(ENOMEM);
    }
    uint8_t* data = owner->get();
    frame->buf[0] = av_buffer_create(
        data, total, [](void* opaque, uint8_t*) { std::unique_ptr<Owner> done(static_cast<Owner*>(opaque)); },
        owner.get(), 0);
    if (frame->buf[0] == nullptr) {
        return AVERROR(ENOMEM);
    }
    owner.release();  // now the buffer reference's
    for (int i = 0; i < 3; ++i) {
        frame->data[i] = data + offsets[i];
        frame->linesize[i] = linesizes[i];
    }
    frame->extended_data = frame->data;
    return 0;
}


}  // namespace

void CFFMpeg::InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged frames are reported by the decode results; the library's own lines would only go to
        // the program's standard error.
        av_log_set_level(AV_LOG_QUIET);
        // Every decoded picture is a buffer of megabytes made and freed once per frame. Served from
        // fresh mappings (or from a heap trimmed after each free), each of its pages would cost a fault
        // and a clearing every frame; kept in the heap, a freed picture serves the next one.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
}

int CFFMpeg::GetDecoderId(uint32_t codec)
{
    switch (codec) {
    case 33:
    case VDL_CODEC_MJPEG:
        return AV_CODEC_ID_MJPEG;
    case 34:
        return AV_CODEC_ID_MPEG1VIDEO;
    case 35:
        return AV_CODEC_ID_MPEG2VIDEO;
    case 36:
    case VDL_CODEC_MPEG4:
        return AV_CODEC_ID_MPEG4;
    case 37:
    case VDL_CODEC_H264:
        return AV_CODEC_ID_H264;
    case VDL_CODEC_H265:
        return AV_CODEC_ID_HEVC;
    default:
        return AV_CODEC_ID_NONE;
    }
}

void CFFMpeg::SetMaxPixels(int64_t pixels)
{
    g_maxPixels = pixels > 0 ? pixels : 1;
}

void CFFMpeg::SetThreadSetting(int threads)
{
    g_threadSetting = threads > 0 ? threads : 0;
}

CFFMpeg::CFFMpeg() : CBaseVD(VD_TYPE_SOFTWARE)
{
    InitLibrary();
}

CFFMpeg::~CFFMpeg()
{
    CScopedLock guard(m_lock);
    Release();
}

int CFFMpeg::GetThreadCount()
{
    CScopedLock guard(m_lock);
    return m_context != nullptr ? m_context->thread_count : 0;
}

void CFFMpeg::Release()
{
    av_frame_free(&m_picture);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
    m_decoder = nullptr;
}

bool CFFMpeg::Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t* data,
                   uint32_t size)
{
    CScopedLock guard(m_lock);
    const AVCodecID id = AVCodecID(GetDecoderId(codec));
    if (id == AV_CODEC_ID_NONE) {
        return false;
    }
    Release();
    m_decoder = avcodec_find_decoder(id);
    m_context = m_decoder != nullptr ? avcodec_alloc_context3(m_decoder) : nullptr;
    m_picture = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_decoder == nullptr || m_context == nullptr || m_picture == nullptr || m_packet == nullptr) {
        Close();
        return false;
    }
    m_context->width = width;
    m_context->height = height;
    m_context->codec_id = id;
    m_context->codec_type = AVMEDIA_TYPE_VIDEO;
    // Not AV_CODEC_FLAG_TRUNCATED: every packet is a whole frame, and with it MPEG-4 holds each picture back until
    // the next frame's start (a still camera's last picture is never shown).
    m_context->thread_count = ThreadsFor(id, width, height);
    // Slices only: frame threads would hand each picture out behind later frames, away from the
    // record (time, sequence) it belongs to.
    m_context->thread_type = FF_THREAD_SLICE;
    m_context->max_pixels = g_maxPixels.load();
    m_context->opaque = &PicturePool();
    m_context->get_buffer2 = GetFrameBuffer;
    if (avcodec_open2(m_context, m_decoder, nullptr) < 0) {
        Close();
        return false;
    }
    return CBaseVD::Open(name, codec, width, height, data, size);
}

bool CFFMpeg::Close()
{
    CScopedLock guard(m_lock);
    Release();
    return CBaseVD::Close();
}

bool CFFMpeg::DecodeFrame(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output)
{
    CScopedLock guard(m_lock);
    return CBaseVD::DecodeFrame(name, input, output);
}

bool CFFMpeg::ConvertPicture(const AVFrame& frame, VD_DECODE_PARM& parm)
{
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0 || width > kLargestSize || height > kLargestSize) {
        return false;
    }
    // Room behind the planes, as libavcodec leaves behind its own, for a converter's wide writes.
    constexpr size_t kTail = 1024;
    CBufferPool::Buffer buffer = m_converted->Take(size_t(GetYV12Size(width, height)) + kTail);
    const uint8_t* const planes[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
    if (!buffer || !m_converter.ToYV12(frame.format, planes, frame.linesize, width, height, buffer.get())) {
        if (buffer && (frame.format == AV_PIX_FMT_YUV422P || frame.format == AV_PIX_FMT_YUVJ422P)) {
            WriteLog(ZEM_LOG_SITE("CFFMpeg::ConvertYUV422ToYUV420"),
                     "ippiYCbCr422ToYCbCr420_8u_P3R failed.. status = %d\n", -1);
        }
        return false;
    }
    parm.shared = std::make_shared<CConvertedPicture>(std::move(buffer), width, height);
    parm.outBuffer = nullptr;
    parm.outSize = 0;
    parm.pictureWidth = uint16_t(width);
    parm.pictureHeight = uint16_t(height);
    return true;
}

bool CFFMpeg::Decode(VD_DECODE_PARM& parm)
{
    if (m_context == nullptr || m_picture == nullptr || m_packet == nullptr) {
        return false;
    }
    // Not reference-counted: libavcodec copies what it keeps.
    m_packet->data = const_cast<uint8_t*>(parm.inData);
    m_packet->size = int(parm.inSize);
    int sent = avcodec_send_packet(m_context, m_packet);
    if (sent == AVERROR(EAGAIN)) {
        // A picture of an earlier frame is still waiting: it is out of date now.
        while (avcodec_receive_frame(m_context, m_picture) >= 0) {
            av_frame_unref(m_picture);
        }
        sent = avcodec_send_packet(m_context, m_packet);
    }
    m_packet->data = nullptr;
    m_packet->size = 0;

    const int received = sent >= 0 ? avcodec_receive_frame(m_context, m_picture) : sent;
    if (received >= 0) {
        const bool written =
            (IsSharable(*m_picture) && SharePicture(*m_picture, parm)) || ConvertPicture(*m_picture, parm);
        av_frame_unref(m_picture);
        if (!written) {
            parm.outBuffer = nullptr;
            return false;
        }
        MarkTaken(parm);
        parm.format = VD_FMT_YV12;
        return true;
    }

    // No picture.
    if (parm.inSize <= kTinyFrame) {
        MarkTaken(parm);
        return false;
    }
    if (sent < 0 || received != AVERROR(EAGAIN)) {
        return false;
    }
    // MPEG-4 of id 66 may pack two frames in one and send an empty one next.
    if (parm.codec == VDL_CODEC_MPEG4) {
        return true;
    }
    // A key frame of id 67 or 68 whose picture the decoder holds back still opens the stream.
    if (parm.keyFrame && (parm.codec == VDL_CODEC_H264 || parm.codec == VDL_CODEC_H265)) {
        MarkTaken(parm);
        return true;
    }
    return false;
}
