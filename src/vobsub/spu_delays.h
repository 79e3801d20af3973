#pragma once
// Control-sequence delays in the two units in use: SUP streams count 1000 ticks, the SPUs of
// VobSub (and of spumux, ffmpeg and DVD players) 1024.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivrano {

constexpr int64_t kVobSubDelayUnitTicks = 1024;
constexpr uint16_t kNoEndDelay = 0xFFFF;

// One delay from units of fromTicks to units of toTicks: to the nearest unit, never 0 from a
// non-zero delay, never the "no end" value 0xFFFF from another one; 0 and 0xFFFF stay.
uint16_t ConvertDelay(uint16_t delay, int64_t fromTicks, int64_t toTicks);

// Rewrites the delay of every control sequence of spu (a whole SPU, its 4-byte header
// included), following the next offsets from the control offset while they lead forward and
// a whole sequence header lies inside spu. Nothing else changes. Returns the sequences seen.
int ConvertSpuDelays(uint8_t* spu, size_t size, int64_t fromTicks, int64_t toTicks);
inline int ConvertSpuDelays(std::vector<uint8_t>& spu, int64_t fromTicks, int64_t toTicks) {
  return ConvertSpuDelays(spu.data(), spu.size(), fromTicks, toTicks);
}

}  // namespace tivrano
