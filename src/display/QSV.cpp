#include "display/QSV.h"

#include "core/Log.h"

#include <mfxjpeg.h>
#include <mfxplugin.h>

#include <cstring>

namespace {

constexpr mfxIMPL kImplementation = MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_VAAPI;
constexpr int kBusyRetries = 20;
constexpr int kBusyPauseMs = 10;
constexpr int kMoreDataResubmits = 20;
constexpr int kMoreSurfaceRepeats = 20;
constexpr mfxU16 kLeastSurfaces = 60;
// One frame of AsyncDepth 1 takes milliseconds; a GPU that does not answer within a second is failed
// (and the stream goes on in software) rather than holding the device thread.
constexpr mfxU32 kSyncTimeoutMs = 1000;

std::atomic<int> g_usableAdapterNumber{-1};
std::atomic<bool> g_absenceTold{false};  // the probe found no hardware and said so

#define QSV_ERROR(function, ...) WriteLogLevel(ZEM_LOG_SITE(function), 1, __VA_ARGS__)

mfxBitstream WrapFrame(const uint8_t* data, uint32_t size)
{
    mfxBitstream stream{};
    stream.Data = const_cast<mfxU8*>(data);  // the SDK only reads it
    stream.DataOffset = 0;
    stream.DataLength = size;
    stream.MaxLength = size;
    stream.TimeStamp = 0;
    stream.DataFlag = MFX_BITSTREAM_COMPLETE_FRAME;
    return stream;
}

mfxVersion ApiVersion()
{
    mfxVersion version{};
    version.Major = 1;
    version.Minor = 0;
    return version;
}

bool IsEmptyPlugin(const mfxPluginUID& uid)
{
    static const mfxPluginUID none{};
    return std::memcmp(uid.Data, none.Data, sizeof(uid.Data)) == 0;
}

}  // namespace

void CQSV::Initialize(const QSV_MFX_CALLS& calls)
{
    if (sizeof(void*) != 8) {
        return;  // the SDK's hardware implementations are 64-bit only
    }
    mfxInitParam param{};
    param.Implementation = kImplementation;
    param.Version = ApiVersion();
    mfxSession session = nullptr;
    mfxStatus status = calls.initEx(param, &session);
    if (status == MFX_ERR_UNSUPPORTED) {
        // No GPU the SDK can use: no fault, software decoding takes over. Every player probes; one line a process.
        if (!g_absenceTold.exchange(true)) {
            WriteLog(ZEM_LOG_SITE("CQSV::Initialize"),
                     "INFO - No hardware decoder (mfxSession.InitEx sts=%d): video is decoded in software.\r\n",
                     int(status));
        }
        return;
    }
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::Initialize", "ERROR - mfxSession.InitEx failed.. sts=%d\r\n", int(status));
        return;
    }
    mfxVersion version{};
    status = calls.queryVersion(session, &version);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::Initialize", "ERROR - mfxSession.QueryVersion failed.. sts=%d\r\n", int(status));
    } else {
        WriteLog(ZEM_LOG_SITE("CQSV::Initialize"), "INFO - QSV SDK QueryVersion = %d.%d\r\n", int(version.Major),
                 int(version.Minor));
    }
    mfxIMPL impl = 0;
    status = calls.queryIMPL(session, &impl);
    if (status != MFX_ERR_NONE) {
        calls.close(session);
        QSV_ERROR("CQSV::Initialize", "ERROR - mfxSession.QueryIMPL failed.. sts=%d\r\n", int(status));
        return;
    }
    const mfxIMPL adapters[] = {MFX_IMPL_HARDWARE, MFX_IMPL_HARDWARE2, MFX_IMPL_HARDWARE3, MFX_IMPL_HARDWARE4};
    for (int i = 0; i < 4; ++i) {
        const mfxIMPL bits = adapters[i] | MFX_IMPL_VIA_VAAPI;
        if ((impl & bits) == bits) {
            g_usableAdapterNumber = i;
            break;
        }
    }
    calls.close(session);
    WriteLog(ZEM_LOG_SITE("CQSV::Initialize"), "INFO - m_nUsableAdapterNumber = %d\r\n",
             g_usableAdapterNumber.load());
}

