#include "device/makers/CamSDK.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/SimpleThreadPool.h"
#include "core/SystemTime.h"
#include "device/RTPBaseDev.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The maker's C calls as this side makes them (fixed-width types: the library's LONG and BOOL are
// 32-bit on every platform it ships for).
using SdkInitFn = int32_t (*)();
using SdkSetConnectTimeFn = int32_t (*)(uint32_t waitMs, uint32_t tries);
using SdkLoginFn = int32_t (*)(const char* address, uint16_t port, const char* user, const char* password,
                               void* deviceInfo);
using SdkStartVoiceFn = int32_t (*)(int32_t userId, uint32_t channel, int32_t needRawData, void* callback, void* user);
using SdkGetLastErrorFn = uint32_t (*)();
using SdkStopVoiceFn = int32_t (*)(int32_t voiceHandle);
using SdkLogoutFn = int32_t (*)(int32_t userId);
using SdkCleanupFn = int32_t (*)();

constexpr size_t kDeviceInfoSize = 80;  // the device-information record the login fills

// Process-wide: the SDK's users and the commander pool live from the first Open to the last Close.
std::mutex g_sdkLock;
int g_sdkUsers = 0;
std::unique_ptr<CSimpleThreadPool> g_commander;

}  // namespace

bool CCamSDKHIKVISION::QueueJob(PoolJobFunction job, const char* prefix)
{
    std::lock_guard lock(g_sdkLock);
    // Counted from its queuing: Close waits for the jobs queued or running, so that none outlives the wrapper.
    if (!g_commander || !m_jobs.BeginWork(CAnswerTarget::kEveryAnswer)) {
        return false;
    }
    if (g_commander->AddJob(job, this, nullptr, 0, JobKey(prefix)) == 0) {
        m_jobs.EndWork();
        return false;
    }
    return true;
}

bool CCamSDKHIKVISION::DropJob(const char* prefix)
{
    std::lock_guard lock(g_sdkLock);
    if (g_commander && g_commander->RemoveSharedJob(JobKey(prefix)) != 0) {
        m_jobs.EndWork();
        return true;
    }
    return false;
}

CCamSDKBase::CCamSDKBase(CRTPBaseDev* owner) : m_owner(owner) {}

CCamSDKBase::~CCamSDKBase() = default;

bool CCamSDKBase::OpenLiveAudio()
{
    return true;
}

bool CCamSDKBase::CloseLiveAudio()
{
    return true;
}

bool CCamSDKBase::StartAudioOut()
{
    return true;
}

bool CCamSDKBase::StopAudioOut()
{
    return true;
}

bool CCamSDKBase::OnMediaData(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0) {
        return false;
    }
    std::unique_ptr<CStreamData> record = m_owner->CreateNotify(
        VDL_KIND_AUDIO, 0, static_cast<uint32_t>(m_owner->GetAudioStreamId()),
        static_cast<uint32_t>(m_owner->GetAudioChannel()), static_cast<uint32_t>(m_owner->GetStreamIndex()));
    uint8_t* copy = record->AllocBuffer(static_cast<size_t>(length));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, data, static_cast<size_t>(length));
    record->audio.codec = static_cast<uint32_t>(m_codec);
    record->audio.data = copy;
    record->audio.size = length;
    record->audio.bitRate = m_format[0];
    record->audio.sampleRate = m_format[1];
    record->audio.channels = m_format[2];
    record->audio.bitsPerSample = m_format[3];
    const VDL_CALLBACK_INFO callbacks = m_owner->GetCallbacks();
    if (callbacks.onData != nullptr) {
        callbacks.onData(record.get(), callbacks.user);
    }
    return true;
}

CCamSDKHIKVISION::CCamSDKHIKVISION(CRTPBaseDev* owner) : CCamSDKBase(owner) {}

CCamSDKHIKVISION::~CCamSDKHIKVISION()
{
    Close();
}

std::string CCamSDKHIKVISION::GetLibraryPath()
{
    return AppendPath(AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), kFolder), kLibrary);
}

bool CCamSDKHIKVISION::IsStarted() const
{
    CScopedLock lock(m_lock);
    return m_started;
}

bool CCamSDKHIKVISION::IsOpen() const
{
    CScopedLock lock(m_lock);
    return m_library != nullptr;
}

std::string CCamSDKHIKVISION::JobKey(const char* prefix) const
{
    return std::string(prefix) + m_owner->GetKey();
}

