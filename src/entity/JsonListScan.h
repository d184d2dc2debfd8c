#pragma once
// A quick reader for the common form of an entity list: an array of flat objects whose members hold strings
// without escapes, numbers, true, false or null. It walks the text read-only and hands the handler the very
// events RapidJSON's event reader gives for that text (in place, numbers as strings, comments allowed,
// stopping after the list), so the handler cannot tell the two apart. Anything else it leaves, untouched, to
// that reader: escapes and control bytes in strings, comments, arrays or objects as values, any syntax error.

#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum class JsonListScan {
    Read,      // the whole list, the handler took every event
    Refused,   // the handler refused an event: RapidJSON's reader would stop at the same place
    NotMine,   // not the plain form: RapidJSON's reader decides
};

namespace json_list_scan {

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline const char* SkipSpace(const char* p, const char* end)
{
    // Mostly there is none: one test for any byte above the space.
    while (p != end && static_cast<unsigned char>(*p) <= ' ' &&
           (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
        ++p;
    }
    return p;
}

// The quotes of the text in order, found 64 bytes at a time from masks of the bytes (so finding the next one is a
// few operations on a register, not a search from the last one), and the first byte inside a string that a plain
// string may not hold: a backslash or a control byte. Quotes pair up as long as no string holds a backslash.
class QuoteCursor {
public:
    QuoteCursor(const char* text, const char* end) : m_block(text), m_end(end), m_firstBad(end) { Load(); }

    // The next quote, or null at the text's end.
    const char* Next()
    {
        while (m_quotes == 0) {
            if (m_end - m_block <= 64) {
                return nullptr;
            }
            m_block += 64;
            Load();
        }
        const char* quote = m_block + __builtin_ctzll(m_quotes);
        m_quotes &= m_quotes - 1;
        return quote;
    }
    // The closing quote of a plain string opening at `open` (the next quote), or null when the quote there is
    // not the next one, the string is not closed, or it holds a byte a plain string may not.
    const char* PlainStringEnd(const char* open)
    {
        if (Next() != open) {
            return nullptr;
        }
        const char* const close = Next();
        return close == nullptr || BadBefore(close) ? nullptr : close;
    }

private:
    // Whether a string's text up to `close` holds a byte a plain string may not (known once `close` was found).
    bool BadBefore(const char* close) const { return m_firstBad < close; }
    // The masks of the 64 bytes from m_block (fewer at the text's end).
    void Load()
    {
        uint64_t quotes = 0;
        uint64_t bad = 0;
        const size_t size = m_end - m_block < 64 ? size_t(m_end - m_block) : 64;
        if (size == 64) {
            Masks(m_block, quotes, bad);
        } else {
            // The text's last bytes, from a copy: nothing past the text is read.
            char last[64] = {};
            std::memcpy(last, m_block, size);
            Masks(last, quotes, bad);
            const uint64_t inText = (uint64_t{1} << size) - 1;
            quotes &= inText;
            bad &= inText;
        }
        // Inside a string: from its opening quote up to its closing one (a running parity of the quotes).
        uint64_t inside = quotes;
        for (int shift = 1; shift < 64; shift *= 2) {
            inside ^= inside << shift;
        }
        inside ^= m_carry;
        m_carry = uint64_t{0} - (inside >> 63);
        bad &= inside;
        if (bad != 0 && m_firstBad == m_end) {
            m_firstBad = m_block + __builtin_ctzll(bad);
        }
        m_quotes = quotes;
    }

    static void Masks(const char* bytes, uint64_t& quotes, uint64_t& bad)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i lastControl = _mm_set1_epi8(0x1F);
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v);
            const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, backslash), control);
            const auto q = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
            const auto b = static_cast<uint32_t>(_mm_movemask_epi8(odd));
            quotes |= uint64_t{q} << (16 * part);
            bad |= uint64_t{b} << (16 * part);
        }
#else
        for (int i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            quotes |= uint64_t{c == '"'} << i;
            bad |= uint64_t{c == '\\' || c < 0x20} << i;
        }
#endif
    }

    const char* m_block;
    const char* const m_end;
    const char* m_firstBad;
    uint64_t m_quotes = 0;
    uint64_t m_carry = 0;
};

// The end of the number at p (exactly JSON's grammar), or null.
inline const char* NumberEnd(const char* p, const char* end, bool& rare)
{
    const char* const start = p;
    if (*p == '-') {
        ++p;
    }
    if (p == end) {
        return nullptr;
    }
    if (*p == '0') {
        ++p;
    } else if (IsDigit(*p)) {
        while (p != end && IsDigit(*p)) {
            ++p;
        }
    } else {
        return nullptr;
    }
    // More digits than 64 bits hold: RapidJSON refuses an integer past a double's range.
    rare = p - start > 19;
    if (p != end && *p == '.') {
        ++p;
        if (p == end || !IsDigit(*p)) {
            return nullptr;
        }
        while (p != end && IsDigit(*p)) {
            ++p;
        }
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        rare = true;  // RapidJSON refuses exponents past a double's range
        ++p;
        if (p != end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == end || !IsDigit(*p)) {
            return nullptr;
        }
        while (p != end && IsDigit(*p)) {
            ++p;
        }
    }
    return p;
}

// Past the literal `word` at p (true, false or null), or false, with p unmoved, when the text there is not it.
template <size_t N>
inline bool SkipLiteral(const char*& p, const char* end, const char (&word)[N])
{
    constexpr size_t length = N - 1;
    if (size_t(end - p) < length || std::memcmp(p, word, length) != 0) {
        return false;
    }
    p += length;
    return true;
}

