#pragma once
// The picture of an HD-DVD SUP subtitle: its object's two fields of bit-packed code decoded
// line by line into palette indices over the composition's 256 ARGB entries.

#include <cstdint>

#include "model/picture.h"
#include "model/subtitle_store.h"

namespace tivrano {

// Subtitle i's picture. Runs past a line's end are cut there; lines the code leaves short
// keep a transparent index. False when i has no composition, the code ends before the last
// line (out holds what was decoded) or there is nothing to show (out empty).
bool DecodeHdDvdSubtitle(const SubtitleStore& store, int32_t i, Picture& out);

}  // namespace tivrano
