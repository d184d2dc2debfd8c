// The hardware decoder's frame allocator (system-memory frames named by small memory ids), its
// pictures, its surface release, the deferred-frame manager, and the real SDK calls.

#include "display/QSV.h"

#include "core/Log.h"

#include <mfxplugin.h>
#include <va/va.h>
#include <va/va_drm.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#define QSV_ERROR(function, ...) WriteLogLevel(ZEM_LOG_SITE(function), 1, __VA_ARGS__)

namespace qsvframe {

// How the frames of one FourCC lie in memory.
enum class FrameLayout {
    kNone,
    kLuma8,    // P8: one byte a pixel, no chroma
    kPacked4,  // B, G, R, A (or V, U, Y, A) bytes
    kPacked8,  // B, G, R, A as 16-bit values
    kNV12,     // luma, then interleaved U and V at half size
    kP010,     // the same with 16-bit samples
    kYUY2,     // Y, U, Y, V
};

FrameLayout LayoutOf(uint32_t fourcc)
{
    switch (fourcc) {
    case MFX_FOURCC_P8:
    case MFX_FOURCC_P8_TEXTURE:
        return FrameLayout::kLuma8;
    case 100:
    case MFX_FOURCC_AYUV:
    case MFX_FOURCC_A2RGB10:
    case MFX_FOURCC_RGB4:
        return FrameLayout::kPacked4;
    case MFX_FOURCC_P010:
        return FrameLayout::kP010;
    case MFX_FOURCC_NV12:
        return FrameLayout::kNV12;
    case MFX_FOURCC_YUY2:
        return FrameLayout::kYUY2;
    case MFX_FOURCC_ABGR16:
    case MFX_FOURCC_ARGB16:
        return FrameLayout::kPacked8;
    default:
        return FrameLayout::kNone;
    }
}

int BytesPerPixel(FrameLayout layout)
{
    switch (layout) {
    case FrameLayout::kPacked4:
        return 4;
    case FrameLayout::kPacked8:
        return 8;
    case FrameLayout::kP010:
    case FrameLayout::kYUY2:
        return 2;
    default:
        return 1;
    }
}

// The FFmpeg pixel format of a frame the SDK decoded into; AV_PIX_FMT_NONE when pictures of it are
// not shown.
AVPixelFormat PixelFormatOf(uint32_t fourcc)
{
    switch (fourcc) {
    case MFX_FOURCC_NV12:
        return AV_PIX_FMT_NV12;
    case MFX_FOURCC_P010:
        return AV_PIX_FMT_P010LE;
    case MFX_FOURCC_YUY2:
        return AV_PIX_FMT_YUYV422;
    case MFX_FOURCC_RGB4:
        return AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

}  // namespace qsvframe

using namespace qsvframe;

namespace {

mfxMemId MidOf(size_t index)
{
    return reinterpret_cast<mfxMemId>(uintptr_t(index + 1));
}

// Arrays still shown after the deferred-frame manager stopped (at exit): kept, never freed under a
// record that may still give its picture back.
std::mutex g_keptLock;
std::vector<std::unique_ptr<DEFERRED_SURFACES>>& KeptSurfaces()
{
    static std::vector<std::unique_ptr<DEFERRED_SURFACES>> kept;
    return kept;
}

}  // namespace

// One system-memory frame of the allocator.
struct CQSV::Frame {
    FrameLayout layout = FrameLayout::kNone;
    uint32_t fourcc = 0;
    uint32_t pitch = 0;
    uint32_t height = 0;
    std::unique_ptr<uint8_t[]> data;  // pages are touched only when the decoder writes the frame
};

CQSV::Frame* CQSV::FindFrame(mfxMemId mid)
{
    const auto it = m_mapMids.find(mid);
    return it != m_mapMids.end() ? it->second : nullptr;
}

mfxStatus CQSV::AllocFrames(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    CScopedLock guard(m_lock);
    if (request == nullptr || response == nullptr) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (m_allocated) {
        if (int64_t(request->AllocId) == m_allocId) {
            response->AllocId = request->AllocId;
            response->mids = m_mids.data();
            response->NumFrameActual = mfxU16(m_mids.size());
            return MFX_ERR_NONE;
        }
        QSV_ERROR("CQSV::AllocFrames",
                  "ERROR - AllocFrames with AllocId=%d can't allocate frames because already allocated video "
                  "memories with AllocId=%d.\r\n",
                  int(request->AllocId), int(m_allocId));
        return MFX_ERR_MEMORY_ALLOC;
    }
    const FrameLayout layout = LayoutOf(request->Info.FourCC);
    if (layout == FrameLayout::kNone) {
        QSV_ERROR("CQSV::AllocFrames", "ERROR - CQSV::AllocFrames: invalid fourcc is provided (%#X), exitting\n",
                  unsigned(request->Info.FourCC));
        return MFX_ERR_UNSUPPORTED;
    }
    m_frameFourcc = request->Info.FourCC;
    const uint32_t width = (uint32_t(request->Info.Width) + 31) & ~31u;
    const uint32_t height = (uint32_t(request->Info.Height) + 31) & ~31u;
    const uint32_t pitch = width * uint32_t(BytesPerPixel(layout));
    size_t bytes = size_t(pitch) * height;
    if (layout == FrameLayout::kNV12 || layout == FrameLayout::kP010) {
        bytes += bytes / 2;
    }
    m_frames.clear();
    m_mids.clear();
    m_mapMids.clear();
    for (size_t i = 0; i < request->NumFrameSuggested; ++i) {
        auto frame = std::make_unique<Frame>();
        frame->layout = layout;
        frame->fourcc = request->Info.FourCC;
        frame->pitch = pitch;
        frame->height = height;
        frame->data = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(bytes, 1));
        m_mids.push_back(MidOf(i));
        m_mapMids[MidOf(i)] = frame.get();
        m_frames.push_back(std::move(frame));
    }
    m_allocId = request->AllocId;
    response->AllocId = request->AllocId;
    response->mids = m_mids.empty() ? nullptr : m_mids.data();
    response->NumFrameActual = request->NumFrameSuggested;
    m_allocated = true;
    return MFX_ERR_NONE;
}

mfxStatus CQSV::LockFrame(mfxMemId mid, mfxFrameData* data)
{
    Frame* frame = FindFrame(mid);
    if (frame == nullptr) {
        QSV_ERROR("CQSV::LockFrame", "ERROR - LockFrame: can't find mid(%p) in m_mapMids.\r\n", mid);
        return MFX_ERR_LOCK_MEMORY;
    }
    if (data == nullptr) {
        return MFX_ERR_LOCK_MEMORY;
    }
    uint8_t* base = frame->data.get();
    data->PitchHigh = mfxU16(frame->pitch >> 16);
    data->PitchLow = mfxU16(frame->pitch & 0xFFFF);
    data->A = nullptr;
    switch (frame->layout) {
    case FrameLayout::kPacked8:
    case FrameLayout::kPacked4: {
        const int sample = frame->layout == FrameLayout::kPacked8 ? 2 : 1;  // bytes of one component
        data->B = base;
        data->G = base + sample;
        data->R = base + 2 * sample;
        data->A = base + 3 * sample;
        break;
    }
    case FrameLayout::kLuma8:
        data->Y = base;
        data->U = nullptr;
        data->V = nullptr;
        break;
    case FrameLayout::kNV12:
    case FrameLayout::kP010:
        data->Y = base;
        data->UV = base + size_t(frame->pitch) * frame->height;
        data->V = data->UV + (frame->layout == FrameLayout::kNV12 ? 1 : 2);
        break;
    case FrameLayout::kYUY2:
        data->Y = base;
        data->U = base + 1;
        data->V = base + 3;
        break;
    case FrameLayout::kNone:
        return MFX_ERR_LOCK_MEMORY;
    }
    return MFX_ERR_NONE;
}

mfxStatus CQSV::UnlockFrame(mfxMemId mid, mfxFrameData* data)
{
    if (FindFrame(mid) == nullptr) {
        QSV_ERROR("CQSV::UnlockFrame", "ERROR - UnlockFrame: can't find mid(%p) in m_mapMids.\r\n", mid);
        return MFX_ERR_LOCK_MEMORY;
    }
    if (data != nullptr) {
        data->PitchHigh = 0;
        data->PitchLow = 0;
        data->Y = nullptr;
        data->U = nullptr;
        data->V = nullptr;
        data->A = nullptr;
    }
    return MFX_ERR_NONE;
}

mfxStatus CQSV::GetFrameHandle(mfxMemId mid, mfxHDL* handle)
{
    if (handle == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    Frame* frame = FindFrame(mid);
    if (frame == nullptr) {
        QSV_ERROR("CQSV::GetFrameHandle", "ERROR - GetFrameHandle: can't find mid(%p) in m_mapMids.\r\n", mid);
        return MFX_ERR_LOCK_MEMORY;
    }
    *handle = frame->data.get();
    return MFX_ERR_NONE;
}

mfxStatus CQSV::FreeFrames(mfxFrameAllocResponse*)
{
    CScopedLock guard(m_lock);
    // The pictures records show are copies in the surfaces, so no frame is held by a display.
    m_mapMids.clear();
    m_mids.clear();
    m_frames.clear();
    m_allocId = -1;
    m_allocated = false;
    return MFX_ERR_NONE;
}

bool CQSV::WritePicture(QSV_SURFACE& shown, VD_DECODE_PARM& parm)
{
    const mfxMemId mid = shown.surface.Data.MemId;
    mfxHDL handle = nullptr;
    const mfxStatus status = GetFrameHandle(mid, &handle);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::WritePicture", "ERROR - GetFrameHandle failed.. sts=%d, MemId=%d\r\n", int(status),
                  int(reinterpret_cast<uintptr_t>(mid)));
        return false;
    }
    const Frame* frame = FindFrame(mid);
    const mfxFrameInfo& info = shown.surface.Info;
    const AVPixelFormat format = PixelFormatOf(frame->fourcc);
    const int width = info.CropW > 0 ? info.CropW : info.Width;
    const int height = info.CropH > 0 ? info.CropH : info.Height;
    const int x = info.CropX & ~1;
    const int y = info.CropY & ~1;
    if (format == AV_PIX_FMT_NONE || width <= 0 || height <= 0 || uint32_t(y + height) > frame->height ||
        uint32_t((x + width) * BytesPerPixel(frame->layout)) > frame->pitch) {
        QSV_ERROR("CQSV::WritePicture", "ERROR - QSV : no picture can be made of a %dx%d frame of fourcc %#X.\r\n",
                  width, height, unsigned(frame->fourcc));
        return false;
    }
    const int pitch = int(frame->pitch);
    const int bytesPerPixel = BytesPerPixel(frame->layout);
    const uint8_t* base = frame->data.get();
    const uint8_t* planes[4] = {base + ptrdiff_t(y) * pitch + ptrdiff_t(x) * bytesPerPixel, nullptr, nullptr,
                                nullptr};
    const int pitches[4] = {pitch, pitch, 0, 0};
    if (frame->layout == FrameLayout::kNV12 || frame->layout == FrameLayout::kP010) {
        planes[1] = base + size_t(pitch) * frame->height + ptrdiff_t(y / 2) * pitch + ptrdiff_t(x) * bytesPerPixel;
    }

