#include "device/makers/CellinxDev.h"

#include "core/Log.h"
#include "device/TalkAudio.h"
#include "device/makers/CellinxTour.h"

#include <cstdlib>
#include <cstring>

namespace {

// A queued PTZ command owns its copy of the command text (arg2).
void FreeCellinxCommand(void* item, void*)
{
    std::unique_ptr<VDL_COMMAND_DATA> command(static_cast<VDL_COMMAND_DATA*>(item));
    if (command && command->code == VDL_CMD_PTZ) {
        std::unique_ptr<char[]> text(reinterpret_cast<char*>(command->arg2));
    }
}

}  // namespace

CCellinxDev::CCellinxDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CBaseDev(owner, info, callbacks)
{
    SetCommandFreeFunction(FreeCellinxCommand);
    m_talkPackets.reserve(kTalkBufferSize);
    m_encodeBuffer.reserve(kEncodeBufferSize);
    CScopedLock lock(m_streamLock);
    Reset();
}

CCellinxDev::~CCellinxDev()
{
    StopAndJoin();
    // Nothing else runs the device now: give up what its thread left open.
    EnableAudioSend(false);
    CloseVideo(true);
    CloseEvent();
    {
        std::lock_guard tour(m_tourLock);
        EndTourLocked();
    }
    m_commands.RemoveAll();
}

std::unique_ptr<CBaseDev> CCellinxDev::Create(CVDL* owner, const VDL_DEVICE_INFO& info,
                                              const VDL_CALLBACK_INFO& callbacks)
{
    return std::make_unique<CCellinxDev>(owner, info, callbacks);
}

void CCellinxDev::SetClock(std::shared_ptr<CDeviceClock> clock)
{
    std::lock_guard lock(m_clockLock);
    m_clock = clock ? std::move(clock) : CDeviceClock::System();
}

std::shared_ptr<CDeviceClock> CCellinxDev::GetClock()
{
    std::lock_guard lock(m_clockLock);
    return m_clock;
}

std::shared_ptr<INvsSession> CCellinxDev::GetSession()
{
    CScopedLock lock(m_streamLock);
    return m_session;
}

int32_t CCellinxDev::GetVideoCount()
{
    CScopedLock lock(m_streamLock);
    return m_videoCount;
}

int32_t CCellinxDev::GetAudioCount()
{
    CScopedLock lock(m_streamLock);
    return m_audioCount;
}

int32_t CCellinxDev::GetTransCount()
{
    CScopedLock lock(m_streamLock);
    return m_transCount;
}

bool CCellinxDev::IsTalkOn()
{
    CScopedLock lock(m_streamLock);
    return m_talkOn;
}

std::unique_ptr<CStreamData> CCellinxDev::MakeNotify(int32_t kind, int32_t state) const
{
    return CreateNotify(kind, state, static_cast<uint32_t>(GetDeviceNumber()),
                        static_cast<uint32_t>(GetDisplayNumber()), static_cast<uint32_t>(GetStreamIndex()));
}

int32_t CCellinxDev::ExecCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_PTZ: {
        const char* text = reinterpret_cast<const char*>(command->arg2);
        auto* reply = reinterpret_cast<int32_t*>(command->arg3);
        if (command->arg4 == 0) {
            return PTZControl(static_cast<int32_t>(command->arg1), text != nullptr ? text : "", reply);
        }
        // Run later on the device thread, with a copy of the text the caller may free.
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
        return SetHomePreset(command->arg2 != 0, reinterpret_cast<const char*>(command->arg3));
    case VDL_CMD_PTZ_HOME_REARM:
        return ArmHomePreset(command->arg2 != 0);
    case VDL_CMD_PORT_CONTROL:
        return SendPortControl(static_cast<int32_t>(command->arg1), reinterpret_cast<const uint8_t*>(command->arg2),
                               static_cast<int32_t>(command->arg3),
                               command->arg4 == 0 ? CELLINX_PORT_RS485 : CELLINX_PORT_OTHER);
    case VDL_CMD_TALK:
        return EnableAudioSend(command->arg2 != 0);
    case VDL_CMD_TALK_OPEN_BACKCHANNEL:
        return OpenTalk(reinterpret_cast<VDL_CAPTURE_FORMAT*>(command->arg3), reinterpret_cast<int32_t*>(command->arg2));
    case VDL_CMD_TALK_SEND_AUDIO:
        return SendTalkAudio(reinterpret_cast<const uint8_t*>(command->arg3), static_cast<int32_t>(command->arg2));
    case VDL_CMD_TALK_END:
        return CloseTalk();
    case VDL_CMD_TALK_SEND_ENCODED:
        return SendTalkPacket(static_cast<int32_t>(command->arg2), reinterpret_cast<const uint8_t*>(command->arg3));
    case VDL_CMD_TRANS_START:
        return StartTrans();
    case VDL_CMD_TRANS_STOP:
        return StopTrans();
    default:
        return CBaseDev::ExecCommand(command);
    }
}

