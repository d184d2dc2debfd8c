// Talk-back of a stream sub-device: the microphone, a wave file or audio the caller encoded, sent over
// the session's ONVIF audio back-channel in the codec the camera announced for it.

#include "core/Log.h"
#include "core/Thread.h"
#include "core/Tick.h"
#include "device/RTPBaseDev.h"
#include "device/rtsp/RTPRTSP.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kMicPiece = 320;        // 20 ms of 8 kHz 16-bit mono
constexpr int kSamplesPerPiece = 160;
constexpr uint64_t kPieceMs = 20;
constexpr uint64_t kAheadMs = 30;     // the wave sender may run this far ahead of the clock

}  // namespace

bool CRTPBaseDev::IsTalkOn()
{
    CScopedLock lock(m_sessionLock);
    return m_talkOn;
}

bool CRTPBaseDev::IsTalkPending()
{
    CScopedLock lock(m_sessionLock);
    return m_talkPending;
}

int32_t CRTPBaseDev::MakeCaptureFormat(const VDL_TALK_FORMAT& format, VDL_CAPTURE_FORMAT& capture)
{
    capture = VDL_CAPTURE_FORMAT{};
    capture.formatTag = 1;
    capture.channels = static_cast<uint16_t>(format.channels);
    capture.samplesPerSec = static_cast<uint32_t>(format.sampleRate);
    capture.bitsPerSample = static_cast<uint16_t>(format.bitsPerSample);
    capture.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    capture.avgBytesPerSec = capture.samplesPerSec * capture.blockAlign;
    capture.size = 18;
    capture.bufferCount = 2;
    capture.bufferSize = kMicPiece;
    return capture.blockAlign;
}

int32_t CRTPBaseDev::GetBackChannelFormat(VDL_TALK_FORMAT& format)
{
    CScopedLock lock(m_sessionLock);
    if (!m_session) {
        return 0;
    }
    const RTSP_AUDIO_FORMAT audio = m_session->GetBackChannelFormat();
    VDL_TALK_FORMAT found;
    found.codec = audio.codec;
    found.bitRate = audio.bitRate;
    found.sampleRate = audio.sampleRate;
    found.channels = audio.channels;
    found.bitsPerSample = audio.bitsPerSample;
    if (!found.IsComplete()) {
        return 0;
    }
    format = found;
    return 1;
}

int32_t CRTPBaseDev::StartTalkSession(const VDL_TALK_FORMAT&)
{
    CScopedLock lock(m_sessionLock);
    if (!m_session) {
        return 0;
    }
    return m_session->SendCommand(GetKey() + "-rtsp", VDL_CMD_TALK_OPEN_BACKCHANNEL) == VDL_RESULT_OK ? 1 : 0;
}

void CRTPBaseDev::EndTalkSession()
{
    CScopedLock lock(m_sessionLock);
    if (m_session) {
        m_session->SendCommand(GetKey() + "-rtsp", VDL_CMD_TALK_END);
    }
}

int32_t CRTPBaseDev::SendTalkAudio(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0) {
        return 0;
    }
    CScopedLock lock(m_sessionLock);
    if (!m_session) {
        return 0;
    }
    auto copy = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    std::memcpy(copy.get(), data, static_cast<size_t>(length));
    // The session's queue owns the copy from here, also when it refuses it.
    const int32_t result = m_session->SendCommand(GetKey() + "-rtsp", VDL_CMD_TALK_SEND_ENCODED,
                                                  reinterpret_cast<int64_t>(copy.release()), length);
    return result == VDL_RESULT_OK ? 1 : 0;
}

std::shared_ptr<ITalkEncoder> CRTPBaseDev::OpenTalkEncoder(const VDL_TALK_FORMAT& format)
{
    std::shared_ptr<ITalkAudio> audio = GetTalkAudio();
    std::shared_ptr<ITalkEncoder> encoder;
    if (audio) {
        encoder = audio->OpenEncoder(format.codec, format.bitRate, format.sampleRate, format.channels,
                                     format.bitsPerSample);
    }
    if (!encoder) {
        WriteLogLevel(ZEM_LOG_SITE("CRTPBaseDev::OpenTalkEncoder"), 1,
                      "ERROR - %s: no encoder for the back-channel codec %u.\r\n", GetKey().c_str(), format.codec);
    }
    return encoder;
}

