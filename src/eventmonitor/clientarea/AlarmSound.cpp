#include "eventmonitor/clientarea/AlarmSound.h"

#include "audio/WCapThread.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Thread.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Sound {
    WAVE_FORMAT_RECORD format;
    std::vector<uint8_t> samples;
};

// The version of a file: another file put in its place, or the same one rewritten, gives another stamp. A file
// that is not there has the empty stamp.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st)
{
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileStamp StampOfPath(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// The PCM samples of a wave file's bytes; false when they are not 8- or 16-bit PCM in one or two channels.
bool ParseSound(const std::string& bytes, Sound& sound)
{
    if (bytes.empty()) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"),
                                               std::fclose);
    WAVE_FILE_INFO info;
    if (!file || !ReadWaveHeader(file.get(), info) || info.format.formatTag != 1 ||
        (info.format.bitsPerSample != 8 && info.format.bitsPerSample != 16) || info.format.channels == 0 ||
        info.format.channels > 2 || info.dataStart < 0 || static_cast<size_t>(info.dataStart) >= bytes.size()) {
        return false;
    }
    const size_t start = static_cast<size_t>(info.dataStart);
    const size_t length = std::min<size_t>(info.dataLength, bytes.size() - start);
    sound.format = info.format;
    sound.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(start + length));
    return true;
}

// The one player thread and the alarms asked of it. Play only records the wish and wakes the thread; the thread
// reads the file when it changed and plays it, starting again whenever a newer alarm arrives.
class CAlarmSoundPlayer {
public:
    static CAlarmSoundPlayer& GetInstance()
    {
        static CAlarmSoundPlayer player;
        return player;
    }
    ~CAlarmSoundPlayer() { Stop(); }

    void Play(const std::string& path)
    {
        std::lock_guard control(m_controlLock);
        std::lock_guard guard(m_lock);
        m_path = path;
        ++m_asked;
        if (!m_thread.joinable()) {
            m_quit = std::make_shared<bool>(false);
            m_thread = std::thread([this, quit = m_quit] { Run(quit); });
        }
        m_changed.notify_all();
    }

    void Stop()
    {
        // A Play meanwhile waits, so that two player threads never run at once.
        std::lock_guard control(m_controlLock);
        std::thread ending;
        {
            std::lock_guard guard(m_lock);
            if (m_quit) {
                *m_quit = true;
            }
            ending = std::move(m_thread);
        }
        m_changed.notify_all();
        if (ending.joinable()) {
            ending.join();
        }
        {
            std::lock_guard guard(m_lock);
            m_taken = m_asked;
        }
        m_changed.notify_all();
    }

    bool WaitTaken(std::chrono::milliseconds timeout)
    {
        std::unique_lock hold(m_lock);
        return m_changed.wait_for(hold, timeout, [this] { return m_taken == m_asked; });
    }

private:
    CAlarmSoundPlayer() = default;

    void Run(const std::shared_ptr<bool>& quit)
    {
        SetCurrentThreadName("AlarmSound");
        for (;;) {
            std::string path;
            uint64_t request = 0;
            {
                std::unique_lock hold(m_lock);
                m_changed.wait(hold, [&] { return *quit || m_asked != m_taken; });
                if (*quit) {
                    return;
                }
                path = m_path;
                request = m_asked;
            }
            const std::shared_ptr<const Sound> sound = Load(path);
            {
                std::lock_guard guard(m_lock);
                m_taken = request;
            }
            m_changed.notify_all();
            if (sound) {
                // A newer alarm, or the end, stops this one.
                Output(*sound, [&] {
                    std::lock_guard guard(m_lock);
                    return *quit || m_asked != m_taken;
                });
            }
        }
    }

