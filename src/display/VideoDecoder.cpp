#include "display/VideoDecoder.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "display/FFMpeg.h"
#include "display/QSV.h"
#include "display/QSVSessionManager.h"

#include <chrono>

namespace {

constexpr int64_t kHardwarePixels = 480000;
constexpr int kMaxRetries = 3;
constexpr int kErrorsToStop = 5;
constexpr int64_t kErrorWindowS = 30;

int64_t SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsLarge(uint32_t width, uint32_t height)
{
    return int64_t(width) * int64_t(height) >= kHardwarePixels;
}

}  // namespace

void CVideoDecoder::InitDecoders()
{
    CFFMpeg::InitLibrary();
    CQSV::Initialize();
}

CVideoDecoder::CVideoDecoder(QSVSessionManager* pool, Clock clock)
    : m_pool(pool != nullptr ? pool : &QSVSessionManager::GetInstance()),
      m_clock(clock ? std::move(clock) : Clock(SteadySeconds)),
      m_pSWCodec(std::make_shared<CFFMpeg>()),
      m_pCurCodec(m_pSWCodec)
{
}

CVideoDecoder::~CVideoDecoder()
{
    Close();
}

bool CVideoDecoder::SetCodec(const std::string& name, void* device)
{
    CScopedLock guard(m_lock);
    if (device == nullptr) {
        return false;
    }
    if (EqualsNoCase(name, "Intel QSV") && m_pool->IsHardwareAvailable()) {
        m_nCodecMode = kModeHardware;
        m_pDevice = device;
    }
    return true;
}

bool CVideoDecoder::SetCodec(int type, void* device)
{
    CScopedLock guard(m_lock);
    if (device == nullptr) {
        return false;
    }
    switch (type) {
    case kModeSoftware:
        return true;
    case kModeHardware:
        if (m_pool->IsHardwareAvailable()) {
            m_nCodecMode = kModeHardware;
            m_pDevice = device;
        }
        return true;
    default:
        WriteLog(ZEM_LOG_SITE("CVideoDecoder::SetCodec"),
                 "CVideoDecoder::SetHWCodecType : Unsupported HW Codec Type(%d)\r\n", type);
        return false;
    }
}

void CVideoDecoder::AcquireHardwareDecoder(int type)
{
    if (type == kModeHardware) {
        m_pHWCodec = m_pool->GetSession(m_pDevice);
    }
}

void CVideoDecoder::ReturnHardwareDecoder()
{
    if (m_pHWCodec && m_pHWCodec->GetType() == VD_TYPE_HARDWARE) {
        m_pool->ReturnSession(m_pHWCodec);
    }
    m_pHWCodec.reset();
}

bool CVideoDecoder::SwitchToHardware()
{
    AcquireHardwareDecoder(kModeHardware);
    if (!m_pHWCodec) {
        return false;
    }
    m_pCurCodec->Reset();
    m_pHWCodec->Reset();
    m_pCurCodec = m_pHWCodec;
    return true;
}

void CVideoDecoder::CountHardwareError()
{
    const int64_t now = m_clock();
    if (m_nHWCodecErrorCount != 0 && now >= m_tLastHWCodecError && now - m_tLastHWCodecError < kErrorWindowS) {
        ++m_nHWCodecErrorCount;
    } else {
        m_nHWCodecErrorCount = 1;
    }
    m_tLastHWCodecError = now;
    if (m_nHWCodecErrorCount >= kErrorsToStop) {
        m_bHWCodecNoRetry = true;
    }
    WriteLog(ZEM_LOG_SITE("CVideoDecoder::Decode"), "INFO - m_nHWCodecErrorCount = %d, m_bHWCodecNoRetry = %d\r\n",
             m_nHWCodecErrorCount, m_bHWCodecNoRetry ? 1 : 0);
}

