#include "device/RTPBaseDev.h"

#include "core/Log.h"
#include "device/RTPPresetTourThread.h"
#include "device/rtsp/RTPRTSP.h"

#include <utility>

namespace {

// A queued PTZ command owns its copy of the query text (arg2).
void FreeSubDeviceCommand(void* item, void*)
{
    std::unique_ptr<VDL_COMMAND_DATA> command(static_cast<VDL_COMMAND_DATA*>(item));
    if (command && command->code == VDL_CMD_PTZ && command->arg4 != 0) {
        std::unique_ptr<char[]> text(reinterpret_cast<char*>(command->arg2));
    }
}

int32_t SubStreamId(int64_t arg)
{
    return static_cast<int32_t>((static_cast<uint64_t>(arg) >> 24) & 0xff);
}

int32_t SubChannel(int64_t arg)
{
    return static_cast<int32_t>(static_cast<uint64_t>(arg) & 0xffffff);
}

}  // namespace

CRTPBaseDev::CRTPBaseDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CBaseDev(owner, info, callbacks)
{
    SetCommandFreeFunction(FreeSubDeviceCommand);
}

CRTPBaseDev::~CRTPBaseDev()
{
    Shutdown();
    m_commands.RemoveAll();
}

void CRTPBaseDev::Shutdown()
{
    StopAndJoin();
    // Nothing else runs the sub-device now: close what its thread left open.
    CloseVideo(true);
    CloseAudio(true);
}

CRTPGenericDev::~CRTPGenericDev()
{
    Shutdown();
}

bool CRTPBaseDev::IsTalkCode(int32_t code)
{
    switch (code) {
    case VDL_CMD_TALK_OPEN_BACKCHANNEL:
    case VDL_CMD_TALK_SEND_AUDIO:
    case VDL_CMD_TALK_END:
    case VDL_CMD_TALK_WAVE_FILE:
    case VDL_CMD_TALK_SEND_ENCODED:
    case VDL_CMD_TALK_QUERY_BACKCHANNEL:
        return true;
    default:
        return false;
    }
}

bool CRTPBaseDev::HasMetaText() const
{
    return GetInfo().metaText1[0] != '\0' || GetInfo().metaText2[0] != '\0';
}

bool CRTPBaseDev::WantBackChannel(int32_t& wanted)
{
    CScopedLock lock(m_sessionLock);
    wanted = m_talkPending || m_talkOn ? 1 : 0;
    return wanted != 0;
}

std::string CRTPBaseDev::MakeUrl(const VDL_DEVICE_INFO& info, int32_t) const
{
    const int32_t index = GetStreamIndex();
    if (index < 0 || index >= static_cast<int32_t>(std::size(info.streamPath))) {
        return std::string();
    }
    return "rtsp://" + std::string(info.address) + ":" + std::to_string(info.port) + "/" + info.streamPath[index];
}

bool CRTPBaseDev::StartEventStream()
{
    return true;
}

bool CRTPBaseDev::StopEventStream()
{
    return true;
}

int32_t CRTPBaseDev::LiveState() const
{
    return m_live.IsRunning() ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

bool CRTPBaseDev::CanPtz() const
{
    return true;
}

bool CRTPBaseDev::SendPtz(const CTokenList&)
{
    return true;
}

void CRTPBaseDev::SetDigestMemory(int32_t digest)
{
    CScopedLock lock(m_sessionLock);
    m_sessionOptions.digestMemory = digest;
}

bool CRTPBaseDev::TakeTalkPending()
{
    CScopedLock lock(m_sessionLock);
    return std::exchange(m_talkPending, false);
}

void CRTPBaseDev::TakeLinkedStream(int64_t streamAndChannel)
{
    CScopedLock lock(m_sessionLock);
    m_audioStreamId = SubStreamId(streamAndChannel);
    m_audioChannel = SubChannel(streamAndChannel);
}

void CRTPBaseDev::SetClock(std::shared_ptr<CDeviceClock> clock)
{
    CScopedLock lock(m_ptzLock);
    m_clock = clock ? std::move(clock) : CDeviceClock::System();
}

void CRTPBaseDev::SetSessionClock(std::shared_ptr<CDeviceClock> clock)
{
    CScopedLock lock(m_sessionLock);
    m_sessionClock = clock ? std::move(clock) : CDeviceClock::System();
}

std::shared_ptr<CDeviceClock> CRTPBaseDev::GetSessionClock()
{
    CScopedLock lock(m_sessionLock);
    return m_sessionClock;
}

int32_t CRTPBaseDev::ExecCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_PTZ: {
        const char* text = reinterpret_cast<const char*>(command->arg2);
        if (command->arg4 == 0) {
            return RunPtz(static_cast<int32_t>(command->arg1), text != nullptr ? text : "");
        }
        // Run later on the sub-device thread, with a copy of the text.
        const std::string source = text != nullptr ? text : "";
        auto copy = std::make_unique<char[]>(source.size() + 1);
        source.copy(copy.get(), source.size());
        copy[source.size()] = '\0';
        VDL_COMMAND_DATA queued = *command;
        queued.arg2 = reinterpret_cast<int64_t>(copy.release());
        CBaseDev::ExecCommand(&queued);  // the queue owns the copy from here, also when it refuses
        return VDL_RESULT_OK;
    }
    case VDL_CMD_PTZ_HOME:
        return SetHome(command->arg2 != 0, reinterpret_cast<const char*>(command->arg3));
    case VDL_CMD_PTZ_HOME_REARM:
        return RearmHome(command->arg2 != 0);
    default:
        if (IsTalkCode(command->code)) {
            return VDL_RESULT_NO_DEVICE;  // talk-back to the camera is not built yet
        }
        return CBaseDev::ExecCommand(command);
    }
}