int32_t CRTPBaseDev::StartMicCapture(const VDL_TALK_FORMAT& format)
{
    std::shared_ptr<ITalkAudio> audio = GetTalkAudio();
    if (!audio) {
        return 0;
    }
    VDL_CAPTURE_FORMAT capture;
    MakeCaptureFormat(format, capture);
    std::unique_ptr<ITalkSource> mic =
        audio->StartCapture(capture, [this](const uint8_t* pcm, int length) { OnMicAudio(pcm, length); });
    if (!mic) {
        return 0;
    }
    CScopedLock lock(m_sessionLock);
    m_mic = std::move(mic);
    return 1;
}

int32_t CRTPBaseDev::StartWaveFile(const VDL_TALK_FORMAT& format, const std::string& path)
{
    std::shared_ptr<ITalkAudio> audio = GetTalkAudio();
    if (!audio) {
        return 0;
    }
    VDL_CAPTURE_FORMAT capture;
    MakeCaptureFormat(format, capture);
    m_wavePacing = 0;  // before the reader starts: only its thread uses it from then on
    std::unique_ptr<ITalkSource> wave = audio->StartWave(
        path, capture,
        [this](const uint8_t* pcm, int length, bool first, const CThread& reader) {
            OnWaveAudio(pcm, length, first, reader);
        },
        [this] { OnWavClose(); });
    if (!wave) {
        return 0;
    }
    CScopedLock lock(m_sessionLock);
    m_wave = std::move(wave);
    return 1;
}

bool CRTPBaseDev::EncodeAndSend(ITalkEncoder& encoder, const uint8_t* pcm, int length)
{
    const uint8_t* out = nullptr;
    int outLength = 0;
    return encoder.Encode(pcm, length, out, outLength) && outLength > 0 && SendTalkAudio(out, outLength) != 0;
}

void CRTPBaseDev::OnMicAudio(const uint8_t* pcm, int length)
{
    std::shared_ptr<ITalkEncoder> encoder;
    {
        CScopedLock lock(m_sessionLock);
        encoder = m_talkOn ? m_micEncoder : nullptr;
    }
    if (!encoder || pcm == nullptr) {
        return;
    }
    for (int offset = 0; offset + kMicPiece <= length; offset += kMicPiece) {
        EncodeAndSend(*encoder, pcm + offset, kMicPiece);
    }
}

void CRTPBaseDev::OnWaveAudio(const uint8_t* pcm, int length, bool firstBlock, const CThread& reader)
{
    std::shared_ptr<ITalkEncoder> encoder;
    int piece = 0;
    {
        CScopedLock lock(m_sessionLock);
        encoder = m_talkOn ? m_waveEncoder : nullptr;
        piece = m_waveFormat.bitsPerSample / 8 * kSamplesPerPiece;
    }
    if (!encoder || pcm == nullptr || piece <= 0) {
        return;
    }
    for (int offset = 0; offset + piece <= length; offset += piece) {
        if (reader.IsStopRequested()) {
            return;
        }
        EncodeAndSend(*encoder, pcm + offset, piece);
        if (firstBlock || m_wavePacing == 0) {
            continue;  // the first block goes out as fast as it encodes
        }
        m_wavePacing += kPieceMs;
        if (m_wavePacing > GetTickCount64() + kAheadMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAheadMs));
        }
    }
    if (firstBlock || m_wavePacing == 0) {
        m_wavePacing = GetTickCount64();
    }
}

void CRTPBaseDev::OnWavClose()
{
    CScopedLock lock(m_sessionLock);
    if (!m_talkOn) {
        return;
    }
    // The reader's own thread: the ended reader stays until the next start or the teardown frees it.
    m_waveEncoder.reset();
    EndTalkSession();
    m_talkOn = false;
    WriteLog(ZEM_LOG_SITE("CRTPBaseDev::OnWavClose"), "Closed by ending a wave file\n");
}

void CRTPBaseDev::EndTalkLocked(std::unique_ptr<ITalkSource>& mic, std::unique_ptr<ITalkSource>& wave)
{
    mic = std::move(m_mic);
    wave = std::move(m_wave);
    m_micEncoder.reset();
    m_waveEncoder.reset();
    if (m_talkOn) {
        EndTalkSession();
        m_talkOn = false;
    }
}

