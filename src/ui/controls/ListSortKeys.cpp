#include "ui/controls/ListSortKeys.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstddef>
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

// A stable sort by key into the kept buffers. The rows a list shows are mostly in long runs already (a turned
// sort meets its rows in the opposite order, equal keys in the order to keep), so the runs are found first: a
// non-descending run is kept, a non-ascending one is turned around with its groups of equal keys turned back,
// a short one is grown by insertion to kMinRun; then neighbouring runs are merged, left first on equal keys,
// until one is left. A turned sort is then one pass over the rows.
constexpr size_t kMinRun = 32;

template <class Key>
void StableSortPairs(CListSortPairs<Key>& pairs, std::vector<uint32_t>& runs)
{
    auto& items = pairs.items;
    const size_t n = items.size();
    auto less = [](const std::pair<Key, int32_t>& a, const std::pair<Key, int32_t>& b) { return a.first < b.first; };
    runs.clear();
    const auto at = [&items](size_t i) { return items.begin() + static_cast<std::ptrdiff_t>(i); };
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && !less(items[end], items[end - 1]) && !less(items[end - 1], items[end])) {
            ++end;
        }
        if (end < n && less(items[end], items[end - 1])) {
            while (end < n && !less(items[end - 1], items[end])) {
                ++end;
            }
            std::reverse(at(start), at(end));
            for (size_t group = start; group < end;) {
                size_t next = group + 1;
                while (next < end && !less(items[group], items[next])) {
                    ++next;
                }
                std::reverse(at(group), at(next));
                group = next;
            }
        } else {
            while (end < n && !less(items[end], items[end - 1])) {
                ++end;
            }
        }
        const size_t grown = std::min(n, start + kMinRun);
        for (; end < grown; ++end) {
            // Inserted after every key that is not greater: equal keys keep their order.
            const auto item = items[end];
            size_t to = end;
            for (; to > start && less(item, items[to - 1]); --to) {
                items[to] = items[to - 1];
            }
            items[to] = item;
        }
        runs.push_back(static_cast<uint32_t>(start));
        start = end;
    }
    runs.push_back(static_cast<uint32_t>(n));
    pairs.spare.resize(n);
    auto* from = &items;
    auto* to = &pairs.spare;
    while (runs.size() > 2) {
        size_t kept = 0;
        for (size_t r = 0; r + 1 < runs.size(); r += 2) {
            const auto begin = from->begin() + runs[r];
            const auto middle = from->begin() + runs[r + 1];
            const auto end = r + 2 < runs.size() ? from->begin() + runs[r + 2] : middle;
            std::merge(begin, middle, middle, end, to->begin() + runs[r], less);
            runs[kept++] = runs[r];
        }
        runs[kept++] = static_cast<uint32_t>(n);
        runs.resize(kept);
        std::swap(from, to);
    }
    if (from != &items) {
        items.swap(pairs.spare);
    }
}

// The shown rows in the order their keys give, stable, into `buffers.order`.
template <class Key, class KeyOf>
void OrderByKey(const std::vector<int32_t>& shown, KeyOf keyOf, bool ascending, CListSortPairs<Key>& pairs,
                CListSortBuffers& buffers)
{
    auto& items = pairs.items;
    items.resize(shown.size());
    // Descending: the rows go in from the last shown, sorted ascending, and are read back from the end, so
    // that equal keys keep their order either way.
    for (size_t i = 0; i < shown.size(); ++i) {
        const int32_t row = ascending ? shown[i] : shown[shown.size() - 1 - i];
        items[i] = {keyOf(static_cast<size_t>(row)), row};
    }
    StableSortPairs(pairs, buffers.runs);
    buffers.order.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        buffers.order[i] = items[ascending ? i : items.size() - 1 - i].second;
    }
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
        Rank();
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
        ranked = false;
    } else if (kind != 0) {
        SetInteger(row, ListIntegerValue(kind, cell));
    }
}

void CListColumnKeys::Rank()
{
    if (kind != listkind::kText || ranked) {
        return;
    }
    // The texts in byte order once; equal texts share a rank.
    std::vector<std::pair<std::string_view, int32_t>> byText(texts.size());
    for (size_t row = 0; row < texts.size(); ++row) {
        byText[row] = {texts[row], static_cast<int32_t>(row)};
    }
    std::sort(byText.begin(), byText.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ranks.assign(texts.size(), 0);
    int32_t rank = 0;
    for (size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && byText[i].first != byText[i - 1].first) {
            ++rank;
        }
        ranks[static_cast<size_t>(byText[i].second)] = rank;
    }
    ranked = true;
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
    ranks.clear();
    ranked = false;
}

void SortOrder(const CListColumnKeys& keys, const std::vector<int32_t>& shown, bool ascending,
               CListSortBuffers& buffers)
{
    if (keys.kind == listkind::kText && keys.ranked) {
        OrderByKey(shown, [&](size_t row) { return keys.ranks[row]; }, ascending, buffers.ranks, buffers);
    } else if (keys.kind == listkind::kText) {
        CListSortPairs<std::string_view> texts;
        OrderByKey(shown, [&](size_t row) { return std::string_view(keys.texts[row]); }, ascending, texts, buffers);
    } else if (listkind::IsReal(keys.kind)) {
        OrderByKey(shown, [&](size_t row) { return keys.reals[row]; }, ascending, buffers.reals, buffers);
    } else {
        OrderByKey(shown, [&](size_t row) { return keys.integers[row]; }, ascending, buffers.integers, buffers);
    }
    buffers.places.assign(keys.Size(), -1);
    for (size_t i = 0; i < buffers.order.size(); ++i) {
        buffers.places[static_cast<size_t>(buffers.order[i])] = static_cast<int32_t>(i);
    }
}

std::vector<int32_t> SortOrder(const CListColumnKeys& keys, const std::vector<int32_t>& shown, bool ascending)
{
    CListSortBuffers buffers;
    SortOrder(keys, shown, ascending, buffers);
    return std::move(buffers.order);
}
