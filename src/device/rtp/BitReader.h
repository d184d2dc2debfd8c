#pragma once
// Most-significant-first bit reader over codec headers (H.264/H.265 parameter sets, MPEG-4 VOL).
// Reading past the end yields zero bits, so a truncated header parses to the values zeros give;
// callers bound the result instead of checking every read.

#include <cstddef>
#include <cstdint>

class CBitReader {
public:
    // With `skipEmulation`, an emulation-prevention byte (03 after 00 00) is dropped as it is read,
    // so an escaped NAL unit payload reads as its raw byte sequence without a copy.
    CBitReader(const uint8_t* data, size_t length, bool skipEmulation = false);

    uint32_t ReadBit();
    // n from 0 to 32.
    uint32_t ReadBits(int n);
    void SkipBits(uint64_t n);
    // Exp-Golomb ue(v): up to 32 leading zeros, so the value always fits 64 bits.
    uint64_t ReadUE();
    // se(v), from ReadUE.
    int64_t ReadSE();
    // True once a read has gone past the end of the data.
    bool Overrun() const { return m_overrun; }

private:
    bool NextByte();

    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;        // next byte to load
    uint32_t m_byte = 0;     // current byte
    int m_bitsLeft = 0;      // unread bits of the current byte
    int m_zeros = 0;         // zero bytes just loaded, for the emulation check
    bool m_skipEmulation;
    bool m_overrun = false;
};
