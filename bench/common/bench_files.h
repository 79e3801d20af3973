#pragma once
// Files for the benchmarks: temporary paths and synthetic streams loaded as the window loads
// them.

#include <cstdint>
#include <string>

#include "stream/subtitle_store.h"

namespace tivrano::bench {

// A path in the system's temporary folder.
std::string TempPath(const char* name);

struct MergeInputs {
  SubtitleStore primary;
  SecondaryStore secondary;
  // MakeStream(primaryCount, 7) and MakeStream(secondaryCount, 8), the secondary moved by
  // offset lines; the files are written, loaded and removed again.
  MergeInputs(int primaryCount, int secondaryCount, int16_t offset);
};

}  // namespace tivrano::bench
