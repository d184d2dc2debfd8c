#include "entity/ColumnValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

TEST(ColumnValue, TextFormsOfTheKinds)
{
    EXPECT_EQ(CColumnValue::FormatInt(-5), "-5");
    EXPECT_EQ(CColumnValue::FormatUInt(4294967295u), "4294967295");
    EXPECT_EQ(CColumnValue::FormatInt64(-1), "-1");
    EXPECT_EQ(CColumnValue::FormatInt64(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(CColumnValue::FormatInt64(8000000000000), "8000000000000");
    EXPECT_EQ(CColumnValue::FormatDouble(0.5), "0.5");
    EXPECT_EQ(CColumnValue::FormatDouble(0.1), "0.100000000000000006");
    EXPECT_EQ(CColumnValue::FormatDouble(1e20), "1e+20");
    EXPECT_EQ(CColumnValue::FormatDouble(std::nan("")), "nan");
    EXPECT_EQ(CColumnValue::FormatFloat(1.5f), "1.5");
    EXPECT_EQ(CColumnValue::FormatFloat(1234567.0f), "1.23457e+06");
    EXPECT_EQ(CColumnValue::FormatFloat(0.1f), "0.1");
}

TEST(ColumnValue, DecimalReadings)
{
    struct Case {
        const char* text;
        int32_t asInt;
        uint32_t asUInt;
        int64_t asInt64;
    };
    const int64_t max64 = std::numeric_limits<int64_t>::max();
    const int64_t min64 = std::numeric_limits<int64_t>::min();
    const Case cases[] = {
        {"", 0, 0, 0},
        {"x", 0, 0, 0},
        {"80abc", 80, 80, 80},
        {"  \t+42", 42, 42, 42},
        {"-1", -1, 4294967295u, -1},
        {"4294967295", 2147483647, 4294967295u, 4294967295},
        {"2147483648", 2147483647, 2147483648u, 2147483648},
        {"-2147483649", -2147483647 - 1, 2147483647u, -2147483649},
        {"9223372036854775807", 2147483647, 4294967295u, max64},
        {"9223372036854775808", 2147483647, 4294967295u, max64},
        {"99999999999999999999999", 2147483647, 4294967295u, max64},
        {"-9223372036854775808", -2147483647 - 1, 0u, min64},
        {"-99999999999999999999999", -2147483647 - 1, 0u, min64},
        {"- 5", 0, 0, 0},
        {"12.9", 12, 12, 12},
        {"-", 0, 0, 0},
        {"-0", 0, 0, 0},
        {"007", 7, 7, 7},
        {"-5x", -5, 4294967291u, -5},
        {"999999999999999999", 2147483647, 2808348671u, 999999999999999999},
        {"-999999999999999999", -2147483647 - 1, 1486618625u, -999999999999999999},
        {"1000000000000000000", 2147483647, 2808348672u, 1000000000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CColumnValue::ParseInt(c.text), c.asInt);
        EXPECT_EQ(CColumnValue::ParseUInt(c.text), c.asUInt);
        EXPECT_EQ(CColumnValue::ParseInt64(c.text), c.asInt64);
    }
}

TEST(ColumnValue, NumberLists)
{
    struct Case {
        std::string text;
        std::string separator;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"1,2,,5,", ",", {1, 2, 5}}, {"", ",", {}},         {",,", ",", {}},        {"3,x,3", ",", {3, 0, 3}},
        {" 7", ",", {7}},            {"1::2", "::", {1, 2}}, {"12", "", {12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CColumnValue::ParseIntList(c.text, c.separator), c.values) << c.text;
    }
}

TEST(ColumnValue, FloatingReadings)
{
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble("  -2.25e2xyz"), -225.0);
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble("+.5"), 0.5);
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble(""), 0.0);
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble("--5"), 0.0);
    EXPECT_DOUBLE_EQ(CColumnValue::ParseDouble("7."), 7.0);
    EXPECT_TRUE(std::isinf(CColumnValue::ParseDouble("1e999")));
    EXPECT_EQ(CColumnValue::ParseDouble("0.100000000000000006"), 0.1);
    EXPECT_FLOAT_EQ(CColumnValue::ParseFloat("1.5"), 1.5f);
    EXPECT_EQ(CColumnValue::ParseFloat("0.1"), 0.1f);
}

TEST(ColumnValue, SqlLiterals)
{
    struct Case {
        const char* value;
        uint32_t kind;
        const char* mariadb;
        const char* sqlite;
    };
    const Case cases[] = {
        {"O'Brien\\x", kColumnText, "'O\\'Brien\\\\x'", "'O''Brien\\x'"},
        {"2024-01-02 03:04:05", kColumnDateTime, "'2024-01-02 03:04:05'", "'2024-01-02 03:04:05'"},
        {"", kColumnDate, "''", "''"},
        {"12:00:00", kColumnTime, "'12:00:00'", "'12:00:00'"},
        {"-12", kColumnInt, "-12", "-12"},
        {"0.100000000000000006", kColumnDouble, "0.100000000000000006", "0.100000000000000006"},
        {"1.23457e+06", kColumnFloat, "1.23457e+06", "1.23457e+06"},
        {"18446744073709551615", kColumnInt64, "18446744073709551615", "18446744073709551615"},
        // A number column holding something else is never written bare.
        {"1; DROP TABLE x", kColumnInt, "'1; DROP TABLE x'", "'1; DROP TABLE x'"},
        {"nan", kColumnDouble, "'nan'", "'nan'"},
        {"", kColumnInt, "''", "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CColumnValue value("c", c.value, c.kind);
        EXPECT_EQ(value.ToSqlLiteral(), c.mariadb);
        EXPECT_EQ(value.ToSqlLiteral(SqlDialect::SQLite), c.sqlite);
    }
}

TEST(ColumnValue, KindGroups)
{
    for (uint32_t kind = 0; kind <= 10; ++kind) {
        bool text = kind == 2 || kind == 5 || kind == 6 || kind == 7;
        EXPECT_EQ(CColumnValue::IsTextKind(kind), text) << kind;
        EXPECT_EQ(CColumnValue("c", "", kind).IsEmptyTimeValue(), kind >= 5 && kind <= 7) << kind;
        EXPECT_FALSE(CColumnValue("c", "x", kind).IsEmptyTimeValue()) << kind;
    }
    CColumnValue empty;
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_EQ(empty.GetValue(), "");
    EXPECT_EQ(empty.GetKind(), kColumnNone);
}