bool CCamSDKHIKVISION::Open()
{
    CScopedLock lock(m_lock);
    if (m_library != nullptr) {
        return true;
    }
    // Only the installation's own copy, by its absolute path (no search path is consulted), and only when no one but
    // this user or root could have put it there or changed it.
    const std::string path = GetLibraryPath();
    errno = 0;
    std::string why;
    m_library = LoadTrustedLibrary(GetFolderOfPath(path), kLibrary, &why);
    if (m_library == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CCamSDKHIKVISION::Open"), 1,
                      "ERROR - Error raised when load 'HCNetSDK.dll'. the error is %u.\r\n",
                      static_cast<unsigned>(errno));
        WriteLogLevel(ZEM_LOG_SITE("CCamSDKHIKVISION::Open"), 1, "ERROR - %s is not used: %s.\r\n", path.c_str(),
                      why.c_str());
        return false;
    }
    std::lock_guard sdk(g_sdkLock);
    if (g_sdkUsers < 1) {
        g_commander = std::make_unique<CSimpleThreadPool>();
        g_commander->Create("HIKVISION_COMMANDER", 1);
        if (auto init = reinterpret_cast<SdkInitFn>(GetSdkFunction("NET_DVR_Init"))) {
            init();
        }
        if (auto connectTime = reinterpret_cast<SdkSetConnectTimeFn>(GetSdkFunction("NET_DVR_SetConnectTime"))) {
            connectTime(3000, 1);
        }
    }
    ++g_sdkUsers;
    return true;
}

void CCamSDKHIKVISION::Close()
{
    {
        CScopedLock lock(m_lock);
        if (m_library == nullptr) {
            return;
        }
    }
    // Queued jobs go; one already running is waited for, so that none outlives the wrapper.
    DropJob("O_");
    DropJob("C_");
    m_jobs.WaitForWork();
    if (IsStarted()) {
        StopAudioOutCore();
    }
    CScopedLock lock(m_lock);
    std::unique_ptr<CSimpleThreadPool> pool;
    {
        std::lock_guard sdk(g_sdkLock);
        if (--g_sdkUsers < 1) {
            g_sdkUsers = 0;
            if (auto cleanup = reinterpret_cast<SdkCleanupFn>(GetSdkFunction("NET_DVR_Cleanup"))) {
                cleanup();
            }
            pool = std::move(g_commander);
        }
    }
    if (pool) {
        pool->Destroy(false);
    }
    if (UnloadTrustedLibrary(m_library) != 0) {
        WriteLogLevel(ZEM_LOG_SITE("CCamSDKHIKVISION::Close"), 1,
                      "ERROR - Error raised when unload 'HCNetSDK.dll'. the error is %u.\r\n",
                      static_cast<unsigned>(errno));
    }
    m_library = nullptr;
    m_functions.clear();
}

void* CCamSDKHIKVISION::GetSdkFunction(const char* name)
{
    CScopedLock lock(m_lock);
    if (m_library == nullptr) {
        return nullptr;
    }
    if (auto it = m_functions.find(name); it != m_functions.end()) {
        return it->second;
    }
    dlerror();
    void* address = dlsym(m_library, name);
    if (address == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CCamSDKHIKVISION::GetSdkFunction"), 1,
                      "ERROR - Error raised when get function pointer from library. the error is %u\r\n",
                      static_cast<unsigned>(errno));
        return nullptr;
    }
    m_functions.emplace(name, address);
    return address;
}

bool CCamSDKHIKVISION::StartAudioOut()
{
    CScopedLock lock(m_lock);
    QueueJob(StartJob, "O_");
    return true;
}

bool CCamSDKHIKVISION::StopAudioOut()
{
    CScopedLock lock(m_lock);
    DropJob("O_");
    QueueJob(StopJob, "C_");
    return true;
}

void CCamSDKHIKVISION::StartJob(void* context, void*)
{
    auto* sdk = static_cast<CCamSDKHIKVISION*>(context);
    sdk->StartAudioOutCore();
    sdk->m_jobs.EndWork();
}

void CCamSDKHIKVISION::StopJob(void* context, void*)
{
    auto* sdk = static_cast<CCamSDKHIKVISION*>(context);
    sdk->StopAudioOutCore();
    sdk->m_jobs.EndWork();
}