bool CCellinxDev::DoJob()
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
        EnableAudioSend(false);
        CloseVideo(true);
        return false;
    case VDL_CMD_LIVE_OPEN_VID:
        result = OpenVideo(command->arg1, command->arg2, command->arg3);
        break;
    case VDL_CMD_LIVE_CLOSE_VID:
        result = CloseVideo(false);
        break;
    case VDL_CMD_LIVE_STATE:
        result = SetDigitalOut(static_cast<int32_t>(command->arg2));
        break;
    case VDL_CMD_PTZ: {
        const char* text = reinterpret_cast<const char*>(command->arg2);
        result = PTZControl(static_cast<int32_t>(command->arg1), text != nullptr ? text : "",
                            reinterpret_cast<int32_t*>(command->arg3));
        break;
    }
    case VDL_CMD_EVENT_OPEN:
        result = OpenEvent(command->arg1, command->arg2, command->arg3);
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

void CCellinxDev::Reset()
{
    m_displayNumber = -1;
    m_channelIndex = -1;
    m_streamIndex = -1;
    m_session.reset();
    m_videoCount = 0;
    m_audioCount = 0;
    m_transCount = 0;
    m_talkOn = false;
    m_signalLost = 0;
    m_ptz.pan = -1;
    m_ptz.tilt = -1;
    m_ptz.zoom = -1;
    m_ptz.moduleIdentified = 0;
    m_ptz.moduleProbed = 0;
    m_ptz.replySeen = 0;
    {
        std::lock_guard packets(m_talkPacketLock);
        m_talkPackets.clear();
    }
    std::lock_guard encode(m_encodeLock);
    m_encodeBuffer.clear();
    m_encoder.reset();
}

uint16_t CCellinxDev::StreamPort(int64_t stream) const
{
    const VDL_DEVICE_INFO& info = GetInfo();
    if (stream < 0 || stream >= static_cast<int64_t>(std::size(info.streamPath))) {
        return 0;
    }
    const char* text = info.streamPath[stream];
    return static_cast<uint16_t>(std::atoi(std::string(text, strnlen(text, sizeof(info.streamPath[0]))).c_str()));
}

std::shared_ptr<INvsSession> CCellinxDev::OpenSession(int64_t stream, uint8_t channel, uint8_t mode)
{
    const VDL_DEVICE_INFO& info = GetInfo();
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    return NETSESSION_InitEx(text(info.address, sizeof(info.address)), StreamPort(stream), channel, nullptr,
                             text(info.user, sizeof(info.user)), text(info.password, sizeof(info.password)), mode);
}

bool CCellinxDev::SendStreams(int32_t value)
{
    return m_session && m_session->SendControl(NVS_TAG_STYP, &value, sizeof(value)) == 0;
}

void CCellinxDev::StopThreads(const char* site)
{
    m_cmd.Stop();
    if (!m_live.IsStopRequested()) {
        m_live.Stop();
    }
    if (!m_cmd.Wait(2)) {
        WriteLog(LogSite{__FILE__, site, __LINE__, nullptr}, "stop cellinx command thread failed\n");
        m_cmd.StopAndJoin();  // the thread uses the session and the device: never leave it running
    }
    if (!m_live.Wait(2)) {
        WriteLog(LogSite{__FILE__, site, __LINE__, nullptr}, "stop cellinx live thread failed\n");
        m_live.StopAndJoin();
    }
}

