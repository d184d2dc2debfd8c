#include "device/rtsp/RTPRTSP.h"

#include "core/Log.h"
#include "core/RetryLog.h"
#include "core/TextUtil.h"
#include "device/rtsp/BaseHTTP.h"
#include "device/RTPBaseDev.h"
#include "net/Sock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A queued talk-back send owns its audio (arg1).
void FreeSessionCommand(void* item, void*)
{
    std::unique_ptr<VDL_COMMAND_DATA> command(static_cast<VDL_COMMAND_DATA*>(item));
    if (command && command->code == VDL_CMD_TALK_SEND_ENCODED) {
        std::unique_ptr<uint8_t[]> audio(reinterpret_cast<uint8_t*>(command->arg1));
    }
}

}  // namespace

CRTPRTSP::CRTPRTSP(CVDL* owner, CRTPBaseDev* device)
    : CBaseDev(owner, device->GetInfo(), device->GetCallbacks()), m_device(device), m_clock(device->GetSessionClock())
{
    SetCommandFreeFunction(FreeSessionCommand);
}

CRTPRTSP::~CRTPRTSP()
{
    StopAndJoin();
    Close(false);
    m_commands.RemoveAll();
}

RTSP_URL_PARTS CRTPRTSP::SplitUrl(const std::string& url)
{
    RTSP_URL_PARTS parts;
    size_t start = 0;
    parts.port = 554;
    if (size_t at = url.find("http://"); at != std::string::npos) {
        start = at + 7;
        parts.port = 80;
    } else if (size_t at = url.find("rtsp://"); at != std::string::npos) {
        start = at + 7;
    }
    const size_t slash = url.find('/', start);
    parts.path = slash == std::string::npos ? std::string() : url.substr(slash);
    std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // "user:password@" belongs to the authority only; an "@" in the path is the path's.
    if (size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        if (size_t colon = userInfo.find(':'); colon != std::string::npos) {
            parts.user = userInfo.substr(0, colon);
            parts.password = userInfo.substr(colon + 1);
        }
        authority.erase(0, at + 1);
    }
    // A port that is no number a port can be (past 65535, negative, followed by more) keeps the default
    // rather than wrapping onto another port.
    if (size_t colon = authority.rfind(':'); colon != std::string::npos) {
        if (int64_t port = 0; ParseWholeNumber(std::string_view(authority).substr(colon + 1), port, 0, UINT16_MAX)) {
            parts.port = static_cast<uint16_t>(port);
        }
        authority.resize(colon);
    }
    parts.host = authority;
    return parts;
}

RTSP_URL_PARTS CRTPRTSP::ParseUrl(const std::string& url, const VDL_DEVICE_INFO& info)
{
    RTSP_URL_PARTS parts = SplitUrl(url);
    const std::string address = info.address;
    if (IsDottedAddress(address) == 0 || url.find(address) == std::string::npos) {
        parts.port = info.port;
    }
    parts.host = address;
    return parts;
}

std::unique_ptr<CBaseTCP> CRTPRTSP::CreateSession(int32_t transport, const VDL_DEVICE_INFO& info, CQueue* queue)
{
    switch (transport) {
    case VDL_TRANSPORT_TCP:
        return std::make_unique<CBaseTCP>(info, queue);
    case VDL_TRANSPORT_HTTP:
        return std::make_unique<CBaseHTTP>(info, queue);
    case VDL_TRANSPORT_HTTPS:
        return std::make_unique<CBaseHTTPS>(info, queue);
    default:
        return nullptr;
    }
}

std::unique_ptr<CBaseRTP> CRTPRTSP::CreateReceiver(int32_t transport)
{
    switch (transport) {
    case VDL_TRANSPORT_TCP:
        return std::make_unique<CRTPoverRTSP>();
    case VDL_TRANSPORT_HTTP:
    case VDL_TRANSPORT_HTTPS:
        return std::make_unique<CRTPoverHTTP>();
    default:
        return nullptr;
    }
}

