// The calls of the maker's voice-talk SDK that the client makes, with results a test scripts through
// the FakeHcNetSdk_ functions, and counts of every call.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Script {
    int32_t loginResult = 7;     // the user id, or negative for a refused login
    int32_t voiceFailures = 0;   // voice starts refused before one succeeds
    uint32_t voiceError = 29;    // the error a refused start leaves
    int32_t loginDelayMs = 0;    // the login takes this long
    int32_t stopVoiceResult = 1;
};

std::mutex g_lock;
Script g_script;
std::map<std::string, int> g_counts;
uint32_t g_lastError = 0;
std::string g_lastLogin;
std::string g_lastConnectTime;
int32_t g_voiceStarts = 0;

void Count(const char* name)
{
    ++g_counts[name];
}

}  // namespace

FAKE_EXPORT void FakeHcNetSdk_Reset()
{
    std::lock_guard lock(g_lock);
    g_script = Script{};
    g_counts.clear();
    g_lastError = 0;
    g_lastLogin.clear();
    g_lastConnectTime.clear();
    g_voiceStarts = 0;
}

FAKE_EXPORT void FakeHcNetSdk_Script(int32_t loginResult, int32_t voiceFailures, uint32_t voiceError,
                                     int32_t loginDelayMs, int32_t stopVoiceResult)
{
    std::lock_guard lock(g_lock);
    g_script = Script{loginResult, voiceFailures, voiceError, loginDelayMs, stopVoiceResult};
    g_voiceStarts = 0;
}

FAKE_EXPORT int FakeHcNetSdk_Count(const char* name)
{
    std::lock_guard lock(g_lock);
    auto it = g_counts.find(name);
    return it == g_counts.end() ? 0 : it->second;
}

// "address:port:user:password" of the last login; "waitMs,tries" of the last connect-time call.
FAKE_EXPORT int FakeHcNetSdk_Last(const char* what, char* out, int size)
{
    std::lock_guard lock(g_lock);
    const std::string& text = std::strcmp(what, "login") == 0 ? g_lastLogin : g_lastConnectTime;
    return std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

FAKE_EXPORT int32_t NET_DVR_Init()
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_Init");
    return 1;
}

FAKE_EXPORT int32_t NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tries)
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_SetConnectTime");
    g_lastConnectTime = std::to_string(waitMs) + "," + std::to_string(tries);
    return 1;
}

FAKE_EXPORT int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                                      void* deviceInfo)
{
    int32_t delay = 0;
    int32_t result = 0;
    {
        std::lock_guard lock(g_lock);
        Count("NET_DVR_Login_V30");
        g_lastLogin = std::string(address) + ":" + std::to_string(port) + ":" + user + ":" + password;
        delay = g_script.loginDelayMs;
        result = g_script.loginResult;
        if (deviceInfo != nullptr) {
            std::memset(deviceInfo, 0x5a, 80);
        }
        g_lastError = result < 0 ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return result;
}

FAKE_EXPORT int32_t NET_DVR_StartVoiceCom_V30(int32_t userId, uint32_t channel, int32_t, void*, void*)
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_StartVoiceCom_V30");
    if (userId != g_script.loginResult || channel != 1) {
        g_lastError = 17;
        return -1;
    }
    if (g_voiceStarts++ < g_script.voiceFailures) {
        g_lastError = g_script.voiceError;
        return -1;
    }
    g_lastError = 0;
    return 3;
}

FAKE_EXPORT uint32_t NET_DVR_GetLastError()
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_GetLastError");
    return g_lastError;
}

FAKE_EXPORT int32_t NET_DVR_StopVoiceCom(int32_t)
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_StopVoiceCom");
    return g_script.stopVoiceResult;
}

FAKE_EXPORT int32_t NET_DVR_Logout(int32_t)
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_Logout");
    return 1;
}

FAKE_EXPORT int32_t NET_DVR_Cleanup()
{
    std::lock_guard lock(g_lock);
    Count("NET_DVR_Cleanup");
    return 1;
}