enum class Step { Next, Closed, Bad };

// Past the separator after a member or a row: Next with p at the next one, Closed with p at the closing byte.
inline Step NextItem(const char*& p, const char* end, char close)
{
    p = SkipSpace(p, end);
    if (p == end) {
        return Step::Bad;
    }
    if (*p == close) {
        return Step::Closed;
    }
    if (*p != ',') {
        return Step::Bad;
    }
    p = SkipSpace(p + 1, end);
    return p == end ? Step::Bad : Step::Next;
}

// Whether RapidJSON's reader takes the number (it refuses some of the grammar's numbers as too large): asked of
// the reader itself, on a copy of the number alone.
inline bool RapidJsonTakesNumber(const char* first, size_t size)
{
    std::string copy(first, size);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(copy.data());
    rapidjson::BaseReaderHandler<> any;
    constexpr unsigned kFlags =
        rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag;
    return !reader.Parse<kFlags>(stream, any).IsError();
}

}  // namespace json_list_scan

// Reads text[0, size) as a list of flat objects into the handler (its RapidJSON event methods); `used` is then
// the length of the list's text, what follows it being ignored as RapidJSON's reader ignores it.
template <class Handler>
JsonListScan JsonScanFlatList(const char* text, size_t size, Handler& handler, size_t& used)
{
    using namespace json_list_scan;
    using Size = rapidjson::SizeType;
    if (size > Size(-1)) {
        return JsonListScan::NotMine;
    }
    const char* const end = text + size;
    QuoteCursor quotes(text, end);
    const char* p = SkipSpace(text, end);
    if (p == end || *p != '[') {
        return JsonListScan::NotMine;
    }
    if (!handler.StartArray()) {
        return JsonListScan::Refused;
    }
    p = SkipSpace(p + 1, end);
    if (p == end) {
        return JsonListScan::NotMine;
    }
    Size rows = 0;
    if (*p != ']') {
        for (;;) {
            if (*p != '{') {
                return JsonListScan::NotMine;
            }
            if (!handler.StartObject()) {
                return JsonListScan::Refused;
            }
            p = SkipSpace(p + 1, end);
            if (p == end) {
                return JsonListScan::NotMine;
            }
            Size members = 0;
            if (*p != '}') {
                for (;;) {
                    const char* const key = p + 1;
                    const char* const keyEnd = *p == '"' ? quotes.PlainStringEnd(p) : nullptr;
                    if (keyEnd == nullptr) {
                        return JsonListScan::NotMine;
                    }
                    if (!handler.Key(key, Size(keyEnd - key), false)) {
                        return JsonListScan::Refused;
                    }
                    p = SkipSpace(keyEnd + 1, end);
                    if (p == end || *p != ':') {
                        return JsonListScan::NotMine;
                    }
                    p = SkipSpace(p + 1, end);
                    if (p == end) {
                        return JsonListScan::NotMine;
                    }
                    bool taken = false;
                    switch (*p) {
                    case '"': {
                        const char* const value = p + 1;
                        const char* const valueEnd = quotes.PlainStringEnd(p);
                        if (valueEnd == nullptr) {
                            return JsonListScan::NotMine;
                        }
                        taken = handler.String(value, Size(valueEnd - value), false);
                        p = valueEnd + 1;
                        break;
                    }
                    case 't':
                        if (!SkipLiteral(p, end, "true")) {
                            return JsonListScan::NotMine;
                        }
                        taken = handler.Bool(true);
                        break;
                    case 'f':
                        if (!SkipLiteral(p, end, "false")) {
                            return JsonListScan::NotMine;
                        }
                        taken = handler.Bool(false);
                        break;
                    case 'n':
                        if (!SkipLiteral(p, end, "null")) {
                            return JsonListScan::NotMine;
                        }
                        taken = handler.Null();
                        break;
                    default: {
                        if (*p != '-' && !IsDigit(*p)) {
                            return JsonListScan::NotMine;  // an array, an object, a comment or no value
                        }
                        bool rare = false;
                        const char* const numberEnd = NumberEnd(p, end, rare);
                        if (numberEnd == nullptr || numberEnd == end ||
                            (rare && !RapidJsonTakesNumber(p, size_t(numberEnd - p)))) {
                            return JsonListScan::NotMine;
                        }
                        taken = handler.RawNumber(p, Size(numberEnd - p), false);
                        p = numberEnd;
                        break;
                    }
                    }
                    if (!taken) {
                        return JsonListScan::Refused;
                    }
                    ++members;
                    const Step step = NextItem(p, end, '}');
                    if (step == Step::Closed) {
                        break;
                    }
                    if (step == Step::Bad) {
                        return JsonListScan::NotMine;
                    }
                }
            }
            if (!handler.EndObject(members)) {
                return JsonListScan::Refused;
            }
            ++rows;
            ++p;
            const Step step = NextItem(p, end, ']');
            if (step == Step::Closed) {
                break;
            }
            if (step == Step::Bad) {
                return JsonListScan::NotMine;
            }
        }
    }
    if (!handler.EndArray(rows)) {
        return JsonListScan::Refused;
    }
    used = size_t(p + 1 - text);
    return JsonListScan::Read;
}

// Tests only: false reads entity lists with RapidJSON's reader alone, as before the quick reader.
void JsonUseListScan(bool use);
// Tests only: the bound of what a list's entities may take, in place of CJsonSerializer::kMaxListEntityBytes
// (0: that bound again), so that a test passes it with a few rows.
void JsonSetListEntityBoundForTest(size_t bytes);
