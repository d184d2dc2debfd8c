#pragma once
// One stream of an RTSP camera: it counts the openers of video and audio, creates and ends the RTSP
// session device of its stream ("<key>-rtsp"), runs the delivery thread that hands frames to the
// owner and watches for video loss, and carries PTZ, the return-home timer and preset tours.
//
// Threads: the sub-device's own ("CBaseDev-<key>") takes the queued commands; PTZ, home and talk
// codes run at once on the caller's thread. The session lock guards the open counts, the stream
// fields, the session and the talk state; the PTZ lock guards PTZ and home work; no thread holds
// both. A running preset tour is ended outside the PTZ lock (its thread may be waiting for it), and
// so is a talk-back source (its thread sends under the session lock).
//
// Talk-back (RTPBaseDevTalk.cpp) sends the microphone, a wave file or audio its caller encoded over
// the session's ONVIF audio back-channel, encoded in the back-channel's codec.

#include "core/Lock.h"
#include "device/BaseDev.h"
#include "device/DeviceClock.h"
#include "device/HomePreset.h"
#include "device/RTPLive.h"
#include "device/TalkAudio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CRTPRTSP;
class CRTPPresetTourThread;
class CTokenList;

// The options every session of a sub-device is opened with.
struct RTP_SESSION_OPTIONS {
    int32_t digestMemory = 0;    // the camera asked for Digest before
    int32_t noQop = 0;
    int32_t setupBackChannel = 0;
    int32_t metadataOption = 1;  // ask for the metadata track
};

class CRTPBaseDev : public CBaseDev {
public:
    CRTPBaseDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    // Stops the thread, then tears down what is still open (session, delivery thread, tour).
    ~CRTPBaseDev() override;

    // PTZ, home and the talk codes but 0x104300 at once; everything else is queued.
    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;
    // The talk-back codes handled at once (the camera hands them to its first open stream).
    static bool IsTalkCode(int32_t code);

    // 1 when metaText1 or metaText2 of the description is set.
    virtual bool HasMetaText() const;
    // Whether to ask the session for the ONVIF audio back-channel: always, so that talk-back can
    // start at any time (a camera without one plays without it). Sets `wanted` to 1.
    virtual bool WantBackChannel(int32_t& wanted);
    // "rtsp://<address>:<port>/<stream path of the stream index>"; the variant is not used here.
    virtual std::string MakeUrl(const VDL_DEVICE_INFO& info, int32_t variant) const;
    // No event stream of its own: both answer true.
    virtual bool StartEventStream();
    virtual bool StopEventStream();
    // 0 while the delivery thread runs, else 2.
    virtual int32_t LiveState() const;
    virtual bool CanPtz() const;
    // The PTZ wire protocol: sends the parsed command; true when sent. Nothing is sent here.
    virtual bool SendPtz(const CTokenList& tokens);

    // Read by the delivery thread and the session device without a lock.
    int32_t GetVideoStreamId() const { return m_videoStreamId.load(); }
    int32_t GetVideoChannel() const { return m_videoChannel.load(); }
    int32_t GetOpenValue() const { return m_openValue.load(); }
    int32_t GetAudioStreamId() const { return m_audioStreamId.load(); }
    int32_t GetAudioChannel() const { return m_audioChannel.load(); }
    int32_t GetStreamIndex() const { return m_streamIndex.load(); }
    int32_t GetUrlVariant() const { return m_urlVariant.load(); }
    int32_t GetVideoOpens() const { return m_videoOpens.load(); }
    int32_t GetAudioOpens() const { return m_audioOpens.load(); }
    bool HasOpeners() const { return GetVideoOpens() > 0 || GetAudioOpens() > 0; }
    // Where the RTP receiver of the session delivers.
    CQueue* GetDeliveryQueue() { return m_live.GetQueue(); }
    const RTP_SESSION_OPTIONS& GetSessionOptions() const { return m_sessionOptions; }
    // The session device keeps what the camera answered about Digest for the next session.
    void SetDigestMemory(int32_t digest);
    // Under the session lock: whether a talk request waits for the session, cleared.
    bool TakeTalkPending();

    // A linked audio or talk command sets the audio stream id and channel (top 8 and low 24 bits).
    void TakeLinkedStream(int64_t streamAndChannel);

    // The clock of the home timer and the preset tours (the system's by default).
    void SetClock(std::shared_ptr<CDeviceClock> clock);
    // The clock of the session's waits between connection attempts (the system's by default); a
    // session takes it when it is made.
    void SetSessionClock(std::shared_ptr<CDeviceClock> clock);
    std::shared_ptr<CDeviceClock> GetSessionClock();

