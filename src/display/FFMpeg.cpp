#include "display/FFMpeg.h"

#include "core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <malloc.h>

#include <atomic>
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

bool IsFamily(uint32_t codec, AVCodecID id)
{
    return CFFMpeg::GetDecoderId(codec) == id;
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
    case 50:
    case VDL_CODEC_MJPEG:
        return AV_CODEC_ID_MJPEG;
    case 34:
        return AV_CODEC_ID_MPEG1VIDEO;
    case 35:
        return AV_CODEC_ID_MPEG2VIDEO;
    case 36:
    case 49:
    case VDL_CODEC_MPEG4:
        return AV_CODEC_ID_MPEG4;
    case 37:
    case 48:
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
    m_context->thread_count = ThreadsFor(id, width, height);
    // Slices only: frame threads would hand each picture out behind later frames, away from the
    // record (time, sequence) it belongs to.
    m_context->thread_type = FF_THREAD_SLICE;
    m_context->max_pixels = g_maxPixels.load();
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
        const uint8_t* const planes[4] = {m_picture->data[0], m_picture->data[1], m_picture->data[2],
                                          m_picture->data[3]};
        const bool written = parm.AllocPicture(m_picture->width, m_picture->height) != nullptr &&
                             m_converter.ToYV12(m_picture->format, planes, m_picture->linesize,
                                                m_picture->width, m_picture->height, parm.outBuffer);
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
    // MPEG-4 may pack two frames in one and send an empty one next.
    if (IsFamily(parm.codec, AV_CODEC_ID_MPEG4)) {
        return true;
    }
    // A key frame whose picture the decoder holds back still opens the stream.
    if (parm.keyFrame && (IsFamily(parm.codec, AV_CODEC_ID_H264) || IsFamily(parm.codec, AV_CODEC_ID_HEVC))) {
        MarkTaken(parm);
        return true;
    }
    return false;
}
