#pragma once
// Patches of a PGS stream's display sets in the store's file image, in place (no length
// changes), and the stream read again after them.

#include <cstdint>
#include <vector>

#include "model/subtitle_store.h"

namespace tivrano {

// The display sets that start in [from, to) of the image move by dx, dy: their composition
// objects and their windows.
struct PgsShift {
  int64_t from = 0, to = 0;
  int dx = 0, dy = 0;
};

// Where subtitle i's bytes end (a PGS subtitle's display sets with its repeats and the set
// that clears it; a DVD subtitle's packet): at the next subtitle's first byte, or the image's
// end.
int64_t SubtitleBytesEnd(const SubtitleStore& store, int32_t i);

struct PgsFrame {
  int width = 0, height = 0;
};

// Moves the display sets of shifts; every window of the stream is kept inside frame (cut to it
// where it is larger), and with setFrame every composition says frame as the stream's. Reads
// the stream again.
void PatchPgsPlaces(SubtitleStore& store, const std::vector<PgsShift>& shifts, PgsFrame frame,
                    bool setFrame);

// Sets or clears the forced flag of every composition object in the display sets that start
// in [from, to) of each range, without reading the stream again. Returns the objects changed.
struct PgsRange {
  int64_t from = 0, to = 0;
};
int PatchPgsForced(SubtitleStore& store, const std::vector<PgsRange>& ranges, bool forced);

// Reads the patched image again; the subtitles' ends, which the loader worked out, stay as
// they were when the count did not change.
void ReparsePgs(SubtitleStore& store);

}  // namespace tivrano
