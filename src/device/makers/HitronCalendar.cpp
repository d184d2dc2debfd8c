#include "device/makers/HitronCalendar.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "core/TokenList.h"
#include "device/makers/HitronNVRPB.h"

#include <algorithm>
#include <cstdlib>

namespace {

void HtCalendarAppendList(std::string& out, const char* name, const HT_CALENDAR_LEVEL& level)
{
    out += FormatText("\t\t<%sList>\r\n", name);
    for (const auto& [channel, marks] : level) {
        std::string data;
        for (size_t i = 0; i < marks.size(); ++i) {
            if (i > 0) {
                data += ',';
            }
            data += std::to_string(marks[i]);
        }
        out += FormatText("\t\t\t<%sListItem>\r\n\t\t\t\t<Channel>%d</Channel>\r\n\t\t\t\t<Data>%s</Data>\r\n"
                          "\t\t\t</%sListItem>\r\n",
                          name, channel, data.c_str(), name);
    }
    out += FormatText("\t\t</%sList>\r\n", name);
}

// Local midnight of the day, or a local hour, as seconds since 1970; 0 when it is not a time.
int64_t HtCalendarLocal(int year, int month, int day, int hour)
{
    SystemTime t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    if (year < 1970 || !IsCalendarTime(t)) {
        return 0;
    }
    return SystemTimeToTime(t);
}

}  // namespace

int32_t HitronRecordingMark(int32_t bits)
{
    int32_t mark = 0;
    if ((bits & 0x04) != 0) {
        mark |= 0x10;
    }
    if ((bits & 0x02) != 0) {
        mark |= 0x20;
    }
    if ((bits & (0x01 | 0x08 | 0x20)) != 0) {
        mark |= 0x01;
    }
    return mark;
}

HT_CALENDAR_LEVEL MakeHitronCalendarLevel(const ht::HT_CHANNEL_MAP& timeline, size_t group)
{
    HT_CALENDAR_LEVEL level;
    std::vector<int32_t> all;
    for (const auto& [channel, slots] : timeline) {
        std::vector<int32_t>& marks = level[channel];
        for (size_t i = 0; i < slots.size(); i += group) {
            int32_t bits = 0;
            for (size_t j = i; j < std::min(slots.size(), i + group); ++j) {
                bits |= slots[j];
            }
            const size_t position = marks.size();
            marks.push_back(HitronRecordingMark(bits));
            if (all.size() <= position) {
                all.resize(position + 1, 0);
            }
            all[position] |= marks.back();
        }
    }
    level[0] = std::move(all);
    return level;
}

HT_CALENDAR_LEVEL MakeHitronSecondLevel(const HT_CALENDAR_LEVEL& minute)
{
    HT_CALENDAR_LEVEL second;
    for (const auto& [channel, marks] : minute) {
        std::vector<int32_t>& out = second[channel];
        for (const int32_t mark : marks) {
            out.insert(out.end(), 6, mark);
        }
    }
    return second;
}

std::string MakeHitronCalendarXml(const SystemTime& instant, const HT_CALENDAR& calendar)
{
    std::string out = "<Search>\r\n\t<GetCalendar>\r\n";
    out += "\t\t<Date>" + GetDateTimeText(instant, true, false, kDateOrderSystem) + "</Date>\r\n";
    out += "\t\t<Time>" + GetDateTimeText(instant, false, true, kDateOrderSystem) + "</Time>\r\n";
    HtCalendarAppendList(out, "Day", calendar.day);
    HtCalendarAppendList(out, "Hour", calendar.hour);
    HtCalendarAppendList(out, "Minute", calendar.minute);
    HtCalendarAppendList(out, "Second", calendar.second);
    HtCalendarAppendList(out, "MinuteDuplicate", calendar.minute);
    HtCalendarAppendList(out, "SecondDuplicate", calendar.second);
    out += "\t</GetCalendar>\r\n</Search>";
    return out;
}

// ---- the device's calendar commands

