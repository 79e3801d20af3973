#pragma once
// The walk over the control sequences of one SPU.

#include <cstdint>
#include <string>
#include <vector>

#include "model/spu_control.h"
#include "model/subtitle_store.h"
#include "stream/sup_format.h"

namespace tivrano {

// Body indices of the first parameter byte of every SET_COLOR and SET_CONTR the walk took,
// in walking order: the bytes a re-assignment patches; likewise of every SET_DAREA and
// SET_DSPXA (a move, a crop), and of the code byte of every STA_DSP and FSTA_DSP (the forced
// flag).
struct PatchSites {
  std::vector<int32_t> color;
  std::vector<int32_t> contr;
  // Body index of each walked sequence's delay field, in walking order: the last is the one
  // whose delay gives the stop time (a retime rewrites them).
  std::vector<int32_t> delay;
  std::vector<int32_t> area;
  std::vector<int32_t> fields;
  std::vector<int32_t> start;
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
// usage table, extents, durations, parse errors; packet 0's timecode as first and last, the
// loader sets the last packet's after the walk).
ControlInfo ParseControlSequence(ByteSpan body, int32_t spuSize, int32_t controlOffset,
                                 int64_t timeStamp, int32_t packetNumber, SubtitleStore& store);

}  // namespace tivrano
