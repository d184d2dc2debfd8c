#include "tables/analytics/QelDayTable.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/SqlDataAdapter.h"
#include "entity/DBEntity.h"
#include "tables/TableEntity.h"

#include <algorithm>
#include <cctype>

namespace {

// The value of a run of decimal digits; none when the text is not exactly `count` digits.
std::optional<int> DayTableDigits(std::string_view text, size_t count)
{
    if (text.size() != count) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string CQelDayTable::MakeName(std::string_view baseTable, const SystemTime& date)
{
    return FormatText("%.*s_%04d%02d%02d", static_cast<int>(baseTable.size()), baseTable.data(), date.wYear,
                      date.wMonth, date.wDay);
}

std::string CQelDayTable::MakeHourName(std::string_view baseTable, const SystemTime& date, int hour)
{
    return MakeName(baseTable, date) + FormatText("_%02d", hour);
}

std::string CQelDayTable::NameForDateTimeText(std::string_view baseTable, const std::string& dateTime)
{
    SystemTime detected{};
    if (!ReadStoredDateTime(dateTime, detected)) {
        return std::string(baseTable);
    }
    return MakeName(baseTable, detected);
}

std::optional<CQelDayTable::Day> CQelDayTable::ParseName(std::string_view name, std::string_view baseTable)
{
    if (baseTable.empty() || name.size() <= baseTable.size() + 1 || name.substr(0, baseTable.size()) != baseTable ||
        name[baseTable.size()] != '_') {
        return std::nullopt;
    }
    std::string_view rest = name.substr(baseTable.size() + 1);
    Day day;
    if (rest.size() > 8) {
        // An hour copy: "_HH" after the date.
        if (rest[8] != '_') {
            return std::nullopt;
        }
        std::optional<int> hour = DayTableDigits(rest.substr(9), 2);
        if (!hour || *hour > 23) {
            return std::nullopt;
        }
        day.hour = *hour;
        rest = rest.substr(0, 8);
    }
    std::optional<int> digits = DayTableDigits(rest, 8);
    if (!digits) {
        return std::nullopt;
    }
    day.date.wYear = static_cast<uint16_t>(*digits / 10000);
    day.date.wMonth = static_cast<uint16_t>(*digits / 100 % 100);
    day.date.wDay = static_cast<uint16_t>(*digits % 100);
    if (day.date.wYear < 1900 || !IsCalendarTime(day.date)) {
        return std::nullopt;
    }
    return day;
}

bool CQelDayTable::FindCopies(IDataAdapter& adapter, const std::string& database, const std::string& baseTable,
                              std::vector<std::string>& copies)
{
    copies.clear();
    std::vector<std::string> tables;
    if (!adapter.GetTableList(database, tables)) {
        return false;
    }
    for (std::string& table : tables) {
        if (ParseName(table, baseTable)) {
            copies.push_back(std::move(table));
        }
    }
    std::sort(copies.begin(), copies.end());
    return true;
}

bool CQelDayTable::CheckCopy(const char* operation, std::string_view baseTable, const std::string& copy)
{
    if (ParseName(copy, baseTable)) {
        return true;
    }
    WriteLogLevel(ZEM_LOG_SITE("CQelDayTable"), 1, "ERROR - %s: '%s' is no per-day copy of '%.*s'.\r\n", operation,
                  copy.c_str(), static_cast<int>(baseTable.size()), baseTable.data());
    return false;
}

bool CQelDayTable::LoadRows(IDataAdapter& adapter, const std::string& baseTable, const std::string& copy,
                            const std::string& clause, EntityMap64& rows)
{
    if (!CheckCopy("LoadRows", baseTable, copy)) {
        return false;
    }
    std::string statement = "SELECT * FROM " + CSqlDataAdapter::QuoteName(copy);
    if (!clause.empty()) {
        statement += " " + clause;
    }
    return adapter.GetEntityListEx(baseTable, statement, rows);
}

void CQelDayTable::RefreshSchemaFor(IDataAdapter& adapter, const std::string& copy)
{
    // The analytics server makes a copy when its day begins, often after the adapter read the schema.
    if (!adapter.GetDBSchema().GetTable(copy)) {
        adapter.ResetDBSchema();
    }
}

bool CQelDayTable::AddRow(IDataAdapter& adapter, const std::string& copy, CDBEntity& row)
{
    if (!CheckCopy("AddRow", row.GetTableName(), copy)) {
        return false;
    }
    RefreshSchemaFor(adapter, copy);
    return adapter.AddEntityEx(row, copy);
}

bool CQelDayTable::UpdateRow(IDataAdapter& adapter, const std::string& copy, CDBEntity& row,
                             const std::vector<std::string>* columns)
{
    if (!CheckCopy("UpdateRow", row.GetTableName(), copy)) {
        return false;
    }
    RefreshSchemaFor(adapter, copy);
    return adapter.UpdateEntityEx(row, copy, columns);
}
