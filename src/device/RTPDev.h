#pragma once
// An RTSP camera (device type 21000): one stream sub-device per stream of its description. The
// camera's own thread ("CBaseDev-<key>") hands each stream command to the sub-device of the
// command's stream index, starting that sub-device first when needed; PTZ and talk commands go at
// once to the first sub-device with an open stream. A talk-on (0x104300) goes through the camera's
// thread, which retries it every 100 ms until a sub-device with an open stream takes it.
//
// When the description asks for a maker's SDK (kind 1), live audio and talk-back go through it
// instead (CCamSDKHIKVISION, bound to the first sub-device).

#include "device/BaseDev.h"
#include "device/RTPBaseDev.h"

#include <atomic>
#include <memory>
#include <vector>

class CCamSDKBase;

class CRTPDev : public CBaseDev {
public:
    static constexpr int kMaxStreams = 5;  // stream paths and transports of a description

    CRTPDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CRTPDev() override;

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // The first sub-device takes the stream id and channel of a command that followed a link.
    void TakeLinkedStream(int64_t streamAndChannel);
    int GetSubDeviceCount() const { return static_cast<int>(m_subDevices.size()); }
    CRTPBaseDev* GetSubDevice(int index) const;
    CCamSDKBase* GetSdk() const { return m_sdk.get(); }
    // True while a talk-on waits for a sub-device to take it.
    bool IsTalkRetrying() const { return m_talkRetry.load(); }
    // The sub-devices get the callbacks too: they deliver the live audio.
    VDL_CALLBACK_INFO ReplaceCallbacks(const VDL_CALLBACK_INFO& callbacks) override;

protected:
    bool DoJob() override;

private:
    // To the first sub-device that runs and has an opener (0x104102: to every sub-device): its
    // result; 5 without streams, 4 when none took it.
    int32_t Forward(VDL_COMMAND_DATA* command);
    // Stops every running sub-device and waits until none runs (logged when slow).
    void StopSubDevices();
    // A talk request on the camera's thread: to the first sub-device with an open stream; a refused
    // talk-on is retried every 100 ms.
    void Talk(bool on);
    // True when the SDK takes the command because the description routes that use through it.
    bool SdkTakes(int32_t use) const;

    std::vector<std::unique_ptr<CRTPBaseDev>> m_subDevices;
    std::unique_ptr<CCamSDKBase> m_sdk;
    std::atomic<bool> m_talkRetry{false};  // set: the thread does not block on its queue
};
