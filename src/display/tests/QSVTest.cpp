// The hardware decoder against a scripted SDK: the probe, the session, opening, the answers of
// DecodeFrameAsync, the frame allocator, the pictures with their hold flags and the deferred release
// of surfaces still shown.

#include "DecoderTestSupport.h"
#include "display/QSV.h"
#include "display/QSVSessionManager.h"

#include "TestServices.h"

#include <gtest/gtest.h>
#include <mfxjpeg.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

namespace {


// One answer of DecodeFrameAsync.
struct FakeStep {
    mfxStatus status = MFX_ERR_NONE;
    int output = -1;           // with status 0: the surface put out (-1: the work surface)
    mfxU16 corrupted = 0;      // its corruption flags
    bool keepWork = false;     // the SDK keeps the work surface locked
    mfxU32 consumed = 0xFFFFFFFF;  // bytes taken from the stream (all by default)
};

// The scripted SDK; one at a time (the SDK calls are plain functions).
struct FakeSdk {
    mfxStatus initStatus = MFX_ERR_NONE;
    mfxIMPL impl = MFX_IMPL_HARDWARE | MFX_IMPL_VIA_VAAPI;
    bool displayOpens = true;
    mfxU16 width = 320;
    mfxU16 height = 240;
    mfxU16 jpegColor = MFX_JPEG_COLORFORMAT_YCbCr;
    mfxU16 suggested = 4;
    mfxStatus syncStatus = MFX_ERR_NONE;
    std::deque<FakeStep> steps;  // empty: every frame decodes into its work surface

