#pragma once
// One column of a row as (name, value text, kind), and the text forms of the column kinds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Value kinds of a column. The kind decides the text form of the value and whether SQL writes it quoted.
enum ColumnKind : uint32_t {
    kColumnNone = 0,      // an empty column value
    kColumnInt = 1,       // signed 32-bit, "%d"
    kColumnText = 2,      // text as is
    kColumnDouble = 3,    // double, "%.18g"
    kColumnBool = 4,      // signed 32-bit flag 0/1, "%d"
    kColumnDateTime = 5,  // date-time text as the database gives it
    kColumnDate = 6,      // date text
    kColumnTime = 7,      // time-of-day text
    kColumnInt64 = 8,     // signed 64-bit
    kColumnUInt = 9,      // unsigned 32-bit, "%u"
    kColumnFloat = 10,    // float, "%g"
};

// How a back end quotes a text literal.
enum class SqlDialect {
    MariaDB,  // backslash escapes: \ becomes \\ and ' becomes \'
    SQLite,   // standard SQL: ' becomes ''
};

class CColumnValue {
public:
    CColumnValue() = default;
    CColumnValue(std::string name, std::string value, uint32_t kind);

    // The column name exactly as the table writes it (snake_case or PascalCase).
    const std::string& GetName() const { return m_name; }
    const std::string& GetValue() const { return m_value; }
    uint32_t GetKind() const { return m_kind; }

    // Kinds 2, 5, 6 and 7: written quoted into SQL and bound as text.
    bool IsTextKind() const { return IsTextKind(m_kind); }
    static bool IsTextKind(uint32_t kind);
    // An empty date, time or date-time text: INSERT and UPDATE leave such a column out.
    bool IsEmptyTimeValue() const;

    // The value as an SQL literal: text kinds quoted and escaped for the dialect, numbers bare. A number
    // kind whose text is not a plain decimal number is quoted as well, so no text ever becomes SQL.
    // Statements should bind GetValue() as a parameter instead where the back end allows it.
    std::string ToSqlLiteral(SqlDialect dialect = SqlDialect::MariaDB) const;
    // The text quoted and escaped for the dialect.
    static std::string QuoteSqlText(std::string_view text, SqlDialect dialect);
    // Whether the text is a plain decimal number (optional minus, digits, optional fraction and exponent),
    // which SQL may hold bare.
    static bool IsPlainNumber(std::string_view text);

    // Text forms of the kinds; they never depend on the locale.
    static std::string FormatInt(int32_t value);     // "%d"
    static std::string FormatUInt(uint32_t value);   // "%u"
    // Signed, so a negative value survives a round trip and a strict BIGINT column accepts it.
    static std::string FormatInt64(int64_t value);   // "%" PRId64
    static std::string FormatDouble(double value);   // "%.18g"
    static std::string FormatFloat(float value);     // "%g"

    // Readings of a text. Decimal readings skip leading white space, take an optional sign and the
    // digits up to the first other character (no digits give 0), and saturate at their width.
    static int32_t ParseInt(std::string_view text);
    // The numbers of a list such as "1,2,,5,": empty pieces skipped, every other piece read like ParseInt (a
    // piece that is no number gives 0), in text order.
    static std::vector<int32_t> ParseIntList(const std::string& text, const std::string& separator);
    // Read as a signed 64-bit number of which the low 32 bits are kept: "-1" gives 4294967295.
    static uint32_t ParseUInt(std::string_view text);
    static int64_t ParseInt64(std::string_view text);
    // The longest leading decimal floating number; 0 when there is none.
    static double ParseDouble(std::string_view text);
    static float ParseFloat(std::string_view text);

    // The text form and the reading chosen by the member's type, for generated column code.
    static std::string ToText(int32_t value) { return FormatInt(value); }
    static std::string ToText(uint32_t value) { return FormatUInt(value); }
    static std::string ToText(int64_t value) { return FormatInt64(value); }
    static std::string ToText(double value) { return FormatDouble(value); }
    static std::string ToText(float value) { return FormatFloat(value); }
    static std::string ToText(const std::string& value) { return value; }
    static void FromText(std::string_view text, int32_t& member) { member = ParseInt(text); }
    static void FromText(std::string_view text, uint32_t& member) { member = ParseUInt(text); }
    static void FromText(std::string_view text, int64_t& member) { member = ParseInt64(text); }
    static void FromText(std::string_view text, double& member) { member = ParseDouble(text); }
    static void FromText(std::string_view text, float& member) { member = ParseFloat(text); }
    static void FromText(std::string_view text, std::string& member) { member.assign(text); }

private:
    std::string m_name;
    std::string m_value;
    uint32_t m_kind = kColumnNone;
};
