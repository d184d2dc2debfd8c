#pragma once
// The RTSP session device of one stream sub-device ("<key>-rtsp"). On its own thread it builds the
// stream URL, creates the session of the stream's transport (CBaseTCP, CBaseHTTP or CBaseHTTPS) and
// opens it, then starts the RTP receiver that feeds the sub-device's delivery queue; it sends the
// keep-alives the receiver asks for and the talk-back requests, and after any failure closes
// everything and opens again 5 s later, for as long as it is not stopped. A PLAY the camera refuses
// is tried once more at once, in a new session without the start position. A camera that refuses the
// credentials is tried less and less often (5 s, doubled up to 5 min, so that an account the camera
// locks after failed logins is not locked for good); the wait is logged when it changes and starts
// again at 5 s once a session opened. The waits run on the sub-device's session clock. Why an attempt failed
// is logged when it differs from why the attempt before failed: a camera that refuses every attempt the same way
// (every PLAY, say) is told once, and again when its answer changes or the failures turn into errors.
//
// Only this thread sends RTSP requests and creates or deletes the session and the receiver; the
// receiver talks back only through commands in this device's queue (keep-alive, and a close with
// reconnect when the stream broke).

#include "core/RetryLog.h"
#include "device/BaseDev.h"
#include "device/DeviceClock.h"
#include "device/rtp/BaseRTP.h"
#include "device/rtsp/BaseTCP.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CRTPBaseDev;

// What the session device takes from a stream URL.
struct RTSP_URL_PARTS {
    std::string host;
    uint16_t port = 0;
    std::string path;  // from the first "/" after the host
    std::string user;  // "user:password@" before the host, else empty
    std::string password;
};

class CRTPRTSP : public CBaseDev {
public:
    static constexpr int kReconnectPasses = 50;  // of 100 ms
    static constexpr int kRetryDelayMs = kReconnectPasses * 100;
    static constexpr int kMaxRefusedDelayMs = 300000;
    static constexpr int kConnectTimeoutMs = 5000;
    // How long a talk start waits for the receiver to take the back-channel's channels from the reply.
    static constexpr int kBackChannelReplyMs = 3000;

    // Takes the sub-device's description and callbacks; the sub-device outlives the session device.
    CRTPRTSP(CVDL* owner, CRTPBaseDev* device);
    ~CRTPRTSP() override;

    // Set by the sub-device: abandons an open in progress and a reconnect.
    void SetStopFlag(bool on) { m_stopFlag = on ? 1 : 0; }
    // The stream numbers of a changed stream, for the running receiver.
    void ChangeStream(int32_t streamId, int32_t channel, int32_t openValue, int32_t streamIndex);
    // The back-channel format of the open session (codec 0 while the camera offers none); read by the
    // sub-device's talk-back from other threads.
    RTSP_AUDIO_FORMAT GetBackChannelFormat() const;

    // Host, port (554, or 80 for "http://", when it names none or none from 0 to 65535), path and
    // credentials as the URL gives them.
    static RTSP_URL_PARTS SplitUrl(const std::string& url);
    // The host is the description's address. When that is a numeric address found in the URL, the
    // port is the URL's (554, or 80 for "http://", when it names none); otherwise the description's.
    static RTSP_URL_PARTS ParseUrl(const std::string& url, const VDL_DEVICE_INFO& info);
    // The session object and the receiver of a transport (2 TCP, 3 HTTP, 5 HTTPS); none for others.
    static std::unique_ptr<CBaseTCP> CreateSession(int32_t transport, const VDL_DEVICE_INFO& info, CQueue* queue);
    static std::unique_ptr<CBaseRTP> CreateReceiver(int32_t transport);

protected:
    bool DoJob() override;

private:
    // Opens the session and starts the receiver; on failure closes and, unless stopping, schedules
    // the next attempt.
    bool Open(int64_t arg);
    // Opens the created session object (OPTIONS .. PLAY); `playRange`: PLAY asks its start position.
    bool OpenSession(bool playRange);
    void Close(bool reconnect, int delayMs = kRetryDelayMs);
    // Waits before the next attempt; false when a stop or close command ended the wait.
    bool WaitToReconnect(int delayMs);
    // The wait after a failed open: doubled while the camera refuses the credentials.
    int NextDelayAfterFailure(const char* failure, int32_t transport);
    int32_t StartTalk();
    int32_t EndTalk();
    void SendAudioBackchannel(const uint8_t* audio, int64_t length);
    void SetBackChannelFormat(const RTSP_AUDIO_FORMAT& format);
    bool Stopping() const { return m_stopFlag.load() != 0 || IsStopRequested(); }

    CRTPBaseDev* const m_device;
    std::unique_ptr<CBaseTCP> m_rtsp;
    std::mutex m_rtpLock;  // the receiver pointer against ChangeStream
    std::unique_ptr<CBaseRTP> m_rtp;
    std::string m_url;
    RTSP_URL_PARTS m_parts;
    int32_t m_backChannelWanted = 0;
    mutable std::mutex m_formatLock;
    RTSP_AUDIO_FORMAT m_backChannelFormat;
    std::atomic<int32_t> m_stopFlag{0};
    int64_t m_openArg = 0;
    const std::shared_ptr<CDeviceClock> m_clock;
    int m_refusedDelayMs = 0;  // the wait while the camera refuses the credentials; 0 when it does not
    CAttemptLines m_attemptLines;  // why the attempts failed, each told when it changes
};
