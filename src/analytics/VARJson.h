#pragma once
// What the three analytics record readers share: the parse of one message and the typed member reads.
//
// "integer" is a JSON number without fraction or exponent that fits 32 signed bits (IsInt); a value the
// servers send as a measure (a score, a density, a time, a box fraction) is read as any JSON number, so
// that one written without a fraction is not lost.

#include "core/Rect.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varjson {

using Value = rapidjson::Value;

// One message parsed in place. Its values and the parser's stack live in buffers on the caller's stack,
// so a message of ordinary size costs no heap allocation; a larger one takes more from the heap.
class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses the zero-terminated text, which it changes (strings are unescaped where they stand, and the
    // values point into it). The parse is iterative, so a deeply nested text cannot exhaust the stack.
    bool ParseInsitu(char* text)
    {
        m_document.ParseInsitu<rapidjson::kParseIterativeFlag>(text);
        return !m_document.HasParseError();
    }
    // Parses a text it leaves as it is; strings are copied into the document.
    bool Parse(const char* text)
    {
        m_document.Parse<rapidjson::kParseIterativeFlag>(text);
        return !m_document.HasParseError();
    }
    const Value& Root() const { return m_document; }

private:
    using PoolAllocator = rapidjson::MemoryPoolAllocator<>;
    alignas(8) char m_valueBuffer[16384];
    alignas(8) char m_stackBuffer[4096];
    PoolAllocator m_valueAllocator{m_valueBuffer, sizeof m_valueBuffer};
    PoolAllocator m_stackAllocator{m_stackBuffer, sizeof m_stackBuffer};
    rapidjson::GenericDocument<rapidjson::UTF8<>, PoolAllocator, PoolAllocator> m_document{
        &m_valueAllocator, 1024, &m_stackAllocator};
};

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
    const Value* v = Member(object, key);
    if (v == nullptr || !v->IsInt()) {
        return false;
    }
    out = v->GetInt();
    return true;
}

// Any JSON number.
template <size_t N>
inline bool GetNumber(const Value& object, const char (&key)[N], double& out)
{
    const Value* v = Member(object, key);
    if (v == nullptr || !v->IsNumber()) {
        return false;
    }
    out = v->GetDouble();
    return true;
}

template <size_t N>
inline bool GetString(const Value& object, const char (&key)[N], std::string_view& out)
{
    const Value* v = Member(object, key);
    if (v == nullptr || !v->IsString()) {
        return false;
    }
    out = std::string_view(v->GetString(), v->GetStringLength());
    return true;
}

template <size_t N>
inline const Value* GetArray(const Value& object, const char (&key)[N])
{
    const Value* v = Member(object, key);
    return v != nullptr && v->IsArray() ? v : nullptr;
}

// An array with at least one element.
template <size_t N>
inline const Value* GetFilledArray(const Value& object, const char (&key)[N])
{
    const Value* v = GetArray(object, key);
    return v != nullptr && !v->Empty() ? v : nullptr;
}

template <size_t N>
inline const Value* GetObject(const Value& object, const char (&key)[N])
{
    const Value* v = Member(object, key);
    return v != nullptr && v->IsObject() ? v : nullptr;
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

// A box from "l" and "t" (left and top) and "w" and "h" (right = left + w, bottom = top + h, from the left
// and top read so far). Missing members leave their sides as they are.
inline void ReadBox(const Value& box, Rect& rect)
{
    int32_t v;
    if (GetInt(box, "l", v)) {
        rect.left = v;
    }
    if (GetInt(box, "t", v)) {
        rect.top = v;
    }
    if (GetInt(box, "w", v)) {
        rect.right = Low32(int64_t(rect.left) + v);
    }
    if (GetInt(box, "h", v)) {
        rect.bottom = Low32(int64_t(rect.top) + v);
    }
}

}  // namespace varjson