    const uint32_t size = GetYV12Size(width, height);
    if (!shown.picture || shown.pictureSize < size) {
        shown.picture = std::make_unique_for_overwrite<uint8_t[]>(size);
        shown.pictureSize = size;
    }
    if (!m_converter.ToYV12(format, planes, pitches, width, height, shown.picture.get())) {
        QSV_ERROR("CQSV::WritePicture", "ERROR - QSV : the picture could not be converted.\r\n");
        return false;
    }
    shown.DisplayHold.store(1, std::memory_order_release);
    parm.hold = &shown.DisplayHold;
    parm.outBuffer = shown.picture.get();
    parm.outSize = size;
    parm.pictureWidth = uint16_t(width);
    parm.pictureHeight = uint16_t(height);
    return true;
}

bool DEFERRED_SURFACES::IsHeld() const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (surfaces[i].DisplayHold.load(std::memory_order_acquire) != 0) {
            return true;
        }
    }
    return false;
}

void CQSV::FreeSurfaces()
{
    if (m_surfaces) {
        auto record = std::make_unique<DEFERRED_SURFACES>();
        record->count = m_surfaceCount;
        record->surfaces = std::move(m_surfaces);
        if (record->IsHeld() && (m_manager == nullptr || !m_manager->Defer(record))) {
            QSV_ERROR("CQSV::FreeSurfaces",
                      "ERROR - surfaces still shown and no deferred-frame manager: kept until exit.\r\n");
            std::lock_guard guard(g_keptLock);
            KeptSurfaces().push_back(std::move(record));
        }
    }
    m_surfaceCount = 0;
    m_free.clear();
    m_inUse.clear();
}

