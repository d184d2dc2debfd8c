#include "device/makers/HitronNVRPB.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TokenList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int HtDecimal(const std::string& text, size_t from, size_t count)
{
    return from < text.size() ? std::atoi(text.substr(from, count).c_str()) : 0;
}

}  // namespace

CHitronNVRPB::CHitronNVRPB(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : CPlaybackDev(owner, info, callbacks), m_host(info.address, strnlen(info.address, sizeof(info.address)))
{
}

CHitronNVRPB::~CHitronNVRPB()
{
    StopAndJoin();
    m_thread.StopAndJoin();
}

std::unique_ptr<CBaseDev> CHitronNVRPB::Create(CVDL* owner, const VDL_DEVICE_INFO& info,
                                               const VDL_CALLBACK_INFO& callbacks)
{
    return std::make_unique<CHitronNVRPB>(owner, info, callbacks);
}

void CHitronNVRPB::SetClock(std::shared_ptr<CDeviceClock> clock)
{
    std::lock_guard lock(m_controlLock);
    m_clock = clock ? std::move(clock) : CDeviceClock::System();
}

int64_t CHitronNVRPB::Now()
{
    std::lock_guard lock(m_controlLock);
    return m_clock->Now();
}

int32_t CHitronNVRPB::ExecCommand(VDL_COMMAND_DATA* command)
{
    switch (command->code) {
    case VDL_CMD_PB_OPEN:
        return Open();
    case VDL_CMD_PB_CLOSE:
        return Close(false);
    case VDL_CMD_PB_OPEN_VID: {
        const auto* query = reinterpret_cast<const char*>(command->arg1);
        const auto* text = reinterpret_cast<const char*>(command->arg2);
        return AddChannel(ParsePlaybackChannel(query != nullptr ? query : "", text != nullptr ? text : ""));
    }
    case VDL_CMD_PB_CLOSE_VID:
        return RemoveChannel(command->arg1);
    case VDL_CMD_PB_CALENDAR_RECENT:
        return CalendarRecent(reinterpret_cast<std::string*>(command->arg1));
    case VDL_CMD_PB_CALENDAR_HOUR:
        return CalendarOfHour(reinterpret_cast<const char*>(command->arg1), reinterpret_cast<std::string*>(command->arg2));
    case VDL_CMD_PB_PLAY:
        return Play(reinterpret_cast<const char*>(command->arg1), command->arg2, command->arg3);
    case VDL_CMD_PB_STEP:
        return Request(REQ_CMD_STEP, command->arg1);
    case VDL_CMD_PB_PAUSE:
        return Request(REQ_CMD_PAUSE);
    case VDL_CMD_PB_SPEED:
        return Request(REQ_CMD_CHANGE_SPEED, command->arg1);
    case VDL_CMD_PB_SHOW_INSTANT:
        return ShowInstant(reinterpret_cast<const SystemTime*>(command->arg1));
    default:
        return CBaseDev::ExecCommand(command);
    }
}

bool CHitronNVRPB::DoJob()
{
    VdlCommandPtr command = TakeCommand(m_idleWaitMs.load());
    if (command) {
        if (command->code == VDL_CMD_DEV_STOP) {
            Close(true);
            return false;
        }
        ReportCommandDone(command.get(), VDL_RESULT_OK);
        return true;
    }
    if (IsStopRequested()) {
        return true;
    }
    std::lock_guard lock(m_controlLock);
    CheckKA();
    RefreshDiskSpan();
    return true;
}

bool CHitronNVRPB::CloseAsked() const
{
    // The open logs in before the device thread runs, when the thread still reads as stopped.
    return IsRunning() && IsStopRequested();
}

int32_t CHitronNVRPB::Open()
{
    DoLogin();
    StartThreads("CHitronNVRPB", [this] { m_thread.Start(this); });
    return VDL_RESULT_OK;
}

int32_t CHitronNVRPB::Close(bool onDeviceThread)
{
    StopThreads([this] { m_thread.Close(); }, onDeviceThread);
    std::lock_guard lock(m_controlLock);
    m_control.Close();
    m_lastRecorded = 0;
    return VDL_RESULT_OK;
}

void CHitronNVRPB::DoLogin()
{
    std::lock_guard lock(m_controlLock);
    if (m_control.IsOpen()) {
        return;
    }
    const VDL_DEVICE_INFO& info = GetInfo();
    if (!m_control.Connect(m_host, info.port)) {
        WriteLog(ZEM_LOG_SITE("CHitronNVRPB::DoLogin"), "ERROR : Can't connect NVR[%s:%d]\r\n", m_host.c_str(),
                 info.port);
        return;
    }
    const auto keepRunning = [] { return false; };
    if (!CHTNVRAdapter::DoLogin(m_control, info.user, info.password, keepRunning)) {
        WriteLog(ZEM_LOG_SITE("CHitronNVRPB::DoLogin"), "ERROR : CHTNVRAdapter::DoLogin failed. NVR[%s:%d]\r\n",
                 m_host.c_str(), info.port);
        m_control.Close();
        return;
    }
    int32_t offset = 0;
    if (!CHTNVRAdapter::GetTimeZoneOffset(m_control, offset, keepRunning)) {
        WriteLog(ZEM_LOG_SITE("CHitronNVRPB::DoLogin"),
                 "ERROR : CHTNVRAdapter::GetTimeZoneOffset failed. NVR[%s:%d]\r\n", m_host.c_str(), info.port);
        m_control.Close();
        return;
    }
    m_control.SetLastKeepAlive(Now());
    m_control.SetTimeZoneOffset(offset);
    m_lastDiskQuery = 0;
    m_lastRecorded = 0;
    RefreshDiskSpan();
}

void CHitronNVRPB::RefreshDiskSpan()
{
    if (!m_control.IsOpen()) {
        return;
    }
    const int64_t now = Now();
    if (m_lastDiskQuery != 0 && now >= m_lastDiskQuery && now - m_lastDiskQuery < kDiskRefreshSeconds) {
        return;
    }
    ht::HT_DISK_MAP disks;
    if (!CHTNVRAdapter::GetDiskInfo(m_control, disks, [this] { return CloseAsked(); })) {
        return;
    }
    m_lastDiskQuery = now;
    int64_t newest = 0;
    for (const auto& [index, span] : disks) {
        newest = std::max(newest, span.second);
    }
    m_lastRecorded = disks.empty() ? 0 : newest - m_control.GetTimeZoneOffset();
}

void CHitronNVRPB::CheckKA()
{
    if (!m_control.IsOpen()) {
        return;
    }
    const int64_t now = Now();
    if (now < m_control.GetLastKeepAlive() + kKeepAliveSeconds) {
        return;
    }
    if (CHTNVRAdapter::SendKeepAlive(m_control, [this] { return CloseAsked(); })) {
        m_control.SetLastKeepAlive(now);
    } else {
        WriteLog(ZEM_LOG_SITE("CHitronNVRPB::CheckKA"), "ERROR : SendKeepAlive failed.\r\n");
        m_control.Close();
    }
}

bool CHitronNVRPB::GetControlState(std::string& key, int32_t& timeZoneOffset)
{
    std::lock_guard lock(m_controlLock);
    if (!m_control.IsOpen()) {
        return false;
    }
    key = m_control.GetKey();
    timeZoneOffset = m_control.GetTimeZoneOffset();
    return true;
}

int32_t CHitronNVRPB::GetTimeZoneOffset()
{
    std::lock_guard lock(m_controlLock);
    return m_control.GetTimeZoneOffset();
}

int64_t CHitronNVRPB::GetLastRecorded()
{
    std::lock_guard lock(m_controlLock);
    return m_lastRecorded;
}

int32_t CHitronNVRPB::Play(const char* text, int64_t direction, int64_t speed)
{
    const CTokenList tokens = ParseDeviceQuery(text != nullptr ? text : "");
    if (!tokens.Exists("start_date") || !tokens.Exists("start_time")) {
        return VDL_RESULT_NOT_SUPPORTED;
    }
    const std::string& date = tokens.GetValue("start_date");
    const std::string& time = tokens.GetValue("start_time");
    SystemTime start;
    start.wYear = static_cast<uint16_t>(HtDecimal(date, 0, 4));
    start.wMonth = static_cast<uint16_t>(HtDecimal(date, 4, 2));
    start.wDay = static_cast<uint16_t>(HtDecimal(date, 6, 2));
    start.wHour = static_cast<uint16_t>(HtDecimal(time, 0, 2));
    start.wMinute = static_cast<uint16_t>(HtDecimal(time, 2, 2));
    start.wSecond = static_cast<uint16_t>(HtDecimal(time, 4, 2));
    const int64_t seconds = SystemTimeToTime(start);  // 0 for a day or year that is not one
    return Request(REQ_CMD_PLAY, seconds + GetTimeZoneOffset(), direction <= 0 ? 1 : 0,
                   static_cast<int32_t>(std::min<int64_t>(speed, 7)));
}

int32_t CHitronNVRPB::ShowInstant(const SystemTime* instant)
{
    std::string key;
    int32_t offset = 0;
    if (!GetControlState(key, offset)) {
        return VDL_RESULT_NO_CONNECTION;
    }
    if (instant == nullptr) {
        return VDL_RESULT_FAILED;
    }
    return Request(REQ_CMD_PREVIEW, SystemTimeToTime(*instant) + offset);
}

int32_t CHitronNVRPB::Request(int32_t kind, int64_t value, int32_t direction, int32_t speed)
{
    return m_thread.SendRequest(HT_PB_REQUEST{kind, value, direction, speed}) ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}
