#pragma once
// The playback device of a Hitron recorder (device type 41100). It logs in on a control connection,
// keeps it alive (every 10 s) and reads the recorder's time-zone offset and the end of its newest
// recording (every 60 s), keeps the recorder channels the player opened, turns playback commands into
// requests of its playback thread, and answers the calendar searches.
//
// Commands run on the caller's thread; the device thread ("CBaseDev-<key>", or "CHitronNVRPB" when the
// open starts it) acknowledges queued commands and does the keep-alive and disk work. The control lock
// guards the control connection, which both use; the channel lock guards the channels.

#include "core/Lock.h"
#include "device/DeviceClock.h"
#include "device/PlaybackDev.h"
#include "device/makers/HitronNVRPBThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CHitronNVRPB : public CPlaybackDev {
public:
    static constexpr int kKeepAliveSeconds = 10;
    static constexpr int kDiskRefreshSeconds = 60;
    // How long the device thread waits for a command before it looks at the timers.
    static constexpr int kIdleWaitMs = 1000;

    // One opened recorder channel; its text is carried by every frame of the channel.
    using CChannel = PlaybackChannel;

    CHitronNVRPB(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CHitronNVRPB() override;

    static std::unique_ptr<CBaseDev> Create(CVDL* owner, const VDL_DEVICE_INFO& info,
                                            const VDL_CALLBACK_INFO& callbacks);

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // ---- for the playback thread
    // The control connection's login key and time-zone offset; false while it is closed.
    bool GetControlState(std::string& key, int32_t& timeZoneOffset);
    int32_t GetTimeZoneOffset();
    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return GetInfo().port; }

    // The clock of the keep-alive and disk timers (the system's by default).
    void SetClock(std::shared_ptr<CDeviceClock> clock);
    // The device thread's wait for a command between looks at the timers (kIdleWaitMs by default).
    void SetIdleWaitMs(int ms) { m_idleWaitMs = ms > 0 ? ms : kIdleWaitMs; }
    // The end of the newest recording in UTC seconds (0 = none known).
    int64_t GetLastRecorded();

protected:
    bool DoJob() override;

private:
    // The clock's seconds since 1970.
    int64_t Now();
    // Whether the device thread runs and was asked to stop: the control connection's reads then end early.
    bool CloseAsked() const;
    int32_t Open();
    int32_t Close(bool onDeviceThread);
    void DoLogin();
    // Under the control lock.
    void RefreshDiskSpan();
    void CheckKA();
    int32_t Play(const char* text, int64_t direction, int64_t speed);
    int32_t ShowInstant(const SystemTime* instant);
    int32_t Request(int32_t kind, int64_t value = 0, int32_t direction = 0, int32_t speed = 0);

    // ---- calendar (HitronCalendar.cpp)
    int32_t CalendarRecent(std::string* out);
    int32_t CalendarOfHour(const char* query, std::string* out);
    int32_t SearchCalendar(const SystemTime& instant, std::string* out);
    // One timeline on a fresh connection: 0, 7 no connection, 2 the query failed.
    int32_t QueryTimeline(int64_t first, int64_t last, uint32_t slotSeconds, const std::vector<int>& wanted,
                          ht::HT_CHANNEL_MAP& channels);

    const std::string m_host;
    std::shared_ptr<CDeviceClock> m_clock = CDeviceClock::System();
    std::atomic<int> m_idleWaitMs{kIdleWaitMs};

    std::recursive_mutex m_controlLock;
    CHTAPISession m_control;
    int64_t m_lastDiskQuery = 0;
    int64_t m_lastRecorded = 0;

    // Last: stopped before the rest goes.
    CHitronNVRPBThread m_thread;
};