    // The sound of the file, read again only when the file changed since the last try; none when it cannot be
    // played (logged once for each version of the file).
    std::shared_ptr<const Sound> Load(const std::string& path)
    {
        const FileStamp current = StampOfPath(path);
        if (m_tried && path == m_triedPath && current == m_triedStamp) {
            return m_sound;
        }
        m_tried = true;
        m_triedPath = path;
        m_triedStamp = current;
        m_sound.reset();
        const LogSite site = ZEM_LOG_SITE("PlayAlarmSound");
        std::string bytes;
        std::string why;
        struct stat st {};
        switch (ReadSmallFile(path, bytes, kMaxAlarmSoundFileBytes, true, &st, &why)) {
        case SmallFileRead::Read:
            break;
        case SmallFileRead::Missing:
            WriteLogLevel(site, 1, "ERROR - The alarm sound file is missing: %s\r\n", path.c_str());
            return nullptr;
        case SmallFileRead::Refused:
            WriteLogLevel(site, 1, "ERROR - The alarm sound file is refused (%s): %s\r\n", why.c_str(), path.c_str());
            return nullptr;
        case SmallFileRead::Failed:
            WriteLogLevel(site, 1, "ERROR - The alarm sound file cannot be read (%s): %s\r\n", why.c_str(),
                          path.c_str());
            return nullptr;
        }
        // The version read is the one the descriptor saw.
        m_triedStamp = StampOf(st);
        auto sound = std::make_shared<Sound>();
        if (!ParseSound(bytes, *sound) || sound->samples.empty()) {
            WriteLogLevel(site, 1, "ERROR - Not a PCM wave file: %s\r\n", path.c_str());
            return nullptr;
        }
        m_sound = std::move(sound);
        return m_sound;
    }

    // Plays the samples on the sound device until they end or `stop` says so. A device that cannot be opened is
    // logged once, until it worked again.
    void Output(const Sound& sound, const std::function<bool()>& stop)
    {
        const char* name = std::getenv("ZEM_AUDIO_PLAYBACK_DEVICE");
        snd_pcm_t* pcm = nullptr;
        int error = snd_pcm_open(&pcm, name != nullptr && *name != '\0' ? name : "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (error == 0) {
            error = snd_pcm_set_params(pcm, sound.format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                       SND_PCM_ACCESS_RW_INTERLEAVED, sound.format.channels,
                                       sound.format.samplesPerSec, 1, 200000);
        }
        if (error < 0) {
            if (!m_deviceFailureLogged) {
                m_deviceFailureLogged = true;
                WriteLogLevel(ZEM_LOG_SITE("PlayAlarmSound"), 1, "ERROR - The alarm sound cannot be played: %s\r\n",
                              snd_strerror(error));
            }
            if (pcm != nullptr) {
                snd_pcm_close(pcm);
            }
            return;
        }
        m_deviceFailureLogged = false;
        const size_t frameBytes = sound.format.channels * sound.format.bitsPerSample / 8u;
        size_t offset = 0;
        // Written in slices of about 50 ms, so that a new alarm stops this one quickly.
        const size_t slice = std::max<size_t>(1, sound.format.samplesPerSec / 20) * frameBytes;
        bool stopped = false;
        while (!(stopped = stop()) && offset + frameBytes <= sound.samples.size()) {
            const size_t bytes = std::min(slice, sound.samples.size() - offset) / frameBytes * frameBytes;
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm, sound.samples.data() + offset, static_cast<snd_pcm_uframes_t>(bytes / frameBytes));
            if (written < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                    break;
                }
                continue;
            }
            offset += static_cast<size_t>(written) * frameBytes;
        }
        if (stopped) {
            snd_pcm_drop(pcm);
        } else {
            snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    }

    std::mutex m_controlLock;  // taken before m_lock
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
    std::shared_ptr<bool> m_quit;  // the running thread's end flag, under the lock
    std::string m_path;            // the file of the latest alarm
    uint64_t m_asked = 0;          // alarms asked
    uint64_t m_taken = 0;          // alarms the thread has taken on

    // The player thread's own.
    bool m_tried = false;
    std::string m_triedPath;
    FileStamp m_triedStamp;
    std::shared_ptr<const Sound> m_sound;
    bool m_deviceFailureLogged = false;
};

}  // namespace

void PlayAlarmFile(const std::string& path)
{
    CAlarmSoundPlayer::GetInstance().Play(path);
}

void StopAlarmSound()
{
    CAlarmSoundPlayer::GetInstance().Stop();
}

bool WaitAlarmSoundTaken(std::chrono::milliseconds timeout)
{
    return CAlarmSoundPlayer::GetInstance().WaitTaken(timeout);
}
