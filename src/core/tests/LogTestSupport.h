#pragma once
// Helpers of the logging tests.

#include <chrono>
#include <string>
#include <vector>

namespace logtest {

// A local calendar time as a clock value (daylight saving decided by the system).
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                                int millisecond = 0);

// Sorted names of the files in a folder.
std::vector<std::string> FileNames(const std::string& folder);

// A text no other test process uses.
std::string UniqueMarker(const std::string& prefix);

}  // namespace logtest
