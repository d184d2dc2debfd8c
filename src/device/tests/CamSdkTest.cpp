// Talk-back through a camera maker's SDK: the camera's wrapper against an in-tree stand-in of the SDK
// (tools/fakehcnetsdk) whose results each case scripts.

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "device/RTPDev.h"
#include "device/makers/CamSDK.h"

#include "TestServices.h"
#include "VdlTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

namespace {

// The stand-in's controls, from the same library the wrapper loads.
class FakeSdk {
public:
    FakeSdk()
    {
        m_library = dlopen(CCamSDKHIKVISION::GetLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library != nullptr) {
            m_reset = reinterpret_cast<void (*)()>(dlsym(m_library, "FakeHcNetSdk_Reset"));
            m_script = reinterpret_cast<void (*)(int32_t, int32_t, uint32_t, int32_t, int32_t)>(
                dlsym(m_library, "FakeHcNetSdk_Script"));
            m_count = reinterpret_cast<int (*)(const char*)>(dlsym(m_library, "FakeHcNetSdk_Count"));
            m_last = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(m_library, "FakeHcNetSdk_Last"));
        }
    }
    ~FakeSdk()
    {
        if (m_library != nullptr) {
            dlclose(m_library);
        }
    }
    bool Loaded() const { return m_reset != nullptr && m_script != nullptr && m_count != nullptr; }
    void Reset() { m_reset(); }
    void Script(int32_t login, int32_t voiceFailures, uint32_t voiceError, int32_t loginDelayMs = 0)
    {
        m_script(login, voiceFailures, voiceError, loginDelayMs, 1);
    }
    int Count(const char* name) { return m_count(name); }
    std::string Last(const char* what)
    {
        char text[512] = {};
        m_last(what, text, sizeof(text));
        return text;
    }

private:
    void* m_library = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_script)(int32_t, int32_t, uint32_t, int32_t, int32_t) = nullptr;
    int (*m_count)(const char*) = nullptr;
    int (*m_last)(const char*, char*, int) = nullptr;
};

struct Events {
    std::mutex lock;
    std::vector<int32_t> codes;

    VDL_CALLBACK_INFO Callbacks()
    {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onStatus = [](VDL_NOTIFY_DATA* status, void* user) -> int32_t {
            auto* events = static_cast<Events*>(user);
            std::lock_guard guard(events->lock);
            events->codes.push_back(status->code);
            return 1;
        };
        callbacks.user = this;
        return callbacks;
    }
    std::vector<int32_t> Codes()
    {
        std::lock_guard guard(lock);
        return codes;
    }
};

VDL_DEVICE_INFO SdkCamera(const std::string& key)
{
    VDL_DEVICE_INFO info;
    CopyVdlText(info.key, key);
    info.type = VDL_DEV_RTSP_CAMERA;
    info.streamCount = 1;
    info.sdkPresent = 1;
    info.sdkKind = 1;
    info.sdkTalk = 1;
    info.sdkAudio = 1;
    CopyVdlText(info.sdkAddress, "10.1.2.3");
    info.sdkPort = 8000;
    CopyVdlText(info.sdkUser, "admin");
    CopyVdlText(info.sdkPassword, "secret");
    return info;
}

int32_t Talk(CRTPDev& camera, bool on)
{
    VDL_COMMAND_DATA command = VdlCommandRecord(camera.GetKey(), VDL_CMD_TALK, 0, on ? 1 : 0);
    return camera.ExecCommand(&command);
}

struct SdkCase {
    const char* name;
    int32_t login;          // user id, negative: refused
    int32_t voiceFailures;  // voice starts refused before one succeeds
    uint32_t voiceError;
    int voiceStarts;        // calls the wrapper makes
    int logouts;            // after the start (and the stop, when it started)
    bool started;
};

void PrintTo(const SdkCase& c, std::ostream* out)
{
    *out << c.name;
}

class CamSdkTest : public ::testing::TestWithParam<SdkCase> {};

