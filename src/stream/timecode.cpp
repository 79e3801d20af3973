#include "stream/timecode.h"

#include <cstdio>
#include <cstdlib>

namespace tivrano {

namespace {
__extension__ typedef __int128 I128;

// Floor division and non-negative remainder: the rules are written for T >= 0, and a hostile
// negative time stamp must still give a well-defined text.
I128 FloorDiv(I128 a, I128 b) {
  I128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t Mod(I128 a, int64_t m) {
  I128 r = a % m;
  if (r < 0) r += m;
  return static_cast<int64_t>(r);
}
std::string TwoDigits(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}
}  // namespace

TimecodeFields SplitTimecode(int64_t ticks) {
  const I128 t = ticks;
  TimecodeFields f{};
  f.hh = static_cast<int64_t>(FloorDiv(t, 324000000));
  f.mm = Mod(FloorDiv(t, 5400000), 60);
  f.ss = Mod(FloorDiv(t, 90000), 60);
  f.cc = Mod(FloorDiv(t + 450, 900), 100);
  return f;
}

std::string TimecodeText(int64_t ticks) {
  const auto f = SplitTimecode(ticks);
  return TwoDigits(f.hh) + ":" + TwoDigits(f.mm) + ":" + TwoDigits(f.ss) + "." + TwoDigits(f.cc);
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
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return s;
}

}  // namespace tivrano