    // ---- talk-back (RTPBaseDevTalk.cpp)
    // Captured PCM: cut into 320-byte pieces (a shorter tail is dropped), each encoded and sent.
    virtual void OnMicAudio(const uint8_t* pcm, int length);
    // A wave-file block: pieces of 160 samples, encoded, sent and paced to 20 ms each after the first
    // block; stops as soon as the reader is asked to stop.
    virtual void OnWaveAudio(const uint8_t* pcm, int length, bool firstBlock, const CThread& reader);
    // The wave file ended: talk-back ends.
    virtual void OnWavClose();
    // Under the session lock: a copy of the bytes to the session device (0x104306). 1 sent, 0 not.
    virtual int32_t SendTalkAudio(const uint8_t* data, int length);
    // 1 with the session's back-channel format when it is complete, else 0.
    virtual int32_t GetBackChannelFormat(VDL_TALK_FORMAT& format);
    // 1 when the session device took the back-channel start (0x104301).
    virtual int32_t StartTalkSession(const VDL_TALK_FORMAT& format);
    virtual void EndTalkSession();
    // 1 when the microphone capture runs in the format's rate, channels and bits.
    virtual int32_t StartMicCapture(const VDL_TALK_FORMAT& format);
    // 1 when the wave reader runs on the file (which must have the format's rate and channels).
    virtual int32_t StartWaveFile(const VDL_TALK_FORMAT& format, const std::string& path);
    // The PCM capture format for a back-channel format (2 buffers of 320 bytes); its block alignment.
    static int32_t MakeCaptureFormat(const VDL_TALK_FORMAT& format, VDL_CAPTURE_FORMAT& capture);
    bool IsTalkOn();
    bool IsTalkPending();

protected:
    bool DoJob() override;
    // Stops the thread, ends a running tour and tears down what is still open. A subclass whose
    // overrides (SendPtz, the stream hooks) may run on those threads calls it first in its destructor.
    void Shutdown();

private:
    // ---- streams (the sub-device thread)
    // Video or audio: the first opener of either starts the stream.
    int32_t OpenStream(const VDL_COMMAND_DATA& command, bool video);
    // The delivery thread and the session; false (everything undone) when either did not start.
    bool StartStream();
    int32_t CloseVideo(bool force);
    int32_t CloseAudio(bool force);
    // Decrements (or with force zeroes) the count; tears the stream down when both are 0.
    int32_t CloseStream(std::atomic<int32_t>& opens, bool force, const char* site);
    void TearDown(const char* site);
    int32_t ChangeStream(const VDL_COMMAND_DATA& command);
    int32_t OpenEvent(const VDL_COMMAND_DATA& command);
    int32_t CloseEvent();
    // Creates the session device and asks it to open: it connects on its own thread. None when the
    // device refused the open.
    std::unique_ptr<CRTPRTSP> OpenSession();
    // Stops the session device and waits for its thread; never under the session lock.
    static void CloseSession(std::unique_ptr<CRTPRTSP> session);
    void Reset();

    // ---- talk-back (RTPBaseDevTalk.cpp)
    // The codes handled at once (all but 0x104300).
    int32_t TalkCommand(VDL_COMMAND_DATA* command);
    // 0x104300 on the sub-device thread: microphone talk-back on or off.
    int32_t Talk(bool on);
    int32_t PlayWave(const char* path);
    // Under the session lock: ends talk-back on the session and hands out the running sources, which
    // the caller destroys once it has left the lock.
    void EndTalkLocked(std::unique_ptr<ITalkSource>& mic, std::unique_ptr<ITalkSource>& wave);
    // An encoder for the back-channel format; none (logged) without the audio subsystem or codec.
    std::shared_ptr<ITalkEncoder> OpenTalkEncoder(const VDL_TALK_FORMAT& format);
    // Encodes and sends one piece with the encoder; false when the piece went nowhere.
    bool EncodeAndSend(ITalkEncoder& encoder, const uint8_t* pcm, int length);

    // ---- PTZ (RTPBaseDevPtz.cpp)
    // An operator's, a queued or the home command: ends a running tour first (unless the command
    // comes from the tour itself), then runs it under the PTZ lock.
    int32_t RunPtz(int32_t channel, const std::string& text);
    // The command proper, under the PTZ lock.
    int32_t PtzCommand(int32_t channel, const CTokenList& tokens);
    bool PtzMove(const CTokenList& tokens);
    int32_t SetHome(bool enable, const char* text);
    int32_t RearmHome(bool disarm);
    // The return home, on every idle pass of the sub-device thread.
    void CheckHomeReturn();
    // Stops and joins the running tour; called with the tour lock held, never the PTZ lock.
    void EndTourLocked();

    // The open counts and stream fields (written under the session lock).
    std::atomic<int32_t> m_videoStreamId{0};
    std::atomic<int32_t> m_videoChannel{-1};
    std::atomic<int32_t> m_openValue{-1};
    std::atomic<int32_t> m_audioStreamId{0};
    std::atomic<int32_t> m_audioChannel{-1};
    std::atomic<int32_t> m_streamIndex{-1};
    std::atomic<int32_t> m_urlVariant{0};
    std::atomic<int32_t> m_videoOpens{0};
    std::atomic<int32_t> m_audioOpens{0};
    RTP_SESSION_OPTIONS m_sessionOptions;
    bool m_talkOn = false;
    bool m_talkPending = false;
    std::shared_ptr<ITalkEncoder> m_micEncoder;
    std::shared_ptr<ITalkEncoder> m_waveEncoder;
    std::unique_ptr<ITalkSource> m_mic;
    std::unique_ptr<ITalkSource> m_wave;
    VDL_TALK_FORMAT m_waveFormat;
    uint64_t m_wavePacing = 0;  // the wave reader's pacing target (ms ticks), 0 unset
    CLock m_sessionLock;
    std::unique_ptr<CRTPRTSP> m_session;
    std::shared_ptr<CDeviceClock> m_sessionClock = CDeviceClock::System();

    // PTZ and home position (under the PTZ lock), the tour (under the tour lock).
    CLock m_ptzLock;
    std::mutex m_tourLock;
    std::shared_ptr<CDeviceClock> m_clock = CDeviceClock::System();
    CHomePreset m_home;
    std::unique_ptr<CRTPPresetTourThread> m_tourThread;

    // Last: stopped and joined first when the sub-device goes.
    CRTPLive m_live;
};

// The sub-device class the camera creates for each of its streams.
class CRTPGenericDev : public CRTPBaseDev {
public:
    using CRTPBaseDev::CRTPBaseDev;
    ~CRTPGenericDev() override;
};