bool CQSV::IsHardwareAvailable()
{
    return sizeof(void*) == 8 && g_usableAdapterNumber.load() >= 0;
}

int CQSV::GetUsableAdapterNumber()
{
    return g_usableAdapterNumber.load();
}

void CQSV::ResetHardwareProbe()
{
    g_usableAdapterNumber = -1;
    g_absenceTold = false;
}

CQSV::CQSV(const QSV_MFX_CALLS& calls) : CBaseVD(VD_TYPE_HARDWARE), m_calls(calls)
{
    m_allocator.pthis = this;
    m_allocator.Alloc = [](mfxHDL self, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response) {
        return self != nullptr ? static_cast<CQSV*>(self)->AllocFrames(request, response) : MFX_ERR_MEMORY_ALLOC;
    };
    m_allocator.Lock = [](mfxHDL self, mfxMemId mid, mfxFrameData* data) {
        return self != nullptr ? static_cast<CQSV*>(self)->LockFrame(mid, data) : MFX_ERR_MEMORY_ALLOC;
    };
    m_allocator.Unlock = [](mfxHDL self, mfxMemId mid, mfxFrameData* data) {
        return self != nullptr ? static_cast<CQSV*>(self)->UnlockFrame(mid, data) : MFX_ERR_MEMORY_ALLOC;
    };
    m_allocator.GetHDL = [](mfxHDL self, mfxMemId mid, mfxHDL* handle) {
        return self != nullptr ? static_cast<CQSV*>(self)->GetFrameHandle(mid, handle) : MFX_ERR_MEMORY_ALLOC;
    };
    m_allocator.Free = [](mfxHDL self, mfxFrameAllocResponse* response) {
        return self != nullptr ? static_cast<CQSV*>(self)->FreeFrames(response) : MFX_ERR_MEMORY_ALLOC;
    };
}

CQSV::~CQSV()
{
    CScopedLock guard(m_lock);
    CloseDecoder();
    CloseSession();
}

void CQSV::CloseSession()
{
    if (m_session != nullptr) {
        m_calls.close(m_session);
        m_session = nullptr;
    }
    if (m_display.vaDisplay != nullptr || m_display.fd >= 0) {
        m_calls.closeDisplay(m_display);
        m_display = QSV_DISPLAY{};
    }
    m_device = nullptr;
}

bool CQSV::InitSession(void* device, DeferredFrameManager* manager)
{
    CScopedLock guard(m_lock);
    m_manager = manager;
    if (m_session != nullptr) {
        return true;
    }
    mfxInitParam param{};
    param.Implementation = kImplementation;
    param.Version = ApiVersion();
    param.GPUCopy = MFX_GPUCOPY_ON;
    mfxStatus status = m_calls.initEx(param, &m_session);
    if (status != MFX_ERR_NONE) {
        m_session = nullptr;
        QSV_ERROR("CQSV::InitSession", "ERROR - pMfxSession->InitEx failed.. sts=%d\r\n", int(status));
        return false;
    }
    if (!m_calls.openDisplay(m_display)) {
        QSV_ERROR("CQSV::InitSession", "ERROR - no VA display could be opened on a GPU render node.\r\n");
        CloseSession();
        return false;
    }
    status = m_calls.setHandle(m_session, MFX_HANDLE_VA_DISPLAY, m_display.vaDisplay);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::InitSession", "ERROR - pMfxSession->SetHandle failed.. sts = %d\n", int(status));
        CloseSession();
        return false;
    }
    status = m_calls.setFrameAllocator(m_session, &m_allocator);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::InitSession", "ERROR - pMfxSession->SetFrameAllocator failed.. sts=%d\r\n", int(status));
        CloseSession();
        return false;
    }
    if (device == nullptr) {
        QSV_ERROR("CQSV::InitSession", "ERROR - the display device is null.\r\n");
        CloseSession();
        return false;
    }
    m_device = device;
    return true;
}

bool CQSV::DecodeFrame(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output)
{
    m_externalError = false;
    CScopedLock guard(m_lock);
    return CBaseVD::DecodeFrame(name, input, output);
}

void CQSV::ResetSize()
{
    CScopedLock guard(m_lock);
    CBaseVD::ResetSize();
}