TEST_P(CamSdkTest, StartAndStop)
{
    FakeSdk sdk;
    ASSERT_TRUE(sdk.Loaded()) << CCamSDKHIKVISION::GetLibraryPath();
    sdk.Reset();
    const SdkCase& c = GetParam();
    sdk.Script(c.login, c.voiceFailures, c.voiceError);
    Events events;
    {
        CRTPDev camera(nullptr, SdkCamera("cam"), events.Callbacks());
        EXPECT_EQ(Talk(camera, true), VDL_RESULT_OK);
        ASSERT_TRUE(vdltest::WaitFor(
            [&] {
                return sdk.Count("NET_DVR_Login_V30") == 1 && sdk.Count("NET_DVR_StartVoiceCom_V30") == c.voiceStarts &&
                       (c.started ? events.Codes().size() == 2 : sdk.Count("NET_DVR_Logout") == c.logouts);
            },
            10000));
        EXPECT_EQ(sdk.Last("login"), "10.1.2.3:8000:admin:secret");
        EXPECT_EQ(Talk(camera, false), VDL_RESULT_OK);
        ASSERT_TRUE(vdltest::WaitFor([&] { return sdk.Count("NET_DVR_Logout") == c.logouts; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<int32_t> expected = c.started ? std::vector<int32_t>{20100, 20102, 20101, 20103}
                                                    : std::vector<int32_t>{};
    EXPECT_EQ(events.Codes(), expected);
    EXPECT_EQ(sdk.Count("NET_DVR_StopVoiceCom"), c.started ? 1 : 0);
    EXPECT_EQ(sdk.Count("NET_DVR_Init"), 1);
    EXPECT_EQ(sdk.Count("NET_DVR_Cleanup"), 1);
    EXPECT_EQ(sdk.Last("connect"), "3000,1");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CamSdkTest,
    ::testing::Values(SdkCase{"Started", 7, 0, 0, 1, 1, true},
                      SdkCase{"BusyTwiceThenStarted", 7, 2, 29, 3, 1, true},
                      SdkCase{"BusyFiveTimes", 7, 5, 29, 5, 1, false},
                      SdkCase{"OtherErrorEndsTheTries", 7, 5, 17, 1, 1, false},
                      SdkCase{"LoginRefused", -1, 0, 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The SDK starts with the first wrapper of the process and is released with the last; a second start
// while one runs logs in once.
TEST(CamSdk, InitAndCleanupOncePerProcess)
{
    FakeSdk sdk;
    ASSERT_TRUE(sdk.Loaded());
    sdk.Reset();
    sdk.Script(7, 0, 0, 300);
    Events events;
    auto first = std::make_unique<CRTPDev>(nullptr, SdkCamera("one"), events.Callbacks());
    auto second = std::make_unique<CRTPDev>(nullptr, SdkCamera("two"), events.Callbacks());
    EXPECT_EQ(sdk.Count("NET_DVR_Init"), 1);
    Talk(*first, true);
    Talk(*first, true);
    ASSERT_TRUE(vdltest::WaitFor([&] { return events.Codes().size() == 2; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(sdk.Count("NET_DVR_Login_V30"), 1);
    first.reset();  // closing a started wrapper stops its talk
    EXPECT_EQ(sdk.Count("NET_DVR_Logout"), 1);
    EXPECT_EQ(sdk.Count("NET_DVR_Cleanup"), 0);
    second.reset();
    EXPECT_EQ(sdk.Count("NET_DVR_Cleanup"), 1);
    EXPECT_EQ(events.Codes(), (std::vector<int32_t>{20100, 20102, 20101, 20103}));
}

// While the camera takes its time to log in, the camera's command path is never held up: it asks whether the
// SDK is open and queues a stop at once.
TEST(CamSdk, ASlowLoginHoldsUpNoCommand)
{
    FakeSdk sdk;
    ASSERT_TRUE(sdk.Loaded());
    sdk.Reset();
    sdk.Script(7, 0, 0, 2000);
    Events events;
    {
        CRTPDev camera(nullptr, SdkCamera("slow"), events.Callbacks());
        EXPECT_EQ(Talk(camera, true), VDL_RESULT_OK);
        ASSERT_TRUE(vdltest::WaitFor([&] { return sdk.Count("NET_DVR_Login_V30") == 1; }, 5000));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Talk(camera, false), VDL_RESULT_OK);  // asks IsOpen, then queues the stop
        EXPECT_EQ(Talk(camera, true), VDL_RESULT_OK);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(1000)) << "the command waited for the login";
        ASSERT_TRUE(vdltest::WaitFor([&] { return events.Codes().size() >= 4; }, 10000));
    }
    EXPECT_EQ(events.Codes(), (std::vector<int32_t>{20100, 20102, 20101, 20103, 20100, 20102, 20101, 20103}));
}

// Without the maker's library under the program folder the wrapper does not open and talk fails with 2.
TEST(CamSdk, MissingLibrary)
{
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    CPathEnvironments::GetInstance().Init("/nonexistent/folder/zem");
    Events events;
    {
        CRTPDev camera(nullptr, SdkCamera("cam"), events.Callbacks());
        EXPECT_EQ(Talk(camera, true), VDL_RESULT_FAILED);
    }
    CPathEnvironments::GetInstance().Init(program);
    EXPECT_TRUE(events.Codes().empty());
}

// A maker's library that someone but this user or root could have changed, or a link, is not loaded: talk fails
// with 2 and the log names the file and why.
TEST(CamSdk, ALibraryAnotherUserCouldChangeIsRefusedWithTheFileAndWhy)
{
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    const std::string sound = CCamSDKHIKVISION::GetLibraryPath();
    for (const zemtest::UntrustedLibrary& c : zemtest::UntrustedLibraries(sound)) {
        SCOPED_TRACE(c.what);
        zemtest::TempDir dir;
        const std::string library = zemtest::InstallCopy(sound, dir.Path() + "/" + CCamSDKHIKVISION::kFolder,
                                                         CCamSDKHIKVISION::kLibrary);
        c.make(library);
        CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
        Events events;
        {
            CRTPDev camera(nullptr, SdkCamera("cam"), events.Callbacks());
            EXPECT_EQ(Talk(camera, true), VDL_RESULT_FAILED);
        }
        CPathEnvironments::GetInstance().Init(program);
        EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), library + " is not used: " + c.why).size(), 1u);
    }
}

}  // namespace
