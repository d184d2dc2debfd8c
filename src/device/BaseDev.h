#pragma once
// The base of every device of the layer: one worker thread that drains a command queue, private
// copies of the device's description and of the owner's callbacks, and the notification factory.
// Beside it CChkVLoss, the video-loss rule of the delivery threads.
//
// A device is never freed while its thread runs: the destructor stops the thread and waits for it
// (logged when slow). Derived devices whose DoJob uses their own members call StopAndJoin() first in
// their destructors.

#include "core/Queue.h"
#include "core/Thread.h"
#include "core/TokenList.h"
#include "device/VdlData.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CVDL;

// The "name=value" pairs joined by "&" of a device command text (PTZ, playback and calendar queries).
CTokenList ParseDeviceQuery(const std::string& text);

// Frees a command record taken from a device queue, with whatever its arguments own for that device.
struct VdlCommandDeleter {
    QueueFreeFunction free = FreeQueuedVdlCommand;
    void operator()(VDL_COMMAND_DATA* command) const { free(command, nullptr); }
};
using VdlCommandPtr = std::unique_ptr<VDL_COMMAND_DATA, VdlCommandDeleter>;

class CBaseDev : public CThread {
public:
    CBaseDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CBaseDev() override;

    // Sets the stop flag and wakes the thread where it waits for a command.
    void Stop() override;

    // Builds a record with the key (cut to 511 characters) and the arguments and hands it to
    // ExecCommand. The only way one device talks to another.
    int32_t SendCommand(const std::string& key, int32_t code, int64_t arg1 = 0, int64_t arg2 = 0, int64_t arg3 = 0,
                        int64_t arg4 = 0);
    // VDL_CMD_DEV_START starts the thread "CBaseDev-<key>": 0 started, 1 not. Any other code is copied
    // into the command queue: 0 queued, 1 refused. Devices override it to handle some codes at once on
    // the caller's thread. A record whose arguments the device owns hands them to the queue, also
    // when it is refused.
    virtual int32_t ExecCommand(VDL_COMMAND_DATA* command);
    // A stream record of this device: kind, stream numbers, key, name, the local time now, and
    // `value` in the first field of the payload. The caller owns it.
    std::unique_ptr<CStreamData> CreateNotify(int32_t kind, int32_t value, uint32_t streamId, uint32_t channel,
                                              uint32_t streamIndex) const;

    // Queues a command for the device's own key: true when queued.
    bool PostCommand(int32_t code, int64_t arg1 = 0, int64_t arg2 = 0, int64_t arg3 = 0, int64_t arg4 = 0);
    // Stores the result in the record and hands it to the owner's onCommandDone, when one is set.
    void ReportCommandDone(VDL_COMMAND_DATA* command, int32_t result);
    // Tells the owner's onStatus that a wave file sent as talk-back ended: 0 when it answered
    // nonzero, 2 when it answered 0 or is not set.
    int32_t RaiseWaveEnd();

    // True from the start of the thread until its last hook has run; only then may the layer delete
    // the device.
    bool IsDeviceRunning() const { return m_running.load(); }
    CVDL* GetOwner() const { return m_owner; }
    const VDL_DEVICE_INFO& GetInfo() const { return m_info; }
    // A copy: an audio group may replace a member's callbacks while its threads deliver.
    VDL_CALLBACK_INFO GetCallbacks() const;
    // Installs other callbacks (an audio group taking a device's live audio) and returns the ones
    // replaced. Devices with sub-devices replace theirs too.
    virtual VDL_CALLBACK_INFO ReplaceCallbacks(const VDL_CALLBACK_INFO& callbacks);
    std::string GetKey() const { return m_info.key; }
    CQueue* GetCommandQueue() { return &m_commands; }

protected:
    bool OnStart() override;
    bool OnThreadEnd() override;

    // Forgets the owner, the description and the callbacks and clears the running flag (while the thread does
    // not run).
    void Reset();

    // The next command, waiting up to the milliseconds (CQueue::kInfinite: until one comes or the
    // device is stopped). None on time-out or stop.
    VdlCommandPtr TakeCommand(uint32_t ms);
    // For devices whose queued commands own buffers: the function that frees one such record. Set in
    // the constructor; it must not depend on the device object.
    void SetCommandFreeFunction(QueueFreeFunction function);

    CQueue m_commands;

private:
    // A heap copy of the command into the queue; a refused one is freed with what its arguments own.
    bool Enqueue(std::string_view key, int32_t code, int64_t arg1, int64_t arg2, int64_t arg3, int64_t arg4);

    CVDL* m_owner;
    VDL_DEVICE_INFO m_info;
    mutable std::mutex m_callbackLock;
    VDL_CALLBACK_INFO m_callbacks;
    std::atomic<bool> m_running{false};
    QueueFreeFunction m_commandFree = FreeQueuedVdlCommand;
};

// The video-loss rule: a loss is reported once, `timeOut` seconds after the last frame, never before
// the first frame, and again only after a frame came in between.
class CChkVLoss {
public:
    virtual ~CChkVLoss() = default;

    // 1 exactly when a loss begins, else 0. `now` in seconds since 1970; a clock that went back
    // starts the wait again from the new time.
    int Check(bool frameArrived, int64_t now);
    int Check(bool frameArrived) { return Check(frameArrived, static_cast<int64_t>(std::time(nullptr))); }

    int64_t lastFrame = 0;  // 0 while no frame came
    bool lost = false;
    int32_t timeOut = 10;
};
