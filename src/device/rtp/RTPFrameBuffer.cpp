#include "device/rtp/RTPFrameBuffer.h"

#include <algorithm>
#include <cstring>

CRTPFrameBuffer::CRTPFrameBuffer(size_t initialCapacity, size_t maxCapacity)
    : m_capacity(std::min(initialCapacity, maxCapacity)), m_maxCapacity(maxCapacity)
{
    m_data = std::make_unique_for_overwrite<uint8_t[]>(m_capacity ? m_capacity : 1);
}

bool CRTPFrameBuffer::Reserve(size_t bytes)
{
    if (bytes <= m_capacity - m_length) {
        return true;
    }
    if (bytes > m_maxCapacity - m_length) {
        return false;
    }
    const size_t needed = m_length + bytes;
    size_t capacity = std::max<size_t>(m_capacity, 4096);
    while (capacity < needed) {
        capacity = capacity > m_maxCapacity / 2 ? m_maxCapacity : capacity * 2;
    }
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (m_length > 0) {
        std::memcpy(grown.get(), m_data.get(), m_length);
    }
    m_data = std::move(grown);
    m_capacity = capacity;
    return true;
}

bool CRTPFrameBuffer::Append(const uint8_t* bytes, size_t count)
{
    if (!Reserve(count)) {
        return false;
    }
    if (count > 0) {
        std::memcpy(Tail(), bytes, count);
        m_length += count;
    }
    return true;
}

bool CRTPFrameBuffer::AppendNal(const uint8_t* bytes, size_t count)
{
    if (count > m_maxCapacity || !Reserve(count + 4)) {
        return false;
    }
    uint8_t* out = Tail();
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    if (count > 0) {
        std::memcpy(out + 4, bytes, count);
    }
    m_length += count + 4;
    return true;
}

void CRTPFrameBuffer::Clear()
{
    m_length = 0;
    m_timestamp = 0;
    m_keyFrame = false;
}