    int initEx = 0;
    int closes = 0;
    int decodeCloses = 0;
    int pluginLoads = 0;
    int pluginUnloads = 0;
    int displayCloses = 0;
    int decodeCalls = 0;
    int sleeps = 0;
    mfxU32 syncWait = 0;
    mfxFrameAllocator* allocator = nullptr;
    uint8_t luma = 0;  // the value every luma sample of the next picture gets
    std::vector<mfxFrameSurface1*> works;  // the work surface of every call
};

FakeSdk* g_sdk = nullptr;
int g_session;
int g_sync;

// Fills an NV12 frame: luma = the SDK's luma value, U 100, V 200.
void FakePaint(mfxFrameSurface1* surface)
{
    mfxFrameData data{};
    ASSERT_EQ(g_sdk->allocator->Lock(g_sdk->allocator->pthis, surface->Data.MemId, &data), MFX_ERR_NONE);
    const int pitch = (int(data.PitchHigh) << 16) | data.PitchLow;
    for (int y = 0; y < surface->Info.Height; ++y) {
        std::memset(data.Y + y * pitch, g_sdk->luma, surface->Info.Width);
    }
    for (int y = 0; y < surface->Info.Height / 2; ++y) {
        for (int x = 0; x < surface->Info.Width / 2; ++x) {
            data.UV[y * pitch + 2 * x] = 100;
            data.UV[y * pitch + 2 * x + 1] = 200;
        }
    }
    g_sdk->allocator->Unlock(g_sdk->allocator->pthis, surface->Data.MemId, &data);
}

const QSV_MFX_CALLS kFakeCalls{
    [](mfxInitParam, mfxSession* session) {
        ++g_sdk->initEx;
        *session = reinterpret_cast<mfxSession>(&g_session);
        return g_sdk->initStatus;
    },
    [](mfxSession) {
        ++g_sdk->closes;
        return MFX_ERR_NONE;
    },
    [](mfxSession, mfxIMPL* impl) {
        *impl = g_sdk->impl;
        return MFX_ERR_NONE;
    },
    [](mfxSession, mfxVersion* version) {
        version->Major = 1;
        version->Minor = 35;
        return MFX_ERR_NONE;
    },
    [](mfxSession, mfxHandleType, mfxHDL) { return MFX_ERR_NONE; },
    [](mfxSession, mfxFrameAllocator* allocator) {
        g_sdk->allocator = allocator;
        return MFX_ERR_NONE;
    },
    [](mfxSession, mfxSyncPoint, mfxU32 wait) {
        g_sdk->syncWait = wait;
        return g_sdk->syncStatus;
    },
    [](mfxSession, mfxBitstream*, mfxVideoParam* param) {
        mfxFrameInfo& info = param->mfx.FrameInfo;
        info.FourCC = MFX_FOURCC_NV12;
        info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        info.Width = mfxU16((g_sdk->width + 15) & ~15);
        info.Height = mfxU16((g_sdk->height + 15) & ~15);
        info.CropW = g_sdk->width;
        info.CropH = g_sdk->height;
        param->mfx.JPEGColorFormat = g_sdk->jpegColor;
        param->mfx.JPEGChromaFormat = MFX_CHROMAFORMAT_YUV420;
        return MFX_ERR_NONE;
    },
    [](mfxSession, mfxVideoParam*, mfxVideoParam*) { return MFX_ERR_NONE; },
    [](mfxSession, mfxVideoParam* param, mfxFrameAllocRequest* request) {
        request->Info = param->mfx.FrameInfo;
        request->NumFrameMin = 2;
        request->NumFrameSuggested = g_sdk->suggested;
        request->Type = MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_FROM_DECODE;
        return MFX_ERR_NONE;
    },
    [](mfxSession, mfxVideoParam*) { return MFX_ERR_NONE; },
    [](mfxSession, mfxVideoParam*) { return MFX_ERR_NONE; },
    [](mfxSession, mfxBitstream* stream, mfxFrameSurface1* work, mfxFrameSurface1** out, mfxSyncPoint* sync) {
        ++g_sdk->decodeCalls;
        g_sdk->works.push_back(work);
        FakeStep step;
        if (!g_sdk->steps.empty()) {
            step = g_sdk->steps.front();
            g_sdk->steps.pop_front();
        }
        const mfxU32 taken = std::min(step.consumed, stream->DataLength);
        stream->DataOffset += taken;
        stream->DataLength -= taken;
        if (step.keepWork) {
            ++work->Data.Locked;
        }
        if (step.status == MFX_ERR_NONE) {
            mfxFrameSurface1* shown = work;
            if (step.output >= 0) {
                shown = g_sdk->works.at(size_t(step.output));
                shown->Data.Locked = 0;  // kept for this output only
            }
            FakePaint(shown);
            shown->Data.Corrupted = step.corrupted;
            *out = shown;
            *sync = reinterpret_cast<mfxSyncPoint>(&g_sync);
        }
        return step.status;
    },
    [](mfxSession) {
        ++g_sdk->decodeCloses;
        return MFX_ERR_NONE;
    },
    [](mfxSession, const mfxPluginUID*, mfxU32) {
        ++g_sdk->pluginLoads;
        return MFX_ERR_NONE;
    },
    [](mfxSession, const mfxPluginUID*) {
        ++g_sdk->pluginUnloads;
        return MFX_ERR_NONE;
    },
    [](QSV_DISPLAY& display) {
        if (!g_sdk->displayOpens) {
            return false;
        }
        display.vaDisplay = &g_session;
        return true;
    },
    [](QSV_DISPLAY& display) {
        ++g_sdk->displayCloses;
        display = QSV_DISPLAY{};
    },
    [](int ms) { g_sdk->sleeps += ms; },
};



class QSVTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sdk = &sdk;
        manager.SetAccepting(true);
    }
    void TearDown() override
    {
        pictures.clear();
        decoder.reset();
        g_sdk = nullptr;
        CQSV::ResetHardwareProbe();
    }

    // A decoder with a session on the scripted SDK.
    CQSV& Started()
    {
        decoder = std::make_unique<CQSV>(kFakeCalls);
        EXPECT_TRUE(decoder->InitSession(decodetest::TestDevice(), &manager));
        return *decoder;
    }

    std::unique_ptr<CStreamData> Frame(bool key, uint8_t sequence, uint32_t codec = VDL_CODEC_H264)
    {
        auto record = std::make_unique<CStreamData>(VDL_KIND_VIDEO);
        uint8_t* data = record->AllocBuffer(400);
        std::memset(data, 0x11, 400);
        record->video.codec = codec;
        record->video.data = data;
        record->video.size = 400;
        record->video.frameType = key ? 1 : 2;
        record->video.sequence = sequence;
        record->video.width = int16_t(sdk.width);
        record->video.height = int16_t(sdk.height);
        return record;
    }

    // Decodes a frame; true when a picture came out (it is kept in `pictures`).
    bool Decode(bool key, uint8_t sequence, uint32_t codec = VDL_CODEC_H264)
    {
        StreamDataPtr picture;
        const bool ok = decoder->DecodeFrame("cam", Frame(key, sequence, codec).get(), picture);
        if (picture) {
            pictures.push_back(std::move(picture));
        }
        return ok;
    }

    // True when no surface is listed twice and none is both free and in use.
    bool ListsAreSound()
    {
        return decoder->GetFreeSurfaceCount() + decoder->GetInUseSurfaceCount() <= decoder->GetSurfaceCount();
    }

    FakeSdk sdk;
    CQSV::DeferredFrameManager manager;  // not started: the tests run its passes
    std::unique_ptr<CQSV> decoder;
    std::vector<StreamDataPtr> pictures;
};

