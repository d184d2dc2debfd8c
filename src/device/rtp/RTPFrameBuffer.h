#pragma once
// The access unit a depacketiser assembles: one buffer, reused from unit to unit, that grows when a
// unit needs more room, up to a cap. Depacketisers write into it directly (one copy per payload byte).

#include <cstddef>
#include <cstdint>
#include <memory>

class CRTPFrameBuffer {
public:
    static constexpr size_t kInitialCapacity = size_t(1) << 20;  // 1 MiB
    static constexpr size_t kMaxCapacity = size_t(16) << 20;     // 16 MiB

    explicit CRTPFrameBuffer(size_t initialCapacity = kInitialCapacity, size_t maxCapacity = kMaxCapacity);
    CRTPFrameBuffer(const CRTPFrameBuffer&) = delete;
    CRTPFrameBuffer& operator=(const CRTPFrameBuffer&) = delete;

    const uint8_t* Data() const { return m_data.get(); }
    uint8_t* Data() { return m_data.get(); }
    // Bytes of the unit so far (the frame position).
    size_t Length() const { return m_length; }
    bool Empty() const { return m_length == 0; }
    size_t Capacity() const { return m_capacity; }
    size_t MaxCapacity() const { return m_maxCapacity; }

    // Makes room for `bytes` more after Length, growing (doubling) up to the cap; false when the unit
    // would pass the cap. Growing keeps the bytes already written.
    bool Reserve(size_t bytes);
    // Write position; valid for as many bytes as the last successful Reserve asked.
    uint8_t* Tail() { return m_data.get() + m_length; }
    void Advance(size_t bytes) { m_length += bytes; }
    // Reserve and copy; false (nothing written) past the cap.
    bool Append(const uint8_t* bytes, size_t count);
    // Appends 00 00 00 01 followed by `count` bytes.
    bool AppendNal(const uint8_t* bytes, size_t count);

    // Empties the buffer for the next unit; the capacity stays.
    void Clear();

    // What the depacketiser notes about the unit in progress (reset by Clear).
    // RTP timestamp of the unit's first packet.
    uint32_t Timestamp() const { return m_timestamp; }
    void SetTimestamp(uint32_t timestamp) { m_timestamp = timestamp; }
    // The unit holds a picture a decoder can start from.
    bool IsKeyFrame() const { return m_keyFrame; }
    void SetKeyFrame(bool key) { m_keyFrame = key; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_length = 0;
    size_t m_capacity = 0;
    size_t m_maxCapacity = 0;
    uint32_t m_timestamp = 0;
    bool m_keyFrame = false;
};
