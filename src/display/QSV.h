#pragma once
// The hardware decoder: H.264, H.265 and JPEG on the graphics card through the media SDK dispatcher
// (libmfx). Each decoder has its own SDK session on the GPU's VA display, with its own frame allocator
// of system-memory frames. A decoded picture is written once, as YV12, into the output surface's own
// picture buffer and handed out with the surface's hold flag: the surface is not reused until the
// record showing it is released. A closed decoder whose pictures are still shown leaves its surfaces
// to the process's deferred-frame manager, which frees them once every picture is released.
//
// Without a usable GPU the session cannot start (the SDK answers MFX_ERR_UNSUPPORTED at once) and the
// decoder front stays in software.

#include "core/Lock.h"
#include "core/Thread.h"
#include "display/BaseVD.h"
#include "display/PictureConverter.h"

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

// The GPU a session runs on: its render node and the VA display opened on it.
struct QSV_DISPLAY {
    int fd = -1;
    void* vaDisplay = nullptr;
};

// The SDK functions the hardware decoder calls, with the GPU display it binds its session to and its
// pause between busy retries. Library() is the real SDK; tests hand a decoder a scripted one.
struct QSV_MFX_CALLS {
    mfxStatus (*initEx)(mfxInitParam param, mfxSession* session);
    mfxStatus (*close)(mfxSession session);
    mfxStatus (*queryIMPL)(mfxSession session, mfxIMPL* impl);
    mfxStatus (*queryVersion)(mfxSession session, mfxVersion* version);
    mfxStatus (*setHandle)(mfxSession session, mfxHandleType type, mfxHDL handle);
    mfxStatus (*setFrameAllocator)(mfxSession session, mfxFrameAllocator* allocator);
    mfxStatus (*syncOperation)(mfxSession session, mfxSyncPoint sync, mfxU32 waitMs);
    mfxStatus (*decodeHeader)(mfxSession session, mfxBitstream* stream, mfxVideoParam* param);
    mfxStatus (*query)(mfxSession session, mfxVideoParam* in, mfxVideoParam* out);
    mfxStatus (*queryIOSurf)(mfxSession session, mfxVideoParam* param, mfxFrameAllocRequest* request);
    mfxStatus (*init)(mfxSession session, mfxVideoParam* param);
    mfxStatus (*getVideoParam)(mfxSession session, mfxVideoParam* param);
    mfxStatus (*decodeFrameAsync)(mfxSession session, mfxBitstream* stream, mfxFrameSurface1* work,
                                  mfxFrameSurface1** out, mfxSyncPoint* sync);
    mfxStatus (*decodeClose)(mfxSession session);
    mfxStatus (*loadPlugin)(mfxSession session, const mfxPluginUID* uid, mfxU32 version);
    mfxStatus (*unloadPlugin)(mfxSession session, const mfxPluginUID* uid);
    // Opens the VA display of the GPU's render node (false when none opens), and closes it.
    bool (*openDisplay)(QSV_DISPLAY& display);
    void (*closeDisplay)(QSV_DISPLAY& display);
    void (*sleepMs)(int ms);

    static const QSV_MFX_CALLS& Library();
};

// One surface: the SDK's frame surface, the hold flag of the picture made from it, and that picture.
struct QSV_SURFACE {
    mfxFrameSurface1 surface{};
    // 1 while a record shows the picture; the record's release writes 0 (from any thread).
    std::atomic<uint32_t> DisplayHold{0};
    std::unique_ptr<uint8_t[]> picture;  // YV12
    uint32_t pictureSize = 0;
};

// A surface array that outlives its decoder until no picture of it is shown any more.
struct DEFERRED_SURFACES {
    uint32_t count = 0;
    std::unique_ptr<QSV_SURFACE[]> surfaces;
    bool IsHeld() const;
};

class CQSV : public CBaseVD {
public:
    class DeferredFrameManager;

    explicit CQSV(const QSV_MFX_CALLS& calls = QSV_MFX_CALLS::Library());
    ~CQSV() override;