bool CQSV::Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t* data,
                uint32_t size)
{
    CScopedLock guard(m_lock);
    if (m_session == nullptr || m_device == nullptr) {
        QSV_ERROR("CQSV::Open", "ERROR - CQSV:: Accel.HW Device is not initialized.\r\n");
        return false;
    }
    m_allocated = false;
    switch (codec) {
    case VDL_CODEC_MJPEG:
        m_codecId = MFX_CODEC_JPEG;
        break;
    case VDL_CODEC_H264:
        m_codecId = MFX_CODEC_AVC;
        break;
    case VDL_CODEC_H265:
        m_codecId = MFX_CODEC_HEVC;
        break;
    default:
        QSV_ERROR("CQSV::Open", "ERROR - video format(%d) is unsupported by QSV.\r\n", int(codec));
        return false;
    }
    m_pluginId = m_codecId == MFX_CODEC_HEVC ? MFX_PLUGINID_HEVCD_HW : mfxPluginUID{};
    if (!IsEmptyPlugin(m_pluginId) && !LoadPlugIn()) {
        QSV_ERROR("CQSV::Open", "ERROR - LoadPlugIn failed..\n");
        return false;
    }
    if (!InitMfxParams(data, size)) {
        QSV_ERROR("CQSV::Open", "ERROR - InitMfxParams failed.. \r\n");
        return false;
    }
    if (!AllocFrameSurfaces()) {
        QSV_ERROR("CQSV::Open", "ERROR - AllocFrames failed.. \r\n");
        return false;
    }
    mfxStatus status = m_calls.init(m_session, &m_params);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::Open", "ERROR - m_pmfxDEC->Init failed.. sts=%d\r\n", int(status));
        return false;
    }
    m_decoderOpen = true;
    status = m_calls.getVideoParam(m_session, &m_params);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::Open", "ERROR - m_pmfxDEC->GetVideoParam failed.. sts=%d\r\n", int(status));
        return false;
    }
    return CBaseVD::Open(name, codec, width, height, data, size);
}

bool CQSV::LoadPlugIn()
{
    return m_calls.loadPlugin(m_session, &m_pluginId, 1) == MFX_ERR_NONE;
}

void CQSV::UnloadPlugIn()
{
    if (!IsEmptyPlugin(m_pluginId) && m_session != nullptr) {
        m_calls.unloadPlugin(m_session, &m_pluginId);
    }
    m_pluginId = mfxPluginUID{};
}

bool CQSV::InitMfxParams(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0) {
        QSV_ERROR("CQSV::InitMfxParams", "ERROR - Invalid arguments. pStrea=%p, nLength=%d\r\n",
                  static_cast<const void*>(data), int(size));
        return false;
    }
    mfxBitstream stream = WrapFrame(data, size);
    m_params = mfxVideoParam{};
    m_params.mfx.CodecId = m_codecId;
    const mfxStatus status = m_calls.decodeHeader(m_session, &stream, &m_params);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::InitMfxParams", "ERROR - m_pmfxDEC->DecodeHeader failed.. sts = %d\n", int(status));
        return false;
    }
    if (m_codecId == MFX_CODEC_JPEG && m_params.mfx.JPEGColorFormat != MFX_JPEG_COLORFORMAT_YCbCr) {
        QSV_ERROR("CQSV::InitMfxParams", "ERROR - QSV JPEG: Unsupported chroma(%d)/color(%d) format\r\n",
                  int(m_params.mfx.JPEGChromaFormat), int(m_params.mfx.JPEGColorFormat));
        return false;
    }
    m_params.AsyncDepth = 1;
    m_params.IOPattern = MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    return true;
}

