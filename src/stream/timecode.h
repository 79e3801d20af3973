#pragma once
// Time texts shared by the load report, the view, the export list and the PNG names.

#include <cstdint>
#include <string>

namespace tivrano {

struct TimecodeFields {
  int64_t hh, mm, ss, cc;  // cc is rounded by itself and never carries into ss
};

TimecodeFields SplitTimecode(int64_t ticks);

// "hh:mm:ss.cc", each at least two digits; hours are not wrapped.
std::string TimecodeText(int64_t ticks);

// "hh+mm+ss+cc": the timecode as a file name.
std::string TimecodeFileName(int64_t ticks);

// Duration in milliseconds of a last delay given in units of 1000 ticks.
int32_t DurationMs(uint16_t delay);

// The "#.00" number pattern: two decimals, no digit before the point below 1 (".50").
std::string FormatHashDot00(double value);

}  // namespace tivrano
