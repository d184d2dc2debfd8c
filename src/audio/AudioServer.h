#pragma once
// Audio-out devices of an installation as devices of the layer: an audio server owns one inner device
// that really talks to the hardware (made from the same description when it has channels) and forwards
// to it only what it can use at that moment. Audio data (0x104306) and the audio-out codes go through at
// once on the sender's thread while the inner device runs and sends; so do the start and stop of a
// transmission (the inner device does its slow part on its own thread); live-audio commands and the
// close go through the server's own queue and thread.
//
// CAxisAudioServer (type 41000) holds an Axis speaker (CAxisSpeakerDevice), CCellinxAudioServer (type 100)
// a Cellinx device (CCellinxDev).

#include "device/BaseDev.h"

#include <memory>

class CAudioServer : public CBaseDev {
public:
    static constexpr int kInnerStopChecks = 100;  // of 100 ms, at close
    ~CAudioServer() override;

    // 0x104300-0x104303 and 0x104306: 5 without channels, 1 when the inner device is missing, not
    // running or not sending, else its own result. 0x105001/2: 1 without an inner device, else its
    // result (started first). Others as CBaseDev.
    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;
    CBaseDev* GetInnerDevice() const { return m_inner.get(); }

protected:
    CAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks,
                 std::unique_ptr<CBaseDev> inner);
    // Whether the inner device sends: its live-audio or transmission count is at least 1.
    virtual bool IsInnerSending() const = 0;
    bool DoJob() override;

private:
    int32_t GetChannelCount() const { return GetInfo().streamCount; }
    bool HasChannel(int64_t channel) const { return channel >= 0 && channel < GetChannelCount(); }
    void StartInner();
    // Sends to the inner device when its thread runs.
    void SendToRunningInner(int32_t code, int64_t arg1 = 0, int64_t arg2 = 0, int64_t arg3 = 0);

    std::unique_ptr<CBaseDev> m_inner;
};

class CAxisAudioServer : public CAudioServer {
public:
    CAxisAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CAxisAudioServer() override;

protected:
    bool IsInnerSending() const override;
};

class CCellinxAudioServer : public CAudioServer {
public:
    CCellinxAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CCellinxAudioServer() override;

protected:
    bool IsInnerSending() const override;
};
