#include "device/rtp/BitReader.h"

CBitReader::CBitReader(const uint8_t* data, size_t length, bool skipEmulation)
    : m_data(data), m_length(data ? length : 0), m_skipEmulation(skipEmulation)
{
}

bool CBitReader::NextByte()
{
    if (m_pos >= m_length) {
        m_overrun = true;
        return false;
    }
    uint8_t b = m_data[m_pos++];
    if (m_skipEmulation && m_zeros >= 2 && b == 0x03) {
        m_zeros = 0;
        if (m_pos >= m_length) {
            m_overrun = true;
            return false;
        }
        b = m_data[m_pos++];
    }
    m_zeros = (b == 0) ? m_zeros + 1 : 0;
    m_byte = b;
    m_bitsLeft = 8;
    return true;
}

uint32_t CBitReader::ReadBit()
{
    if (m_bitsLeft == 0 && !NextByte()) {
        return 0;
    }
    --m_bitsLeft;
    return (m_byte >> m_bitsLeft) & 1u;
}

uint32_t CBitReader::ReadBits(int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        value = (value << 1) | ReadBit();
    }
    return value;
}

void CBitReader::SkipBits(uint64_t n)
{
    while (n > 0 && !m_overrun) {
        if (m_bitsLeft == 0 && !NextByte()) {
            return;
        }
        const uint64_t take = n < uint64_t(m_bitsLeft) ? n : uint64_t(m_bitsLeft);
        m_bitsLeft -= int(take);
        n -= take;
    }
}

uint64_t CBitReader::ReadUE()
{
    // Counting stops at a 1 bit, at 32 zeros or where the data ends.
    int zeros = 0;
    while (zeros < 32) {
        const uint32_t bit = ReadBit();
        if (bit || m_overrun) {
            break;
        }
        ++zeros;
    }
    return ((uint64_t(1) << zeros) - 1) + ReadBits(zeros);
}

int64_t CBitReader::ReadSE()
{
    const uint64_t k = ReadUE();
    return (k & 1) ? int64_t((k + 1) / 2) : -int64_t(k / 2);
}
