#include "audio/AudioDevices.h"

#include "audio/ACap.h"
#include "audio/AudioServer.h"
#include "audio/GroupAudioServer.h"
#include "audio/Sorvent.h"
#include "audio/WCapThread.h"
#include "device/TalkAudio.h"
#include "device/VDL.h"

namespace {

class CTalkEncoder : public ITalkEncoder {
public:
    bool Open(uint32_t codec, int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t bits)
    {
        return m_codec.Open(static_cast<int32_t>(codec), bitRate, sampleRate, channels, bits);
    }

    bool Encode(const uint8_t* pcm, int length, const uint8_t*& out, int& outLength) override
    {
        AC_CODEC_DATA job{};
        job.input = pcm;
        job.inputLength = length;
        if (m_codec.Encode(&job) == 0 || job.output == nullptr || job.outputLength <= 0) {
            return false;
        }
        out = job.output;
        outLength = job.outputLength;
        return true;
    }

private:
    CSorvent m_codec;
};

class CTalkCapture : public ITalkSource {
public:
    explicit CTalkCapture(TalkPcmCallback callback) : m_callback(std::move(callback)) {}
    ~CTalkCapture() override { m_thread.Close(); }

    bool Start(const VDL_CAPTURE_FORMAT& format)
    {
        const WAVE_FORMAT_RECORD pcm = MakePcmFormat(format.samplesPerSec, format.channels, format.bitsPerSample);
        return m_thread.Open(pcm, format.bufferCount, format.bufferSize, false, OnData, this);
    }

private:
    static void OnData(const uint8_t* data, int length, void* user)
    {
        static_cast<CTalkCapture*>(user)->m_callback(data, length);
    }

    TalkPcmCallback m_callback;
    CACapThread m_thread;  // last: it ends before the callback goes
};

class CTalkWave : public ITalkSource {
public:
    CTalkWave(TalkWaveCallback data, TalkWaveEndCallback end) : m_data(std::move(data)), m_end(std::move(end)) {}
    ~CTalkWave() override
    {
        m_thread.Stop();
        if (!m_thread.Wait(3)) {
            m_thread.StopAndJoin();
        }
    }

    bool Start(const std::string& path, const VDL_CAPTURE_FORMAT& format)
    {
        m_thread.SetRequiredFormat(format.samplesPerSec, format.channels);
        return m_thread.Start(path, OnData, OnEnd, this, 0);
    }

private:
    static void OnData(const uint8_t* data, int length, void* user, int firstBlock, CWCapThread* reader)
    {
        static_cast<CTalkWave*>(user)->m_data(data, length, firstBlock != 0, *reader);
    }
    static void OnEnd(void* user) { static_cast<CTalkWave*>(user)->m_end(); }

    TalkWaveCallback m_data;
    TalkWaveEndCallback m_end;
    CWCapThread m_thread;  // last: it ends before the callbacks go
};

class CTalkAudio : public ITalkAudio {
public:
    std::unique_ptr<ITalkEncoder> OpenEncoder(uint32_t codec, int32_t bitRate, int32_t sampleRate, int32_t channels,
                                              int32_t bits) override
    {
        auto encoder = std::make_unique<CTalkEncoder>();
        return encoder->Open(codec, bitRate, sampleRate, channels, bits) ? std::move(encoder) : nullptr;
    }

    std::unique_ptr<ITalkSource> StartCapture(const VDL_CAPTURE_FORMAT& format, TalkPcmCallback callback) override
    {
        auto capture = std::make_unique<CTalkCapture>(std::move(callback));
        return capture->Start(format) ? std::move(capture) : nullptr;
    }

    std::unique_ptr<ITalkSource> StartWave(const std::string& path, const VDL_CAPTURE_FORMAT& format,
                                           TalkWaveCallback data, TalkWaveEndCallback end) override
    {
        // Wave files hold 16-bit samples only.
        if (format.bitsPerSample != 16) {
            return nullptr;
        }
        auto wave = std::make_unique<CTalkWave>(std::move(data), std::move(end));
        return wave->Start(path, format) ? std::move(wave) : nullptr;
    }
};

std::unique_ptr<CBaseDev> CreateAxisAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info,
                                                const VDL_CALLBACK_INFO& callbacks)
{
    return std::make_unique<CAxisAudioServer>(owner, info, callbacks);
}

std::unique_ptr<CBaseDev> CreateCellinxAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info,
                                                   const VDL_CALLBACK_INFO& callbacks)
{
    return std::make_unique<CCellinxAudioServer>(owner, info, callbacks);
}

std::unique_ptr<CBaseDev> CreateGroupAudioServer(CVDL* owner, const VDL_DEVICE_INFO& info,
                                                 const VDL_CALLBACK_INFO& callbacks)
{
    return std::make_unique<CGroupAudioServer>(owner, info, callbacks);
}

}  // namespace

void RegisterAudioDevices()
{
    CVDL::RegisterDeviceType(VDL_DEV_AXIS_AUDIO, CreateAxisAudioServer);
    CVDL::RegisterDeviceType(VDL_DEV_CELLINX_AUDIO, CreateCellinxAudioServer);
    CVDL::RegisterDeviceType(VDL_DEV_GROUP_AUDIO, CreateGroupAudioServer);
    SetTalkAudio(std::make_shared<CTalkAudio>());
}
