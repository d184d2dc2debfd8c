// The SQL pieces shared by the stored-metadata searchers.
#include "analytics/search/QelMetaSearchQuery.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "data/DataAdapter.h"
#include "data/DataService.h"
#include "data/SqlWhereClause.h"
#include "core/StrList.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelThumbnail.h"

namespace qelsearch {

std::string FormatDbTime(const SystemTime& t)
{
    return FormatText("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

SystemTime NextSliceStart(const SystemTime& current, bool hourly)
{
    SystemTime next = current;
    next.wMilliseconds = 0;
    next.wSecond = 0;
    next.wMinute = 0;
    if (!hourly) {
        next.wHour = 0;
    }
    return AddSecondsToSystemTime(next, hourly ? 3600 : 86400);
}

SystemTime SliceEnd(const SystemTime& start, bool hourly, const SystemTime& rangeEnd)
{
    SystemTime end = AddSecondsToSystemTime(start, hourly ? 3599 : 86399);
    // Compared without milliseconds, as the slices are walked in whole seconds.
    SystemTime limit = rangeEnd;
    end.wMilliseconds = 0;
    limit.wMilliseconds = 0;
    return SystemTimeOrder(end, limit) == 1 ? rangeEnd : end;
}

bool CoversWholeTable(const SystemTime& start, const SystemTime& end, bool hourly)
{
    const bool sameDay = start.wYear == end.wYear && start.wMonth == end.wMonth && start.wDay == end.wDay;
    if (!sameDay || start.wMinute != 0 || start.wSecond != 0 || end.wMinute != 59 || end.wSecond != 59) {
        return false;
    }
    if (start.wHour == 0 && end.wHour == 23) {
        return true;
    }
    return hourly && start.wHour == end.wHour;
}

void AddTimeConditions(std::vector<std::string>& conditions, const SystemTime& start, const SystemTime& end,
                       bool hourly)
{
    if (!CoversWholeTable(start, end, hourly)) {
        conditions.push_back("DateTimeDetected >= '" + FormatDbTime(start) + "'");
        conditions.push_back("DateTimeDetected <= '" + FormatDbTime(end) + "'");
    }
}

int64_t LocalSeconds(const SystemTime& t)
{
    return t.wYear < 1900 ? 0 : SystemTimeToTime(t);
}

std::string MakeWhere(const std::vector<std::string>& conditions)
{
    CSqlWhereClause where;
    for (const std::string& condition : conditions) {
        where.AddFormat(CSqlWhereClause::kJoinAnd, 0, "%s", condition.c_str());
    }
    return where.IsEmpty() ? std::string() : " WHERE " + where.GetWhereClause();
}

std::string ReadThumbnail(IDataAdapter& adapter, const std::string& tableSuffix, int64_t thumbnailID)
{
    if (thumbnailID <= 0) {
        return std::string();
    }
    const std::string query = FormatText("SELECT * FROM TBL_QelThumbnail_%s WHERE QelThumbnailID = %lld",
                                         tableSuffix.c_str(), static_cast<long long>(thumbnailID));
    auto row = std::dynamic_pointer_cast<CTBLQelThumbnail>(adapter.FindEntityEx("TBL_QelThumbnail", query));
    return row ? row->GetData() : std::string();
}

std::map<std::string, std::string> ParseDetailItems(std::initializer_list<std::string> texts)
{
    std::map<std::string, std::string> items;
    for (const std::string& text : texts) {
        CStrList parts;
        parts.Split(text, ",");
        for (const std::string& part : parts) {
            const size_t equals = part.find('=');
            if (equals != std::string::npos) {
                items.insert_or_assign(part.substr(0, equals), part.substr(equals + 1));
            }
        }
    }
    return items;
}

std::string EscapeLikeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '!') {
            out += '!';
        }
        out += c;
    }
    return out;
}

std::string PlateWildcardToLike(std::string_view text)
{
    // A '*' or '?' byte never occurs inside a multibyte UTF-8 character, so each one stands for itself.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '*') {
            out += '%';
        } else if (c == '?') {
            out += '_';
        } else {
            out += EscapeLikeText(std::string_view(&c, 1));
        }
    }
    return out;
}

}  // namespace qelsearch
