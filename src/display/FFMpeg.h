#pragma once
// The software decoder: libavcodec decodes Motion JPEG, MPEG-1, MPEG-2, MPEG-4 Part 2, H.264 and
// H.265 frames into YV12 pictures in system memory, each handed out by reference (the record's
// shared picture): the decoder's own frame where its layout allows, else a converted copy.

#include "core/Lock.h"
#include "display/BaseVD.h"
#include "display/PictureConverter.h"

#include <memory>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CFFMpeg : public CBaseVD {
public:
    CFFMpeg();
    ~CFFMpeg() override;

    // Fails for a codec id it has no decoder for.
    bool Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t* data,
              uint32_t size) override;
    bool Close() override;
    bool Decode(VD_DECODE_PARM& parm) override;
    bool DecodeFrame(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output) override;

    // The libavcodec decoder (an AVCodecID) for a device-layer codec id: 33 and 65 MJPEG, 34 MPEG-1, 35 MPEG-2,
    // 36 and 66 MPEG-4, 37 and 67 H.264, 68 H.265; 0 (none) for other ids.
    static int GetDecoderId(uint32_t codec);
    // Decoding threads of every decoder opened afterwards. 0, the default, lets the codec and size
    // choose: one thread, except H.265 above 2200000 pixels (2) and above 7980000 pixels (3).
    static void SetThreadSetting(int threads);
    // The largest picture (width x height) a decoder opened afterwards accepts; 100000000 (the size
    // rule's 10000 x 10000) by default. Larger pictures fail to decode.
    static void SetMaxPixels(int64_t pixels);
    // Threads the open decoder was given; 0 when closed.
    int GetThreadCount();

    // Process-wide one-time set-up of the video library; every decoder runs it.
    static void InitLibrary();

private:
    void Release();
    // A picture the display cannot take as it is, converted to YV12 and held by reference (parm.shared).
    bool ConvertPicture(const AVFrame& frame, VD_DECODE_PARM& parm);

    CLock m_lock;
    const AVCodec* m_decoder = nullptr;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    CPictureConverter m_converter;
    // Buffers of the converted pictures, apart from the frame buffers of the picture pool: a stream whose frames
    // are converted (an odd size of 4:2:0) takes buffers of both sizes each frame, and a pool keeps one size.
    // A few idle ones: a steady stream reuses those its records gave back rather than mapping megabytes a frame.
    std::shared_ptr<CBufferPool> m_converted = std::make_shared<CBufferPool>(4);
};
