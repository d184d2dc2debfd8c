#pragma once
// The per-stream decoder front every player keeps, one per display channel. It owns a software decoder
// for its whole life and borrows a hardware decoder from the pool when hardware decoding was chosen and
// the picture has at least 480000 pixels. It drops frames until a key frame whenever the stream starts
// again or a decode fails, falls back to software when the hardware fails (a failing key frame is
// decoded again in software at once), and tries the hardware again at later key frames: at most 3
// times before one succeeds, never again after 5 hardware errors each less than 30 s after the last.
// Every operation runs under the object's lock.

#include "core/Lock.h"
#include "display/BaseVD.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSVSessionManager;

class CVideoDecoder {
public:
    static constexpr int kModeSoftware = 1;
    static constexpr int kModeHardware = 2;

    // Seconds on a clock that does not go back; the error window is measured on it.
    using Clock = std::function<int64_t()>;

    // Decodes in software until SetCodec selects hardware. The pool defaults to the process's.
    explicit CVideoDecoder(QSVSessionManager* pool = nullptr, Clock clock = Clock());
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Registers the software decoders and probes the hardware; runs before the first frame.
    static void InitDecoders();

    // "Intel QSV" (any case) with hardware available selects hardware decoding. False without a
    // device; true otherwise.
    bool SetCodec(const std::string& name, void* device);
    // The same by type: 1 changes nothing, 2 selects hardware; other types are refused (logged).
    bool SetCodec(int type, void* device);

    // Decodes one compressed video frame of the named stream. True with a record: a YV12 picture that
    // belongs to the caller. True without: the frame was taken but gave no picture. False: the frame
    // was dropped or failed.
    bool Decode(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output);

    // Closes both decoders; the object is only destroyed afterwards.
    void Close();
    // Gives the hardware decoder back; the next frame starts the stream again.
    void ReleaseHardware();
    // The current decoder reopens at the next frame.
    void ResetSize();

    int GetCodecMode();
    // The type of the decoder in use (1 software, 2 hardware); 0 after Close.
    uint32_t GetCurrentType();
    int GetRetryCount();
    int GetHWErrorCount();
    bool IsHWNoRetry();

private:
    void AcquireHardwareDecoder(int type);
    void ReturnHardwareDecoder();
    // Switches to a hardware decoder when the pool grants one; resets both. True when switched.
    bool SwitchToHardware();
    void CountHardwareError();

    CLock m_lock;
    QSVSessionManager* m_pool;
    Clock m_clock;
    std::shared_ptr<CBaseVD> m_pHWCodec;
    std::shared_ptr<CBaseVD> m_pSWCodec;
    std::shared_ptr<CBaseVD> m_pCurCodec;
    void* m_pDevice = nullptr;  // the display's device, handed to the pool; not owned
    int m_nCodecMode = kModeSoftware;
    std::string m_strName;
    uint32_t m_codec = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_bWaitKeyFrame = false;
    int m_nRetryCount = 0;
    int m_nHWCodecErrorCount = 0;
    int64_t m_tLastHWCodecError = 0;
    bool m_bHWCodecNoRetry = false;
};
