#include "ui/controls/ListSortKeys.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace {

// Number texts are read the same whatever the user's locale: a list of "1.5 GB" must not change order
// with the decimal separator of the desktop.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// A NUL-terminated copy for the C library readers (cells are short: this stays on the stack).
template <class Read>
auto WithTerminatedText(std::string_view text, Read read)
{
    char small[64];
    if (text.size() < sizeof small) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
        return read(static_cast<const char*>(small));
    }
    const std::string copy(text);
    return read(copy.c_str());
}

int64_t Truncated(double value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 9.2e18) {
        return INT64_MAX;
    }
    if (value <= -9.2e18) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The factor of a unit letter, in steps of 1024 along `units` ("KMG": K 1024, M 1024^2 ...); 0 for another.
double BinaryUnit(char letter, std::string_view units)
{
    const size_t power = units.find(letter);
    if (letter == '\0' || power == std::string_view::npos) {
        return 0.0;
    }
    return std::ldexp(1.0, static_cast<int>(10 * (power + 1)));
}

// "%dx%d": the two numbers (0 for one that does not read), multiplied in 32 bits.
int64_t PictureSize(std::string_view text)
{
    return WithTerminatedText(text, [](const char* s) -> int64_t {
        char* end = nullptr;
        const long width = std::strtol(s, &end, 10);
        if (end == s) {
            return 0;
        }
        long height = 0;
        if (*end == 'x') {
            const char* rest = end + 1;
            height = std::strtol(rest, &end, 10);
            if (end == rest) {
                height = 0;
            }
        }
        auto clamp = [](long v) { return static_cast<int64_t>(std::clamp<long>(v, INT_MIN, INT_MAX)); };
        // 32-bit product, wrapping as the original arithmetic did.
        return static_cast<int32_t>(static_cast<uint32_t>(clamp(width) * clamp(height)));
    });
}

int64_t BitRate(std::string_view text)
{
    const size_t p = text.find("bps");
    if (p == std::string_view::npos || p == 0) {
        return 0;
    }
    const char before = text[p - 1];
    if (IsDigit(before)) {
        return Truncated(LeadingReal(text.substr(0, p)));
    }
    return Truncated(LeadingReal(text.substr(0, p - 1)) * BinaryUnit(before, "KMG"));
}

int64_t DataSize(std::string_view text)
{
    const size_t p = text.find("Bytes");
    if (p != std::string_view::npos && p >= 1) {
        return LeadingInt(text.substr(0, p));
    }
    if (text.size() < 2 || text.back() != 'B') {
        return 0;
    }
    return Truncated(LeadingReal(text.substr(0, text.size() - 2)) * BinaryUnit(text[text.size() - 2], "KMGT"));
}

int64_t Duration(std::string_view text)
{
    if (text.empty() || text == "X" || text.back() != 's' || text.size() < 2) {
        return 0;
    }
    const char before = text[text.size() - 2];
    if (IsDigit(before)) {
        return Truncated(LeadingReal(text.substr(0, text.size() - 1)) * 1000000.0);
    }
    double unit = 0;
    if (before == 'm') {
        unit = 1000.0;
    } else if (before == 'u') {
        unit = 1.0;
    } else {
        return 0;
    }
    return Truncated(LeadingReal(text.substr(0, text.size() - 2)) * unit);
}

// The shown rows in the order their keys give, stable.
template <class Key, class KeyOf>
std::vector<int32_t> StableOrder(const std::vector<int32_t>& shown, KeyOf keyOf, bool ascending)
{
    std::vector<std::pair<Key, int32_t>> pairs(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        pairs[i] = {keyOf(static_cast<size_t>(shown[i])), shown[i]};
    }
    if (ascending) {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    }
    std::vector<int32_t> order(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        order[i] = pairs[i].second;
    }
    return order;
}

}  // namespace

double LeadingReal(std::string_view text, size_t* used)
{
    return WithTerminatedText(text, [used](const char* s) {
        char* end = nullptr;
        const double value = strtod_l(s, &end, CLocale());
        if (used != nullptr) {
            *used = static_cast<size_t>(end - s);
        }
        return value == value ? value : 0.0;
    });
}

int32_t LeadingInt(std::string_view text)
{
    return WithTerminatedText(text, [](const char* s) {
        return static_cast<int32_t>(std::clamp<long>(std::strtol(s, nullptr, 10), INT_MIN, INT_MAX));
    });
}

int64_t ListIntegerValue(int32_t kind, std::string_view text)
{
    switch (kind) {
    case listkind::kRowNumber:
    case listkind::kInteger:
        return LeadingInt(text);
    case listkind::kPictureSize:
        return PictureSize(text);
    case listkind::kBitRate:
        return BitRate(text);
    case listkind::kDataSize:
        return DataSize(text);
    case listkind::kDuration:
        return Duration(text);
    default:
        return 0;
    }
}

double ListRealValue(int32_t kind, std::string_view text)
{
    switch (kind) {
    case listkind::kDecimal:
        // Narrowed as the original comparison did: decimals that differ only beyond single precision tie.
        return static_cast<float>(LeadingReal(text));
    case listkind::kPercent:
        return !text.empty() && text.back() == '%' ? LeadingReal(text) : 0.0;
    default:
        return 0.0;
    }
}

void CListColumnKeys::Assign(int32_t columnKind, const std::vector<std::string_view>& cells)
{
    Clear();
    kind = columnKind;
    if (listkind::IsReal(kind)) {
        reals.reserve(cells.size());
        for (std::string_view cell : cells) {
            reals.push_back(ListRealValue(kind, cell));
        }
    } else if (kind == listkind::kText) {
        texts.assign(cells.begin(), cells.end());
    } else {
        integers.reserve(cells.size());
        for (std::string_view cell : cells) {
            integers.push_back(ListIntegerValue(kind, cell));
        }
    }
}

size_t CListColumnKeys::Size() const
{
    return listkind::IsReal(kind) ? reals.size() : kind == listkind::kText ? texts.size() : integers.size();
}

void CListColumnKeys::Set(size_t row, std::string_view cell)
{
    if (listkind::IsReal(kind)) {
        if (row >= reals.size()) {
            reals.resize(row + 1);
        }
        reals[row] = ListRealValue(kind, cell);
    } else if (kind == listkind::kText) {
        if (row >= texts.size()) {
            texts.resize(row + 1);
        }
        texts[row].assign(cell);
    } else if (kind != 0) {
        SetInteger(row, ListIntegerValue(kind, cell));
    }
}

void CListColumnKeys::SetInteger(size_t row, int64_t value)
{
    if (row >= integers.size()) {
        integers.resize(row + 1);
    }
    integers[row] = value;
}

void CListColumnKeys::Clear()
{
    kind = 0;
    integers.clear();
    reals.clear();
    texts.clear();
}

std::vector<int32_t> SortOrder(const CListColumnKeys& keys, const std::vector<int32_t>& shown, bool ascending)
{
    if (keys.kind == listkind::kText) {
        return StableOrder<std::string_view>(shown, [&](size_t row) { return std::string_view(keys.texts[row]); },
                                             ascending);
    }
    if (listkind::IsReal(keys.kind)) {
        return StableOrder<double>(shown, [&](size_t row) { return keys.reals[row]; }, ascending);
    }
    return StableOrder<int64_t>(shown, [&](size_t row) { return keys.integers[row]; }, ascending);
}