CQSV::DeferredFrameManager::~DeferredFrameManager()
{
    StopAndJoin();
}

void CQSV::DeferredFrameManager::SetAccepting(bool accepting)
{
    CScopedLock guard(m_lock);
    m_accepting = accepting;
}

bool CQSV::DeferredFrameManager::Defer(std::unique_ptr<DEFERRED_SURFACES>& record)
{
    CScopedLock guard(m_lock);
    if (!m_accepting || !record) {
        return false;
    }
    m_records.push_back(std::move(record));
    return true;
}

size_t CQSV::DeferredFrameManager::FreeReleased()
{
    CScopedLock guard(m_lock);
    m_records.remove_if([](const std::unique_ptr<DEFERRED_SURFACES>& r) { return !r->IsHeld(); });
    return m_records.size();
}

size_t CQSV::DeferredFrameManager::GetCount()
{
    CScopedLock guard(m_lock);
    return m_records.size();
}

bool CQSV::DeferredFrameManager::DoJob()
{
    FreeReleased();
    SleepUnlessStopped(std::chrono::milliseconds(100));
    return true;
}

bool CQSV::DeferredFrameManager::OnThreadEnd()
{
    // What is still shown stays until the manager itself goes, at exit, after the displays.
    FreeReleased();
    SetAccepting(false);
    return CThread::OnThreadEnd();
}

