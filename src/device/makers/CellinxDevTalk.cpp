// Talk-back of a Cellinx device: the device's own microphone capture, audio handed over by a caller,
// and the group broadcast's transmission. All switch the talk-back stream of the session on and off,
// opening a talk-back session when nothing else is open.
//
// The capture thread's callback takes the stream lock for a moment (the session), so a capture is
// always stopped with the stream lock free.

#include "core/Log.h"
#include "device/TalkAudio.h"
#include "device/makers/CellinxDev.h"

#include <cstring>

std::shared_ptr<INvsSession> CCellinxDev::OpenTalkSession()
{
    return OpenSession(0, 1, NVS_MODE_TALK);
}

void CCellinxDev::TalkFormat(VDL_CAPTURE_FORMAT& format, int32_t& codec) const
{
    const NVS_ITEM_INFO item = m_session ? m_session->GetItem() : NVS_ITEM_INFO{};
    const uint32_t rate = item.sampleRateCode == 32 ? 32000 : 8000;
    format = VDL_CAPTURE_FORMAT{};
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = rate;
    format.avgBytesPerSec = 2 * rate;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    format.size = 18;
    format.bufferCount = 2;
    format.bufferSize = 3840;
    if (item.audioCodec == NVS_TAG_A711) {
        codec = CELLINX_AUDIO_ALAW;
    } else if (item.audioCodec == NVS_TAG_U711) {
        codec = CELLINX_AUDIO_ULAW;
    } else if (item.audioCodec == NVS_TAG_G726) {
        codec = CELLINX_AUDIO_G726;
    } else {
        codec = 0;
    }
}

void CCellinxDev::SendAudioBatch(const std::shared_ptr<INvsSession>& session, const uint8_t* data, int32_t length)
{
    const NVS_ITEM_INFO item = session->GetItem();
    session->SendAudio(item.audioCodec, item.audioFormat1, item.audioFormat2, item.sampleRateCode, data, length);
}

int32_t CCellinxDev::EnableAudioSend(bool on)
{
    std::unique_ptr<ITalkSource> capture;
    {
        CScopedLock lock(m_streamLock);
        if (m_talkOn == on) {
            return VDL_RESULT_OK;
        }
        capture = std::move(m_capture);
    }
    capture.reset();  // waits for the capture thread

    CScopedLock lock(m_streamLock);
    if (m_videoCount > 0 || m_audioCount > 0) {
        const int32_t value = (m_videoCount > 0 ? kStreamVideo : 0) | (m_audioCount > 0 ? kStreamAudio : 0) |
                              (on ? kStreamTalk : 0);
        if (!SendStreams(value)) {
            return VDL_RESULT_FAILED;
        }
    } else if (on) {
        if (m_session) {
            return VDL_RESULT_FAILED;  // an event session carries no talk-back
        }
        m_session = OpenTalkSession();
        if (!m_session) {
            return VDL_RESULT_FAILED;
        }
    } else {
        m_session.reset();
    }
    {
        std::lock_guard encode(m_encodeLock);
        m_encoder.reset();
        m_encodeBuffer.clear();
    }
    if (on) {
        VDL_CAPTURE_FORMAT format;
        int32_t codec = 0;
        TalkFormat(format, codec);
        const std::shared_ptr<ITalkAudio> audio = GetTalkAudio();
        std::shared_ptr<ITalkEncoder> encoder;
        if (audio && codec != 0) {
            encoder = audio->OpenEncoder(static_cast<uint32_t>(codec), 8 * static_cast<int32_t>(format.samplesPerSec),
                                         static_cast<int32_t>(format.samplesPerSec), 1, 16);
        }
        if (encoder) {
            {
                std::lock_guard encode(m_encodeLock);
                m_encoder = encoder;
            }
            // The encoder before the capture: a capture that fails to start needs no stopping.
            m_capture = audio->StartCapture(format, [this](const uint8_t* pcm, int length) {
                OnTalkCaptured(pcm, length);
            });
        }
        if (!encoder || !m_capture) {
            {
                std::lock_guard encode(m_encodeLock);
                m_encoder.reset();
            }
            if (m_videoCount > 0 || m_audioCount > 0) {
                SendStreams(kStreamVideo | kStreamAudio);
            } else {
                m_session.reset();  // the talk-back session opened here
            }
            return VDL_RESULT_FAILED;
        }
    }
    m_talkOn = on;
    WriteLog(ZEM_LOG_SITE("CCellinxDev::EnableAudioSend"), "OPEN Talk: %d\n", on ? 1 : 0);
    return VDL_RESULT_OK;
}

void CCellinxDev::OnTalkCaptured(const uint8_t* pcm, int32_t count)
{
    const std::shared_ptr<INvsSession> session = GetSession();
    std::lock_guard encode(m_encodeLock);
    if (!session || !m_encoder || pcm == nullptr) {
        return;
    }
    for (int32_t at = 0; at + kTalkSlice <= count; at += kTalkSlice) {
        const uint8_t* out = nullptr;
        int outLength = 0;
        if (!m_encoder->Encode(pcm + at, kTalkSlice, out, outLength) || out == nullptr || outLength <= 0) {
            continue;
        }
        // Exactly what the encoder gave: a batch never runs over its buffer.
        if (m_encodeBuffer.size() + static_cast<size_t>(outLength) > kEncodeBufferSize) {
            m_encodeBuffer.clear();
            continue;
        }
        m_encodeBuffer.insert(m_encodeBuffer.end(), out, out + outLength);
        if (m_encodeBuffer.size() >= kTalkBatch) {
            SendAudioBatch(session, m_encodeBuffer.data(), static_cast<int32_t>(m_encodeBuffer.size()));
            m_encodeBuffer.clear();
        }
    }
}