bool CRTPBaseDev::DoJob()
{
    VdlCommandPtr command = TakeCommand(100);
    if (!command) {
        if (!IsStopRequested()) {
            CheckHomeReturn();
        }
        return true;
    }
    int32_t result = VDL_RESULT_FAILED;
    switch (command->code) {
    case VDL_CMD_DEV_STOP:
        CloseVideo(true);
        CloseAudio(true);
        return false;
    case VDL_CMD_LIVE_OPEN_VID:
        result = OpenStream(*command, true);
        break;
    case VDL_CMD_LIVE_CLOSE_VID:
        result = CloseVideo(false);
        break;
    case VDL_CMD_LIVE_OPEN_AUD:
        result = OpenStream(*command, false);
        break;
    case VDL_CMD_LIVE_CLOSE_AUD:
        result = CloseAudio(false);
        break;
    case VDL_CMD_LIVE_CHANGE_STREAM:
        result = ChangeStream(*command);
        break;
    case VDL_CMD_LIVE_STATE:
        result = LiveState();
        break;
    case VDL_CMD_PTZ: {
        const char* text = reinterpret_cast<const char*>(command->arg2);
        result = RunPtz(static_cast<int32_t>(command->arg1), text != nullptr ? text : "");
        break;
    }
    case VDL_CMD_TALK:
        result = VDL_RESULT_NO_DEVICE;  // talk-back is not built yet
        break;
    case VDL_CMD_EVENT_OPEN:
        result = OpenEvent(*command);
        break;
    case VDL_CMD_EVENT_CLOSE:
        result = CloseEvent();
        break;
    default:
        break;
    }
    ReportCommandDone(command.get(), result);
    return true;
}

