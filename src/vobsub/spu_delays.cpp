/*
 * Rescales the delays inside an SPU in place: ConvertSpuDelays walks the chain of control
 * sequences and ConvertDelay computes each new value.
 */
#include "vobsub/spu_delays.h"

#include "stream/sup_format.h"

namespace tivrano {

uint16_t ConvertDelay(uint16_t delay, int64_t fromTicks, int64_t toTicks) {
  if (delay == 0 || delay == kNoEndDelay) return delay;
  // Adding half the divisor rounds to nearest: 100 units of 1024 ticks become (102400 + 500) /
  // 1000 = 102.
  int64_t v = (int64_t{delay} * fromTicks + toTicks / 2) / toTicks;
  if (v < 1) v = 1;
  if (v >= kNoEndDelay) v = kNoEndDelay - 1;
  return static_cast<uint16_t>(v);
}

int ConvertSpuDelays(uint8_t* spu, size_t size, int64_t fromTicks, int64_t toTicks) {
  if (size < kSpuHeaderSize) return 0;
  size_t pos = ReadBE16(spu + 2);
  int seen = 0;
  // Sequence header: delay (2), next (2). Only forward steps, so a loop cannot trap us.
  while (pos >= kSpuHeaderSize && pos + 4 <= size) {
    WriteBE16(spu + pos, ConvertDelay(ReadBE16(spu + pos), fromTicks, toTicks));
    ++seen;
    const size_t next = ReadBE16(spu + pos + 2);
    if (next <= pos) break;
    pos = next;
  }
  return seen;
}

}  // namespace tivrano
