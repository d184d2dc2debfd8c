#pragma once
// A stand-in recorder playback device for the playback player tests: it answers the playback commands of the
// recorder's playback device from an all-intra H.264 recording held in memory (25 fps from 10:00:00 of the
// test day), streams one second of frames for each play request on a thread of its own, honours the start,
// end, direction and refresh of the time text, and logs every command text it receives.

#include "LiveTestSupport.h"

#include "core/DateTime.h"
#include "device/BaseDev.h"
#include "device/VDL.h"
#include "display/tests/DecoderTestSupport.h"
#include "player/SyncPlayerPB.h"
#include "player/VideoReceiverPB.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

// The recording every stand-in device plays: set by the test before a device is added.
struct FakeRecording {
    static constexpr int kRate = 25;
    static constexpr int kBatch = 25;  // frames answered per play request

    std::vector<decodetest::AccessUnit> units;
    int width = 160;
    int height = 120;
    SystemTime start;  // time of frame 0
    // Preview answers stamped this many seconds after the wanted time, once.
    int lateOnce = 0;
    // Stand-in devices ever made.
    std::atomic<int> devicesMade{0};

    std::mutex lock;
    std::vector<std::pair<int32_t, std::string>> log;  // (command, text)

    SystemTime TimeOf(int i) const
    {
        SystemTime t = AddSecondsToSystemTime(start, (i * 40) / 1000);
        t.wMilliseconds = static_cast<uint16_t>((i * 40) % 1000);
        return t;
    }
    // The first frame at or after t (forward) or at or before its second's end (backward); -1 outside.
    int IndexAt(const SystemTime& t) const
    {
        const int64_t ms = SystemTimeDiffMs(t, start);
        if (ms < 0) {
            return -1;
        }
        const int i = static_cast<int>((ms + 39) / 40);
        return i < static_cast<int>(units.size()) ? i : -1;
    }
    void Log(int32_t code, const std::string& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        log.emplace_back(code, text);
    }
    std::vector<std::string> Texts(int32_t code)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const auto& [c, text] : log) {
            if (c == code) {
                out.push_back(text);
            }
        }
        return out;
    }
    static FakeRecording*& Current()
    {
        static FakeRecording* current = nullptr;
        return current;
    }
};

inline std::map<std::string, std::string> ParseQuery(const std::string& text)
{
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t end = std::min(text.find('&', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) {
            out[item.substr(0, eq)] = item.substr(eq + 1);
        }
        pos = end + 1;
    }
    return out;
}

inline SystemTime ParseQueryTime(const std::string& date, const std::string& time)
{
    SystemTime t;
    if (date.size() != 8 || time.size() != 6) {
        return t;
    }
    t.wYear = static_cast<uint16_t>(std::stoi(date.substr(0, 4)));
    t.wMonth = static_cast<uint16_t>(std::stoi(date.substr(4, 2)));
    t.wDay = static_cast<uint16_t>(std::stoi(date.substr(6, 2)));
    t.wHour = static_cast<uint16_t>(std::stoi(time.substr(0, 2)));
    t.wMinute = static_cast<uint16_t>(std::stoi(time.substr(2, 2)));
    t.wSecond = static_cast<uint16_t>(std::stoi(time.substr(4, 2)));
    return t;
}

class CFakePlaybackDevice : public CBaseDev {
public:
    static constexpr int32_t kType = 91103;

    CFakePlaybackDevice(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
        : CBaseDev(owner, info, callbacks), m_recording(FakeRecording::Current())
    {
        ++m_recording->devicesMade;
        m_sender = std::thread([this] { Send(); });
    }
    ~CFakePlaybackDevice() override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_sender.join();
        StopAndJoin();
    }
    static std::unique_ptr<CBaseDev> Create(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks)
    {
        return std::make_unique<CFakePlaybackDevice>(owner, info, callbacks);
    }
    static void Register()
    {
        static std::once_flag once;
        std::call_once(once, [] { CVDL::RegisterDeviceType(kType, &CFakePlaybackDevice::Create); });
    }

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override
    {
        const auto text = [](int64_t arg) {
            const char* p = reinterpret_cast<const char*>(arg);
            return p != nullptr ? std::string(p) : std::string();
        };
        switch (command->code) {
        case VDL_CMD_PB_OPEN:
        case VDL_CMD_PB_CLOSE:
            m_recording->Log(command->code, text(command->arg1));
            return VDL_RESULT_OK;
        case VDL_CMD_PB_OPEN_VID: {
            m_recording->Log(command->code, text(command->arg1));
            auto query = ParseQuery(text(command->arg1));
            std::lock_guard<std::mutex> guard(m_lock);
            m_displayChannel = std::stoi(query["disp_ch"]);
            m_name = text(command->arg2);
            return VDL_RESULT_OK;
        }
        case VDL_CMD_PB_CLOSE_VID:
            m_recording->Log(command->code, std::to_string(command->arg1));
            return VDL_RESULT_OK;
        case VDL_CMD_PB_PREVIEW:
            return Preview(text(command->arg1), reinterpret_cast<std::vector<StreamDataPtr>*>(command->arg2),
                           reinterpret_cast<int32_t*>(command->arg3));
        case VDL_CMD_PB_PLAY:
            return Play(text(command->arg1), command->arg2, command->arg3);
        case VDL_CMD_PB_GET_REQUEST_COUNT: {
            std::lock_guard<std::mutex> guard(m_lock);
            *reinterpret_cast<int32_t*>(command->arg1) = m_pending;
            return VDL_RESULT_OK;
        }
        case VDL_CMD_PB_CLEAR_COMMAND: {
            m_recording->Log(command->code, "");
            std::lock_guard<std::mutex> guard(m_lock);
            m_pending = 0;
            m_left = 0;
            return VDL_RESULT_OK;
        }
        default:
            return VDL_RESULT_NOT_SUPPORTED;
        }
    }

private:
    StreamDataPtr MakeFrame(int i)
    {
        auto record = decodetest::MakeRecord(m_recording->units[static_cast<size_t>(i)], VDL_CODEC_H264, m_sequence++,
                                             m_recording->width, m_recording->height);
        record->time = m_recording->TimeOf(i);
        record->seconds = static_cast<uint32_t>(SystemTimeToTime(record->time));
        record->milliseconds = record->time.wMilliseconds;
        record->channel = static_cast<uint32_t>(m_displayChannel);
        CopyVdlText(record->key, GetKey());
        CopyVdlText(record->name, m_name);
        return record;
    }

