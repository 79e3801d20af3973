#pragma once
// The walk over the control sequences of one SPU.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/subtitle_store.h"
#include "stream/sup_format.h"

namespace tivrano {

constexpr uint8_t kNotSet = 100;

struct ControlInfo {
  uint16_t Delay = 0;       // delay of the last sequence walked
  uint16_t OwnOffset = 0;   // starts as the control offset
  uint16_t NextOffset = 0;  // next field of the last sequence walked
  std::array<uint8_t, 4> Colors{kNotSet, kNotSet, kNotSet, kNotSet};  // per pixel value
  std::array<uint8_t, 4> Alphas{kNotSet, kNotSet, kNotSet, kNotSet};
  int32_t ColorParamIndex = -1;  // body index of the last SET_COLOR's first parameter byte
  int32_t AlphaParamIndex = -1;  // body index of the last SET_CONTR's first parameter byte
  int16_t X1 = -1, X2 = -1, Y1 = -1, Y2 = -1;
  int32_t TopFieldOffset = -1, BottomFieldOffset = -1;
  bool Accepted = false;
  bool Forced = false;         // a FSTA_DSP was walked: shown even with subtitles off
  bool ChangesColors = false;  // a CHG_COLCON was walked: colours change inside the picture
                               // (drawn with SET_COLOR / SET_CONTR all the same)

  // The display area has pixels (x2 >= x1 and y2 >= y1).
  bool HasArea() const { return X2 >= X1 && Y2 >= Y1; }
  int16_t Width() const { return static_cast<int16_t>(X2 - X1 + 1); }
  int16_t Height() const { return static_cast<int16_t>(Y2 - Y1 + 1); }
};

// Body indices of the first parameter byte of every SET_COLOR and SET_CONTR the walk took,
// in walking order: the bytes a re-assignment patches.
struct PatchSites {
  std::vector<int32_t> color;
  std::vector<int32_t> contr;
};

// Walks the control sequences from SPU offset controlOffset along their next offsets and
// applies the acceptance test; touches no store. The walk ends at a self-pointing sequence,
// or at a next offset that does not move forward or lies outside the SPU. Never reads outside
// the body: a command whose parameter bytes lie past the end ends the walk without taking
// effect, and a control offset below 4 walks nothing. With sites, also lists the patch sites.
ControlInfo WalkControlSequence(ByteSpan body, int32_t controlOffset, PatchSites* sites = nullptr);

// Why a walk's subtitle cannot be shown: the first missing piece of the acceptance test
// ("no SET_COLOR", ...), or "display area without pixels"; "" when it can.
std::string RefusalReason(const ControlInfo& info);

// The loaders' call: the walk plus the bookkeeping on the store being filled (MaxSpuSize,
// timecodes, usage table, extents, durations, parse errors).
ControlInfo ParseControlSequence(ByteSpan body, int32_t spuSize, int32_t controlOffset,
                                 int64_t timeStamp, int32_t packetNumber, SubtitleStore& store);

}  // namespace tivrano
