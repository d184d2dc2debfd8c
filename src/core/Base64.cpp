#include "core/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> Base64MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& v : table) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = int8_t(i);
    }
    return table;
}

constexpr auto kBase64Decode = Base64MakeDecodeTable();

}  // namespace

std::string Base64Encode(const void* data, size_t length)
{
    const auto* in = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    size_t rest = length - i;
    if (rest > 0) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2) {
            v |= uint32_t(in[i + 1]) << 8;
        }
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Encode(std::string_view bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

bool Base64Decode(std::string_view text, std::string& bytes)
{
    bytes.clear();
    uint32_t accumulator = 0;
    int bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        int8_t value = kBase64Decode[static_cast<unsigned char>(c)];
        if (value < 0 || padding > 0) {
            bytes.clear();
            return false;
        }
        ++symbols;
        accumulator = (accumulator << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((accumulator >> bits) & 0xFF);
        }
    }
    // One symbol alone cannot carry a byte; padding must complete the last group of four.
    size_t tail = symbols % 4;
    bool ok = symbols > 0 && tail != 1 && padding <= 2 && (padding == 0 || (tail + padding) % 4 == 0);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}