bool CQSV::AllocFrameSurfaces()
{
    mfxStatus status = m_calls.query(m_session, &m_params, &m_params);
    if (status != MFX_ERR_NONE && status != MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
        QSV_ERROR("CQSV::AllocFrameSurfaces", "ERROR - m_pmfxDEC->Query failed.. sts=%d\r\n", int(status));
        return false;
    }
    mfxFrameAllocRequest request{};
    status = m_calls.queryIOSurf(m_session, &m_params, &request);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::AllocFrameSurfaces", "ERROR - m_pmfxDEC->QueryIOSurf failed.. sts=%d\r\n", int(status));
        return false;
    }
    // Room for the pictures records still show while the decoder goes on.
    if (request.NumFrameSuggested < kLeastSurfaces) {
        request.NumFrameSuggested = kLeastSurfaces;
    }
    if (request.NumFrameSuggested < m_params.AsyncDepth) {
        QSV_ERROR("CQSV::AllocFrameSurfaces", "ERROR - mfxRequest.NumFrameSuggested is less than AsyncDepth(%d)\r\n",
                  int(m_params.AsyncDepth));
        return false;
    }
    request.Type |= MFX_MEMTYPE_SYSTEM_MEMORY;
    mfxFrameAllocResponse response{};
    status = AllocFrames(&request, &response);
    if (status != MFX_ERR_NONE) {
        QSV_ERROR("CQSV::AllocFrameSurfaces", "ERROR - mfxFrameAllocator.Alloc failed.. sts=%d\r\n", int(status));
        return false;
    }
    m_surfaces = std::make_unique<QSV_SURFACE[]>(response.NumFrameActual);
    m_free.clear();
    m_inUse.clear();
    m_surfaceCount = response.NumFrameActual;
    for (uint32_t i = 0; i < m_surfaceCount; ++i) {
        QSV_SURFACE& s = m_surfaces[i];
        s.surface.Info = request.Info;
        s.surface.Data.MemId = response.mids[i];
        m_free.push_back(&s);
    }
    return true;
}

void CQSV::ReclaimSurfaces()
{
    for (auto it = m_inUse.begin(); it != m_inUse.end();) {
        QSV_SURFACE* s = *it;
        if (s->surface.Data.Locked == 0 && s->DisplayHold.load(std::memory_order_acquire) == 0) {
            it = m_inUse.erase(it);
            m_free.push_front(s);
        } else {
            ++it;
        }
    }
}

QSV_SURFACE* CQSV::TakeWorkSurface()
{
    while (!m_free.empty()) {
        QSV_SURFACE* s = m_free.front();
        m_free.pop_front();
        // The SDK may still keep a surface that went back after a failed frame.
        if (s->surface.Data.Locked == 0 && s->DisplayHold.load(std::memory_order_acquire) == 0) {
            return s;
        }
        m_inUse.push_back(s);
    }
    return nullptr;
}

void CQSV::PutBack(QSV_SURFACE* surface)
{
    m_free.push_front(surface);
}

QSV_SURFACE* CQSV::FindSurface(const mfxFrameSurface1* surface)
{
    for (uint32_t i = 0; i < m_surfaceCount; ++i) {
        if (&m_surfaces[i].surface == surface) {
            return &m_surfaces[i];
        }
    }
    return nullptr;
}

