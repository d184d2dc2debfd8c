#pragma once
// The recording calendar of a Hitron recorder: which days of a month, hours of a day and minutes of an
// hour hold recordings, per channel and for all channels together (channel 0), as the XML text the
// player reads.

#include "core/SystemTime.h"
#include "device/makers/HTPacket.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Channel number -> the marks of a level's slots.
using HT_CALENDAR_LEVEL = std::map<int, std::vector<int32_t>>;

struct HT_CALENDAR {
    HT_CALENDAR_LEVEL day;     // one mark per day of the month
    HT_CALENDAR_LEVEL hour;    // 24
    HT_CALENDAR_LEVEL minute;  // 60
    HT_CALENDAR_LEVEL second;  // 360: each minute mark six times
};

// The mark of a slot's recording-kind bits: 0x10 for bit 0x04, 0x20 for 0x02, 0x01 for any of 0x01,
// 0x08 and 0x20.
int32_t HitronRecordingMark(int32_t bits);

// One level from a timeline answer: each channel's slots taken `group` at a time (their bits ORed)
// and mapped to marks; channel 0 is the OR of every channel's marks.
HT_CALENDAR_LEVEL MakeHitronCalendarLevel(const ht::HT_CHANNEL_MAP& timeline, size_t group);

// The Second level: every Minute mark six times, channel 0 included.
HT_CALENDAR_LEVEL MakeHitronSecondLevel(const HT_CALENDAR_LEVEL& minute);

// "<Search><GetCalendar>..." with the instant's date (in the system's date order) and time, and the
// lists Day, Hour, Minute, Second, MinuteDuplicate and SecondDuplicate.
std::string MakeHitronCalendarXml(const SystemTime& instant, const HT_CALENDAR& calendar);
