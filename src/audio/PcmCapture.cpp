#include "audio/PcmCapture.h"

#include "audio/WCapThread.h"
#include "core/FileUtil.h"
#include "core/Log.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// ---- ALSA

struct CAlsaCaptureDevice::State {
    std::mutex io;  // the handle: one Read at a time, and Close only between reads
    std::atomic<bool> closing{false};
    snd_pcm_t* pcm = nullptr;
    uint32_t frameBytes = 0;
    uint32_t blockBytes = 0;
};

CAlsaCaptureDevice::CAlsaCaptureDevice() : m_state(std::make_unique<State>()) {}

CAlsaCaptureDevice::~CAlsaCaptureDevice()
{
    Close();
}

bool CAlsaCaptureDevice::Open(uint32_t sampleRate, uint16_t channels, uint16_t bits, uint32_t blockBytes)
{
    std::lock_guard lock(m_state->io);
    const char* name = std::getenv("ZEM_AUDIO_CAPTURE_DEVICE");
    if (name == nullptr || *name == '\0') {
        name = "default";
    }
    const uint32_t frameBytes = channels * bits / 8u;
    if (m_state->pcm != nullptr || frameBytes == 0 || blockBytes < frameBytes || (bits != 8 && bits != 16)) {
        m_error = -EINVAL;
        return false;
    }
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (error == 0) {
        // A period of one block, four of them buffered.
        snd_pcm_uframes_t period = blockBytes / frameBytes;
        snd_pcm_hw_params_t* params = nullptr;
        snd_pcm_hw_params_alloca(&params);
        unsigned int rate = sampleRate;
        snd_pcm_uframes_t buffer = period * 4;
        if ((error = snd_pcm_hw_params_any(pcm, params)) >= 0 &&
            (error = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED)) >= 0 &&
            (error = snd_pcm_hw_params_set_format(pcm, params, bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE)) >=
                0 &&
            (error = snd_pcm_hw_params_set_channels(pcm, params, channels)) >= 0 &&
            (error = snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr)) >= 0 &&
            (error = snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr)) >= 0 &&
            (error = snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer)) >= 0) {
            error = snd_pcm_hw_params(pcm, params);
        }
        if (error >= 0 && rate != sampleRate) {
            error = -EINVAL;
        }
        if (error >= 0) {
            error = snd_pcm_start(pcm);
        }
    }
    if (error < 0) {
        m_error = error;
        WriteLogLevel(ZEM_LOG_SITE("CAlsaCaptureDevice::Open"), 1,
                      "ERROR - Capture device %s cannot record %u Hz, %u channel(s), %u bits: %s\r\n", name, sampleRate,
                      channels, bits, snd_strerror(error));
        if (pcm != nullptr) {
            snd_pcm_close(pcm);
        }
        return false;
    }
    m_state->pcm = pcm;
    m_state->frameBytes = frameBytes;
    m_state->blockBytes = blockBytes;
    m_state->closing = false;
    return true;
}

bool CAlsaCaptureDevice::Read(uint8_t* block)
{
    std::lock_guard lock(m_state->io);
    const uint32_t frames = m_state->blockBytes / m_state->frameBytes;
    uint32_t got = 0;
    while (got < frames) {
        if (m_state->closing || m_state->pcm == nullptr) {
            return false;
        }
        const int ready = snd_pcm_wait(m_state->pcm, 100);  // short waits: a close is seen soon
        if (ready == 0) {
            continue;
        }
        snd_pcm_sframes_t n = ready < 0 ? ready
                                        : snd_pcm_readi(m_state->pcm, block + static_cast<size_t>(got) * m_state->frameBytes,
                                                        frames - got);
        if (n == -EAGAIN) {
            continue;
        }
        if (n < 0) {
            // An overrun or a suspend is recovered once; anything else ends the capture.
            if (snd_pcm_recover(m_state->pcm, static_cast<int>(n), 1) < 0 || snd_pcm_start(m_state->pcm) < 0) {
                WriteLogLevel(ZEM_LOG_SITE("CAlsaCaptureDevice::Read"), 1, "ERROR - Capture failed: %s\r\n",
                              snd_strerror(static_cast<int>(n)));
                m_error = static_cast<int>(n);
                return false;
            }
            continue;
        }
        got += static_cast<uint32_t>(n);
    }
    return true;
}

