#include "entity/ColumnValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

CColumnValue::CColumnValue(std::string name, std::string value, uint32_t kind)
    : m_name(std::move(name)), m_value(std::move(value)), m_kind(kind)
{
}

bool CColumnValue::IsTextKind(uint32_t kind)
{
    return kind == kColumnText || kind == kColumnDateTime || kind == kColumnDate || kind == kColumnTime;
}

bool CColumnValue::IsEmptyTimeValue() const
{
    return m_value.empty() && (m_kind == kColumnDateTime || m_kind == kColumnDate || m_kind == kColumnTime);
}

bool CColumnValue::IsPlainNumber(std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    return i == text.size();
}

namespace {

bool ColumnValueIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips leading white space and one sign; returns the position after them.
size_t ColumnValueSkipSign(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && ColumnValueIsSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

// Leading white space, sign and digits, saturating at the limits of int64.
int64_t ColumnValueParseDecimal(std::string_view text)
{
    // Mostly a few digits, perhaps after a minus: up to 18 of them cannot overflow.
    const size_t minus = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > minus && text.size() - minus <= 18) {
        int64_t plain = 0;
        size_t i = minus;
        for (; i < text.size(); ++i) {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
            if (digit > 9) {
                break;
            }
            plain = plain * 10 + digit;
        }
        if (i == text.size()) {
            return minus != 0 ? -plain : plain;
        }
    }
    bool negative = false;
    size_t i = ColumnValueSkipSign(text, negative);
    // Accumulate as a negative number, whose range is one larger.
    const int64_t min = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (saturated) {
            continue;
        }
        if (value < (min + digit) / 10) {
            saturated = true;
            value = min;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    return value == min ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace

std::string CColumnValue::QuoteSqlText(std::string_view text, SqlDialect dialect)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (dialect == SqlDialect::MariaDB) {
            if (c == '\\') {
                out += "\\\\";
            } else if (c == '\'') {
                out += "\\'";
            } else {
                out += c;
            }
        } else {
            if (c == '\'') {
                out += "''";
            } else {
                out += c;
            }
        }
    }
    out += '\'';
    return out;
}

std::string CColumnValue::ToSqlLiteral(SqlDialect dialect) const
{
    if (IsTextKind() || !IsPlainNumber(m_value)) {
        return QuoteSqlText(m_value, dialect);
    }
    return m_value;
}

std::string CColumnValue::FormatInt(int32_t value)
{
    return std::to_string(value);
}

std::string CColumnValue::FormatUInt(uint32_t value)
{
    return std::to_string(value);
}

std::string CColumnValue::FormatInt64(int64_t value)
{
    return std::to_string(value);
}

namespace {

std::string ColumnValueFormatGeneral(double value, int precision)
{
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string CColumnValue::FormatDouble(double value)
{
    return ColumnValueFormatGeneral(value, 18);
}

std::string CColumnValue::FormatFloat(float value)
{
    return ColumnValueFormatGeneral(value, 6);
}

int32_t CColumnValue::ParseInt(std::string_view text)
{
    int64_t value = ColumnValueParseDecimal(text);
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

std::vector<int32_t> CColumnValue::ParseIntList(const std::string& text, const std::string& separator)
{
    std::vector<int32_t> values;
    if (separator.empty()) {
        if (!text.empty()) {
            values.push_back(ParseInt(text));
        }
        return values;
    }
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            values.push_back(ParseInt(std::string_view(text).substr(start, end - start)));
        }
        start = end + separator.size();
    }
    return values;
}

uint32_t CColumnValue::ParseUInt(std::string_view text)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ColumnValueParseDecimal(text)));
}

int64_t CColumnValue::ParseInt64(std::string_view text)
{
    return ColumnValueParseDecimal(text);
}

double CColumnValue::ParseDouble(std::string_view text)
{
    bool negative = false;
    size_t i = ColumnValueSkipSign(text, negative);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        return 0;
    }
    double value = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        return 0;
    }
    // Out of range: from_chars leaves the value; take the limit the text points at.
    if (result.ec == std::errc::result_out_of_range) {
        size_t e = text.find_first_of("eE", i);
        bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

float CColumnValue::ParseFloat(std::string_view text)
{
    return static_cast<float>(ParseDouble(text));
}
