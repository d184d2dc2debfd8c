#pragma once
// The times of the recorder fixture's recordings (tools/recorder/recorder_fixture.py): they begin on
// 2024-01-31 at 00:00 local time.

#include "core/DateTime.h"

inline SystemTime RecorderFixtureTime(int seconds)
{
    SystemTime t;
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = 31;
    return AddSecondsToSystemTime(t, seconds);
}
