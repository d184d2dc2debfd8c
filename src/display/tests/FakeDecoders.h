#pragma once
// A scripted decoder (software or hardware type) and a pool that hands out scripted hardware decoders,
// for the tests of the frame rules, the decoder front and the pool.

#include "display/BaseVD.h"
#include "display/QSVSessionManager.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace decodetest {

enum class FakeResult {
    kPicture,    // a picture of the frame's size
    kNoPicture,  // taken, no picture
    kFail,
    kExternal,  // no free surface
};

class FakeDecoder : public CBaseVD {
public:
    explicit FakeDecoder(uint32_t type, void* device = nullptr) : CBaseVD(type), m_device(device) {}

    bool Open(const std::string& name, uint32_t codec, int width, int height, const uint8_t* data,
              uint32_t size) override
    {
        ++opens;
        openData.assign(data, data + size);
        return !failOpen && CBaseVD::Open(name, codec, width, height, data, size);
    }
    bool Close() override
    {
        ++closes;
        return CBaseVD::Close();
    }
    bool Decode(VD_DECODE_PARM& parm) override
    {
        ++decodes;
        m_external = false;
        FakeResult result = defaultResult;
        if (!script.empty()) {
            result = script.front();
            script.pop_front();
        }
        switch (result) {
        case FakeResult::kPicture:
            if (GetType() == VD_TYPE_HARDWARE) {
                // Left in the decoder, as a surface is, with its hold flag.
                picture.assign(GetYV12Size(parm.width, parm.height), kHardwareMark);
                hold = 1;
                parm.outBuffer = picture.data();
                parm.outSize = uint32_t(picture.size());
                parm.hold = &hold;
                parm.pictureWidth = parm.width;
                parm.pictureHeight = parm.height;
            } else if (parm.AllocPicture(parm.width, parm.height) != nullptr) {
                std::memset(parm.outBuffer, kSoftwareMark, GetYV12Size(parm.width, parm.height));
            }
            MarkTaken(parm);
            parm.format = VD_FMT_YV12;
            return true;
        case FakeResult::kNoPicture:
            MarkTaken(parm);
            return true;
        case FakeResult::kExternal:
            m_external = true;
            MarkTaken(parm);
            return false;
        case FakeResult::kFail:
            return false;
        }
        return false;
    }
    bool IsExternalError() override { return m_external; }
    bool IsGpuOutput() override { return GetType() == VD_TYPE_HARDWARE; }
    void* GetDevice() const override { return m_device; }

    static constexpr uint8_t kHardwareMark = 0x5A;
    static constexpr uint8_t kSoftwareMark = 0x33;

    std::deque<FakeResult> script;
    FakeResult defaultResult = FakeResult::kPicture;
    bool failOpen = false;
    int opens = 0;
    int closes = 0;
    int decodes = 0;
    std::vector<uint8_t> openData;
    std::vector<uint8_t> picture;
    std::atomic<uint32_t> hold{0};

private:
    void* m_device;
    bool m_external = false;
};

// A pool that says hardware is there and hands out scripted hardware decoders; `configure` sets each
// new decoder up, `refuse` makes the next creations fail.
class FakePool : public QSVSessionManager {
public:
    ~FakePool() override { CloseAll(); }

    bool IsHardwareAvailable() override { return true; }

    std::function<void(FakeDecoder&)> configure;
    std::atomic<int> refuse{0};

    std::vector<std::shared_ptr<FakeDecoder>> Created()
    {
        std::lock_guard guard(m_createdLock);
        return m_created;
    }
    std::shared_ptr<FakeDecoder> Last()
    {
        std::lock_guard guard(m_createdLock);
        return m_created.empty() ? nullptr : m_created.back();
    }

protected:
    std::shared_ptr<CBaseVD> CreateSession(void* device, CQSV::DeferredFrameManager*) override
    {
        if (refuse > 0) {
            --refuse;
            return nullptr;
        }
        auto decoder = std::make_shared<FakeDecoder>(VD_TYPE_HARDWARE, device);
        if (configure) {
            configure(*decoder);
        }
        std::lock_guard guard(m_createdLock);
        m_created.push_back(decoder);
        return decoder;
    }

private:
    std::mutex m_createdLock;
    std::vector<std::shared_ptr<FakeDecoder>> m_created;
};

}  // namespace decodetest