void CRTPRTSP::ChangeStream(int32_t streamId, int32_t channel, int32_t openValue, int32_t streamIndex)
{
    std::lock_guard lock(m_rtpLock);
    if (m_rtp) {
        m_rtp->SetStreamNumbers(static_cast<uint32_t>(streamId), channel, openValue, streamIndex);
    }
}

bool CRTPRTSP::DoJob()
{
    VdlCommandPtr command = TakeCommand(CQueue::kInfinite);
    if (!command) {
        return true;  // woken to stop
    }
    switch (command->code) {
    case VDL_CMD_DEV_STOP:
        Close(false);
        return false;
    case VDL_CMD_RTSP_KEEP_ALIVE:
        if (m_rtsp) {
            m_rtsp->KeepAlive();
        }
        break;
    case VDL_CMD_LIVE_OPEN_VID:
        Open(command->arg1);
        break;
    case VDL_CMD_LIVE_CLOSE_VID:
        Close(command->arg1 == 1);
        break;
    case VDL_CMD_TALK_OPEN_BACKCHANNEL:
        StartTalk();
        break;
    case VDL_CMD_TALK_END:
        EndTalk();
        break;
    case VDL_CMD_TALK_SEND_ENCODED:
        SendAudioBackchannel(reinterpret_cast<const uint8_t*>(command->arg1), command->arg2);
        break;
    default:
        break;
    }
    return true;
}

bool CRTPRTSP::Open(int64_t arg)
{
    m_openArg = arg;
    const std::string key = GetKey();
    const char* failure = nullptr;
    int32_t transport = 0;
    if (!Stopping()) {
        const VDL_DEVICE_INFO& info = m_device->GetInfo();
        m_url = m_device->MakeUrl(info, static_cast<int32_t>(arg));
        m_parts = ParseUrl(m_url, info);
        m_device->WantBackChannel(m_backChannelWanted);
        const int32_t index = m_device->GetStreamIndex();
        transport = index >= 0 && index < static_cast<int32_t>(std::size(info.transport)) ? info.transport[index] : 0;
        m_rtsp = m_url.empty() ? nullptr : CreateSession(transport, GetInfo(), &m_commands);
        if (!m_rtsp) {
            failure = m_url.empty() ? "no stream path" : "no such transport";
        }
    }
    if (m_rtsp && !Stopping()) {
        bool opened = OpenSession(true);
        if (!opened && m_rtsp->GetPlayRefusal() != 0 && !Stopping()) {
            // Some cameras refuse PLAY's start position on a live stream and leave the refused session's
            // media broken: a new session at once, whose PLAY names no position (the stream plays from now).
            m_attemptLines.Write(ZEM_LOG_SITE("CRTPRTSP::Open"), 0,
                                 FormatText("INFO - %s: PLAY with a start position refused (%d); a new session "
                                            "without it.\r\n",
                                            key.c_str(), m_rtsp->GetPlayRefusal()));
            m_rtsp->Close(false);
            m_rtsp = CreateSession(transport, GetInfo(), &m_commands);
            opened = m_rtsp && OpenSession(false);
        }
        if (!opened) {
            failure = "the RTSP session did not open";
        }
    }
    if (failure == nullptr && m_rtsp && !Stopping()) {
        std::unique_ptr<CBaseRTP> rtp = CreateReceiver(transport);
        RTP_RECEIVER_PARAMS receiver;
        receiver.streamId = static_cast<uint32_t>(m_device->GetVideoStreamId());
        receiver.channel = static_cast<uint32_t>(m_device->GetVideoChannel());
        receiver.openValue = m_device->GetOpenValue();
        receiver.streamIndex = static_cast<uint32_t>(m_device->GetStreamIndex());
        receiver.deliveryQueue = m_device->GetDeliveryQueue();
        if (rtp && rtp->Start(m_rtsp.get(), receiver)) {
            std::lock_guard lock(m_rtpLock);
            m_rtp = std::move(rtp);
        } else {
            failure = "no receiver for the stream";
        }
    }
    if (failure == nullptr && m_rtp) {
        if (m_backChannelWanted == 0) {
            SetBackChannelFormat(RTSP_AUDIO_FORMAT{});
        } else {
            SetBackChannelFormat(m_rtsp->GetSdp().backChannelFormat);
            // Talk-back asked for before the session was up starts now.
            if (m_device->TakeTalkPending()) {
                m_device->SendCommand(m_device->GetKey(), VDL_CMD_TALK, 0, 1);
            }
        }
        WriteLog(ZEM_LOG_SITE("CRTPRTSP::Open"), "INFO - %s: streaming from %s:%u.\r\n", key.c_str(),
                 m_parts.host.c_str(), m_parts.port);
        CRetryLog::For("camera " + key).Succeeded();
        m_attemptLines.Clear();
        if (m_refusedDelayMs != 0) {
            WriteLog(ZEM_LOG_SITE("CRTPRTSP::Open"), "INFO - %s: the camera took the credentials again.\r\n",
                     key.c_str());
            m_refusedDelayMs = 0;
        }
        return true;
    }
    const bool stopping = Stopping();
    const int delayMs = stopping ? 0 : NextDelayAfterFailure(failure, transport);
    m_attemptLines.EndAttempt();
    Close(!stopping, delayMs);
    return false;
}

