#pragma once
// Builds bit-level codec headers (parameter sets, MPEG-4 layers) for tests, most significant bit first.

#include <cstdint>
#include <vector>

namespace zemtest {

class BitWriter {
public:
    void PutBits(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            PutBit(uint32_t((value >> i) & 1));
        }
    }
    void PutBit(uint32_t bit)
    {
        if (m_used == 0) {
            m_bytes.push_back(0);
        }
        if (bit) {
            m_bytes.back() |= uint8_t(0x80 >> m_used);
        }
        m_used = (m_used + 1) % 8;
    }
    // Exp-Golomb ue(v) and se(v).
    void PutUE(uint64_t value)
    {
        int n = 0;
        while (((value + 1) >> (n + 1)) != 0) {
            ++n;
        }
        PutBits(0, n);
        PutBits(value + 1, n + 1);
    }
    void PutSE(int64_t value) { PutUE(value > 0 ? uint64_t(2 * value - 1) : uint64_t(-2 * value)); }
    // The bytes so far, closed with the RBSP stop bit and zero padding.
    std::vector<uint8_t> Rbsp() const
    {
        BitWriter copy = *this;
        copy.PutBit(1);
        return copy.m_bytes;
    }
    // The bytes so far, zero-padded to a whole byte.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

// Inserts the emulation-prevention byte 03 wherever 00 00 is followed by a byte of 0 to 3.
inline std::vector<uint8_t> EscapeNal(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out;
    int zeros = 0;
    for (const uint8_t b : raw) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

}  // namespace zemtest