bool CVideoDecoder::Decode(const char* name, VDL_STREAM_DATA* input, StreamDataPtr& output)
{
    CScopedLock guard(m_lock);
    output.reset();
    if (name == nullptr || input == nullptr) {
        WriteLog(ZEM_LOG_SITE("CVideoDecoder::Decode"), "CVideoDecoder::Decode : Invalid arguments. name=%p, enc=%p\r\n",
                 static_cast<const void*>(name), static_cast<const void*>(input));
        return false;
    }
    if (!m_pCurCodec) {
        return false;  // closed
    }
    const VDL_VIDEO_DATA& video = input->video;
    const uint32_t width = uint16_t(video.width);
    const uint32_t height = uint16_t(video.height);
    const bool key = video.frameType == 1;

    // A new stream: another name, codec or size.
    if (m_strName != name || m_codec != video.codec || m_width != width || m_height != height) {
        if (m_nCodecMode == kModeSoftware) {
            m_pCurCodec = m_pSWCodec;
        } else if (!m_pHWCodec && IsLarge(width, height)) {
            SwitchToHardware();
        }
        m_strName = name;
        m_codec = video.codec;
        m_width = width;
        m_height = height;
        m_bWaitKeyFrame = true;
        m_nRetryCount = 0;
        m_nHWCodecErrorCount = 0;
        m_tLastHWCodecError = 0;
        m_bHWCodecNoRetry = false;
    }

    if (m_bWaitKeyFrame) {
        if (!key) {
            return false;
        }
        m_bWaitKeyFrame = false;
    }

    // Hardware again, at key frames, within the limits.
    if (key && m_pCurCodec->GetType() == VD_TYPE_SOFTWARE && m_nCodecMode == kModeHardware && !m_bHWCodecNoRetry &&
        m_nRetryCount < kMaxRetries && IsLarge(width, height) && SwitchToHardware()) {
        ++m_nRetryCount;
        WriteLog(ZEM_LOG_SITE("CVideoDecoder::Decode"),
                 "INFO - set current CODEC to QSV (new session). RetryCount=%d\r\n", m_nRetryCount);
    }

    if (m_pCurCodec->DecodeFrame(name, input, output)) {
        if (key && m_pCurCodec->GetType() != VD_TYPE_SOFTWARE) {
            m_nRetryCount = 0;
        }
        return true;
    }
    if (m_pCurCodec->IsExternalError()) {
        m_bWaitKeyFrame = true;
        WriteLog(ZEM_LOG_SITE("CVideoDecoder::Decode"),
                 "INFO - Skip decoding until next key frame is received because decoding error is external "
                 "factors.\r\n");
        return true;
    }
    if (m_pCurCodec->GetType() == VD_TYPE_SOFTWARE) {
        m_bWaitKeyFrame = true;
        return false;
    }

    // The hardware failed: software takes over, from this key frame or from the next.
    if (!m_bHWCodecNoRetry) {
        CountHardwareError();
    }
    ReturnHardwareDecoder();
    m_pCurCodec = m_pSWCodec;
    m_pCurCodec->Reset();
    if (key && m_pCurCodec->DecodeFrame(name, input, output)) {
        return true;
    }
    m_bWaitKeyFrame = true;
    return false;
}

void CVideoDecoder::Close()
{
    CScopedLock guard(m_lock);
    m_pCurCodec.reset();
    if (m_pSWCodec) {
        m_pSWCodec->Close();
        m_pSWCodec.reset();
    }
    ReturnHardwareDecoder();
}

void CVideoDecoder::ReleaseHardware()
{
    CScopedLock guard(m_lock);
    if (m_pHWCodec) {
        if (m_pCurCodec == m_pHWCodec) {
            m_pCurCodec = m_pSWCodec;
        }
        ReturnHardwareDecoder();
    }
    m_width = 0;
    m_height = 0;
}

void CVideoDecoder::ResetSize()
{
    CScopedLock guard(m_lock);
    if (m_pCurCodec) {
        m_pCurCodec->ResetSize();
    }
}

int CVideoDecoder::GetCodecMode()
{
    CScopedLock guard(m_lock);
    return m_nCodecMode;
}

uint32_t CVideoDecoder::GetCurrentType()
{
    CScopedLock guard(m_lock);
    return m_pCurCodec ? m_pCurCodec->GetType() : 0;
}

int CVideoDecoder::GetRetryCount()
{
    CScopedLock guard(m_lock);
    return m_nRetryCount;
}

int CVideoDecoder::GetHWErrorCount()
{
    CScopedLock guard(m_lock);
    return m_nHWCodecErrorCount;
}

bool CVideoDecoder::IsHWNoRetry()
{
    CScopedLock guard(m_lock);
    return m_bHWCodecNoRetry;
}
