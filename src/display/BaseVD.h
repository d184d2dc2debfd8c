#pragma once
// The interface of every video decoder, with the frame rules both decoders share: a key frame first,
// no gap in the frame sequence, a sane picture size, a reopen when the stream changes, and four failing
// key frames in a row close the decoder. It also builds the decoded record the display takes.

#include "device/VdlData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t VD_TYPE_SOFTWARE = 1;
constexpr uint32_t VD_TYPE_HARDWARE = 2;

// Bytes of the picture buffer for a codec id and a picture size: twice the pixels for ids 3, 34-37, 48 and
// 66-68, four times for 19, 33 and 65, one and a half for 5 and 6; 0 for any other (49 and 50 included).
uint32_t GetPictureBufferSize(uint32_t codec, int width, int height);

// Bytes of a YV12 picture of that size.
uint32_t GetYV12Size(int width, int height);

// One frame on its way through a decoder.
struct VD_DECODE_PARM {
    uint8_t* outBuffer = nullptr;  // the picture, once one came out
    SharedPicture shared;          // or the picture held by reference instead of a buffer
    uint32_t outSize = 0;          // its buffer size as the record reports it
    const uint8_t* inData = nullptr;
    uint32_t inSize = 0;
    bool keyFrame = false;
    uint16_t width = 0;  // the size the stream announced (or the stored one)
    uint16_t height = 0;
    uint8_t sequence = 0;
    uint32_t codec = 0;
    uint32_t format = 0;                      // VD_FMT_YV12 once a picture came out; 0 none
    std::atomic<uint32_t>* hold = nullptr;    // a picture left in the decoder's surface
    uint16_t pictureWidth = 0;                // the size of the picture that came out
    uint16_t pictureHeight = 0;
    CStreamData* record = nullptr;  // the output record under construction
    CBufferPool* pictures = nullptr;  // where the picture buffer comes from (none: a buffer of its own)

    // A picture buffer owned by the output record, sized from the decoded picture: the codec's table
    // size for that size (at least a YV12 picture), plus 1024 bytes; the first 128 bytes are zero.
    // Sets outBuffer, outSize and the picture size. Null when the size is not sane.
    uint8_t* AllocPicture(int pictureWidth, int pictureHeight);
};

class CBaseVD {
public:
    // A picture's largest width or height, as the frame rules allow.
    static constexpr int kLargestSize = 10000;

    explicit CBaseVD(uint32_t type) : m_type(type) {}
    virtual ~CBaseVD() = default;
    CBaseVD(const CBaseVD&) = delete;
    CBaseVD& operator=(const CBaseVD&) = delete;

    virtual bool IsAvailable() { return true; }
    // Prepares the decoder for a stream; the base version stores name, codec id and size.
    virtual bool Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t* data,
                      uint32_t size);
    // Releases what Open prepared; the base version clears the stream and the frame state.
    virtual bool Close();
    // Decodes one frame.
    virtual bool Decode(VD_DECODE_PARM& parm) = 0;
    // The frame rules, the reopen and the output record: true with a record (a picture), true without
    // (the frame was taken but gave no picture), false (refused or failed; no record).
    virtual bool DecodeFrame(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output);
    // Forgets the stream: the next frame opens the decoder again.
    virtual void Reset();
    // Forgets the size: the next frame reopens the decoder under the same name.
    virtual void ResetSize();
    uint32_t GetType() const { return m_type; }
    // True when the last failure came from outside the decoder (no free surface).
    virtual bool IsExternalError() { return false; }
    // True when the decoder keeps its pictures itself (no system-memory buffer is made for it).
    virtual bool IsGpuOutput() { return false; }
    // The display device a hardware decoder is bound to; null for others.
    virtual void* GetDevice() const { return nullptr; }

    // The stream the decoder is open for.
    uint32_t GetCodec() const { return m_codec; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::string& GetName() const { return m_strName; }

protected:
    // The frame counts as taken: sequence byte stored; a key frame opens the gate.
    void MarkTaken(const VD_DECODE_PARM& parm);
    bool GotKeyFrame() const { return m_bGotKeyFrame; }
    // Where this decoder's picture buffers come from.
    CBufferPool& PicturePool() { return *m_pictures; }

private:
    void ClearState();

    uint32_t m_codec = 0;
    int m_width = 0;
    int m_height = 0;
    uint8_t m_nLastSeq = 0;
    bool m_bGotKeyFrame = false;
    std::string m_strName;
    int m_nKeyFrameErrorCount = 0;
    const uint32_t m_type;
    // Picture buffers of this decoder's records: a few more than a frame on its way to the wall, so a
    // steady stream reuses them rather than mapping megabytes per frame.
    static constexpr size_t kIdlePictures = 4;
    std::shared_ptr<CBufferPool> m_pictures = std::make_shared<CBufferPool>(kIdlePictures);
};
