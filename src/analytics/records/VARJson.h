#pragma once
// What the three analytics record readers share: the parse of one message and the typed member reads.
//
// "integer" is a JSON number without fraction or exponent that fits 32 signed bits (IsInt); a value the
// servers send as a measure (a score, a density, a time, a box fraction) is read as any JSON number, so
// that one written without a fraction is not lost.

#include "analytics/records/VAR.h"
#include "core/Geometry.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The parser's event handlers: every call inlined into the parse, also in its recursive steps, which the
// readers' flattened parse functions cannot reach.
#define VARJSON_INLINE __attribute__((always_inline)) inline

namespace varjson {

using Value = rapidjson::Value;

// One message parsed into a DOM. Its values and the parser's stacks live in buffers on the caller's
// stack, so a message of ordinary size costs no heap allocation; a larger one takes more from the heap.
// Nesting deeper than kMaxDepth fails the parse, so the recursive parser cannot exhaust the thread's stack.
class Document {
public:
    static constexpr int kMaxDepth = 64;

    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses the zero-terminated text in place: strings are unescaped where they stand and the values point
    // into the text, which must outlive the document.
    bool ParseInsitu(char* text);
    // Parses a text it leaves as it is; strings are copied into the document.
    bool Parse(const char* text);
    const Value& Root() const { return m_document; }

private:
    using PoolAllocator = rapidjson::MemoryPoolAllocator<>;
    using DocumentType = rapidjson::GenericDocument<rapidjson::UTF8<>, PoolAllocator, PoolAllocator>;

    // The document's own handler, refusing to nest deeper than kMaxDepth.
    class Handler {
    public:
        explicit Handler(DocumentType& document) : m_document(document) {}
        bool Null() { return m_document.Null(); }
        bool Bool(bool b) { return m_document.Bool(b); }
        bool Int(int i) { return m_document.Int(i); }
        bool Uint(unsigned i) { return m_document.Uint(i); }
        bool Int64(int64_t i) { return m_document.Int64(i); }
        bool Uint64(uint64_t i) { return m_document.Uint64(i); }
        bool Double(double d) { return m_document.Double(d); }
        bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return m_document.RawNumber(s, n, copy); }
        bool String(const char* s, rapidjson::SizeType n, bool copy) { return m_document.String(s, n, copy); }
        bool Key(const char* s, rapidjson::SizeType n, bool copy) { return m_document.Key(s, n, copy); }
        bool StartObject() { return ++m_depth <= kMaxDepth && m_document.StartObject(); }
        bool EndObject(rapidjson::SizeType n) { return --m_depth, m_document.EndObject(n); }
        bool StartArray() { return ++m_depth <= kMaxDepth && m_document.StartArray(); }
        bool EndArray(rapidjson::SizeType n) { return --m_depth, m_document.EndArray(n); }

    private:
        DocumentType& m_document;
        int m_depth = 0;
    };

    // Defined in VARJson.cpp alone.
    template <unsigned Flags, class Stream>
    bool Run(Stream& stream);

    alignas(8) char m_valueBuffer[16384];
    alignas(8) char m_stackBuffer[4096];
    PoolAllocator m_valueAllocator{m_valueBuffer, sizeof m_valueBuffer};
    PoolAllocator m_stackAllocator{m_stackBuffer, sizeof m_stackBuffer};
    DocumentType m_document{&m_valueAllocator, 1024, &m_stackAllocator};
};

// One scalar of the parser's events, with the types the reads ask for: "integer" as IsInt (a number without
// fraction or exponent within 32 signed bits), "real" as IsDouble (a number written with a fraction or an
// exponent, or beyond 64 bits), either with its double, a string.
struct EventScalar {
    bool isInt = false;
    bool isReal = false;
    bool isString = false;
    int32_t i = 0;
    double d = 0;
    std::string_view s;

    static EventScalar Integer(int64_t v)
    {
        EventScalar x;
        x.isInt = v >= INT32_MIN && v <= INT32_MAX;
        x.i = static_cast<int32_t>(v);
        x.d = static_cast<double>(v);
        return x;
    }
};

inline float ToFloat(double value);