namespace {

bool OpenVaDisplay(QSV_DISPLAY& display)
{
    for (int node = 128; node < 136; ++node) {
        char path[32];
        std::snprintf(path, sizeof(path), "/dev/dri/renderD%d", node);
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        VADisplay va = vaGetDisplayDRM(fd);
        int major = 0;
        int minor = 0;
        if (va != nullptr && vaInitialize(va, &major, &minor) == VA_STATUS_SUCCESS) {
            display.fd = fd;
            display.vaDisplay = va;
            return true;
        }
        if (va != nullptr) {
            vaTerminate(va);
        }
        close(fd);
    }
    return false;
}

void CloseVaDisplay(QSV_DISPLAY& display)
{
    if (display.vaDisplay != nullptr) {
        vaTerminate(display.vaDisplay);
    }
    if (display.fd >= 0) {
        close(display.fd);
    }
    display = QSV_DISPLAY{};
}

}  // namespace

const QSV_MFX_CALLS& QSV_MFX_CALLS::Library()
{
    static const QSV_MFX_CALLS calls{
        MFXInitEx,
        MFXClose,
        MFXQueryIMPL,
        MFXQueryVersion,
        MFXVideoCORE_SetHandle,
        MFXVideoCORE_SetFrameAllocator,
        MFXVideoCORE_SyncOperation,
        MFXVideoDECODE_DecodeHeader,
        MFXVideoDECODE_Query,
        MFXVideoDECODE_QueryIOSurf,
        MFXVideoDECODE_Init,
        MFXVideoDECODE_GetVideoParam,
        MFXVideoDECODE_DecodeFrameAsync,
        MFXVideoDECODE_Close,
        MFXVideoUSER_Load,
        MFXVideoUSER_UnLoad,
        OpenVaDisplay,
        CloseVaDisplay,
        [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
    };
    return calls;
}