bool CQSV::Decode(VD_DECODE_PARM& parm)
{
    CScopedLock guard(m_lock);
    if (!m_decoderOpen) {
        return false;
    }
    mfxBitstream stream = WrapFrame(parm.inData, parm.inSize);
    int busyLeft = kBusyRetries;
    int resubmits = 0;
    int moreSurfaces = 0;
    for (;;) {
        ReclaimSurfaces();
        QSV_SURFACE* work = TakeWorkSurface();
        if (work == nullptr) {
            MarkTaken(parm);
            m_externalError = true;
            QSV_ERROR("CQSV::Decode", "ERROR - GetWorkSurface failed..\r\n");
            return false;
        }
        for (;;) {
            mfxFrameSurface1* out = nullptr;
            mfxSyncPoint sync = nullptr;
            const mfxStatus status = m_calls.decodeFrameAsync(m_session, &stream, &work->surface, &out, &sync);
            if (status == MFX_ERR_MORE_DATA) {
                if (parm.keyFrame && resubmits < kMoreDataResubmits) {
                    ++resubmits;
                    stream = WrapFrame(parm.inData, parm.inSize);
                    continue;
                }
                PutBack(work);
                QSV_ERROR("CQSV::Decode", "ERROR - MFX_ERR_MORE_DATA\n");
                return false;
            }
            if (status == MFX_WRN_DEVICE_BUSY) {
                if (busyLeft > 0) {
                    m_calls.sleepMs(kBusyPauseMs);
                    --busyLeft;
                    continue;
                }
                PutBack(work);
                QSV_ERROR("CQSV::Decode", "ERROR - DecodeFrameAsync(MFX_WRN_DEVICE_BUSY) failed..\n");
                QSV_ERROR("CQSV::Decode", "ERROR - DecodeFrameAsync(sts=%d) failed.. pOutSurface=%p, mfxSync=%p\n",
                          int(status), static_cast<void*>(out), static_cast<void*>(sync));
                return false;
            }
            if (status == MFX_WRN_VIDEO_PARAM_CHANGED) {
                const mfxStatus changed = m_calls.getVideoParam(m_session, &m_params);
                if (changed != MFX_ERR_NONE) {
                    PutBack(work);
                    QSV_ERROR("CQSV::Decode", "ERROR - m_pmfxDEC->GetVideoParam2 failed.. sts=%d\r\n", int(changed));
                    return false;
                }
                if (stream.DataLength > 0) {
                    continue;
                }
                PutBack(work);
                QSV_ERROR("CQSV::Decode", "ERROR - DecodeFrameAsync(MFX_WRN_VIDEO_PARAM_CHANGED) failed..\n");
                return false;
            }
            if (status == MFX_ERR_MORE_SURFACE) {
                // The decoder keeps this one (locked) and wants another. No hold flag on a work surface, only on
                // the output: a work surface that never becomes one would keep its flag, and be lost, for good.
                m_inUse.push_front(work);
                if (++moreSurfaces > kMoreSurfaceRepeats) {
                    QSV_ERROR("CQSV::Decode", "ERROR - DecodeFrameAsync(too much MFX_ERR_MORE_SURFACE = %d)..\n",
                              moreSurfaces);
                    return false;
                }
                break;
            }
            if (status == MFX_ERR_DEVICE_LOST || status == MFX_ERR_INCOMPATIBLE_VIDEO_PARAM) {
                PutBack(work);
                QSV_ERROR("CQSV::Decode", "ERROR - DecodeFrameAsync failed.. sts=%d\n\n", int(status));
                return false;
            }
            if (status != MFX_ERR_NONE || out == nullptr || sync == nullptr) {
                PutBack(work);
                QSV_ERROR("CQSV::Decode", "ERROR - DecodeFrameAsync(sts=%d) failed.. pOutSurface=%p, mfxSync=%p\n",
                          int(status), static_cast<void*>(out), static_cast<void*>(sync));
                return false;
            }
            if (out->Data.Corrupted != 0) {
                PutBack(work);
                QSV_ERROR("CQSV::Decode", "ERROR - QSV : Output Surfaces is corrupted. [%04X]\r\n",
                          unsigned(out->Data.Corrupted));
                return false;
            }
            m_inUse.push_front(work);
            const mfxStatus synced = m_calls.syncOperation(m_session, sync, kSyncTimeoutMs);
            if (synced != MFX_ERR_NONE) {
                QSV_ERROR("CQSV::Decode", "ERROR - m_mfxSession->SyncOperation failed.. sts=%d\r\n", int(synced));
                return false;
            }
            QSV_SURFACE* shown = FindSurface(out);
            if (shown == nullptr || !WritePicture(*shown, parm)) {
                return false;
            }
            MarkTaken(parm);
            parm.format = VD_FMT_YV12;
            return true;
        }
    }
}

bool CQSV::Close()
{
    CScopedLock guard(m_lock);
    CloseDecoder();
    return CBaseVD::Close();
}

void CQSV::CloseDecoder()
{
    if (m_decoderOpen) {
        m_calls.decodeClose(m_session);
        m_decoderOpen = false;
    }
    FreeFrames(nullptr);
    FreeSurfaces();
    UnloadPlugIn();
}

size_t CQSV::GetFreeSurfaceCount()
{
    CScopedLock guard(m_lock);
    return m_free.size();
}

size_t CQSV::GetInUseSurfaceCount()
{
    CScopedLock guard(m_lock);
    return m_inUse.size();
}

uint32_t CQSV::GetSurfaceCount()
{
    CScopedLock guard(m_lock);
    return m_surfaceCount;
}