void CAlsaCaptureDevice::Close()
{
    m_state->closing = true;
    std::lock_guard lock(m_state->io);
    if (m_state->pcm != nullptr) {
        snd_pcm_drop(m_state->pcm);
        snd_pcm_close(m_state->pcm);
        m_state->pcm = nullptr;
    }
}

// ---- paced file

struct CPacedFileCapture::State {
    std::mutex lock;
    std::condition_variable closed;
    bool closing = false;
    bool open = false;
    std::vector<uint8_t> samples;
    size_t position = 0;
    uint32_t blockBytes = 0;
    std::chrono::steady_clock::duration period{};
    std::chrono::steady_clock::time_point next{};
    int blocks = 0;
};

CPacedFileCapture::CPacedFileCapture(std::string path) : m_path(std::move(path)), m_state(std::make_unique<State>()) {}

CPacedFileCapture::~CPacedFileCapture()
{
    Close();
}

bool CPacedFileCapture::Open(uint32_t sampleRate, uint16_t channels, uint16_t bits, uint32_t blockBytes)
{
    const uint64_t bytesPerSecond = static_cast<uint64_t>(sampleRate) * channels * bits / 8u;
    FILE* file = OpenSmallFileStream(m_path, kMaxReadFileSize, "CPacedFileCapture::Open");
    if (file == nullptr || bytesPerSecond == 0 || blockBytes == 0) {
        m_error = file == nullptr ? -ENOENT : -EINVAL;
        WriteLogLevel(ZEM_LOG_SITE("CPacedFileCapture::Open"), 1, "ERROR - Cannot capture from %s.\r\n",
                      m_path.c_str());
        if (file != nullptr) {
            std::fclose(file);
        }
        return false;
    }
    std::vector<uint8_t> samples;
    WAVE_FILE_INFO info;
    if (ReadWaveHeader(file, info)) {
        samples.resize(info.dataLength);
        samples.resize(std::fread(samples.data(), 1, samples.size(), file));
    } else {
        std::fseek(file, 0, SEEK_SET);
        uint8_t chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
            samples.insert(samples.end(), chunk, chunk + n);
        }
    }
    std::fclose(file);
    std::lock_guard lock(m_state->lock);
    m_state->samples = std::move(samples);
    m_state->position = 0;
    m_state->blockBytes = blockBytes;
    m_state->period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(static_cast<int64_t>(blockBytes * 1000000000ull / bytesPerSecond)));
    m_state->next = std::chrono::steady_clock::now() + m_state->period;
    m_state->blocks = 0;
    m_state->closing = false;
    m_state->open = true;
    return true;
}

bool CPacedFileCapture::Read(uint8_t* block)
{
    std::unique_lock lock(m_state->lock);
    if (!m_state->open) {
        return false;
    }
    // The block is "recorded" once its period has passed.
    if (m_state->closed.wait_until(lock, m_state->next, [&] { return m_state->closing; })) {
        return false;
    }
    if (m_failAfter > 0 && m_state->blocks >= m_failAfter) {
        m_state->open = false;
        m_error = -EIO;
        return false;
    }
    m_state->next += m_state->period;
    ++m_state->blocks;
    const std::vector<uint8_t>& samples = m_state->samples;
    for (uint32_t i = 0; i < m_state->blockBytes; ++i) {
        if (samples.empty()) {
            block[i] = 0;
            continue;
        }
        if (m_state->position >= samples.size()) {
            m_state->position = 0;
        }
        block[i] = samples[m_state->position++];
    }
    return true;
}

void CPacedFileCapture::Close()
{
    std::lock_guard lock(m_state->lock);
    m_state->closing = true;
    m_state->open = false;
    m_state->closed.notify_all();
}

// ---- factory

namespace {

std::mutex g_factoryLock;
PcmCaptureFactory g_factory;

}  // namespace

void SetPcmCaptureFactory(PcmCaptureFactory factory)
{
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<IPcmCaptureDevice> CreatePcmCaptureDevice()
{
    PcmCaptureFactory factory;
    {
        std::lock_guard lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory) {
        return factory();
    }
    return std::make_unique<CAlsaCaptureDevice>();
}