int32_t CRTPBaseDev::OpenStream(const VDL_COMMAND_DATA& command, bool video)
{
    std::atomic<int32_t>& opens = video ? m_videoOpens : m_audioOpens;
    {
        CScopedLock lock(m_sessionLock);
        m_openValue = static_cast<int32_t>(command.arg2);
        (video ? m_videoStreamId : m_audioStreamId) = SubStreamId(command.arg1);
        (video ? m_videoChannel : m_audioChannel) = SubChannel(command.arg1);
        m_streamIndex = static_cast<int32_t>(command.arg3);
        if (video) {
            m_urlVariant = static_cast<int32_t>(command.arg4);
        }
        const bool running = m_videoOpens > 0 || m_audioOpens > 0;
        ++opens;  // before the stream starts, so that its first records are delivered
        if (running) {
            return VDL_RESULT_OK;
        }
    }
    // Nothing of the stream ran. Only this thread opens and closes, so nobody else starts it meanwhile.
    return StartStream() ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

bool CRTPBaseDev::StartStream()
{
    if (m_live.Start(this)) {
        std::unique_ptr<CRTPRTSP> session = OpenSession();
        if (session && StartEventStream()) {
            CScopedLock lock(m_sessionLock);
            m_session = std::move(session);
            return true;
        }
        StopEventStream();
        m_live.Stop();
        CloseSession(std::move(session));
        m_live.Wait(3);
    }
    CScopedLock lock(m_sessionLock);
    Reset();
    return false;
}

std::unique_ptr<CRTPRTSP> CRTPBaseDev::OpenSession()
{
    auto session = std::make_unique<CRTPRTSP>(GetOwner(), this);
    const std::string key = GetKey() + "-rtsp";
    if (session->SendCommand(key, VDL_CMD_DEV_START) == VDL_RESULT_OK &&
        session->SendCommand(key, VDL_CMD_LIVE_OPEN_VID, GetUrlVariant()) == VDL_RESULT_OK) {
        return session;
    }
    CloseSession(std::move(session));
    return nullptr;
}

void CRTPBaseDev::CloseSession(std::unique_ptr<CRTPRTSP> session)
{
    if (!session) {
        return;
    }
    session->SetStopFlag(true);
    session->SendCommand(session->GetKey() + "-rtsp", VDL_CMD_DEV_STOP);
    // A session thread still busy after 10 s is waited for further by the destructor (logged).
    session->Wait(10);
}

int32_t CRTPBaseDev::CloseVideo(bool force)
{
    return CloseStream(m_videoOpens, force, "CRTPBaseDev::CloseVideo");
}

int32_t CRTPBaseDev::CloseAudio(bool force)
{
    return CloseStream(m_audioOpens, force, "CRTPBaseDev::CloseAudio");
}

int32_t CRTPBaseDev::CloseStream(std::atomic<int32_t>& opens, bool force, const char* site)
{
    {
        CScopedLock lock(m_sessionLock);
        const int32_t left = opens.load() - 1;
        opens = left < 0 || force ? 0 : left;
        if (m_videoOpens > 0 || m_audioOpens > 0) {
            return VDL_RESULT_OK;
        }
    }
    TearDown(site);
    return VDL_RESULT_OK;
}

void CRTPBaseDev::TearDown(const char* site)
{
    {
        std::lock_guard tour(m_tourLock);
        EndTourLocked();
    }
    std::unique_ptr<CRTPRTSP> session;
    {
        CScopedLock lock(m_sessionLock);
        if (m_session) {
            m_session->SetStopFlag(true);
        }
        m_live.Stop();
        m_talkPending = false;
        m_talkOn = false;
        StopEventStream();
        session = std::move(m_session);
    }
    CloseSession(std::move(session));
    if (!m_live.Wait(3)) {
        WriteLog(ZEM_LOG_SITE(site), "stop rtp live thread failed\n");
    }
    CScopedLock lock(m_sessionLock);
    Reset();
}

int32_t CRTPBaseDev::ChangeStream(const VDL_COMMAND_DATA& command)
{
    CScopedLock lock(m_sessionLock);
    m_openValue = static_cast<int32_t>(command.arg2);
    m_videoStreamId = SubStreamId(command.arg1);
    m_audioStreamId = SubStreamId(command.arg1);
    m_videoChannel = SubChannel(command.arg1);
    m_audioChannel = SubChannel(command.arg1);
    m_streamIndex = static_cast<int32_t>(command.arg3);
    if (m_session) {
        m_session->ChangeStream(m_videoStreamId, m_videoChannel, m_openValue, m_streamIndex);
    }
    return VDL_RESULT_OK;
}

int32_t CRTPBaseDev::OpenEvent(const VDL_COMMAND_DATA& command)
{
    {
        CScopedLock lock(m_sessionLock);
        m_videoStreamId = SubStreamId(command.arg1);
        m_videoChannel = SubChannel(command.arg1);
        m_openValue = static_cast<int32_t>(command.arg2);
        m_streamIndex = static_cast<int32_t>(command.arg3);
    }
    if (!m_live.Start(this)) {
        return VDL_RESULT_FAILED;
    }
    if (!StartEventStream()) {
        StopEventStream();
        m_live.Stop();
        m_live.Wait(2);
        CScopedLock lock(m_sessionLock);
        Reset();
        return VDL_RESULT_FAILED;
    }
    return VDL_RESULT_OK;
}

int32_t CRTPBaseDev::CloseEvent()
{
    StopEventStream();
    m_live.Stop();
    if (!m_live.Wait(2)) {
        WriteLog(ZEM_LOG_SITE("CRTPBaseDev::CloseEvent"), "stop rtp live thread failed\n");
    }
    CScopedLock lock(m_sessionLock);
    Reset();
    return VDL_RESULT_OK;
}

void CRTPBaseDev::Reset()
{
    m_videoStreamId = 0;
    m_audioStreamId = 0;
    m_videoChannel = -1;
    m_openValue = -1;
    m_audioChannel = -1;
    m_streamIndex = -1;
    m_urlVariant = 0;
    m_videoOpens = 0;
    m_audioOpens = 0;
    m_talkOn = false;
    m_talkPending = false;
}