bool CCamSDKHIKVISION::StartAudioOutCore()
{
    // The lock covers the state, never the calls to the camera: the camera's command path asks IsOpen and
    // queues starts and stops while a login or the voice tries run here.
    SdkLoginFn login = nullptr;
    SdkStartVoiceFn startVoice = nullptr;
    SdkGetLastErrorFn lastError = nullptr;
    SdkLogoutFn logout = nullptr;
    {
        CScopedLock lock(m_lock);
        if (m_library == nullptr) {
            return false;
        }
        if (m_started) {
            return true;
        }
        login = reinterpret_cast<SdkLoginFn>(GetSdkFunction("NET_DVR_Login_V30"));
        startVoice = reinterpret_cast<SdkStartVoiceFn>(GetSdkFunction("NET_DVR_StartVoiceCom_V30"));
        lastError = reinterpret_cast<SdkGetLastErrorFn>(GetSdkFunction("NET_DVR_GetLastError"));
        logout = reinterpret_cast<SdkLogoutFn>(GetSdkFunction("NET_DVR_Logout"));
    }
    if (login == nullptr || startVoice == nullptr || lastError == nullptr || logout == nullptr) {
        return false;
    }
    const std::string key = m_owner->GetKey();
    const VDL_DEVICE_INFO& info = m_owner->GetInfo();
    uint8_t deviceInfo[kDeviceInfoSize] = {};
    const int32_t userId = login(info.sdkAddress, info.sdkPort, info.sdkUser, info.sdkPassword, deviceInfo);
    if (userId < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CCamSDKHIKVISION::StartAudioOutCore"), 1,
                      "ERROR - NET_DVR_Login_V30 failed...(%s)\r\n", key.c_str());
        return false;
    }
    int32_t voiceHandle = -1;
    for (int tries = 0; tries < kVoiceTries; ++tries) {
        voiceHandle = startVoice(userId, 1, 0, nullptr, nullptr);
        if (voiceHandle >= 0) {
            break;
        }
        if (lastError() != kBusyError || tries + 1 == kVoiceTries) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyWaitMs));
    }
    if (voiceHandle < 0) {
        WriteLogLevel(ZEM_LOG_SITE("CCamSDKHIKVISION::StartAudioOutCore"), 1,
                      "ERROR - NET_DVR_StartVoiceCom_V30 failed...(%s)\r\n", key.c_str());
        logout(userId);
        return false;
    }
    {
        CScopedLock lock(m_lock);
        m_userId = userId;
        m_voiceHandle = voiceHandle;
        m_started = true;
    }
    SendEvents(VDL_NOTIFY_SDK_TALK_STARTED, VDL_NOTIFY_SDK_AUDIO_STARTED);
    return true;
}

bool CCamSDKHIKVISION::StopAudioOutCore()
{
    int32_t voiceHandle = -1;
    int32_t userId = -1;
    SdkStopVoiceFn stopVoice = nullptr;
    SdkLogoutFn logout = nullptr;
    {
        CScopedLock lock(m_lock);
        if (m_library == nullptr) {
            return false;
        }
        if (!m_started) {
            return true;
        }
        voiceHandle = std::exchange(m_voiceHandle, -1);
        userId = std::exchange(m_userId, -1);
        stopVoice = reinterpret_cast<SdkStopVoiceFn>(GetSdkFunction("NET_DVR_StopVoiceCom"));
        logout = reinterpret_cast<SdkLogoutFn>(GetSdkFunction("NET_DVR_Logout"));
    }
    // The camera is called outside the lock, as for the start.
    if (voiceHandle >= 0 && (stopVoice == nullptr || stopVoice(voiceHandle) == 0)) {
        WriteLog(ZEM_LOG_SITE("CCamSDKHIKVISION::StopAudioOutCore"), "NET_DVR_StopVoiceCom failed...\n");
    }
    if (userId >= 0 && logout != nullptr) {
        logout(userId);
    }
    {
        CScopedLock lock(m_lock);
        m_started = false;
    }
    SendEvents(VDL_NOTIFY_SDK_TALK_STOPPED, VDL_NOTIFY_SDK_AUDIO_STOPPED);
    return true;
}

void CCamSDKHIKVISION::SendEvents(int32_t first, int32_t second)
{
    const VDL_CALLBACK_INFO callbacks = m_owner->GetCallbacks();
    if (callbacks.onStatus == nullptr) {
        return;
    }
    for (int32_t code : {first, second}) {
        CNotifyData status(m_owner->GetKey());
        status.code = code;
        status.value1 = m_owner->GetVideoStreamId();
        status.value2 = m_owner->GetVideoChannel();
        callbacks.onStatus(&status, callbacks.user);
    }
}
