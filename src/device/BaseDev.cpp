#include "device/BaseDev.h"

#include "core/StrList.h"
#include "core/SystemTime.h"

#include <chrono>
#include <cstring>
#include <utility>

CBaseDev::CBaseDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    : m_owner(owner), m_info(info), m_callbacks(callbacks)
{
    // The texts are read with C functions: make sure each ends inside its field.
    m_info.key[sizeof(m_info.key) - 1] = '\0';
    m_info.name[sizeof(m_info.name) - 1] = '\0';
    m_commands.SetFreeCallback(m_commandFree, nullptr);
}

void CBaseDev::Reset()
{
    m_owner = nullptr;
    m_info = VDL_DEVICE_INFO{};
    {
        std::lock_guard guard(m_callbackLock);
        m_callbacks = VDL_CALLBACK_INFO{};
    }
    m_running = false;
}

CBaseDev::~CBaseDev()
{
    StopAndJoin();
    m_commands.Close();
}

void CBaseDev::Stop()
{
    CThread::Stop();
    m_commands.Put(nullptr);  // wakes a thread waiting for a command
}

void CBaseDev::SetCommandFreeFunction(QueueFreeFunction function)
{
    m_commandFree = function;
    m_commands.SetFreeCallback(function, nullptr);
}

int32_t CBaseDev::SendCommand(const std::string& key, int32_t code, int64_t arg1, int64_t arg2, int64_t arg3,
                              int64_t arg4)
{
    VDL_COMMAND_DATA command = VdlCommandRecord(key, code, arg1, arg2, arg3, arg4);
    return ExecCommand(&command);
}

int32_t CBaseDev::ExecCommand(VDL_COMMAND_DATA* command)
{
    if (command->code == VDL_CMD_DEV_START) {
        if (Start("CBaseDev-" + std::string(command->key), kPriorityNormal)) {
            return VDL_RESULT_OK;
        }
        if (!IsRunning()) {
            m_running = false;  // OnStart ran, but no thread came
        }
        return VDL_RESULT_NO_DEVICE;
    }
    return Enqueue(command->key, command->code, command->arg1, command->arg2, command->arg3, command->arg4)
               ? VDL_RESULT_OK
               : VDL_RESULT_NO_DEVICE;
}

bool CBaseDev::PostCommand(int32_t code, int64_t arg1, int64_t arg2, int64_t arg3, int64_t arg4)
{
    return Enqueue(m_info.key, code, arg1, arg2, arg3, arg4);
}

bool CBaseDev::Enqueue(std::string_view key, int32_t code, int64_t arg1, int64_t arg2, int64_t arg3, int64_t arg4)
{
    VdlCommandPtr copy(MakeVdlCommand(key, code, arg1, arg2, arg3, arg4).release(), VdlCommandDeleter{m_commandFree});
    if (!m_commands.Put(copy.get())) {
        return false;  // freed with what its arguments own
    }
    copy.release();
    return true;
}

VdlCommandPtr CBaseDev::TakeCommand(uint32_t ms)
{
    return VdlCommandPtr(static_cast<VDL_COMMAND_DATA*>(m_commands.Get(true, ms)), VdlCommandDeleter{m_commandFree});
}

std::unique_ptr<CStreamData> CBaseDev::CreateNotify(int32_t kind, int32_t value, uint32_t streamId, uint32_t channel,
                                                    uint32_t streamIndex) const
{
    auto record = std::make_unique<CStreamData>(kind);
    record->streamId = streamId;
    record->channel = channel;
    record->streamIndex = streamIndex;
    const auto now = std::chrono::system_clock::now();
    record->time = ToLocalSystemTime(now);
    record->seconds = static_cast<uint32_t>(std::chrono::system_clock::to_time_t(now));
    CopyVdlText(record->key, m_info.key);
    CopyVdlText(record->name, m_info.name);
    record->state.value = value;
    return record;
}

VDL_CALLBACK_INFO CBaseDev::GetCallbacks() const
{
    std::lock_guard lock(m_callbackLock);
    return m_callbacks;
}

VDL_CALLBACK_INFO CBaseDev::ReplaceCallbacks(const VDL_CALLBACK_INFO& callbacks)
{
    std::lock_guard lock(m_callbackLock);
    return std::exchange(m_callbacks, callbacks);
}

void CBaseDev::ReportCommandDone(VDL_COMMAND_DATA* command, int32_t result)
{
    const VDL_CALLBACK_INFO callbacks = GetCallbacks();
    if (callbacks.onCommandDone != nullptr) {
        command->result = result;
        callbacks.onCommandDone(command, callbacks.user);
    }
}

int32_t CBaseDev::RaiseWaveEnd()
{
    const VDL_CALLBACK_INFO callbacks = GetCallbacks();
    if (callbacks.onStatus == nullptr) {
        return VDL_RESULT_FAILED;
    }
    CNotifyData status(m_info.key);
    return callbacks.onStatus(&status, callbacks.user) != 0 ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}

bool CBaseDev::OnStart()
{
    m_running = true;
    return true;
}

bool CBaseDev::OnThreadEnd()
{
    m_running = false;
    return true;
}

int CChkVLoss::Check(bool frameArrived, int64_t now)
{
    if (frameArrived) {
        lastFrame = now;
        lost = false;
        return 0;
    }
    if (lastFrame == 0 || lost) {
        return 0;
    }
    if (now < lastFrame) {
        lastFrame = now;  // the clock went back: wait again from here
    }
    if (now - lastFrame >= timeOut) {
        lost = true;
        return 1;
    }
    return 0;
}

CTokenList ParseDeviceQuery(const std::string& text)
{
    CStrList pairs;
    pairs.Split(text, "&");
    return CTokenList(pairs, "=");
}
