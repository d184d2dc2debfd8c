#pragma once
// The device of a Cellinx video server or camera, the inner device of a Cellinx audio server. It opens
// one session at a time through the maker's session library (live video with audio, talk-back, or
// events), hands what the session delivers to its owner as stream records (CellinxThreads.h), sends PTZ
// commands in the camera's protocol (CellinxPtz.h), runs preset tours, returns the camera to its home
// preset after a time without PTZ activity, and sends talk-back audio.
//
// Threads: PTZ, home, port-control and talk codes run at once on the caller's thread; open, close,
// digital output and queued PTZ commands on the device thread ("CBaseDev-<key>"), which also runs the
// home return. The stream lock guards the session, the counts and the talk state; the PTZ lock the PTZ
// work and the home state; the tour lock the running tour. No thread holds the stream lock and the PTZ
// lock together, and a tour is ended outside the PTZ lock (its thread may be waiting for it).
// The session is shared: every user holds a reference for the length of its call, so giving it up
// never pulls it from under a sender.

#include "core/Lock.h"
#include "core/TokenList.h"
#include "device/BaseDev.h"
#include "device/DeviceClock.h"
#include "device/HomePreset.h"
#include "device/makers/CellinxPtz.h"
#include "device/makers/CellinxThreads.h"
#include "device/makers/NvsSession.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CPresetTourThread;
class ITalkEncoder;
class ITalkSource;
struct VDL_CAPTURE_FORMAT;

class CCellinxDev : public CBaseDev {
public:
    // Stream selection bits.
    static constexpr int32_t kStreamVideo = 1;
    static constexpr int32_t kStreamAudio = 2;
    static constexpr int32_t kStreamTalk = 4;
    static constexpr int kTalkBatch = 900;          // bytes sent at a time, at least
    static constexpr int kTalkBufferSize = 1024;    // framed talk packets
    static constexpr int kEncodeBufferSize = 4096;  // encoded capture
    static constexpr int kTalkSlice = 320;          // PCM bytes encoded at a time

    CCellinxDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    // Stops the device thread, then closes whatever is still open.
    ~CCellinxDev() override;

    static std::unique_ptr<CBaseDev> Create(CVDL* owner, const VDL_DEVICE_INFO& info,
                                            const VDL_CALLBACK_INFO& callbacks);

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // ---- streams (the device thread)
    int32_t OpenVideo(int64_t target, int64_t channel, int64_t stream);
    int32_t CloseVideo(bool forced);
    int32_t CloseAudio();
    int32_t OpenEvent(int64_t display, int64_t channel, int64_t stream);
    int32_t CloseEvent();
    int32_t SetDigitalOut(int32_t value);
    // PCTL: channel index + 1, the control code, at most 1024 data bytes.
    int32_t SendPortControl(int32_t channel, const uint8_t* data, int32_t length, uint16_t code);

    // ---- PTZ (CellinxDevPtz.cpp)
    // An operator's, a queued, a tour's or the home command: tour start and stop, and ending a running
    // tour for any command not from the tour, then the protocol's command under the PTZ lock.
    int32_t PTZControl(int32_t channel, const std::string& text, int32_t* reply);
    int32_t SetHomePreset(bool on, const char* text);
    int32_t ArmHomePreset(bool off);
    // 1 when no tour ran or it ended within 2 s, else 0 (it is still waited for).
    int32_t StopPresetTour();

    // ---- talk-back (CellinxDevTalk.cpp)
    int32_t EnableAudioSend(bool on);
    int32_t OpenTalk(VDL_CAPTURE_FORMAT* format, int32_t* codec);
    int32_t SendTalkAudio(const uint8_t* data, int32_t length);
    int32_t CloseTalk();
    int32_t SendTalkPacket(int32_t length, const uint8_t* data);
    int32_t StartTrans();
    int32_t StopTrans();
    // The capture's callback: 320-byte slices encoded, sent in batches of at least 900 bytes.
    void OnTalkCaptured(const uint8_t* pcm, int32_t count);