int32_t CRTPBaseDev::Talk(bool on)
{
    std::unique_ptr<ITalkSource> mic;
    std::unique_ptr<ITalkSource> wave;
    int32_t result = VDL_RESULT_OK;
    {
        CScopedLock lock(m_sessionLock);
        if (!on) {
            m_talkPending = false;
            if (m_talkOn) {
                EndTalkLocked(mic, wave);
            }
        } else if (!m_talkOn) {
            VDL_TALK_FORMAT format;
            if (GetBackChannelFormat(format) == 0) {
                // The session device starts it again once it opened with a back-channel.
                m_talkPending = true;
                result = VDL_RESULT_FAILED;
            } else {
                mic = std::move(m_mic);  // an ended capture of an earlier talk
                m_micEncoder = OpenTalkEncoder(format);
                bool started = false;
                if (m_micEncoder && StartTalkSession(format) != 0) {
                    started = true;
                    if (StartMicCapture(format) != 0) {
                        m_talkOn = true;
                    }
                }
                if (!m_talkOn) {
                    m_micEncoder.reset();
                    if (started) {
                        EndTalkSession();
                    }
                    result = VDL_RESULT_FAILED;
                }
            }
        }
    }
    return result;  // the sources taken out end here, outside the lock
}

int32_t CRTPBaseDev::PlayWave(const char* path)
{
    std::unique_ptr<ITalkSource> ended;
    CScopedLock lock(m_sessionLock);
    if (m_talkOn) {
        return VDL_RESULT_OK;
    }
    VDL_TALK_FORMAT format;
    if (path == nullptr || GetBackChannelFormat(format) == 0) {
        return VDL_RESULT_FAILED;
    }
    ended = std::move(m_wave);  // a reader that ended by itself: its thread is gone
    m_waveFormat = format;
    m_waveEncoder = OpenTalkEncoder(format);
    bool started = false;
    if (m_waveEncoder && StartTalkSession(format) != 0) {
        started = true;
        if (StartWaveFile(format, path) != 0) {
            m_talkOn = true;
            return VDL_RESULT_OK;
        }
    }
    m_waveEncoder.reset();
    if (started) {
        EndTalkSession();
    }
    return VDL_RESULT_FAILED;
}

int32_t CRTPBaseDev::TalkCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_TALK_OPEN_BACKCHANNEL: {
        CScopedLock lock(m_sessionLock);
        VDL_TALK_FORMAT format;
        if (m_talkOn || GetBackChannelFormat(format) == 0) {
            return VDL_RESULT_FAILED;
        }
        if (auto* out = reinterpret_cast<VDL_TALK_FORMAT*>(command->arg2)) {
            *out = format;
        }
        if (auto* capture = reinterpret_cast<VDL_CAPTURE_FORMAT*>(command->arg3)) {
            MakeCaptureFormat(format, *capture);
        }
        if (StartTalkSession(format) == 0) {
            return VDL_RESULT_FAILED;
        }
        m_talkOn = true;
        return VDL_RESULT_OK;
    }
    case VDL_CMD_TALK_SEND_AUDIO:
    case VDL_CMD_TALK_SEND_ENCODED:
        if (command->arg2 > 0 && command->arg2 <= 0x7fffffff) {
            SendTalkAudio(reinterpret_cast<const uint8_t*>(command->arg3), static_cast<int>(command->arg2));
        }
        return VDL_RESULT_OK;
    case VDL_CMD_TALK_END:
    case VDL_CMD_TALK_WAVE_FILE: {
        if (command->code == VDL_CMD_TALK_WAVE_FILE && command->arg2 != 0) {
            return PlayWave(reinterpret_cast<const char*>(command->arg1));
        }
        std::unique_ptr<ITalkSource> mic;
        std::unique_ptr<ITalkSource> wave;
        {
            CScopedLock lock(m_sessionLock);
            if (m_talkOn) {
                EndTalkLocked(mic, wave);
            }
        }
        return VDL_RESULT_OK;  // the sources taken out end here, outside the lock
    }
    case VDL_CMD_TALK_QUERY_BACKCHANNEL: {
        VDL_TALK_FORMAT format;
        if (GetBackChannelFormat(format) == 0) {
            return VDL_RESULT_FAILED;
        }
        if (auto* out = reinterpret_cast<VDL_TALK_FORMAT*>(command->arg2)) {
            *out = format;
        }
        return VDL_RESULT_OK;
    }
    default:
        return VDL_RESULT_NOT_SUPPORTED;
    }
}