TEST_F(QSVTest, TheProbeFindsAHardwareImplementation)
{
    struct ProbeCase {
        mfxStatus init;
        mfxIMPL impl;
        int number;
    };
    const ProbeCase cases[] = {
        {MFX_ERR_NONE, MFX_IMPL_HARDWARE | MFX_IMPL_VIA_VAAPI, 0},
        {MFX_ERR_NONE, MFX_IMPL_HARDWARE2 | MFX_IMPL_VIA_VAAPI, 1},
        {MFX_ERR_NONE, MFX_IMPL_HARDWARE3 | MFX_IMPL_VIA_VAAPI, 0},  // carries the bits of the first
        {MFX_ERR_NONE, MFX_IMPL_SOFTWARE | MFX_IMPL_VIA_VAAPI, -1},
        {MFX_ERR_NONE, MFX_IMPL_HARDWARE, -1},
        {MFX_ERR_UNSUPPORTED, MFX_IMPL_HARDWARE | MFX_IMPL_VIA_VAAPI, -1},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.impl);
        CQSV::ResetHardwareProbe();
        sdk.initStatus = c.init;
        sdk.impl = c.impl;
        CQSV::Initialize(kFakeCalls);
        EXPECT_EQ(CQSV::GetUsableAdapterNumber(), c.number);
        EXPECT_EQ(CQSV::IsHardwareAvailable(), c.number >= 0);
    }
    EXPECT_NE(LogText().find("INFO - QSV SDK QueryVersion = 1.35"), std::string::npos);
    // A probe that finds nothing leaves what an earlier one found.
    sdk.initStatus = MFX_ERR_NONE;
    sdk.impl = MFX_IMPL_HARDWARE2 | MFX_IMPL_VIA_VAAPI;
    CQSV::Initialize(kFakeCalls);
    sdk.impl = MFX_IMPL_SOFTWARE;
    CQSV::Initialize(kFakeCalls);
    EXPECT_EQ(CQSV::GetUsableAdapterNumber(), 1);
}

