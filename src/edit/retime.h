#pragma once
// Retiming a stream: its subtitles' times mapped (a shift, a frame-rate change, a linear
// correction through two points), short ones lengthened, overlaps removed. Only the bytes that
// carry times change: for DVD the packets' time stamps and the control sequences' delays, for
// Blu-ray PGS the PTS and DTS of every segment of a display set and of the set that clears it.
// The patched image is then read again, as a load reads it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/subtitle_range.h"
#include "model/subtitle_store.h"

namespace tivrano {

// Frames per second as an exact fraction (23.976 is 24000/1001).
struct FrameRate {
  int64_t num = 25;
  int64_t den = 1;
};

// Subtitle index (from 0) and the time its start is to have, in ticks.
struct SyncPoint {
  int32_t index = 0;
  int64_t time = 0;
};

// What a retime does, in this order: the selected subtitles' times mapped (fps or sync, then
// shift) and their stops set where one is given, then the selected ones shorter than minDuration
// lengthened up to the next start at most, then the selected ones that run into the next one
// stopped at its start.
struct Retiming {
  SubtitleSelection selection;  // the subtitles the edit touches
  // A film of rate from played at rate to: every time multiplied by from / to.
  std::optional<std::array<FrameRate, 2>> fps;
  // The linear map that takes the two subtitles' starts to the times given.
  std::optional<std::array<SyncPoint, 2>> sync;
  int64_t shift = 0;  // ticks, after fps or sync
  // The selected subtitles that have a stop of their own stop here (an end typed into the
  // window's list), after the map.
  std::optional<int64_t> stop;
  int64_t minDuration = 0;  // ticks; 0: none
  bool fixOverlaps = false;
};

struct RetimeResult {
  bool ok = false;
  std::string error;  // why nothing changed; names the subtitle
  std::vector<std::string> warnings;
  int32_t retimed = 0;  // subtitles whose start or stop moved
};

// Retimes store in place; on failure it stays as it was. DVD SUP (from a SUP file, a VobSub
// pair or a Matroska track) and Blu-ray PGS streams; an HD-DVD SUP stream is refused.
// The subtitles keep their order: a retime that would start one before the one ahead of it
// is refused.
RetimeResult Retime(SubtitleStore& store, const Retiming& retiming);

// The latest time a stream of this kind can carry: PGS segments stamp 32 bits, the MPEG
// streams DVD sub-pictures come in 33.
int64_t TimeLimitOf(const SubtitleStore& store);

}  // namespace tivrano
