#include "eventmonitor/clientarea/AlarmSound.h"

#include "audio/WCapThread.h"
#include "core/Log.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Sound {
    WAVE_FORMAT_RECORD format;
    std::vector<uint8_t> samples;
};

// The one sound playing, and its thread.
struct Player {
    std::mutex lock;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> stop;
};

Player& GetPlayer()
{
    static Player player;
    return player;
}

// A missing or broken sound file, or a sound device that cannot be opened, is logged once, not at every alarm:
// the alarm goes on silently. A failure logs again after the same thing worked.
class AlarmSoundFailures {
public:
    bool First(const std::string& what)
    {
        std::lock_guard guard(lock_);
        return logged_.insert(what).second;
    }
    void Worked(const std::string& what)
    {
        std::lock_guard guard(lock_);
        logged_.erase(what);
    }

private:
    std::mutex lock_;
    std::set<std::string> logged_;
};

AlarmSoundFailures& GetAlarmSoundFailures()
{
    static AlarmSoundFailures failures;
    return failures;
}

const std::string kAlarmDeviceKey = "\n<device>";

bool ReadSound(const std::string& path, Sound& sound)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    WAVE_FILE_INFO info;
    if (!file || !ReadWaveHeader(file.get(), info) || info.format.formatTag != 1 ||
        (info.format.bitsPerSample != 8 && info.format.bitsPerSample != 16) || info.format.channels == 0 ||
        info.format.channels > 2 || info.dataLength > 64u * 1024 * 1024) {
        return false;
    }
    sound.format = info.format;
    sound.samples.resize(info.dataLength);
    sound.samples.resize(std::fread(sound.samples.data(), 1, sound.samples.size(), file.get()));
    return !sound.samples.empty();
}

void Play(std::shared_ptr<const Sound> sound, std::shared_ptr<std::atomic<bool>> stop)
{
    const char* name = std::getenv("ZEM_AUDIO_PLAYBACK_DEVICE");
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, name != nullptr && *name != '\0' ? name : "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error == 0) {
        error = snd_pcm_set_params(pcm, sound->format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                   SND_PCM_ACCESS_RW_INTERLEAVED, sound->format.channels,
                                   sound->format.samplesPerSec, 1, 200000);
    }
    if (error < 0) {
        if (GetAlarmSoundFailures().First(kAlarmDeviceKey)) {
            WriteLogLevel(ZEM_LOG_SITE("PlayAlarmSound"), 1, "ERROR - The alarm sound cannot be played: %s\r\n",
                          snd_strerror(error));
        }
        if (pcm != nullptr) {
            snd_pcm_close(pcm);
        }
        return;
    }
    GetAlarmSoundFailures().Worked(kAlarmDeviceKey);
    const size_t frameBytes = sound->format.channels * sound->format.bitsPerSample / 8u;
    size_t offset = 0;
    // Written in slices of about 50 ms, so that a new sound stops this one quickly.
    const size_t slice = std::max<size_t>(1, sound->format.samplesPerSec / 20) * frameBytes;
    while (!*stop && offset + frameBytes <= sound->samples.size()) {
        const size_t bytes = std::min(slice, sound->samples.size() - offset) / frameBytes * frameBytes;
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, sound->samples.data() + offset, static_cast<snd_pcm_uframes_t>(bytes / frameBytes));
        if (written < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                break;
            }
            continue;
        }
        offset += static_cast<size_t>(written) * frameBytes;
    }
    if (*stop) {
        snd_pcm_drop(pcm);
    } else {
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
}

}  // namespace

bool PlayAlarmFile(const std::string& path)
{
    auto sound = std::make_shared<Sound>();
    if (!ReadSound(path, *sound)) {
        if (GetAlarmSoundFailures().First(path)) {
            WriteLogLevel(ZEM_LOG_SITE("PlayAlarmSound"), 1, "ERROR - Not a PCM wave file: %s\r\n", path.c_str());
        }
        return false;
    }
    GetAlarmSoundFailures().Worked(path);
    Player& player = GetPlayer();
    std::lock_guard guard(player.lock);
    // The sound still playing stops on its own thread; the caller does not wait for it.
    if (player.stop) {
        *player.stop = true;
    }
    if (player.thread.joinable()) {
        player.thread.detach();
    }
    player.stop = std::make_shared<std::atomic<bool>>(false);
    player.thread = std::thread(Play, std::shared_ptr<const Sound>(std::move(sound)), player.stop);
    return true;
}

void StopAlarmSound()
{
    Player& player = GetPlayer();
    std::thread ending;
    {
        std::lock_guard guard(player.lock);
        if (player.stop) {
            *player.stop = true;
        }
        ending = std::move(player.thread);
    }
    if (ending.joinable()) {
        ending.join();
    }
}
