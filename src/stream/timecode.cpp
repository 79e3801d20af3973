#include "stream/timecode.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text_helpers.h"

namespace tivrano {

namespace {
__extension__ typedef __int128 I128;

// Non-negative remainder, with FloorDiv: the fields are defined for T >= 0, and a negative
// time stamp (a damaged or hostile file) must still give a well-defined text.
int64_t Mod(I128 a, int64_t m) {
  I128 r = a % m;
  if (r < 0) r += m;
  return static_cast<int64_t>(r);
}
std::string TwoDigits(int64_t v) {
  if (v >= 0 && v < 100) {  // every field but a large hour: no formatting call per packet
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}
}  // namespace

TimecodeFields SplitTimecode(int64_t ticks) {
  // Rounded to whole hundredths before the split, so that 89,999 ticks carry into 00:00:01.00.
  const I128 cs = FloorDiv<I128>(I128{ticks} + 450, 900);
  TimecodeFields f{};
  f.hh = static_cast<int64_t>(FloorDiv<I128>(cs, 360000));
  f.mm = Mod(FloorDiv<I128>(cs, 6000), 60);
  f.ss = Mod(FloorDiv<I128>(cs, 100), 60);
  f.cc = Mod(cs, 100);
  return f;
}

std::string TimecodeText(int64_t ticks) {
  // A time before zero reads as its distance from zero with a sign, as a player shows it; the
  // rounding is the one of positive times, so -450 ticks is still zero.
  const I128 cs = FloorDiv<I128>(I128{ticks} + 450, 900);
  const I128 magnitude = cs < 0 ? -cs : cs;
  const std::string sign = cs < 0 ? "-" : "";
  return sign + TwoDigits(static_cast<int64_t>(magnitude / 360000)) + ":" +
         TwoDigits(static_cast<int64_t>(magnitude / 6000 % 60)) + ":" +
         TwoDigits(static_cast<int64_t>(magnitude / 100 % 60)) + "." +
         TwoDigits(static_cast<int64_t>(magnitude % 100));
}

std::string TimecodeFileName(int64_t ticks) {
  const auto f = SplitTimecode(ticks);
  return TwoDigits(f.hh) + "+" + TwoDigits(f.mm) + "+" + TwoDigits(f.ss) + "+" + TwoDigits(f.cc);
}

int32_t DurationMs(uint16_t delay) { return static_cast<int32_t>((delay * 1000 + 450) / 90); }

std::string FormatHashDot00(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string s(buf);
  // "#" shows no digit for a zero integer part: "0.50" -> ".50", "-0.50" -> "-.50".
  if (s.rfind("0.", 0) == 0)
    s.erase(0, 1);
  else if (s.rfind("-0.", 0) == 0)
    s.erase(1, 1);
  return s;
}

std::string SecondsText(int64_t ms) {
  // Whole milliseconds rounded half up to hundredths in integers: 1,005 ms is "1.01".
  const bool negative = ms < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  const uint64_t cs = magnitude / 10 + (magnitude % 10 >= 5 ? 1 : 0);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(cs / 100),
                static_cast<unsigned long long>(cs % 100));
  std::string s(buf);
  if (s.rfind("0.", 0) == 0)
    s.erase(0, 1);
  else if (s.rfind("-0.", 0) == 0)
    s.erase(1, 1);
  return s;
}

}  // namespace tivrano