// A reader of the parser's events in the terms the record readers need: every scalar as an EventScalar, keys as
// text, the start and end of a container. Derived supplies OnScalar(x), OnKey(key), OnStart(object) and OnEnd().
template <class Derived>
class EventReader {
public:
    VARJSON_INLINE bool Null() { return Self().OnScalar(EventScalar{}); }
    VARJSON_INLINE bool Bool(bool) { return Self().OnScalar(EventScalar{}); }
    VARJSON_INLINE bool Int(int v) { return Self().OnScalar(EventScalar::Integer(v)); }
    VARJSON_INLINE bool Uint(unsigned v) { return Self().OnScalar(EventScalar::Integer(v)); }
    VARJSON_INLINE bool Int64(int64_t v) { return Self().OnScalar(EventScalar::Integer(v)); }
    VARJSON_INLINE bool Uint64(uint64_t v)
    {
        EventScalar x;
        x.isInt = v <= INT32_MAX;
        x.i = static_cast<int32_t>(v);
        x.d = static_cast<double>(v);
        return Self().OnScalar(x);
    }
    VARJSON_INLINE bool Double(double v)
    {
        EventScalar x;
        x.isReal = true;
        x.d = v;
        return Self().OnScalar(x);
    }
    VARJSON_INLINE bool RawNumber(const char*, rapidjson::SizeType, bool) { return Self().OnScalar(EventScalar{}); }
    VARJSON_INLINE bool String(const char* s, rapidjson::SizeType n, bool)
    {
        EventScalar x;
        x.isString = true;
        x.s = std::string_view(s, n);
        return Self().OnScalar(x);
    }
    VARJSON_INLINE bool Key(const char* s, rapidjson::SizeType n, bool) { return Self().OnKey(std::string_view(s, n)); }
    VARJSON_INLINE bool StartObject() { return Self().OnStart(true); }
    VARJSON_INLINE bool EndObject(rapidjson::SizeType) { return Self().OnEnd(); }
    VARJSON_INLINE bool StartArray() { return Self().OnStart(false); }
    VARJSON_INLINE bool EndArray(rapidjson::SizeType) { return Self().OnEnd(); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// Parses the zero-terminated text in place, handing its events to `handler` (an EventReader) and building no
// document; false when it does not parse or the handler stops it. Every step is inlined into this one call. In
// place the parser never uses its own stack, so it takes nothing from the heap.
template <class Handler>
__attribute__((flatten)) bool ParseEvents(char* text, Handler& handler)
{
    rapidjson::InsituStringStream stream(text);
    rapidjson::Reader parser;
    return !parser.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError();
}

// Keys are a few characters: compared byte by byte, which beats a library call per comparison.
inline bool SameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The slot of `key` among `keys` for an event reader, marking it in `seen`; -1 for another key or one met before
// in the same object (the first member of each key counts, as with FindMembers). As there, the search starts at
// `next`, the slot after the key met last, since servers write the members in one order.
template <size_t N>
inline int KeySlot(std::string_view key, const std::string_view (&keys)[N], uint16_t& seen, uint8_t& next)
{
    static_assert(N <= 16);
    for (size_t i = 0, k = next % N; i < N; ++i, k = k + 1 == N ? 0 : k + 1) {
        if (SameKey(keys[k], key)) {
            next = static_cast<uint8_t>(k + 1 == N ? 0 : k + 1);
            const auto bit = static_cast<uint16_t>(1u << k);
            if ((seen & bit) != 0) {
                return -1;
            }
            seen |= bit;
            return static_cast<int>(k);
        }
    }
    return -1;
}

// A key of at most 7 bytes packed with its length (low byte) into one integer, so that a key is matched by one
// comparison; a longer key packs to kLongKey, which no packed key of a table equals.
inline constexpr uint64_t kLongKey = ~uint64_t{0};

constexpr uint64_t PackKey(std::string_view key)
{
    const auto byte = [&key](size_t i) { return uint64_t(static_cast<uint8_t>(key[i])) << (8 * (i + 1)); };
    uint64_t packed = key.size();
    switch (key.size()) {
    case 7:
        packed |= byte(6);
        [[fallthrough]];
    case 6:
        packed |= byte(5);
        [[fallthrough]];
    case 5:
        packed |= byte(4);
        [[fallthrough]];
    case 4:
        packed |= byte(3);
        [[fallthrough]];
    case 3:
        packed |= byte(2);
        [[fallthrough]];
    case 2:
        packed |= byte(1);
        [[fallthrough]];
    case 1:
        packed |= byte(0);
        [[fallthrough]];
    case 0:
        return packed;
    default:
        return kLongKey;
    }
}

// A reader's key table, packed at compile time; its keys must be at most 7 bytes.
template <size_t N>
constexpr std::array<uint64_t, N> PackKeys(const std::string_view (&keys)[N])
{
    static_assert(N <= 16);
    std::array<uint64_t, N> packed{};
    for (size_t i = 0; i < N; ++i) {
        packed[i] = keys[i].size() <= 7 ? PackKey(keys[i]) : throw "a packed key has at most 7 bytes";
        for (size_t j = 0; j < i; ++j) {
            packed[i] = packed[i] != packed[j] ? packed[i] : throw "the keys of a table are all different";
        }
    }
    return packed;
}

// KeySlot for a packed key among `count` (at least one) packed keys, all different. The key at `next` is tried
// first: it is usually the one.
inline int PackedKeySlot(uint64_t key, const uint64_t* keys, size_t count, uint16_t& seen, uint8_t& next)
{
    size_t k = next;
    if (keys[k] != key) {
        for (k = 0; k < count && keys[k] != key; ++k) {
        }
        if (k == count) {
            return -1;
        }
    }
    next = static_cast<uint8_t>(k + 1 == count ? 0 : k + 1);
    const auto bit = static_cast<uint16_t>(1u << k);
    if ((seen & bit) != 0) {
        return -1;
    }
    seen |= bit;
    return static_cast<int>(k);
}

// A box's "l", "t", "w" and "h" integers as they come, settled when the box ends: right = left + w and
// bottom = top + h from the left and top read so far; missing members leave their sides as they are.
struct EventBox {
    int32_t values[4] = {};
    uint8_t read = 0;

    void Take(int slot, int32_t value)
    {
        values[slot] = value;
        read |= static_cast<uint8_t>(1u << slot);
    }
    void ApplyTo(RECT& rect) const;
};

// The numbers of a score list as they come, paired in order with the classes (a class without a score keeps 0):
// read after the classes, each goes to the next class at once; read before them, they wait for the element's end.
class EventScores {
public:
    void Clear()
    {
        m_early.clear();
        m_next = 0;
    }
    void Take(double score, bool afterClasses, VARList<VARClassScore, 4>& classes)
    {
        if (!afterClasses) {
            m_early.push_back(ToFloat(score));
        } else if (m_next < classes.size()) {
            classes[m_next++].m_fScore = ToFloat(score);
        }
    }
    // At the element's end.
    void ApplyTo(VARList<VARClassScore, 4>& classes) const
    {
        for (size_t k = 0; k < m_early.size() && k < classes.size(); ++k) {
            classes[k].m_fScore = m_early[k];
        }
    }

private:
    VARList<float, 4> m_early;
    size_t m_next = 0;
};

// The first member of each key, found in one pass over the object's members: found[k] is the value of
// the first member named keys[k], or none (all none when `object` is not an object).
template <size_t N>
inline void FindMembers(const Value& object, const std::string_view (&keys)[N], const Value* (&found)[N])
{
    for (const Value*& f : found) {
        f = nullptr;
    }
    if (!object.IsObject()) {
        return;
    }
    // Keys are a few characters: compared byte by byte, which beats a library call per comparison.
    const auto same = [](const char* name, size_t length, std::string_view key) {
        if (length != key.size()) {
            return false;
        }
        for (size_t i = 0; i < length; ++i) {
            if (name[i] != key[i]) {
                return false;
            }
        }
        return true;
    };
    // Servers write the members of an element in one order, mostly the order of the keys: the search for a
    // member's key starts after the key of the member before, which usually matches at once.
    size_t next = 0;
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        const char* name = m->name.GetString();
        const size_t length = m->name.GetStringLength();
        for (size_t i = 0, k = next; i < N; ++i, k = k + 1 == N ? 0 : k + 1) {
            if (same(name, length, keys[k])) {
                if (found[k] == nullptr) {
                    found[k] = &m->value;
                }
                next = k + 1 == N ? 0 : k + 1;
                break;
            }
        }
    }
}

// Typed reads of a value that FindMembers found (or not): true when it is there with the type.
inline bool AsInt(const Value* v, int32_t& out)
{
    if (v == nullptr || !v->IsInt()) {
        return false;
    }
    out = v->GetInt();
    return true;
}

inline bool AsNumber(const Value* v, double& out)
{
    if (v == nullptr || !v->IsNumber()) {
        return false;
    }
    out = v->GetDouble();
    return true;
}

inline bool AsString(const Value* v, std::string_view& out)
{
    if (v == nullptr || !v->IsString()) {
        return false;
    }
    out = std::string_view(v->GetString(), v->GetStringLength());
    return true;
}

inline const Value* AsArray(const Value* v)
{
    return v != nullptr && v->IsArray() ? v : nullptr;
}

// An array with at least one element.
inline const Value* AsFilledArray(const Value* v)
{
    return v != nullptr && v->IsArray() && !v->Empty() ? v : nullptr;
}

inline const Value* AsObject(const Value* v)
{
    return v != nullptr && v->IsObject() ? v : nullptr;
}

// The first member under the key, or none (also when `object` is not an object).
template <size_t N>
inline const Value* Member(const Value& object, const char (&key)[N])
{
    if (!object.IsObject()) {
        return nullptr;
    }
    auto it = object.FindMember(rapidjson::StringRef(key, N - 1));
    return it == object.MemberEnd() ? nullptr : &it->value;
}

template <size_t N>
inline bool GetInt(const Value& object, const char (&key)[N], int32_t& out)
{
    return AsInt(Member(object, key), out);
}

// Any JSON number.
template <size_t N>
inline bool GetNumber(const Value& object, const char (&key)[N], double& out)
{
    return AsNumber(Member(object, key), out);
}

template <size_t N>
inline bool GetString(const Value& object, const char (&key)[N], std::string_view& out)
{
    return AsString(Member(object, key), out);
}

template <size_t N>
inline const Value* GetArray(const Value& object, const char (&key)[N])
{
    return AsArray(Member(object, key));
}

inline std::string_view StringOf(const Value& v)
{
    return std::string_view(v.GetString(), v.GetStringLength());
}

// A double as a float, held to the float range.
inline float ToFloat(double value)
{
    return value > FLT_MAX ? FLT_MAX : value < -FLT_MAX ? -FLT_MAX : static_cast<float>(value);
}

// A 64-bit sum kept to its low 32 bits, as the server's own 32-bit arithmetic gives it.
inline int32_t Low32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

inline void EventBox::ApplyTo(RECT& rect) const
{
    if (read & 1u) {
        rect.left = values[0];
    }
    if (read & 2u) {
        rect.top = values[1];
    }
    if (read & 4u) {
        rect.right = Low32(int64_t(rect.left) + values[2]);
    }
    if (read & 8u) {
        rect.bottom = Low32(int64_t(rect.top) + values[3]);
    }
}

// The keys of a box, in EventBox's order.
inline constexpr std::string_view kBoxKeys[] = {"l", "t", "w", "h"};

// A box from "l" and "t" (left and top) and "w" and "h" (right = left + w, bottom = top + h, from the left
// and top read so far). Missing members leave their sides as they are.
inline void ReadBox(const Value& box, RECT& rect)
{
    const Value* found[4];
    FindMembers(box, kBoxKeys, found);
    EventBox sides;
    for (int k = 0; k < 4; ++k) {
        if (found[k] != nullptr && found[k]->IsInt()) {
            sides.Take(k, found[k]->GetInt());
        }
    }
    sides.ApplyTo(rect);
}

// "T", "w", "h", "C" and "S": type, frame size, channel and time text, from the first five members a
// reader found.
inline void ReadRecordHeader(const Value* const* found, CVAR& record)
{
    std::string_view s;
    int32_t n;
    if (AsString(found[0], s)) {
        record.SetType(std::string(s));
    }
    if (AsInt(found[1], n)) {
        record.SetWidth(n);
    }
    if (AsInt(found[2], n)) {
        record.SetHeight(n);
    }
    if (AsInt(found[3], n)) {
        record.SetChannel(n);
    }
    if (AsString(found[4], s)) {
        record.SetTime(std::string(s));
    }
}

// Candidate classes from the integers of "o" (each through `toClassID`), paired in order with the numbers
// of "c" as scores; a class without a score keeps 0.
template <class ToClassID>
inline void ReadClasses(const Value* classes, const Value* scores, VARList<VARClassScore, 4>& out, ToClassID toClassID)
{
    if ((classes = AsArray(classes)) != nullptr) {
        out.reserve(classes->Size());
        for (const Value& v : classes->GetArray()) {
            if (v.IsInt()) {
                out.push_back(VARClassScore{toClassID(v.GetInt()), 0});
            }
        }
    }
    if ((scores = AsArray(scores)) != nullptr) {
        size_t k = 0;
        for (const Value& v : scores->GetArray()) {
            if (v.IsNumber()) {
                if (k < out.size()) {
                    out[k].m_fScore = ToFloat(v.GetDouble());
                }
                ++k;
            }
        }
    }
}

}  // namespace varjson

#undef VARJSON_INLINE
