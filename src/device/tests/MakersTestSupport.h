#pragma once
// Helpers of the maker-device tests: a scriptable Cellinx session (items to deliver, replies to
// controls, a record of what was sent), its factory, and an owner that keeps whole copies of the
// records it is handed.

#include "VdlTestSupport.h"

#include "device/makers/NvsSession.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace makerstest {

struct FakeItem {
    int32_t word = 0;
    NVS_ITEM_INFO info;
    std::vector<uint8_t> payload;
};

inline FakeItem VideoItem(std::vector<uint8_t> payload, char frameType = 'P', int32_t bits = 0,
                          uint8_t status = 0x40, uint8_t frameRate = 10)
{
    FakeItem item;
    item.word = NVS_CLASS_VIDEO | bits;
    item.payload = std::move(payload);
    item.info.frameType = frameType;
    item.info.videoCodec = NVS_TAG_H264;
    item.info.frameRate = frameRate;
    item.info.width = 64;
    item.info.height = 48;
    item.info.status = status;
    return item;
}

inline FakeItem EventItem(int32_t bits)
{
    FakeItem item;
    item.word = NVS_CLASS_EVENT | bits;
    return item;
}

// "SERI", the port tag, the count, 4 bytes, the data.
inline FakeItem SerialItem(const std::vector<uint8_t>& data, bool rs232 = false)
{
    FakeItem item;
    item.word = NVS_CLASS_SERIAL;
    item.payload.resize(16);
    std::memcpy(item.payload.data(), "SERI", 4);
    const uint32_t port = rs232 ? NVS_TAG_P232 : NvsTag("P485");
    const auto count = static_cast<int32_t>(data.size());
    std::memcpy(item.payload.data() + 4, &port, 4);
    std::memcpy(item.payload.data() + 8, &count, 4);
    item.payload.insert(item.payload.end(), data.begin(), data.end());
    return item;
}

struct SentControl {
    uint32_t tag = 0;
    std::vector<uint8_t> bytes;
};

struct SentAudio {
    uint32_t codec = 0;
    int32_t rateCode = 0;
    std::vector<uint8_t> bytes;
};

// The session the fake factory hands out (through proxies, so that a release can be counted).
class CFakeNvsSession {
public:
    // The descriptor every talk-back send and capture format reads.
    NVS_ITEM_INFO audioFormat;

    CFakeNvsSession()
    {
        audioFormat.audioCodec = NVS_TAG_U711;
        audioFormat.audioFormat1 = 1;
        audioFormat.audioFormat2 = 4;
        audioFormat.sampleRateCode = 8;
    }

    void Push(FakeItem item)
    {
        std::lock_guard lock(m_lock);
        m_items.push_back(std::move(item));
        m_drained = false;
    }
    // When a control whose bytes begin with `prefix` is sent, the items are delivered after it.
    void ReplyTo(std::vector<uint8_t> prefix, std::vector<FakeItem> items)
    {
        std::lock_guard lock(m_lock);
        m_replies.push_back({std::move(prefix), std::move(items)});
    }
    // Waits until every pushed item has been taken and the receiver came back for more.
    bool WaitDrained(int timeoutMs = 10000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_drained; });
    }
    std::vector<SentControl> Controls()
    {
        std::lock_guard lock(m_lock);
        return m_controls;
    }
    // The PCTL payloads (after channel and control code) with their control codes.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> PortControls()
    {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
        for (const SentControl& c : Controls()) {
            if (c.tag == NVS_TAG_PCTL && c.bytes.size() >= 4) {
                out.emplace_back(static_cast<uint16_t>(c.bytes[2] | c.bytes[3] << 8),
                                 std::vector<uint8_t>(c.bytes.begin() + 4, c.bytes.end()));
            }
        }
        return out;
    }
    // The stream selections sent, in order.
    std::vector<int32_t> Streams()
    {
        std::vector<int32_t> out;
        for (const SentControl& c : Controls()) {
            if (c.tag == NVS_TAG_STYP && c.bytes.size() == 4) {
                int32_t value = 0;
                std::memcpy(&value, c.bytes.data(), 4);
                out.push_back(value);
            }
        }
        return out;
    }
    std::vector<SentAudio> Audio()
    {
        std::lock_guard lock(m_lock);
        return m_audio;
    }
    int Releases() const { return m_releases.load(); }

    // ---- the session operations, through the proxies
    int32_t SendAudio(uint32_t codec, int32_t rateCode, const uint8_t* data, int32_t length)
    {
        std::lock_guard lock(m_lock);
        m_audio.push_back({codec, rateCode, std::vector<uint8_t>(data, data + length)});
        return 0;
    }
    int32_t SendControl(uint32_t tag, const void* data, int32_t length)
    {
        std::lock_guard lock(m_lock);
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_controls.push_back({tag, std::vector<uint8_t>(bytes, bytes + length)});
        for (const auto& [prefix, items] : m_replies) {
            if (tag == NVS_TAG_PCTL && static_cast<size_t>(length) >= 4 + prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), bytes + 4)) {
                m_items.insert(m_items.end(), items.begin(), items.end());
                m_drained = false;
            }
        }
        return 0;
    }
    int32_t Receive()
    {
        std::lock_guard lock(m_lock);
        if (m_items.empty()) {
            m_drained = true;
            m_changed.notify_all();
            return 0;
        }
        m_current = std::move(m_items.front());
        m_items.pop_front();
        m_current.info.data = m_current.payload.empty() ? nullptr : m_current.payload.data();
        m_current.info.length = static_cast<int32_t>(m_current.payload.size());
        return m_current.word;
    }
    NVS_ITEM_INFO GetItem()
    {
        std::lock_guard lock(m_lock);
        NVS_ITEM_INFO info = m_current.info;
        info.audioCodec = audioFormat.audioCodec;
        info.audioFormat1 = audioFormat.audioFormat1;
        info.audioFormat2 = audioFormat.audioFormat2;
        info.sampleRateCode = audioFormat.sampleRateCode;
        return info;
    }
    void Released() { ++m_releases; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<FakeItem> m_items;
    FakeItem m_current;
    bool m_drained = true;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<FakeItem>>> m_replies;
    std::vector<SentControl> m_controls;
    std::vector<SentAudio> m_audio;
    std::atomic<int> m_releases{0};
};

