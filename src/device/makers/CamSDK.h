#pragma once
// Camera makers' SDKs that carry a camera's two-way audio instead of the RTSP back-channel.
// CCamSDKBase is the interface the RTSP camera holds; CCamSDKHIKVISION its one implementation: it
// loads the maker's library at run time, only from "<program folder>/HIKVISION/", logs in and starts
// or stops the SDK's voice talk on the process-wide one-thread pool "HIKVISION_COMMANDER", so that
// the camera's command thread never waits for the camera. The SDK captures the microphone itself.

#include "core/AnswerTarget.h"
#include "core/Lock.h"
#include "core/SimpleThreadPool.h"

#include <cstdint>
#include <map>
#include <string>

class CRTPBaseDev;

class CCamSDKBase {
public:
    // Bound to the camera's first stream sub-device, which outlives it.
    explicit CCamSDKBase(CRTPBaseDev* owner);
    virtual ~CCamSDKBase();
    CCamSDKBase(const CCamSDKBase&) = delete;
    CCamSDKBase& operator=(const CCamSDKBase&) = delete;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool OpenLiveAudio();
    virtual bool CloseLiveAudio();
    // Audio the SDK delivers: a kind-2 record with the owner's numbers, codec and format values, handed
    // to the owner's data callback. False when the record cannot be made.
    virtual bool OnMediaData(const uint8_t* data, int length);
    virtual bool StartAudioOut();
    virtual bool StopAudioOut();
    // True makes the owning camera handle the command itself.
    virtual bool IsCommandDeclined() const = 0;
    // The SDK is there to take commands (its library loaded).
    virtual bool IsOpen() const = 0;

    CRTPBaseDev* GetOwner() const { return m_owner; }

protected:
    CRTPBaseDev* const m_owner;
    // What OnMediaData stamps on its records: codec id, bit rate, sample rate, channels, bits.
    int32_t m_codec = 0;
    int32_t m_format[4] = {};
};

class CCamSDKHIKVISION : public CCamSDKBase {
public:
    static constexpr const char* kFolder = "HIKVISION";
    static constexpr const char* kLibrary = "libhcnetsdk.so";
    static constexpr int kVoiceTries = 5;
    static constexpr int kBusyError = 29;
    static constexpr int kBusyWaitMs = 500;

    explicit CCamSDKHIKVISION(CRTPBaseDev* owner);
    ~CCamSDKHIKVISION() override;

    // Loads the library (the first wrapper of the process also starts the SDK and the pool). True when
    // loaded.
    bool Open() override;
    // Stops a running voice talk on the caller's thread, releases the SDK with the last wrapper and
    // unloads the library. Safe on an unopened wrapper.
    void Close() override;
    bool OpenLiveAudio() override { return StartAudioOut(); }
    bool CloseLiveAudio() override { return StopAudioOut(); }
    // Queue the start ("O_<key>"; a start still queued makes a second one a no-op) or cancel a queued
    // start and queue the stop ("C_<key>"). Always true.
    bool StartAudioOut() override;
    bool StopAudioOut() override;
    bool IsCommandDeclined() const override { return false; }
    bool IsOpen() const override;

    // The work proper, on the pool thread (the stop also inside Close).
    bool StartAudioOutCore();
    bool StopAudioOutCore();
    // The function's address, looked up once and cached; none (logged) when the library lacks it.
    void* GetSdkFunction(const char* name);

    bool IsStarted() const;
    // The library's full path: "<program folder>/HIKVISION/libhcnetsdk.so".
    static std::string GetLibraryPath();

private:
    static void StartJob(void* context, void* argument);
    static void StopJob(void* context, void* argument);
    // Queues the job under the key of the prefix on the commander pool, counted in m_jobs until it ran or was
    // dropped; drops the queued job of the prefix. Whether it was queued or dropped.
    bool QueueJob(PoolJobFunction job, const char* prefix);
    bool DropJob(const char* prefix);
    std::string JobKey(const char* prefix) const;
    void SendEvents(int32_t first, int32_t second);

    mutable CLock m_lock;  // the queuing, the handles and the function cache; never held across an SDK call
    int32_t m_userId = -1;
    int32_t m_voiceHandle = -1;
    bool m_started = false;
    void* m_library = nullptr;
    std::map<std::string, void*> m_functions;
    CAnswerTarget m_jobs;  // the jobs queued or running, which Close waits for
};
