#pragma once
// Reads a Blu-ray PGS stream into a store, as a player would show it: each display set that
// puts a picture on screen (or changes its palette, a fade step) starts a subtitle, which ends
// at the next set that clears or replaces it. Objects and palettes of an epoch are kept
// between sets (an epoch start clears them), and each subtitle's composition is resolved at
// load, so that its picture decodes from its own composition alone.

#include <cstdint>
#include <string>

#include "model/subtitle_store.h"

namespace tivrano {

struct PgsReadResult {
  bool ok = false;
  std::string error;        // why nothing was read (not a PGS stream)
  int32_t displaySets = 0;  // complete display sets read
  int32_t parseErrors = 0;  // damaged or cut segments and sets skipped; also in store.stats
};

// Reads store.bytes (the file image, already in place) into store: kind Pgs, the frame of the
// first composition, one Subtitle and one Composition per subtitle.
PgsReadResult ReadPgsStream(SubtitleStore& store);

}  // namespace tivrano
