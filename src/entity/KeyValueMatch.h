#pragma once
// Columns taken from a record by name in one walk: the record's keys (a sorted map) and a table's column names
// (sorted the same way) side by side, instead of a lookup in the map for every column. A list of ten thousand
// rows of a hundred columns otherwise spends most of its reading time in those lookups.

#include "entity/KeyValueData.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Byte order of two short texts, compared in line: a call to the library's memcmp for every one of the few
// hundred names of a row cost more than the comparison.
inline int CompareKeyValueName(std::string_view a, std::string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t k = 0; k < common; ++k) {
        if (a[k] != b[k]) {
            return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Calls take(i, value) for every i below count whose names[i] is a key of the record (exact comparison), with
// that key's value, as FindValue gives it (empty when its position lies past the row). `names` must be in
// ascending byte order; a name may repeat (each of its places is called).
template <class Take>
void MatchKeyValueColumns(const CKeyValueData& record, const std::string_view* names, size_t count, Take&& take)
{
    static const std::string empty;
    const CKeyValueData::KeyIndex& keys = record.Keys();
    const std::vector<std::string>& values = record.Values();
    auto key = keys.begin();
    size_t i = 0;
    while (key != keys.end() && i < count) {
        const int order = CompareKeyValueName(key->first, names[i]);
        if (order < 0) {
            ++key;
        } else if (order > 0) {
            ++i;
        } else {
            const int position = key->second;
            take(i, position >= 0 && static_cast<size_t>(position) < values.size()
                        ? values[static_cast<size_t>(position)]
                        : empty);
            ++i;  // the key stays: the next name may be the same
        }
    }
}
