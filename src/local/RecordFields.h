#pragma once
// The key tables of the small serialisable records of the Setting folder: each field is written as one value
// of the record's node (flags "1"/"0", integers in decimal, texts as they are) and read back by its lower-case
// key (flags true only for "1", integers from their leading digits), a missing key taking the value the
// record gives for "absent".

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

template <class Record>
struct RecordField {
    const char* key;
    std::variant<bool Record::*, int32_t Record::*, uint32_t Record::*, std::string Record::*> member;
};

template <class Record>
void WriteRecordFields(const Record& record, std::span<const RecordField<Record>> fields, CSerializationInfo& node)
{
    for (const RecordField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) {
                    node.AddValue(field.key, value ? "1" : "0");
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    node.AddIntValue(field.key, value);
                } else if constexpr (std::is_same_v<T, uint32_t>) {
                    node.AddUIntValue(field.key, value);
                } else {
                    node.AddValue(field.key, value);
                }
            },
            field.member);
    }
}

template <class Record>
void ReadRecordFields(Record& record, const Record& absent, std::span<const RecordField<Record>> fields,
                      const CSerializationInfo& node)
{
    for (const RecordField<Record>& field : fields) {
        const int index = node.FindValueIndex(LowerText(field.key));
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using T = std::decay_t<decltype(value)>;
                if (index < 0) {
                    value = absent.*member;
                    return;
                }
                const std::string& text = node.GetValueText(index);
                if constexpr (std::is_same_v<T, bool>) {
                    value = text == "1";
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    value = CColumnValue::ParseInt(text);
                } else if constexpr (std::is_same_v<T, uint32_t>) {
                    value = CColumnValue::ParseUInt(text);
                } else {
                    value = text;
                }
            },
            field.member);
    }
}
