#pragma once
// Timecodes of BDN XML: HH:MM:SS:FF counted in frames of the XML's rate, as SMPTE counts them
// (23.976 counts 24 frames a timecode second, 29.97 30). At 29.97 with DropFrame="True" the
// frame numbers 0 and 1 of every minute but each tenth are skipped, and the last separator is
// ";", so that the timecode keeps to the clock.

#include <cstdint>
#include <optional>
#include <string>

namespace tivrano {

struct BdnRate {
  int64_t num = 25;  // frames per second as num / den
  int64_t den = 1;
  int nominal = 25;  // frames per timecode second
  bool dropFrame = false;
  const char* text = "25";  // as FrameRate writes it
};

// The rate FrameRate names ("23.976", "24", "25", "29.97", "30", "50", "59.94", "60");
// dropFrame holds only at 29.97 and 59.94.
std::optional<BdnRate> BdnRateOf(const std::string& text, bool dropFrame);

// Ticks of 90 kHz to the nearest frame's timecode, and a timecode back to its frame's ticks.
std::string BdnTimecode(int64_t ticks, const BdnRate& rate);
std::optional<int64_t> BdnTicks(const std::string& timecode, const BdnRate& rate);

}  // namespace tivrano