int32_t CCellinxDev::OpenTalk(VDL_CAPTURE_FORMAT* format, int32_t* codec)
{
    CScopedLock lock(m_streamLock);
    if (m_talkOn) {
        return VDL_RESULT_FAILED;
    }
    const int32_t value = kStreamTalk | (m_videoCount >= 1 ? kStreamVideo : 0) | (m_audioCount > 0 ? kStreamAudio : 0);
    if (!SendStreams(value)) {
        return VDL_RESULT_FAILED;
    }
    m_talkOn = true;
    VDL_CAPTURE_FORMAT talkFormat;
    int32_t talkCodec = 0;
    TalkFormat(talkFormat, talkCodec);
    if (format != nullptr) {
        *format = talkFormat;
    }
    if (codec != nullptr && talkCodec != 0) {
        *codec = talkCodec;
    }
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::SendTalkAudio(const uint8_t* data, int32_t length)
{
    const std::shared_ptr<INvsSession> session = GetSession();
    if (session && data != nullptr && length > 0) {
        SendAudioBatch(session, data, length);
    }
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::CloseTalk()
{
    std::unique_ptr<ITalkSource> capture;
    {
        CScopedLock lock(m_streamLock);
        if (m_talkOn) {
            const int32_t value = (m_videoCount >= 1 ? kStreamVideo : 0) | (m_audioCount > 0 ? kStreamAudio : 0);
            if (!SendStreams(value)) {
                return VDL_RESULT_FAILED;
            }
            capture = std::move(m_capture);
            if (value == 0) {
                Reset();
            }
            m_talkOn = false;
        }
    }
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::SendTalkPacket(int32_t length, const uint8_t* data)
{
    // A packet carries its length halved in one byte: longer packets cannot be framed.
    constexpr int32_t kMaxPacket = 510;
    if (data == nullptr || length < 0 || length > kMaxPacket) {
        return VDL_RESULT_FAILED;
    }
    // The session first, and the stream lock given back before the packet lock: Reset takes them the
    // other way round.
    std::shared_ptr<INvsSession> session;
    bool talkOnly = false;
    {
        CScopedLock lock(m_streamLock);
        session = m_session;
        talkOnly = m_videoCount < 1 && m_audioCount < 1;
    }
    std::lock_guard packets(m_talkPacketLock);
    if (length + static_cast<int32_t>(m_talkPackets.size()) + 4 > kTalkBufferSize - 1) {
        m_talkPackets.clear();
        return VDL_RESULT_FAILED;
    }
    m_talkPackets.insert(m_talkPackets.end(), {0x00, 0x01, static_cast<uint8_t>(length / 2), 0x00});
    m_talkPackets.insert(m_talkPackets.end(), data, data + length);
    if (m_talkPackets.size() >= kTalkBatch) {
        if (session) {
            SendAudioBatch(session, m_talkPackets.data(), static_cast<int32_t>(m_talkPackets.size()));
            if (talkOnly) {
                session->Receive();  // nothing else services a talk-back session
            }
        }
        m_talkPackets.clear();
    }
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::StartTrans()
{
    CScopedLock lock(m_streamLock);
    if (m_talkOn) {
        return VDL_RESULT_OK;
    }
    if (m_videoCount > 0 || m_audioCount > 0) {
        if (!SendStreams(kStreamVideo | kStreamAudio | kStreamTalk)) {
            return VDL_RESULT_FAILED;
        }
    } else {
        if (m_session) {
            return VDL_RESULT_FAILED;  // an event session carries no talk-back
        }
        m_session = OpenTalkSession();
        if (!m_session) {
            return VDL_RESULT_FAILED;
        }
        m_session->Receive();
    }
    ++m_transCount;
    m_talkOn = true;
    const VDL_DEVICE_INFO& info = GetInfo();
    WriteLog(ZEM_LOG_SITE("CCellinxDev::StartTrans"), "StartTrans!! - %s : %s\n", info.name, info.address);
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::StopTrans()
{
    CScopedLock lock(m_streamLock);
    if (--m_transCount < 0) {
        m_transCount = 0;
    }
    if (m_transCount > 0) {
        return VDL_RESULT_OK;
    }
    if (m_talkOn) {
        if (m_videoCount > 0 || m_audioCount > 0) {
            if (!SendStreams(kStreamVideo | kStreamAudio)) {
                WriteLog(ZEM_LOG_SITE("CCellinxDev::StopTrans"), "m_net_sess->sendControl() failed for StopTrans\r\n");
                return VDL_RESULT_FAILED;
            }
        } else {
            m_session.reset();
        }
        m_talkOn = false;
        const VDL_DEVICE_INFO& info = GetInfo();
        WriteLog(ZEM_LOG_SITE("CCellinxDev::StopTrans"), "StopTrans!! - %s : %s\n", info.name, info.address);
    }
    return VDL_RESULT_OK;
}
