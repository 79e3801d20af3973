#pragma once
// VobSub pairs made by hand for the reader's tests, independent of the program's writer:
// the SPUs of stream 0 in 2,048-byte packs, one PES per pack, the .idx naming the pack where
// each SPU starts. What muxers differ in is chosen per subtitle: how many PES carry it (all
// with the PTS, as some muxers write) and whether the PES clock agrees with the index.

#include <cstdint>
#include <string>
#include <vector>

namespace tivrano::testing {

struct FixtureSubtitle {
  int64_t idxTicks = 0;  // the time of its timestamp line (written in whole milliseconds)
  int64_t pts = 0;       // the time its PES carry, 0 .. 2^33 - 1
  std::vector<uint8_t> spu;
  int pieces = 1;  // PES packets it spans at least, each with the PTS
};

struct FixturePair {
  std::string idx;
  std::vector<uint8_t> sub;
};

FixturePair BuildFixturePair(const std::vector<FixtureSubtitle>& subtitles);

}  // namespace tivrano::testing