// No GPU (the SDK answers "unsupported") is no fault: the probe of every player says so once per process, as
// information; any other failure of the probe stays an error each time.
TEST_F(QSVTest, AnAbsentGpuIsToldOnceAsInformation)
{
    auto count = [](const std::string& text) {
        const std::string log = LogText();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::string absent = "INFO - No hardware decoder (mfxSession.InitEx sts=-3): video is decoded in software.";
    const size_t before = count(absent);
    const size_t errorsBefore = count("mfxSession.InitEx failed.. sts=-3");
    CQSV::ResetHardwareProbe();
    sdk.initStatus = MFX_ERR_UNSUPPORTED;
    for (int player = 0; player < 7; ++player) {
        CQSV::Initialize(kFakeCalls);
    }
    EXPECT_FALSE(CQSV::IsHardwareAvailable());
    EXPECT_EQ(count(absent), before + 1);
    EXPECT_EQ(count("mfxSession.InitEx failed.. sts=-3"), errorsBefore);

    const size_t failures = count("ERROR - mfxSession.InitEx failed.. sts=-17");
    sdk.initStatus = MFX_ERR_DEVICE_FAILED;
    CQSV::Initialize(kFakeCalls);
    CQSV::Initialize(kFakeCalls);
    EXPECT_EQ(count("ERROR - mfxSession.InitEx failed.. sts=-17"), failures + 2);
}

TEST_F(QSVTest, TheSessionNeedsTheSdkAGpuDisplayAndADevice)
{
    CQSV noSdk(kFakeCalls);
    sdk.initStatus = MFX_ERR_UNSUPPORTED;
    EXPECT_FALSE(noSdk.InitSession(decodetest::TestDevice(), &manager));
    sdk.initStatus = MFX_ERR_NONE;
    sdk.displayOpens = false;
    EXPECT_FALSE(noSdk.InitSession(decodetest::TestDevice(), &manager));
    EXPECT_EQ(sdk.closes, 1);
    sdk.displayOpens = true;
    EXPECT_FALSE(noSdk.InitSession(nullptr, &manager));
    EXPECT_EQ(sdk.closes, 2);
    EXPECT_EQ(sdk.displayCloses, 1);
    EXPECT_TRUE(noSdk.InitSession(decodetest::TestDevice(), &manager));
    EXPECT_TRUE(noSdk.InitSession(decodetest::TestDevice(), &manager));
    EXPECT_EQ(sdk.initEx, 4);
    EXPECT_EQ(noSdk.GetDevice(), decodetest::TestDevice());
    const std::string log = LogText();
    EXPECT_NE(log.find("ERROR - pMfxSession->InitEx failed.. sts=-3"), std::string::npos);
    // Without a session nothing opens.
    CQSV idle(kFakeCalls);
    EXPECT_FALSE(idle.Open("cam", VDL_CODEC_H264, 320, 240, nullptr, 0));
    EXPECT_NE(LogText().find("ERROR - CQSV:: Accel.HW Device is not initialized."), std::string::npos);
}

TEST_F(QSVTest, OpensH264H265AndJpegOnly)
{
    Started();
    for (uint32_t codec : {37u, 48u, 66u, 33u}) {
        EXPECT_FALSE(Decode(true, 1, codec)) << codec;
        EXPECT_NE(LogText().find("ERROR - video format(" + std::to_string(codec) + ") is unsupported by QSV."),
                  std::string::npos);
    }
    EXPECT_TRUE(Decode(true, 1, VDL_CODEC_H264));
    EXPECT_EQ(decoder->GetSurfaceCount(), 60u);  // the SDK asked for 4
    EXPECT_EQ(sdk.pluginLoads, 0);
    EXPECT_TRUE(Decode(true, 2, VDL_CODEC_H265));
    EXPECT_EQ(sdk.pluginLoads, 1);
    EXPECT_EQ(sdk.decodeCloses, 1);
    EXPECT_TRUE(Decode(true, 3, VDL_CODEC_MJPEG));
    EXPECT_EQ(sdk.pluginUnloads, 1);
    sdk.jpegColor = MFX_JPEG_COLORFORMAT_RGB;
    decoder->ResetSize();  // reopens at the next frame
    EXPECT_FALSE(Decode(true, 4, VDL_CODEC_MJPEG));
    EXPECT_NE(LogText().find("ERROR - QSV JPEG: Unsupported chroma(1)/color(2) format"), std::string::npos);
}

TEST_F(QSVTest, APictureIsHeldInItsSurfaceUntilItsRecordIsReleased)
{
    Started();
    sdk.luma = 77;
    ASSERT_TRUE(Decode(true, 1));
    ASSERT_EQ(pictures.size(), 1u);
    const VDL_STREAM_DATA& picture = *pictures[0];
    EXPECT_EQ(picture.video.codec, VD_FMT_YV12);
    EXPECT_EQ(picture.video.layout.sourceCodec, VDL_CODEC_H264);
    EXPECT_EQ(picture.video.width, 320);
    EXPECT_EQ(picture.video.height, 240);
    EXPECT_EQ(uint32_t(picture.video.size), GetYV12Size(320, 240));
    ASSERT_NE(picture.video.hold, nullptr);
    EXPECT_EQ(picture.video.hold->load(), 1u);
    const uint8_t* y = picture.video.data;
    const uint8_t* v = y + 320 * 240;
    const uint8_t* u = v + 160 * 120;
    EXPECT_EQ(y[0], 77);
    EXPECT_EQ(y[320 * 240 - 1], 77);
    EXPECT_EQ(v[0], 200);
    EXPECT_EQ(u[160 * 120 - 1], 100);
    EXPECT_EQ(decoder->GetInUseSurfaceCount(), 1u);
    EXPECT_EQ(decoder->GetFreeSurfaceCount(), 59u);

    std::atomic<uint32_t>* hold = picture.video.hold;
    pictures.clear();
    EXPECT_EQ(hold->load(), 0u);
    ASSERT_TRUE(Decode(false, 2));
    // The released surface came back first and was used again.
    EXPECT_EQ(sdk.works[1], sdk.works[0]);
    EXPECT_TRUE(ListsAreSound());
}

TEST_F(QSVTest, WhenEverySurfaceIsShownTheFrameFailsAsAnExternalError)
{
    Started();
    ASSERT_TRUE(Decode(true, 0));
    for (int i = 1; i < 60; ++i) {
        ASSERT_TRUE(Decode(false, uint8_t(i))) << i;
    }
    EXPECT_EQ(decoder->GetFreeSurfaceCount(), 0u);
    EXPECT_FALSE(Decode(false, 60));
    EXPECT_TRUE(decoder->IsExternalError());
    EXPECT_NE(LogText().find("ERROR - GetWorkSurface failed.."), std::string::npos);
    // The shown pictures go; the next frame finds surfaces again.
    pictures.clear();
    EXPECT_TRUE(Decode(true, 61));
    EXPECT_FALSE(decoder->IsExternalError());
    EXPECT_TRUE(ListsAreSound());
}

TEST_F(QSVTest, DecodeFrameAsyncAnswers)
{
    struct AnswerCase {
        const char* name;
        bool key;
        std::deque<FakeStep> steps;
        bool ok;
        int calls;
        int sleptMs;
        const char* log;
    };
    const FakeStep moreData{MFX_ERR_MORE_DATA};
    const FakeStep busy{MFX_WRN_DEVICE_BUSY, -1, 0, false, 0};
    const FakeStep moreSurface{MFX_ERR_MORE_SURFACE, -1, 0, true};
    std::vector<AnswerCase> cases{
        {"more data on a key frame: 20 resubmits", true, std::deque<FakeStep>(21, moreData), false, 21, 0,
         "ERROR - MFX_ERR_MORE_DATA"},
        {"more data on a key frame, then a picture", true, std::deque<FakeStep>(20, moreData), true, 21, 0, nullptr},
        {"more data on another frame: no resubmit", false, {moreData}, false, 1, 0, "ERROR - MFX_ERR_MORE_DATA"},
        {"busy 20 times, then a picture", true, std::deque<FakeStep>(20, busy), true, 21, 200, nullptr},
        {"busy for ever", true, std::deque<FakeStep>(21, busy), false, 21, 200,
         "ERROR - DecodeFrameAsync(MFX_WRN_DEVICE_BUSY) failed.."},
        {"parameters changed with bytes left", true,
         {FakeStep{MFX_WRN_VIDEO_PARAM_CHANGED, -1, 0, false, 100}}, true, 2, 0, nullptr},
        {"parameters changed with nothing left", true, {FakeStep{MFX_WRN_VIDEO_PARAM_CHANGED}}, false, 1, 0,
         "ERROR - DecodeFrameAsync(MFX_WRN_VIDEO_PARAM_CHANGED) failed.."},
        {"more surface, then a picture", true, {moreSurface, moreSurface}, true, 3, 0, nullptr},
        {"more surface for ever", true, std::deque<FakeStep>(21, moreSurface), false, 21, 0,
         "ERROR - DecodeFrameAsync(too much MFX_ERR_MORE_SURFACE = 21).."},
        {"device lost", true, {FakeStep{MFX_ERR_DEVICE_LOST}}, false, 1, 0, "ERROR - DecodeFrameAsync failed.. sts=-13"},
        {"corrupted output", true, {FakeStep{MFX_ERR_NONE, -1, MFX_CORRUPTION_REFERENCE_FRAME}}, false, 1, 0,
         "ERROR - QSV : Output Surfaces is corrupted. [0010]"},
        {"another error", true, {FakeStep{MFX_ERR_UNKNOWN}}, false, 1, 0, "ERROR - DecodeFrameAsync(sts=-1) failed.."},
    };
    for (AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        pictures.clear();
        sdk = FakeSdk{};
        Started();
        ASSERT_TRUE(Decode(true, 0));
        pictures.clear();
        const size_t free = decoder->GetFreeSurfaceCount() + decoder->GetInUseSurfaceCount();
        sdk.decodeCalls = 0;
        sdk.steps = c.steps;
        EXPECT_EQ(Decode(c.key, 1), c.ok);
        EXPECT_EQ(sdk.decodeCalls, c.calls);
        EXPECT_EQ(sdk.sleeps, c.sleptMs);
        EXPECT_FALSE(decoder->IsExternalError());
        if (c.log != nullptr) {
            EXPECT_NE(LogText().find(c.log), std::string::npos);
        }
        // Every surface is listed once, free or in use.
        EXPECT_EQ(decoder->GetFreeSurfaceCount() + decoder->GetInUseSurfaceCount(), free);
        EXPECT_TRUE(ListsAreSound());
    }
    EXPECT_NE(LogText().find("ERROR - DecodeFrameAsync(sts=2) failed.."), std::string::npos);
}

TEST_F(QSVTest, AnOutputSurfaceOtherThanTheWorkSurfaceIsTheOneHeld)
{
    Started();
    // The SDK takes a first surface, asks for another and puts the first out.
    sdk.steps = {FakeStep{MFX_ERR_MORE_SURFACE, -1, 0, true}, FakeStep{MFX_ERR_NONE, 0}};
    ASSERT_TRUE(Decode(true, 0));
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(sdk.works.size(), 2u);
    EXPECT_NE(sdk.works[0], sdk.works[1]);
    EXPECT_EQ(decoder->GetInUseSurfaceCount(), 2u);
    // The work surface comes back at the next frame; the shown one does not.
    ASSERT_TRUE(Decode(false, 1));
    EXPECT_EQ(sdk.works[2], sdk.works[1]);
    pictures.erase(pictures.begin());
    ASSERT_TRUE(Decode(false, 2));
    EXPECT_EQ(sdk.works[3], sdk.works[0]);
}

TEST_F(QSVTest, ASyncOperationThatDoesNotAnswerFailsTheFrame)
{
    Started();
    sdk.syncStatus = MFX_WRN_IN_EXECUTION;
    EXPECT_FALSE(Decode(true, 0));
    EXPECT_EQ(sdk.syncWait, 1000u);
    EXPECT_NE(LogText().find("ERROR - m_mfxSession->SyncOperation failed.. sts=1"), std::string::npos);
}

TEST_F(QSVTest, TheFrameAllocator)
{
    CQSV& qsv = Started();
    mfxFrameAllocRequest request{};
    request.AllocId = 7;
    request.Info.FourCC = MFX_FOURCC_NV12;
    request.Info.Width = 320;
    request.Info.Height = 240;
    request.NumFrameSuggested = 5;
    mfxFrameAllocResponse response{};
    ASSERT_EQ(qsv.AllocFrames(&request, &response), MFX_ERR_NONE);
    ASSERT_EQ(response.NumFrameActual, 5);
    EXPECT_EQ(response.mids[0], reinterpret_cast<mfxMemId>(1));
    EXPECT_EQ(response.mids[4], reinterpret_cast<mfxMemId>(5));
    // The same allocation again: the same ids.
    mfxFrameAllocResponse again{};
    request.NumFrameSuggested = 9;
    ASSERT_EQ(qsv.AllocFrames(&request, &again), MFX_ERR_NONE);
    EXPECT_EQ(again.mids, response.mids);
    EXPECT_EQ(again.NumFrameActual, 5);
    // Another one while these are held.
    request.AllocId = 8;
    EXPECT_EQ(qsv.AllocFrames(&request, &again), MFX_ERR_MEMORY_ALLOC);
    EXPECT_NE(LogText().find("AllocFrames with AllocId=8 can't allocate frames because already allocated video "
                             "memories with AllocId=7."),
              std::string::npos);

    mfxFrameData data{};
    ASSERT_EQ(qsv.LockFrame(response.mids[2], &data), MFX_ERR_NONE);
    const int pitch = (int(data.PitchHigh) << 16) | data.PitchLow;
    EXPECT_GE(pitch, 320);
    EXPECT_EQ(data.UV, data.Y + pitch * 256);  // rows rounded up to 32
    EXPECT_EQ(data.V, data.UV + 1);
    mfxHDL handle = nullptr;
    EXPECT_EQ(qsv.GetFrameHandle(response.mids[2], &handle), MFX_ERR_NONE);
    EXPECT_EQ(handle, data.Y);
    EXPECT_EQ(qsv.UnlockFrame(response.mids[2], &data), MFX_ERR_NONE);
    EXPECT_EQ(data.Y, nullptr);
    EXPECT_EQ(data.PitchLow, 0);

    EXPECT_EQ(qsv.GetFrameHandle(response.mids[2], nullptr), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(qsv.LockFrame(reinterpret_cast<mfxMemId>(99), &data), MFX_ERR_LOCK_MEMORY);
    EXPECT_EQ(qsv.UnlockFrame(reinterpret_cast<mfxMemId>(99), &data), MFX_ERR_LOCK_MEMORY);
    EXPECT_EQ(qsv.GetFrameHandle(reinterpret_cast<mfxMemId>(99), &handle), MFX_ERR_LOCK_MEMORY);
    EXPECT_NE(LogText().find("ERROR - LockFrame: can't find mid("), std::string::npos);

    // Freed: a new allocation of any id and FourCC may follow, but not one of a FourCC it cannot lay out.
    EXPECT_EQ(qsv.FreeFrames(&response), MFX_ERR_NONE);
    EXPECT_EQ(qsv.LockFrame(reinterpret_cast<mfxMemId>(1), &data), MFX_ERR_LOCK_MEMORY);
    request.Info.FourCC = MFX_MAKEFOURCC('I', '4', '2', '0');
    EXPECT_EQ(qsv.AllocFrames(&request, &again), MFX_ERR_UNSUPPORTED);
    EXPECT_NE(LogText().find("invalid fourcc is provided (0X30323449)"), std::string::npos);

    struct LayoutCase {
        mfxU32 fourcc;
        int pitchPerPixel;
    };
    for (const LayoutCase& c : {LayoutCase{MFX_FOURCC_RGB4, 4}, LayoutCase{MFX_FOURCC_YUY2, 2},
                                LayoutCase{MFX_FOURCC_P010, 2}, LayoutCase{MFX_FOURCC_ARGB16, 8},
                                LayoutCase{MFX_FOURCC_P8, 1}}) {
        request.Info.FourCC = c.fourcc;
        ASSERT_EQ(qsv.AllocFrames(&request, &again), MFX_ERR_NONE) << c.fourcc;
        ASSERT_EQ(qsv.LockFrame(again.mids[0], &data), MFX_ERR_NONE);
        EXPECT_EQ((int(data.PitchHigh) << 16) | data.PitchLow, 320 * c.pitchPerPixel) << c.fourcc;
        qsv.FreeFrames(&again);
    }
}

TEST_F(QSVTest, SurfacesStillShownOutliveTheirDecoder)
{
    Started();
    ASSERT_TRUE(Decode(true, 0));
    ASSERT_TRUE(Decode(false, 1));
    ASSERT_TRUE(Decode(false, 2));
    pictures.erase(pictures.begin());  // the first is released; two are still shown
    decoder->Close();
    EXPECT_EQ(manager.GetCount(), 1u);
    EXPECT_EQ(decoder->GetSurfaceCount(), 0u);
    decoder.reset();  // the decoder goes; the pictures stay readable
    EXPECT_EQ(pictures[0]->video.data[0], 0);
    EXPECT_EQ(manager.FreeReleased(), 1u);
    pictures.erase(pictures.begin());
    EXPECT_EQ(manager.FreeReleased(), 1u);
    pictures.clear();
    EXPECT_EQ(manager.FreeReleased(), 0u);

    // Nothing shown: freed at once.
    Started();
    ASSERT_TRUE(Decode(true, 0));
    pictures.clear();
    decoder->Close();
    EXPECT_EQ(manager.GetCount(), 0u);
}

TEST_F(QSVTest, TheManagersThreadFreesWhatIsReleased)
{
    QSVSessionManager pool;  // starts the manager's thread
    decoder = std::make_unique<CQSV>(kFakeCalls);
    ASSERT_TRUE(decoder->InitSession(decodetest::TestDevice(), &pool.GetDeferredFrameManager()));
    ASSERT_TRUE(Decode(true, 0));
    decoder->Close();
    EXPECT_EQ(pool.GetDeferredFrameManager().GetCount(), 1u);
    std::thread display([this] { pictures.clear(); });  // released on another thread
    display.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pool.GetDeferredFrameManager().GetCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pool.GetDeferredFrameManager().GetCount(), 0u);
}

}  // namespace
