/*
 * Converts between 90 kHz ticks and timecodes in frames of a BDN rate. Both directions use
 * whole-number arithmetic on the exact fraction num / den and round to the nearest unit. For
 * drop-frame rates a frame count is first mapped to the label that its digits show, and back when
 * reading.
 */
#include "container/bdn_timecode.h"

#include <cstdio>

namespace tivrano {

namespace {

constexpr int64_t kTicksPerSecond = 90000;

struct RateRow {
  const char* text;
  int64_t num, den;
  int nominal;
};

// The nominal rate is the whole number of frames counted per timecode second, such as 30 for
// 30000/1001.
constexpr RateRow kRates[] = {{"23.976", 24000, 1001, 24}, {"24", 24, 1, 24}, {"25", 25, 1, 25},
                              {"29.97", 30000, 1001, 30},  {"30", 30, 1, 30}, {"50", 50, 1, 50},
                              {"59.94", 60000, 1001, 60},  {"60", 60, 1, 60}};

// Frames skipped per minute by the drop rule: 2 at 29.97, 4 at 59.94.
int64_t DroppedPerMinute(const BdnRate& rate) { return rate.nominal / 15; }

// The frame count a drop-frame timecode's digits stand for, and back.
int64_t DropFrameLabel(int64_t frames, const BdnRate& rate) {
  const int64_t drop = DroppedPerMinute(rate);
  const int64_t perTenMinutes = rate.nominal * 600 - drop * 9;
  const int64_t perMinute = rate.nominal * 60 - drop;
  const int64_t tens = frames / perTenMinutes;
  const int64_t rest = frames % perTenMinutes;
  // Ten minutes skip labels nine times. At 29.97 frame 1799 is still 00:00:59;29, while frame 1800
  // gives 2 * (1798 / 1798) = 2 skipped, so label 1802, or 00:01:00;02.
  const int64_t skipped = drop * 9 * tens + (rest < drop ? 0 : drop * ((rest - drop) / perMinute));
  return frames + skipped;
}

// Takes off the skipped labels for each minute begun except every tenth: label 1802 is in minute
// 1, so 1802 - 2 = 1800.
int64_t DropFrameCount(int64_t label, const BdnRate& rate) {
  const int64_t totalMinutes = label / (rate.nominal * 60);
  return label - DroppedPerMinute(rate) * (totalMinutes - totalMinutes / 10);
}

}  // namespace

std::optional<BdnRate> BdnRateOf(const std::string& text, bool dropFrame) {
  for (const RateRow& r : kRates) {
    if (text != r.text) continue;
    // The text points at the table's literal, so a rate may outlive the argument.
    BdnRate rate{r.num, r.den, r.nominal, dropFrame && r.den == 1001 && r.nominal != 24, r.text};
    return rate;
  }
  return std::nullopt;
}

// Negative times become zero.
std::string BdnTimecode(int64_t ticks, const BdnRate& rate) {
  if (ticks < 0) ticks = 0;
  const int64_t scale = kTicksPerSecond * rate.den;
  int64_t frames = (ticks * rate.num + scale / 2) / scale;
  if (rate.dropFrame) frames = DropFrameLabel(frames, rate);
  const int64_t perHour = int64_t{rate.nominal} * 3600;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld",
                static_cast<long long>(frames / perHour),
                static_cast<long long>(frames / (rate.nominal * 60) % 60),
                static_cast<long long>(frames / rate.nominal % 60), rate.dropFrame ? ';' : ':',
                static_cast<long long>(frames % rate.nominal));
  return text;
}

std::optional<int64_t> BdnTicks(const std::string& timecode, const BdnRate& rate) {
  int h = 0, m = 0, s = 0, f = 0, used = 0;
  char sep = 0;
  // The end position must equal the length, which refuses trailing text.
  if (std::sscanf(timecode.c_str(), "%2d:%2d:%2d%c%2d%n", &h, &m, &s, &sep, &f, &used) != 5 ||
      used != static_cast<int>(timecode.size()) || (sep != ':' && sep != ';' && sep != '.') ||
      m > 59 || s > 59 || f >= rate.nominal || h < 0 || m < 0 || s < 0 || f < 0)
    return std::nullopt;
  int64_t frames = ((int64_t{h} * 60 + m) * 60 + s) * rate.nominal + f;
  if (rate.dropFrame) {
    // Labels the rule skips name no frame.
    if (m % 10 != 0 && s == 0 && f < DroppedPerMinute(rate)) return std::nullopt;
    frames = DropFrameCount(frames, rate);
  }
  // At 23.976, 24 frames make 90090 ticks.
  return (frames * kTicksPerSecond * rate.den + rate.num / 2) / rate.num;
}

}  // namespace tivrano
