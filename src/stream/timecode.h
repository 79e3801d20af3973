#pragma once
// Time texts shared by the load report, the view, the export list and the PNG names.

#include <cstdint>
#include <string>

namespace tivrano {

struct TimecodeFields {
  int64_t hh, mm, ss, cc;  // of the time rounded to whole hundredths
};

TimecodeFields SplitTimecode(int64_t ticks);

// "hh:mm:ss.cc", each at least two digits; hours are not wrapped. A time before zero has a
// leading minus: "-00:00:09.87".
std::string TimecodeText(int64_t ticks);

// "hh+mm+ss+cc": the timecode as a file name.
std::string TimecodeFileName(int64_t ticks);

// Duration in milliseconds of a last delay given in units of 1000 ticks.
int32_t DurationMs(uint16_t delay);

// The "#.00" number pattern: two decimals, no digit before the point below 1 (".50"). The
// load report's longest duration keeps this form.
std::string FormatHashDot00(double value);

// Milliseconds as seconds in the "#.00" pattern, rounded from the whole number: "1.01" for
// 1,005 ms, ".50" for 500.
std::string SecondsText(int64_t ms);

}  // namespace tivrano