    int32_t Preview(const std::string& text, std::vector<StreamDataPtr>* out, int32_t* count)
    {
        m_recording->Log(VDL_CMD_PB_PREVIEW, text);
        auto query = ParseQuery(text);
        SystemTime wanted = ParseQueryTime(query["start_date"], query["start_time"]);
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_recording->lateOnce != 0) {
            wanted = AddSecondsToSystemTime(wanted, m_recording->lateOnce);
            m_recording->lateOnce = 0;
        }
        const int i = m_recording->IndexAt(wanted);
        *count = 0;
        if (i < 0 || out == nullptr) {
            return VDL_RESULT_OK;
        }
        out->push_back(MakeFrame(i));
        *count = 1;
        return VDL_RESULT_OK;
    }

    int32_t Play(const std::string& text, int64_t direction, int64_t /*speed*/)
    {
        m_recording->Log(VDL_CMD_PB_PLAY, text);
        auto query = ParseQuery(text);
        std::lock_guard<std::mutex> guard(m_lock);
        const int step = direction > 0 ? 1 : -1;
        if (query["refresh"] == "1" || step != m_step) {
            m_position = m_recording->IndexAt(ParseQueryTime(query["start_date"], query["start_time"]));
            m_step = step;
        }
        m_end = query.count("end_date") != 0 ? m_recording->IndexAt(ParseQueryTime(query["end_date"], query["end_time"]))
                                             : -1;
        ++m_pending;
        m_left += FakeRecording::kBatch;
        m_wake.notify_all();
        return VDL_RESULT_OK;
    }

    // Streams what the play requests asked for.
    void Send()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (true) {
            m_wake.wait(lock, [this] { return m_quit || m_left > 0; });
            if (m_quit) {
                return;
            }
            const int last = static_cast<int>(m_recording->units.size()) - 1;
            const bool past = m_position < 0 || m_position > last || (m_step > 0 && m_end >= 0 && m_position > m_end);
            if (past) {
                m_left = 0;
                m_pending = 0;
                continue;
            }
            StreamDataPtr frame = MakeFrame(m_position);
            m_position += m_step;
            if (--m_left % FakeRecording::kBatch == 0 && m_pending > 0) {
                --m_pending;
            }
            const VDL_CALLBACK_INFO callbacks = GetCallbacks();
            lock.unlock();
            if (callbacks.onData != nullptr && callbacks.onData(frame.get(), callbacks.user) != 0) {
                frame.release();  // the owner keeps it
            }
            lock.lock();
        }
    }

    FakeRecording* const m_recording;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_quit = false;
    int m_displayChannel = 0;
    std::string m_name;
    uint8_t m_sequence = 0;
    int m_position = -1;
    int m_step = 1;
    int m_end = -1;
    int m_left = 0;
    int32_t m_pending = 0;
    std::thread m_sender;
};

// A wall that notes each drawn frame's stamp and when it was drawn.
class StampDisplay : public CountingDisplay {
public:
    struct Drawn {
        SystemTime time;
        Clock::time_point at;
    };
    int DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                  const FrameCaption& caption, int64_t value1, int64_t value2) override
    {
        {
            std::lock_guard<std::mutex> guard(m_drawnLock);
            m_drawn.push_back(Drawn{picture.time, Clock::now()});
        }
        return CountingDisplay::DrawFrame(channel, isTexture, picture, name, caption, value1, value2);
    }
    std::vector<Drawn> Drawn_() const
    {
        std::lock_guard<std::mutex> guard(m_drawnLock);
        return m_drawn;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> guard(m_drawnLock);
        m_drawn.clear();
    }

private:
    mutable std::mutex m_drawnLock;
    std::vector<Drawn> m_drawn;
};

// A playback player on a stamp wall over recorder 1, camera 11 (channel 5) and analytics device 2 of it,
// playing from the stand-in device.
struct PlaybackRig {
    PlaybackRig()
    {
        CFakePlaybackDevice::Register();
        installation.AddRecorder(1, 1);
        installation.AddCamera(11, 1, 5);
        installation.AddQelDevice(2, 11);
        player.SetDisplay(&wall);
        player.SetDataStore(&installation.store);
        player.GetPBReceiver()->SetDeviceType(CFakePlaybackDevice::kType);
    }
    ~PlaybackRig() { player.Close(); }

    bool Open()
    {
        return player.OpenPlayback(nullptr) && player.ConnectDevice(kKey, 0);
    }

    static constexpr SyncDeviceKey kKey{1, 2};
    Installation installation;
    StampDisplay wall;
    CSyncPlayerPB player;
};

}  // namespace playertest
