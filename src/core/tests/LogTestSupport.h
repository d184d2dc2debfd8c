#pragma once
// Helpers of the logging tests.

#include <chrono>
#include <string>

namespace logtest {

// A local calendar time as a clock value (daylight saving decided by the system).
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                                int millisecond = 0);

// A text no other test process uses.
std::string UniqueMarker(const std::string& prefix);

}  // namespace logtest