class CFakeNvsProxy : public INvsSession {
public:
    explicit CFakeNvsProxy(std::shared_ptr<CFakeNvsSession> fake) : m_fake(std::move(fake)) {}
    ~CFakeNvsProxy() override { m_fake->Released(); }
    int32_t SendAudio(uint32_t codec, uint8_t, uint8_t, int32_t rateCode, const uint8_t* data, int32_t length) override
    {
        return m_fake->SendAudio(codec, rateCode, data, length);
    }
    int32_t SendControl(uint32_t tag, const void* data, int32_t length) override
    {
        return m_fake->SendControl(tag, data, length);
    }
    int32_t Receive() override { return m_fake->Receive(); }
    int32_t Wait(int32_t, int32_t) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    NVS_ITEM_INFO GetItem() const override { return m_fake->GetItem(); }

private:
    std::shared_ptr<CFakeNvsSession> m_fake;
};

// Hands out the one fake session (or none when told to fail) and records the opens.
class CFakeNvsFactory : public INvsSessionFactory {
public:
    struct Open {
        std::string address;
        uint16_t port;
        uint8_t channel;
        std::string login;
        uint8_t mode;
    };

    std::shared_ptr<CFakeNvsSession> session = std::make_shared<CFakeNvsSession>();
    std::atomic<bool> fail{false};

    std::unique_ptr<INvsSession> InitEx(const std::string& address, uint16_t port, uint8_t channel, const char*,
                                        const std::string& login, const std::string&, uint8_t mode) override
    {
        {
            std::lock_guard lock(m_lock);
            m_opens.push_back({address, port, channel, login, mode});
        }
        if (fail) {
            return nullptr;
        }
        return std::make_unique<CFakeNvsProxy>(session);
    }
    std::vector<Open> Opens()
    {
        std::lock_guard lock(m_lock);
        return m_opens;
    }

private:
    std::mutex m_lock;
    std::vector<Open> m_opens;
};

// A whole copy of one record.
struct KeptRecord {
    VDL_STREAM_DATA head{};
    std::vector<uint8_t> data;
    std::string thread;
};

class CKeepingOwner {
public:
    VDL_CALLBACK_INFO Callbacks()
    {
        VDL_CALLBACK_INFO callbacks;
        callbacks.onData = &CKeepingOwner::OnData;
        callbacks.user = this;
        return callbacks;
    }
    std::vector<KeptRecord> Records()
    {
        std::lock_guard lock(m_lock);
        return m_records;
    }
    std::vector<KeptRecord> Kind(int32_t kind)
    {
        std::vector<KeptRecord> out;
        for (auto& r : Records()) {
            if (r.head.kind == kind) {
                out.push_back(r);
            }
        }
        return out;
    }
    bool WaitCount(size_t count, int timeoutMs = 10000)
    {
        return vdltest::WaitFor([&] { return Records().size() >= count; }, timeoutMs);
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_records.clear();
    }

private:
    static int32_t OnData(VDL_STREAM_DATA* record, void* user)
    {
        auto* owner = static_cast<CKeepingOwner*>(user);
        KeptRecord kept;
        kept.head = *record;
        if (record->kind == VDL_KIND_VIDEO && record->video.data != nullptr) {
            kept.data.assign(record->video.data, record->video.data + record->video.size);
        } else if (record->kind == VDL_KIND_AUDIO && record->audio.data != nullptr) {
            kept.data.assign(record->audio.data, record->audio.data + record->audio.size);
        }
        kept.thread = vdltest::CurrentThreadName();
        std::lock_guard lock(owner->m_lock);
        owner->m_records.push_back(std::move(kept));
        return 0;  // a copy: the record stays the device's to free
    }

    std::mutex m_lock;
    std::vector<KeptRecord> m_records;
};

}  // namespace makerstest