    // Probes for a usable GPU: a 64-bit program and an SDK session on a hardware implementation.
    static void Initialize(const QSV_MFX_CALLS& calls = QSV_MFX_CALLS::Library());
    static bool IsHardwareAvailable();
    static int GetUsableAdapterNumber();
    // Forgets what the probes found: hardware unavailable until the next probe finds it, and its absence not yet told.
    static void ResetHardwareProbe();

    // Starts the decoder's session for the display device (kept as the pool's key) with the manager
    // that frees its surfaces late. True when a session runs.
    bool InitSession(void* device, DeferredFrameManager* manager);

    bool Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t* data,
              uint32_t size) override;
    bool Close() override;
    bool Decode(VD_DECODE_PARM& parm) override;
    bool DecodeFrame(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output) override;
    void ResetSize() override;
    bool IsExternalError() override { return m_externalError.load(); }
    bool IsGpuOutput() override { return true; }
    void* GetDevice() const override { return m_device; }

    // The frame allocator the SDK calls (its context is this decoder).
    mfxStatus AllocFrames(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response);
    mfxStatus LockFrame(mfxMemId mid, mfxFrameData* data);
    mfxStatus UnlockFrame(mfxMemId mid, mfxFrameData* data);
    mfxStatus GetFrameHandle(mfxMemId mid, mfxHDL* handle);
    mfxStatus FreeFrames(mfxFrameAllocResponse* response);
    mfxFrameAllocator* GetAllocator() { return &m_allocator; }

    // Surfaces ready for the decoder, and surfaces the decoder or a record still holds.
    size_t GetFreeSurfaceCount();
    size_t GetInUseSurfaceCount();
    uint32_t GetSurfaceCount();

private:
    struct Frame;

    bool InitMfxParams(const uint8_t* data, uint32_t size);
    bool AllocFrameSurfaces();
    bool LoadPlugIn();
    void UnloadPlugIn();
    void ReclaimSurfaces();
    QSV_SURFACE* TakeWorkSurface();
    void PutBack(QSV_SURFACE* surface);
    QSV_SURFACE* FindSurface(const mfxFrameSurface1* surface);
    bool WritePicture(QSV_SURFACE& shown, VD_DECODE_PARM& parm);
    void FreeSurfaces();
    void CloseDecoder();
    void CloseSession();
    Frame* FindFrame(mfxMemId mid);

    const QSV_MFX_CALLS& m_calls;
    mfxFrameAllocator m_allocator{};
    mfxSession m_session = nullptr;
    QSV_DISPLAY m_display;  // the GPU the session runs on
    DeferredFrameManager* m_manager = nullptr;
    bool m_decoderOpen = false;
    mfxVideoParam m_params{};
    mfxU32 m_codecId = 0;
    mfxPluginUID m_pluginId{};
    void* m_device = nullptr;
    uint32_t m_surfaceCount = 0;

    // The allocator's state.
    uint32_t m_frameFourcc = 0;
    int64_t m_allocId = -1;
    bool m_allocated = false;
    std::vector<mfxMemId> m_mids;
    std::vector<std::unique_ptr<Frame>> m_frames;
    std::map<mfxMemId, Frame*> m_mapMids;

    std::unique_ptr<QSV_SURFACE[]> m_surfaces;
    std::deque<QSV_SURFACE*> m_free;
    std::deque<QSV_SURFACE*> m_inUse;
    CLock m_lock;
    std::atomic<bool> m_externalError{false};
    CPictureConverter m_converter;
};

// One thread for the process that frees surface arrays of closed decoders once none of their pictures
// is shown any more, in passes 100 ms apart.
class CQSV::DeferredFrameManager : public CThread {
public:
    DeferredFrameManager() = default;
    ~DeferredFrameManager() override;

    void SetAccepting(bool accepting);
    // Takes the record while the manager accepts; leaves it to the caller otherwise.
    bool Defer(std::unique_ptr<DEFERRED_SURFACES>& record);
    // One pass: frees every record none of whose pictures is shown. The records left.
    size_t FreeReleased();
    size_t GetCount();

protected:
    bool DoJob() override;
    bool OnThreadEnd() override;

private:
    CLock m_lock;
    bool m_accepting = false;
    std::list<std::unique_ptr<DEFERRED_SURFACES>> m_records;
};
