#pragma once
// Test driver of one live RTSP session and its receiver, for the tests of the session itself: the open
// runs on the caller's thread and answers at once, reconnect requests are counted instead of acted on,
// and the session's state and run-time requests are at hand. Sessions and receivers are made as the
// RTSP session device makes them.

#include "core/Queue.h"
#include "core/Thread.h"
#include "device/rtp/BaseRTP.h"
#include "device/rtsp/BaseTCP.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct RtspClientOptions {
    std::string url;  // rtsp://host[:port]/path (the port also for the tunnels)
    int transport = VDL_TRANSPORT_TCP;
    std::string user;
    std::string password;
    bool backChannel = false;  // ask for the ONVIF back-channel
    bool setupBackChannel = false;
    bool metadata = false;
    int32_t digest = 0;  // the camera asked for Digest before
    int connectTimeoutMs = 5000;
};

class CRtspStreamClient {
public:
    // Runs on the delivery thread for every record; the record is freed when it returns.
    using RecordHandler = std::function<void(const VDL_STREAM_DATA& record)>;

    explicit CRtspStreamClient(RtspClientOptions options);
    ~CRtspStreamClient();
    CRtspStreamClient(const CRtspStreamClient&) = delete;
    CRtspStreamClient& operator=(const CRtspStreamClient&) = delete;

    void SetHandler(RecordHandler handler) { m_handler = std::move(handler); }

    // Opens the session (OPTIONS .. PLAY) and starts the receiver and the two threads. False, with
    // everything closed, when the session did not open or the receiver did not start.
    bool Open();
    // Stops the receiver, closes the session (TEARDOWN when asked) and the threads.
    void Close(bool teardown = true);

    // The session, for its state and run-time requests (valid between Open and Close).
    CBaseRTSP* GetSession() const { return m_session.get(); }
    CBaseRTP* GetReceiver() const { return m_receiver.get(); }
    // The caller's in/out values after Open.
    const RTSP_OPEN_PARAMS& GetOpenParams() const { return m_params; }
    // Reconnect requests the receiver made (it stopped after each), and keep-alives sent.
    int GetReconnectRequests() const { return m_reconnects.load(); }
    int GetKeepAlives() const { return m_keepAlives.load(); }

    // Run-time requests, sent as the session device sends them (one sender at a time).
    bool StartBackChannel();
    bool StopBackChannel();
    bool SendBackChannelAudio(const uint8_t* audio, int length);

private:
    class CCommandThread;
    class CDeliveryThread;

    RtspClientOptions m_options;
    RTSP_OPEN_PARAMS m_params;
    RecordHandler m_handler;
    CQueue m_commands;  // the session device's queue
    CQueue m_records;   // the delivery queue
    std::unique_ptr<CBaseTCP> m_session;
    std::unique_ptr<CBaseRTP> m_receiver;
    std::unique_ptr<CCommandThread> m_commandThread;
    std::unique_ptr<CDeliveryThread> m_deliveryThread;
    std::mutex m_sessionLock;
    std::atomic<int> m_reconnects{0};
    std::atomic<int> m_keepAlives{0};
};