int32_t CCellinxDev::OpenVideo(int64_t target, int64_t channel, int64_t stream)
{
    CScopedLock lock(m_streamLock);
    if (m_videoCount > 0) {
        ++m_videoCount;
        return VDL_RESULT_OK;
    }
    if (m_session) {
        return VDL_RESULT_FAILED;  // another mode's session is open: it is not dropped unreleased
    }
    m_channelIndex = static_cast<int32_t>(channel);
    m_deviceNumber = static_cast<int32_t>((static_cast<uint64_t>(target) >> 24) & 0xFF);
    m_displayNumber = static_cast<int32_t>(target & 0xFFFFFF);
    m_streamIndex = static_cast<int32_t>(stream);
    if (!m_live.Start(this)) {
        return VDL_RESULT_FAILED;
    }
    m_session = OpenSession(stream, static_cast<uint8_t>(channel + 1), NVS_MODE_LIVE);
    if (m_session && m_cmd.Start(this)) {
        ++m_videoCount;
        ++m_audioCount;
        return VDL_RESULT_OK;
    }
    StopThreads("CCellinxDev::OpenVideo");
    Reset();
    return VDL_RESULT_FAILED;
}

int32_t CCellinxDev::CloseVideo(bool forced)
{
    {
        CScopedLock lock(m_streamLock);
        --m_videoCount;
        if (m_videoCount < 0 || (m_videoCount > 0 && forced)) {
            m_videoCount = 0;
        }
        if (m_videoCount > 0) {
            // The audio count is lowered with the last video close only: the session still carries the
            // audio of the videos left open, and the audio server must go on reading the device as sending.
            return VDL_RESULT_OK;
        }
    }
    StopPresetTour();
    EnableAudioSend(false);
    CloseAudio();
    CScopedLock lock(m_streamLock);
    StopThreads("CCellinxDev::CloseVideo");
    Reset();
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::CloseAudio()
{
    CScopedLock lock(m_streamLock);
    --m_audioCount;
    WriteLog(ZEM_LOG_SITE("CCellinxDev::CloseAudio"), "CLOSE: %d\n", m_audioCount);
    m_audioCount = 0;
    if (m_videoCount == 0 && m_transCount != 0) {
        StopThreads("CCellinxDev::CloseAudio");
        Reset();
        return VDL_RESULT_OK;
    }
    if (!m_session) {
        return VDL_RESULT_OK;
    }
    const int32_t value = (m_videoCount >= 1 ? kStreamVideo : 0) | (m_talkOn ? kStreamTalk : 0);
    return SendStreams(value) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CCellinxDev::OpenEvent(int64_t display, int64_t channel, int64_t stream)
{
    CScopedLock lock(m_streamLock);
    if (m_session) {
        return VDL_RESULT_FAILED;  // another session is open: it is not dropped unreleased
    }
    m_displayNumber = static_cast<int32_t>(display);
    m_channelIndex = static_cast<int32_t>(channel);
    m_streamIndex = static_cast<int32_t>(stream);
    if (!m_live.Start(this)) {
        return VDL_RESULT_FAILED;
    }
    m_session = OpenSession(stream, static_cast<uint8_t>(channel + 1), NVS_MODE_EVENT);
    if (m_session && m_cmd.Start(this)) {
        return VDL_RESULT_OK;
    }
    StopThreads("CCellinxDev::OpenEvent");
    Reset();
    return VDL_RESULT_FAILED;
}

int32_t CCellinxDev::CloseEvent()
{
    StopPresetTour();
    CScopedLock lock(m_streamLock);
    StopThreads("CCellinxDev::CloseEvent");
    Reset();
    return VDL_RESULT_OK;
}

int32_t CCellinxDev::SetDigitalOut(int32_t value)
{
    const std::shared_ptr<INvsSession> session = GetSession();
    if (!m_live.IsRunning() || !session) {
        return VDL_RESULT_FAILED;
    }
    return session->SendControl(NVS_TAG_DOUT, &value, sizeof(value)) == 0 ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

int32_t CCellinxDev::SendPortControl(int32_t channel, const uint8_t* data, int32_t length, uint16_t code)
{
    const std::shared_ptr<INvsSession> session = GetSession();
    if (!m_live.IsRunning() || !session || data == nullptr || length <= 0 || length > 1024) {
        return VDL_RESULT_FAILED;
    }
    std::vector<uint8_t> payload(4 + static_cast<size_t>(length));
    const auto wireChannel = static_cast<uint16_t>(channel + 1);
    std::memcpy(payload.data(), &wireChannel, 2);
    std::memcpy(payload.data() + 2, &code, 2);
    std::memcpy(payload.data() + 4, data, static_cast<size_t>(length));
    return session->SendControl(NVS_TAG_PCTL, payload.data(), static_cast<int32_t>(payload.size())) == 0
               ? VDL_RESULT_OK
               : VDL_RESULT_FAILED;
}