bool CRTPRTSP::OpenSession(bool playRange)
{
    m_rtsp->SetOwnerThread(this);
    const RTP_SESSION_OPTIONS options = m_device->GetSessionOptions();
    RTSP_OPEN_PARAMS params;
    params.address = m_parts.host;
    params.port = m_parts.port;
    params.url = m_url;
    params.tunnelPath = m_parts.path;
    params.user = m_parts.user;
    params.password = m_parts.password;
    params.connectTimeoutMs = kConnectTimeoutMs;
    params.digest = options.digestMemory;
    params.noQop = options.noQop != 0;
    params.setupBackChannel = options.setupBackChannel != 0;
    params.backChannel = m_backChannelWanted;
    params.stopFlag = &m_stopFlag;
    params.metadataWanted = options.metadataOption != 0;
    params.playRange = playRange;
    params.attemptLines = &m_attemptLines;
    const bool opened = m_rtsp->Open(params);
    // Once Digest was asked for, the camera gets no Basic on later attempts.
    m_device->SetDigestMemory(params.digest);
    if (opened) {
        m_rtsp->SetNetworkOrder(true);
        m_backChannelWanted = params.backChannel;
    }
    return opened;
}

int CRTPRTSP::NextDelayAfterFailure(const char* failure, int32_t transport)
{
    const std::string key = GetKey();
    if (!m_rtsp || m_rtsp->GetStatusCode() != 401) {
        // Tried again: a warning until the camera stays away.
        const int level = CRetryLog::For("camera " + key).Failed();
        m_attemptLines.Write(ZEM_LOG_SITE("CRTPRTSP::Open"), level,
                             FormatText("%s%s: %s (%s:%u, transport %d); trying again in %d s.\r\n",
                                        CRetryLog::Prefix(level), key.c_str(), failure != nullptr ? failure : "stopped",
                                        m_parts.host.c_str(), m_parts.port, transport, kRetryDelayMs / 1000));
        return std::max(kRetryDelayMs, m_refusedDelayMs);
    }
    // Refused credentials: every failed login may count against the account on the camera.
    const int next = m_refusedDelayMs == 0 ? kRetryDelayMs : std::min(m_refusedDelayMs * 2, kMaxRefusedDelayMs);
    if (next != m_refusedDelayMs) {
        WriteLog(ZEM_LOG_SITE("CRTPRTSP::Open"),
                 "ERROR - %s: the camera refused the credentials (%s:%u); trying again in %d s.\r\n", key.c_str(),
                 m_parts.host.c_str(), m_parts.port, next / 1000);
    }
    m_refusedDelayMs = next;
    return next;
}