int32_t CHitronNVRPB::CalendarRecent(std::string* out)
{
    if (out == nullptr) {
        return VDL_RESULT_NOT_SUPPORTED;
    }
    const int64_t last = GetLastRecorded();
    const int64_t instant = (last != 0 ? last : Now()) - 60;
    return SearchCalendar(ToLocalSystemTime(std::chrono::system_clock::from_time_t(static_cast<time_t>(instant))), out);
}

int32_t CHitronNVRPB::CalendarOfHour(const char* query, std::string* out)
{
    const CTokenList tokens = ParseDeviceQuery(query != nullptr ? query : "");
    for (const char* name : {"year", "month", "day", "hour"}) {
        if (!tokens.Exists(name)) {
            return VDL_RESULT_NOT_SUPPORTED;
        }
    }
    if (out == nullptr) {
        return VDL_RESULT_NOT_SUPPORTED;
    }
    SystemTime instant;
    instant.wYear = static_cast<uint16_t>(std::atoi(tokens.GetValue("year").c_str()));
    instant.wMonth = static_cast<uint16_t>(std::atoi(tokens.GetValue("month").c_str()));
    instant.wDay = static_cast<uint16_t>(std::atoi(tokens.GetValue("day").c_str()));
    instant.wHour = static_cast<uint16_t>(std::atoi(tokens.GetValue("hour").c_str()));
    return SearchCalendar(instant, out);
}

int32_t CHitronNVRPB::SearchCalendar(const SystemTime& instant, std::string* out)
{
    const int year = instant.wYear;
    const int month = instant.wMonth;
    const int64_t monthStart = HtCalendarLocal(year, month, 1, 0);
    const int64_t monthEnd = month == 12 ? HtCalendarLocal(year + 1, 1, 1, 0) : HtCalendarLocal(year, month + 1, 1, 0);
    const int64_t dayStart = HtCalendarLocal(year, month, instant.wDay, 0);
    const int64_t hourStart = HtCalendarLocal(year, month, instant.wDay, instant.wHour);
    if (monthStart == 0 || monthEnd == 0 || dayStart == 0 || hourStart == 0) {
        return VDL_RESULT_NOT_SUPPORTED;  // not a local time: the recorder is not asked
    }
    const std::vector<int> wanted = GetChannelNumbers();
    HT_CALENDAR calendar;
    ht::HT_CHANNEL_MAP timeline;
    int32_t result = QueryTimeline(monthStart, monthEnd - 1, 86400, wanted, timeline);
    if (result != VDL_RESULT_OK) {
        return result;
    }
    calendar.day = MakeHitronCalendarLevel(timeline, 1);
    timeline.clear();
    if ((result = QueryTimeline(dayStart, dayStart + 86399, 1800, wanted, timeline)) != VDL_RESULT_OK) {
        return result;
    }
    calendar.hour = MakeHitronCalendarLevel(timeline, 2);
    timeline.clear();
    if ((result = QueryTimeline(hourStart, hourStart + 3599, 60, wanted, timeline)) != VDL_RESULT_OK) {
        return result;
    }
    calendar.minute = MakeHitronCalendarLevel(timeline, 1);
    calendar.second = MakeHitronSecondLevel(calendar.minute);
    *out = MakeHitronCalendarXml(instant, calendar);
    return VDL_RESULT_OK;
}

int32_t CHitronNVRPB::QueryTimeline(int64_t first, int64_t last, uint32_t slotSeconds, const std::vector<int>& wanted,
                                    ht::HT_CHANNEL_MAP& channels)
{
    std::string key;
    int32_t offset = 0;
    if (!GetControlState(key, offset)) {
        return VDL_RESULT_NO_CONNECTION;
    }
    CHTAPISession session;
    session.SetKey(key);
    if (!session.Connect(m_host, GetPort())) {
        return VDL_RESULT_NO_CONNECTION;
    }
    const bool answered = CHTNVRAdapter::PBTimeLine(
        session, static_cast<uint32_t>(first + offset), static_cast<uint32_t>(last + offset), slotSeconds,
        std::set<int>(wanted.begin(), wanted.end()), channels, [] { return false; });
    session.Close();
    return answered ? VDL_RESULT_OK : VDL_RESULT_FAILED;
}