    // ---- for the receive threads
    std::shared_ptr<INvsSession> GetSession();
    CQueue* GetFrameQueue() { return m_live.GetQueue(); }
    CELLINX_PTZ_STATE& GetPtzState() { return m_ptz; }
    bool IsHsdcProtocol() const { return m_protocolHsdc.load(); }
    int32_t GetDeviceNumber() const { return m_deviceNumber.load(); }
    int32_t GetDisplayNumber() const { return m_displayNumber.load(); }
    int32_t GetStreamIndex() const { return m_streamIndex.load(); }
    std::atomic<int32_t>& SignalLost() { return m_signalLost; }
    // A state record of the device (kinds 3 to 7 and 9) with its numbers.
    std::unique_ptr<CStreamData> MakeNotify(int32_t kind, int32_t state) const;
    // The clock of records, loss, home return, tours and PTZ waits (the system's by default).
    void SetClock(std::shared_ptr<CDeviceClock> clock);
    std::shared_ptr<CDeviceClock> GetClock();

    // Counts, for tests and the audio server.
    int32_t GetVideoCount();
    int32_t GetAudioCount();
    int32_t GetTransCount();
    bool IsTalkOn();
    bool IsLiveRunning() const { return m_live.IsRunning(); }

protected:
    bool DoJob() override;

private:
    // Resets the state of a session given up; the device number, home state and protocol stay.
    void Reset();
    // Sends the stream selection; under the stream lock.
    bool SendStreams(int32_t value);
    // Stops both receive threads, waiting up to 2 s each.
    void StopThreads(const char* site);
    // A talk-back session (mode 4) on the first stream's port; under the stream lock.
    std::shared_ptr<INvsSession> OpenTalkSession();
    // The capture format for the session's sample rate, and the codec id of its audio codec (0 for an
    // unknown one); under the stream lock.
    void TalkFormat(VDL_CAPTURE_FORMAT& format, int32_t& codec) const;
    uint16_t StreamPort(int64_t stream) const;
    std::shared_ptr<INvsSession> OpenSession(int64_t stream, uint8_t channel, uint8_t mode);
    // Sends a batch of talk audio in the session's audio format.
    void SendAudioBatch(const std::shared_ptr<INvsSession>& session, const uint8_t* data, int32_t length);

    // PTZ, under the PTZ lock.
    int32_t PtzCommand(int32_t channel, const CTokenList& tokens, int32_t* reply);
    int32_t PtzInternal(int32_t channel, const CTokenList& tokens);
    int32_t PtzPelcoD(int32_t channel, const CTokenList& tokens, int32_t* reply);
    int32_t PtzSpd3750(int32_t channel, const CTokenList& tokens);
    int32_t PtzHsdc(int32_t channel, const CTokenList& tokens, int32_t* reply);
    int32_t PtzHsdcFrames(int32_t channel, const CTokenList& tokens, int32_t* reply);
    // Serial bytes on the port the command names.
    bool SendSerial(int32_t channel, const CTokenList& tokens, const std::vector<uint8_t>& bytes);
    // Polls every 100 ms, at most `times` times, until the test holds.
    bool PollPtz(int times, const std::function<bool()>& done);
    void MarkActivity(const CTokenList& tokens);
    // The return home, on every idle pass of the device thread.
    void CheckHomeReturn();
    // Under the tour lock.
    int32_t EndTourLocked();

    std::mutex m_clockLock;  // the pointer only
    std::shared_ptr<CDeviceClock> m_clock = CDeviceClock::System();

    std::atomic<int32_t> m_deviceNumber{0};
    std::atomic<int32_t> m_displayNumber{-1};
    std::atomic<int32_t> m_channelIndex{-1};
    std::atomic<int32_t> m_streamIndex{-1};
    std::atomic<int32_t> m_signalLost{0};

    // Under the stream lock.
    CLock m_streamLock;
    std::shared_ptr<INvsSession> m_session;
    int32_t m_videoCount = 0;
    int32_t m_audioCount = 0;
    int32_t m_transCount = 0;
    bool m_talkOn = false;
    std::unique_ptr<ITalkSource> m_capture;
    std::shared_ptr<ITalkEncoder> m_encoder;
    std::mutex m_encodeLock;  // the encoder's output buffer, used on the capture thread
    std::vector<uint8_t> m_encodeBuffer;
    std::mutex m_talkPacketLock;  // the talk packet buffer of one feeding thread at a time
    std::vector<uint8_t> m_talkPackets;

    // PTZ (under the PTZ lock); the reply state is shared with the command thread.
    CLock m_ptzLock;
    CELLINX_PTZ_STATE m_ptz;
    std::atomic<bool> m_protocolHsdc{false};
    std::string m_protocol;
    CHomePreset m_home;
    std::mutex m_tourLock;
    std::unique_ptr<CPresetTourThread> m_tour;

    // Last: stopped first when the device goes.
    CCellinxCmd m_cmd;
    CCellinxLive m_live;
};
