#pragma once
// Pieces of the stored-metadata searches' SQL that both searchers write: the slice walk over the per-day and
// per-hour tables, the time conditions, the analytics-device list of a request and the literal forms of the
// operator's texts. Every text that comes from outside reaches SQL only through the adapter's QuoteLiteral
// (and, inside LIKE patterns, with its own wildcards escaped first).

#include "analytics/search/QelMetaSearcher.h"
#include "core/SystemTime.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class IDataAdapter;
class IDataStore;

namespace qelsearch {

// The database time text of the stored rows, "YYYY-MM-DD hh:mm:ss".
std::string FormatDbTime(const SystemTime& t);

// The slice walk on the calendar (never by adding 86400 s of local time, which skips or doubles an hour on
// daylight-saving days). The start of the slice after the one starting at `current`: the next hour's start on
// a day stored per hour, else the next day's midnight.
SystemTime NextSliceStart(const SystemTime& current, bool hourly);
// The end of the slice starting at `start`: 3599 s later on a day stored per hour, else 86399 s later, but never
// after `rangeEnd`.
SystemTime SliceEnd(const SystemTime& start, bool hourly, const SystemTime& rangeEnd);
// Whether the slice covers a whole day (00:00:00 to 23:59:59 of one day), or, with `hourly`, also a whole hour.
bool CoversWholeTable(const SystemTime& start, const SystemTime& end, bool hourly);
// The two conditions "DateTimeDetected >= '<start>'" and "DateTimeDetected <= '<end>'", unless the slice covers its
// whole table (CoversWholeTable).
void AddTimeConditions(std::vector<std::string>& conditions, const SystemTime& start, const SystemTime& end,
                       bool hourly);
// Seconds of a local time; 0 for a year below 1900.
int64_t LocalSeconds(const SystemTime& t);

// " WHERE " and the conditions joined with " AND "; empty without conditions.
std::string MakeWhere(const std::vector<std::string>& conditions);
// The Data of the thumbnail row in the copy of TBL_QelThumbnail with the suffix; empty when there is none (an ID
// of 0 or less names none). Safe inside an enumeration of the same adapter (its lock is re-entrant and its
// results are read whole).
std::string ReadThumbnail(IDataAdapter& adapter, const std::string& tableSuffix, int64_t thumbnailID);
// "key=value" items separated by ",", of each text in turn (a later item replaces an earlier one of its key).
std::map<std::string, std::string> ParseDetailItems(std::initializer_list<std::string> texts);

// The text as a LIKE pattern matching it literally: its "%", "_" and the escape character "!" escaped with "!".
// Use with " ESCAPE '!'".
std::string EscapeLikeText(std::string_view text);
// A plate pattern with wildcards: "*" any run of characters, "?" one character; everything else literal.
std::string PlateWildcardToLike(std::string_view text);
// The escape clause that goes with the two above.
inline constexpr const char* kLikeEscape = " ESCAPE '!'";

}  // namespace qelsearch
