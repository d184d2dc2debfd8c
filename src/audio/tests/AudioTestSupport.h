#pragma once
// Helpers of the audio tests: sounds made and decoded by sox, the dominant frequency of samples, a
// speaker fixture process of the test's own, a recording owner of device-layer callbacks, and a member
// device that records what a broadcast group hands it.

#include "TestServices.h"
#include "core/FileUtil.h"
#include "device/BaseDev.h"
#include "device/VDL.h"
#include "device/tests/VdlTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

using vdltest::WaitFor;

// An 8 kHz mono 16-bit wave file of a sine tone, made by sox.
inline bool MakeToneWav(const std::string& path, int frequency, double seconds)
{
    return zemtest::RunProgram({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth",
                                std::to_string(seconds), "sine", std::to_string(frequency), "vol", "0.5"}) == 0;
}

inline bool WriteFileText(const std::string& path, const std::string& text)
{
    return WriteDataToFile(path, text.data(), text.size());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = zemtest::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// 16-bit samples that sox decodes from a file of the given type ("ul", "al", "raw" ...).
inline std::vector<int16_t> SoxDecode(const std::string& path, const std::vector<std::string>& inputType,
                                      const std::string& scratch)
{
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), inputType.begin(), inputType.end());
    argv.insert(argv.end(), {path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", scratch});
    if (zemtest::RunProgram(argv) != 0) {
        return {};
    }
    const std::vector<uint8_t> bytes = ReadBytes(scratch);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

// The frequency (1 Hz steps, 50 Hz to half the rate) with the most energy.
inline int DominantFrequency(const std::vector<int16_t>& samples, int rate)
{
    int best = 0;
    double bestPower = -1;
    const double pi = std::acos(-1.0);
    for (int f = 50; f < rate / 2; ++f) {
        // Goertzel's filter for the one frequency.
        const double w = 2 * pi * f / rate;
        const double c = 2 * std::cos(w);
        double s1 = 0;
        double s2 = 0;
        for (int16_t x : samples) {
            const double s = x + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Keeps what the layer tells its owner.
struct Owner {
    std::mutex lock;
    std::vector<int32_t> statusCodes;
    std::vector<std::pair<int32_t, int32_t>> done;  // (code, result)
    std::atomic<int> frames{0};

    VDL_CALLBACK_INFO Callbacks()
    {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onData = [](VDL_STREAM_DATA* record, void* user) -> int32_t {
            if (record->kind == VDL_KIND_VIDEO) {
                ++static_cast<Owner*>(user)->frames;
            }
            return 0;
        };
        callbacks.onCommandDone = [](VDL_COMMAND_DATA* command, void* user) {
            auto* owner = static_cast<Owner*>(user);
            std::lock_guard guard(owner->lock);
            owner->done.emplace_back(command->code, command->result);
        };
        callbacks.onStatus = [](VDL_NOTIFY_DATA* status, void* user) -> int32_t {
            auto* owner = static_cast<Owner*>(user);
            std::lock_guard guard(owner->lock);
            owner->statusCodes.push_back(status->code);
            return 1;
        };
        callbacks.user = this;
        return callbacks;
    }

    int Count(int32_t code)
    {
        std::lock_guard guard(lock);
        return static_cast<int>(std::count(statusCodes.begin(), statusCodes.end(), code));
    }
};

inline VDL_DEVICE_INFO DeviceInfo(const std::string& key, int32_t type, const std::string& address = "127.0.0.1",
                                  uint16_t port = 0, int32_t channels = 1)
{
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, key);
    CopyVdlText(info.name, key);
    info.type = type;
    CopyVdlText(info.address, address);
    info.port = port;
    info.streamCount = channels;
    return info;
}

// A member device that keeps the audio packets it is handed and counts transmission starts and stops.
class CRecordingMember : public CBaseDev {
public:
    CRecordingMember(const std::string& key)
        : CBaseDev(nullptr, DeviceInfo(key, 90100), VDL_CALLBACK_INFO{})
    {
    }
    ~CRecordingMember() override { StopAndJoin(); }

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override
    {
        std::lock_guard guard(m_lock);
        switch (command->code) {
        case VDL_CMD_TALK_SEND_ENCODED:
            m_packets.emplace_back(reinterpret_cast<const uint8_t*>(command->arg3),
                                   reinterpret_cast<const uint8_t*>(command->arg3) + command->arg2);
            m_times.push_back(std::chrono::steady_clock::now());
            return VDL_RESULT_OK;
        case VDL_CMD_TRANS_START:
            ++m_starts;
            return VDL_RESULT_OK;
        case VDL_CMD_TRANS_STOP:
            ++m_stops;
            return VDL_RESULT_OK;
        default:
            return CBaseDev::ExecCommand(command);
        }
    }

    std::vector<std::vector<uint8_t>> Packets()
    {
        std::lock_guard guard(m_lock);
        return m_packets;
    }
    std::vector<std::chrono::steady_clock::time_point> Times()
    {
        std::lock_guard guard(m_lock);
        return m_times;
    }
    int Starts()
    {
        std::lock_guard guard(m_lock);
        return m_starts;
    }
    int Stops()
    {
        std::lock_guard guard(m_lock);
        return m_stops;
    }

protected:
    bool DoJob() override
    {
        VdlCommandPtr command = TakeCommand(100);
        return !command || command->code != VDL_CMD_DEV_STOP;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_packets;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    int m_starts = 0;
    int m_stops = 0;
};

// The speaker fixture (tools/speaker/speaker_fixture.py) run for one test, in a folder of its own.
class SpeakerFixture {
public:
    static constexpr const char* kUser = "speaker";
    static constexpr const char* kPassword = "speaker-pass";

    bool Start()
    {
        if (!m_process.Start({"/usr/bin/python3", ZEM_SPEAKER_FIXTURE, "--dir", m_dir.Path(), "--user", kUser,
                              "--password", kPassword},
                             m_dir.Path() + "/fixture.log")) {
            return false;
        }
        if (!WaitFor([&] { return !zemtest::ReadFile(m_dir.Path() + "/ports.json").empty(); }, 20000)) {
            return false;
        }
        const std::string ports = zemtest::ReadFile(m_dir.Path() + "/ports.json");
        m_open = Port(ports, "open");
        m_digest = Port(ports, "digest");
        m_sha256 = Port(ports, "sha256");
        return m_open > 0 && m_digest > 0 && m_sha256 > 0;
    }

    int Open() const { return m_open; }
    int Digest() const { return m_digest; }
    int Sha256() const { return m_sha256; }
    const std::string& Dir() const { return m_dir.Path(); }
    // The wire log's lines (one JSON object per closed connection).
    std::vector<std::string> Connections() { return zemtest::LinesWith(m_dir.Path() + "/wire.jsonl", "\"conn\""); }
    std::vector<uint8_t> Body(int connection)
    {
        return ReadBytes(m_dir.Path() + "/conn-" + std::to_string(connection) + ".ul");
    }

private:
    static int Port(const std::string& json, const std::string& name)
    {
        const size_t at = json.find("\"" + name + "\":");
        return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + name.size() + 3);
    }

    zemtest::TempDir m_dir;
    zemtest::ChildProcess m_process;
    int m_open = 0;
    int m_digest = 0;
    int m_sha256 = 0;
};

// The value of a JSON field of a wire-log line: the number or the text after "name": (crude but enough
// for the fixture's flat lines).
inline std::string JsonField(const std::string& line, const std::string& name)
{
    const size_t at = line.find("\"" + name + "\": ");
    if (at == std::string::npos) {
        return std::string();
    }
    size_t start = at + name.size() + 4;
    if (line[start] == '"') {
        const size_t end = line.find('"', start + 1);
        return line.substr(start + 1, end - start - 1);
    }
    const size_t end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

}  // namespace audiotest