void CRTPRTSP::Close(bool reconnect, int delayMs)
{
    std::unique_ptr<CBaseRTP> rtp;
    {
        std::lock_guard lock(m_rtpLock);
        rtp = std::move(m_rtp);
    }
    if (rtp) {
        rtp->Close();  // the receiver stops reading before the session closes its connections
        rtp.reset();   // one still running after its wait is waited for (logged)
    }
    if (m_rtsp) {
        m_rtsp->Close(reconnect);
        m_rtsp.reset();
    }
    m_url.clear();
    m_parts = RTSP_URL_PARTS{};
    SetBackChannelFormat(RTSP_AUDIO_FORMAT{});
    if (reconnect && WaitToReconnect(delayMs)) {
        PostCommand(VDL_CMD_LIVE_OPEN_VID, m_openArg);
    }
}

bool CRTPRTSP::WaitToReconnect(int delayMs)
{
    // Passes of 100 ms, each looking at the queue, so that a stop or close ends even a long wait.
    for (int pass = 0; pass < delayMs / 100; ++pass) {
        m_clock->Sleep(100);
        if (Stopping()) {
            return false;
        }
        for (;;) {
            const auto* head = static_cast<const VDL_COMMAND_DATA*>(m_commands.Peek());
            if (head == nullptr) {
                break;
            }
            if (head->code == VDL_CMD_DEV_STOP) {
                return false;  // taken next by the thread
            }
            if (head->code == VDL_CMD_LIVE_CLOSE_VID) {
                VdlCommandPtr close = TakeCommand(0);
                ReportCommandDone(close.get(), VDL_RESULT_OK);
                return false;
            }
            if (head->code != VDL_CMD_RTSP_KEEP_ALIVE) {
                break;
            }
            TakeCommand(0);  // a keep-alive of the closed session
        }
    }
    return true;
}

RTSP_AUDIO_FORMAT CRTPRTSP::GetBackChannelFormat() const
{
    std::lock_guard lock(m_formatLock);
    return m_backChannelFormat;
}

void CRTPRTSP::SetBackChannelFormat(const RTSP_AUDIO_FORMAT& format)
{
    std::lock_guard lock(m_formatLock);
    m_backChannelFormat = format;
}

int32_t CRTPRTSP::StartTalk()
{
    if (!m_rtsp || !m_rtsp->StartBackChannel()) {
        return VDL_RESULT_FAILED;
    }
    WriteLog(ZEM_LOG_SITE("CRTPRTSP::StartTalk"), "Start Talk\n");
    // The audio queued behind this start would find no channel until the receiver has read the
    // SETUP reply: wait for it here, so that the first pieces are not dropped.
    for (int waited = 0; m_rtsp->GetBackChannelSetupCSeq() != 0 && m_rtsp->GetRtpChannel(RtspMedia::BackChannel) < 0;
         waited += 10) {
        if (Stopping() || waited >= kBackChannelReplyMs) {
            WriteLog(ZEM_LOG_SITE("CRTPRTSP::StartTalk"), "ERROR - %s: no back-channel reply within %d ms.\r\n",
                     GetKey().c_str(), kBackChannelReplyMs);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return VDL_RESULT_OK;
}

int32_t CRTPRTSP::EndTalk()
{
    if (m_rtsp && m_rtsp->StopBackChannel()) {
        WriteLog(ZEM_LOG_SITE("CRTPRTSP::EndTalk"), "End Talk\n");
        return VDL_RESULT_OK;
    }
    return VDL_RESULT_FAILED;
}

void CRTPRTSP::SendAudioBackchannel(const uint8_t* audio, int64_t length)
{
    if (audio == nullptr || length <= 0 || length > 0x7fffffff || !m_rtp || !m_rtsp ||
        m_rtsp->GetRtpChannel(RtspMedia::BackChannel) < 0) {
        return;
    }
    if (!m_rtp->SendBackChannelAudio(audio, static_cast<int>(length))) {
        WriteLog(ZEM_LOG_SITE("CRTPRTSP::SendAudioBackchannel"), "OnAudioBackchannel failed\n");
    }
}
