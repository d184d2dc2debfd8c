#pragma once
// The per-day copies of the analytics data tables on an analytics database: "<base>_YYYYMMDD" (TBL_QelMeta_
// 20201008), on some days per hour "<base>_YYYYMMDD_HH". Rows of any copy are rows of the base table's class.
//
// This is the one place that makes, recognises and addresses those names. A name is a copy of a base table
// only when the base is followed by "_", exactly eight digits of a calendar date and, for an hour copy, "_"
// and two digits of an hour 00-23; anything else is no copy, and what takes a copy's name refuses it before
// any SQL is built, so a name read from the database or handed in by a caller never reaches a statement
// unchecked.

#include "core/SystemTime.h"
#include "data/DataAdapter.h"
#include "entity/EntityTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDBEntity;

class CQelDayTable {
public:
    // What a copy's name says.
    struct Day {
        SystemTime date;  // year, month and day
        int hour = -1;    // the hour of an hour copy; -1 for a copy of the whole day
    };

    // "<base>_YYYYMMDD" of the date's year, month and day.
    static std::string MakeName(std::string_view baseTable, const SystemTime& date);
    // "<base>_YYYYMMDD_HH".
    static std::string MakeHourName(std::string_view baseTable, const SystemTime& date, int hour);
    // The copy that holds a row detected at the date-time text ("Y-M-D h:m:s[.ms]"); the base name when the
    // text does not read so.
    static std::string NameForDateTimeText(std::string_view baseTable, const std::string& dateTime);

    // The day of a copy of the base table; none when the name is no copy of it (see above).
    static std::optional<Day> ParseName(std::string_view name, std::string_view baseTable);

    // The copies of the base table the adapter's database holds, in ascending name order; every other table
    // name is passed over. False (the list left empty) when the database cannot list its tables.
    static bool FindCopies(IDataAdapter& adapter, const std::string& database, const std::string& baseTable,
                           std::vector<std::string>& copies);

    // The rows of the copy (a tail clause of its own keywords may follow, "WHERE `QelMetaID` = 5"), made rows
    // of the base table's class, by 64-bit key. A column the copy lacks keeps the class's default. False,
    // without asking the database, when the name is no copy of the base table.
    static bool LoadRows(IDataAdapter& adapter, const std::string& baseTable, const std::string& copy,
                         const std::string& clause, EntityMap64& rows);
    // Inserts the row into the copy of its own table (a key the database generates is stored into the row);
    // updates the row there (every column, or the listed ones). False, without asking the database, when the
    // name is no copy of the row's table.
    static bool AddRow(IDataAdapter& adapter, const std::string& copy, CDBEntity& row);
    static bool UpdateRow(IDataAdapter& adapter, const std::string& copy, CDBEntity& row,
                          const std::vector<std::string>* columns = nullptr);

private:
    // Whether the name is a copy of the base table, with a log line naming the operation when it is not.
    static bool CheckCopy(const char* operation, std::string_view baseTable, const std::string& copy);
    // Reads the schema again when it does not know the copy yet, so a copy made since is written.
    static void RefreshSchemaFor(IDataAdapter& adapter, const std::string& copy);
};
