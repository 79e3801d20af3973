#pragma once
// Files for the benchmarks: temporary paths and synthetic streams loaded as the window loads
// them.

#include <cstdint>
#include <string>
#include <vector>

#include "edit/merged_writer.h"
#include "model/subtitle_store.h"

namespace tivrano::bench {

// A path in the system's temporary folder, of this process alone.
std::string TempPath(const char* name);

struct MergeInputs {
  SubtitleStore primary;
  SecondaryStream secondary;
  // MakeStream(primaryCount, 7) and MakeStream(secondaryCount, 8), the secondary moved by
  // offset lines; the files are written, loaded and removed again.
  MergeInputs(int primaryCount, int secondaryCount, int16_t offset);
};

// The paired merge of the inputs written to out, as Save merged SUP writes it; threads as
// MergedWriteHooks takes them.
MergedWriteResult PairedMerge(const MergeInputs& in, const std::string& out, int threads = 0);

// A stream written into a folder that lives as long as it; path names the file.
struct StreamFile {
  explicit StreamFile(const std::vector<uint8_t>& stream);
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  std::string folder, path;
};

}  // namespace tivrano::bench
