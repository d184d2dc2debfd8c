#pragma once
// The columns of a generated table layer as data: one slot per column (its name, kind and member), which the
// layer walks to list, read and fill its columns. A class then carries one table of its columns instead of
// a block of code per column for each of those ways, which kept the table classes slow to compile.

#include "entity/ColumnValue.h"
#include "entity/KeyValueData.h"
#include "entity/KeyValueMatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <class Columns>
class CColumnSlot {
public:
    // maxLength: a text column keeps at most that many bytes of a filled text (0: no limit).
    // fillDefault: the text of the column's default, which an empty filled text gives instead of 0 or ""
    // (none: an empty text is read as any other).
    template <class T>
    constexpr CColumnSlot(const char* name, uint32_t kind, T Columns::*member, uint32_t maxLength = 0,
                          const char* fillDefault = nullptr)
        : m_name(name), m_kind(kind), m_member(member), m_maxLength(maxLength), m_fillDefault(fillDefault)
    {
    }

    const char* Name() const { return m_name; }
    uint32_t Kind() const { return m_kind; }

    std::string Text(const Columns& columns) const
    {
        switch (m_member.type) {
        case Type::Int32:
            return CColumnValue::ToText(columns.*m_member.i32);
        case Type::UInt32:
            return CColumnValue::ToText(columns.*m_member.u32);
        case Type::Int64:
            return CColumnValue::ToText(columns.*m_member.i64);
        case Type::Float:
            return CColumnValue::ToText(columns.*m_member.f32);
        case Type::Double:
            return CColumnValue::ToText(columns.*m_member.f64);
        case Type::Text:
            break;
        }
        return columns.*m_member.text;
    }

    // Stores the column's value read from text, as a fill does (no change is recorded).
    void Fill(Columns& columns, std::string_view text) const
    {
        if (m_fillDefault != nullptr && text.empty()) {
            text = m_fillDefault;
        }
        if (m_maxLength != 0) {
            text = text.substr(0, m_maxLength);
        }
        switch (m_member.type) {
        case Type::Int32:
            CColumnValue::FromText(text, columns.*m_member.i32);
            break;
        case Type::UInt32:
            CColumnValue::FromText(text, columns.*m_member.u32);
            break;
        case Type::Int64:
            CColumnValue::FromText(text, columns.*m_member.i64);
            break;
        case Type::Float:
            CColumnValue::FromText(text, columns.*m_member.f32);
            break;
        case Type::Double:
            CColumnValue::FromText(text, columns.*m_member.f64);
            break;
        case Type::Text:
            // Most columns of a row are empty, and so is a fresh member.
            if (!text.empty() || !(columns.*m_member.text).empty()) {
                CColumnValue::FromText(text, columns.*m_member.text);
            }
            break;
        }
    }

private:
    enum class Type : uint8_t { Int32, UInt32, Int64, Float, Double, Text };
    struct Member {
        constexpr Member(int32_t Columns::*p) : type(Type::Int32), i32(p) {}
        constexpr Member(uint32_t Columns::*p) : type(Type::UInt32), u32(p) {}
        constexpr Member(int64_t Columns::*p) : type(Type::Int64), i64(p) {}
        constexpr Member(float Columns::*p) : type(Type::Float), f32(p) {}
        constexpr Member(double Columns::*p) : type(Type::Double), f64(p) {}
        constexpr Member(std::string Columns::*p) : type(Type::Text), text(p) {}
        Type type;
        union {
            int32_t Columns::*i32;
            uint32_t Columns::*u32;
            int64_t Columns::*i64;
            float Columns::*f32;
            double Columns::*f64;
            std::string Columns::*text;
        };
    };

    const char* m_name;
    uint32_t m_kind;
    Member m_member;
    uint32_t m_maxLength;
    const char* m_fillDefault;
};

// A class's column index (lower-case name -> place) from its names in ascending byte order and their places.
inline CKeyValueData::KeyIndex MakeColumnIndex(const std::string_view* names, const uint16_t* places, size_t count)
{
    CKeyValueData::KeyIndex index;
    for (size_t i = 0; i < count; ++i) {
        index.emplace_hint(index.end(), std::string(names[i]), places[i]);
    }
    return index;
}

// The columns' values in slot order, as GetColumnValues lists them.
template <class Columns>
std::vector<CColumnValue> ListColumnSlots(const Columns& columns, const CColumnSlot<Columns>* slots, size_t count)
{
    std::vector<CColumnValue> values;
    values.reserve(count);
    for (size_t place = 0; place < count; ++place) {
        values.emplace_back(slots[place].Name(), slots[place].Text(columns), slots[place].Kind());
    }
    return values;
}

// Fills the columns from texts in slot order (count of them): strings or views.
template <class Columns, class Text>
void FillColumnSlotsByPlace(Columns& columns, const CColumnSlot<Columns>* slots, size_t count, const Text* texts)
{
    for (size_t place = 0; place < count; ++place) {
        slots[place].Fill(columns, texts[place]);
    }
}

// Fills the columns from a record. A row over the class's own index (ownIndex) holds every column at its
// place and is read by place; any other record is matched by name: its keys walked beside the columns'
// lower-case names (names, ascending byte order; places[i] is the slot of names[i]).
template <class Columns>
void FillColumnSlots(Columns& columns, const CColumnSlot<Columns>* slots, size_t count,
                     const CKeyValueData::KeyIndex& ownIndex, const std::string_view* names, const uint16_t* places,
                     const CKeyValueData& record)
{
    const std::vector<std::string>& values = record.Values();
    if (&record.Keys() == &ownIndex && values.size() >= count) {
        FillColumnSlotsByPlace(columns, slots, count, values.data());
        return;
    }
    MatchKeyValueColumns(record, names, count, [&](size_t column, const std::string& value) {
        slots[places[column]].Fill(columns, value);
    });
}
